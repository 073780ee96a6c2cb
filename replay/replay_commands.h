// mirutafu --replay and --verify: a kept game played back on the platform in
// use, on the replay's own copies of the score files, touching nothing of the
// player's.
#pragma once

#include "core/game.h"
#include "core/play_notes.h"
#include "replay/play_log.h"
#include "replay/replay_file.h"

// The whole game, start-up and scenes, as the entry point runs it
// (app/game_main.h): a replay's game is run by it, handed down by whoever
// asks for the replay.
// What a replay played back reached: the score of its last game saved, the
// game as it stood then, before the score entered its table, and how that
// game was played (`playing` is the game under way).
struct ReplayReached {
    bool scored = false;
    int score = 0;
    Game atScore{};
    PlayLog atScoreLog{};
    PlayLog playing{};
};

using GameRunner = int (*)(const Replay* playBack, const PlayNotes* notes, OnlineRun* online);

// Where a watched run's watching began (the frame), before any seek.
struct WatchedFrom {
    uint64_t frame = 0;
};

// Watching a replay, in two runs on the platforms the entry point puts in
// use between them: where watching begins, the last game's countdown, found
// by playing the run through unseen (earlier frames, the title and earlier
// games of a retry streak, are nobody's to watch; a run whose last game was
// never scored shows its last 35 s); then the replay shown from there,
// `fromSecond` seconds later (a watcher's seek), the frames before unseen.
// The exit code: the game's own.
WatchedFrom FindWatchStart(const Replay& replay, GameRunner runGame);
int ShowReplay(const Replay& replay, WatchedFrom from, uint32_t fromSecond, GameRunner runGame);
// Runs it through as fast as it goes and prints the score reached: 0 when it
// is the recorded one, 1 when not or when the replay cannot be played.
int VerifyReplay(const char* which, GameRunner runGame);

// Reads and decodes a replay file (`which`: a file, or best-normal,
// best-hard, best-kusomuzu, last: replay_folder.h); false with a one-line
// message naming it.
bool LoadReplay(const char* which, Replay& replay, std::string& name);
// Runs `replay` again on the platform in use, seeing nothing of its first
// `unseenFrames`; the game's exit code, with the score reached in `reached`.
// `watched`: a person watches it (its last screen held, Esc ends it).
int RunReplay(const Replay& replay, uint64_t unseenFrames, ReplayReached& reached,
              GameRunner runGame, const WatchedFrom* watched = nullptr);
