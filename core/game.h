// The whole state of the game, owned by GameMain for the run and passed by
// reference to every frame step. Scenes hand over only through `scene`.
#pragma once

#include <cstdint>

#include "core/modes.h"
#include "core/score_table.h"

struct OnlineRun;
struct Replay;
struct PlayNotes;  // core/play_notes.h

enum Scene {
    NormalStart = 0,
    HardStart = 1,
    Ranking = 2,
    Quit = 3,
    KusomuzuStart = 4,
    Countdown = 5,
    Play = 6,
    Finish = 7,
    Results = 8,
    Title = 9,
};

constexpr int kSlots = 5;

struct Game {
    int scene;
    int mode;
    int clickState;  // 0 released, 1 a click on this frame, 2 held
    int hits;        // also the countdown's frame counter
    int misses;
    int sceneFrames;
    int layoutPending;  // 0 while a fresh set of tiles must be laid out
    int newRank;

    int slotX[kSlots];
    int slotY[kSlots];
    int slotImage[kSlots];
    uint8_t slotHover[kSlots];

    int driftX[kSlots];
    int driftY[kSlots];
    uint8_t slotBumped[kSlots];

    ScoreTable normalTable;
    ScoreTable hardTable;
    ScoreTable kusomuzuTable;

    unsigned int black;
    unsigned int red;
    int titleFont;
    int bigFont;
    int headingFont;
    int retryImage;
    int toTitleImage;
    int rankImage[3];
    int selectSound;
    int missSound;
    int countSound;
    int breakSound;

    // How the current game went, for the history (history/history.h), in
    // frames shown since play began (the layouts' white frames included).
    // Drawn on no screen.
    struct PlayTimes {
        int clock;       // frames shown so far
        int firstHit;    // when the first hit came, -1 before it
        int lastHit;     // when the latest hit came
        int setStart;    // when the current set of five was first shown
        int fastestSet;  // frames from a set's showing to its fifth hit, at best; -1 before one
        int fastestFirstHit;  // frames from a set's showing to its first hit, at best; -1 before
                              // one
    } playTimes;

    // The score files as start-up read them, kept in the run's replays
    // (replay/); and, when the run plays a replay back, that replay (its
    // score files are read instead of the player's, and nothing of the
    // player's is written) and what it is told of its play.
    struct ScoreFilesAtStart {
        int length[kModeCount];
        unsigned char bytes[kModeCount][kScoreFileBytes];
    } scoreFilesAtStart;
    const Replay* playBack;
    const PlayNotes* notes;  // told how the game is played; null for none
    // The run's part in the world rankings (online/online_run.h); null when
    // the run is played offline or is a replay.
    OnlineRun* online;

    // Frames run since start-up (loop heads passed): the index of the
    // input each frame reads, so that a replay's record and the game it
    // played can be laid side by side.
    int framesRun;

    // Set by a step whose failure ends the program at once (a score file that
    // could not be saved); the scene loop returns it without another frame.
    int fatalExitCode;
};

// Exit code of a run that ends because a score file cannot be read or saved.
constexpr int kScoreFileExitCode = 1;
