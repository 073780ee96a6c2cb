// The five title buttons, which the slots hold whenever the title is shown.
#pragma once

#include "core/game.h"

void LoadTitlePictures(Game& game);
void PlaceTitleButtons(Game& game);
