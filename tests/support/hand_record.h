// A game played from the title by a scripted hand on the scripted platform,
// in a folder of its own: the replay the game kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "replay/replay_file.h"
#include "tests/support/scripted_platform.h"

// Made in `folder` (entered, and left again for where it was); false when
// the game kept no replay.
bool RecordHandGame(const std::function<MouseState(int)>& hand, uint32_t seed,
                    const std::string& folder, Replay& replay);
