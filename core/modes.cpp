/*
 * Keeps the table of modes and finds entries in it by value or name.
 */
#include "core/modes.h"

#include <cstring>

const ModeInfo kModes[kModeCount] = {
    {kNormalMode, "normal", "ノーマルモード", "n.dat"},
    {kHardMode, "hard", "ハードモード", "h.dat"},
    {kKusomuzuMode, "kusomuzu", "くそむずモード", "k.dat"},
};

// The values have a gap, so a mode is searched for, not used as an index: 4 gives 2, while 2 gives
// -1.
int ModeIndex(int mode) {
    for (int i = 0; i < kModeCount; ++i) {
        if (kModes[i].mode == mode)
            return i;
    }
    return -1;
}

const ModeInfo* FindMode(int mode) {
    int index = ModeIndex(mode);
    return index < 0 ? nullptr : &kModes[index];
}

const ModeInfo* FindModeNamed(const char* name) {
    for (const ModeInfo& info : kModes) {
        if (name != nullptr && std::strcmp(info.name, name) == 0)
            return &info;
    }
    return nullptr;
}
