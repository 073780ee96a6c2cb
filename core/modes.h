// The game's three modes, named once: every screen, file and command that
// speaks of a mode takes its words from here.
#pragma once

// Values of `mode` while a game runs: the index of the title button chosen.
constexpr int kNormalMode = 0;
constexpr int kHardMode = 1;
constexpr int kKusomuzuMode = 4;

struct ModeInfo {
    int mode;
    const char* name;       // in the history, replay file names and commands
    const char* title;      // on the screens and the progress page
    const char* scoreFile;  // its top three, in the game directory
};

constexpr int kModeCount = 3;
// Normal, hard, kusomuzu: the order of the score files, the ranking's
// columns and the progress page's sections.
extern const ModeInfo kModes[kModeCount];

// The mode's entry, or null for a value that is no mode.
const ModeInfo* FindMode(int mode);
const ModeInfo* FindModeNamed(const char* name);
// Its place in kModes, or -1.
int ModeIndex(int mode);
