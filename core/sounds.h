// The game's sounds are all short effects: each played in the background
// (the frame goes on), from its start even if it is still sounding.
#pragma once

void PlayEffect(int sound);
