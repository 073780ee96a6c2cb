// The replays/ folder in the game directory: a saved game's run kept as
// "<yyyymmdd-hhmmss>-<mode>-<score>.replay", each mode's best for good and
// the newest others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/platform.h"

constexpr const char* kReplayFolder = "replays";
constexpr size_t kReplaysKept = 50;  // besides each mode's best
// Removed at one save at the most, so that a folder of thousands of files
// (put there, or left by an older version) never costs a visible frame: it
// shrinks a little at every save.
constexpr size_t kPrunedAtOnce = 8;

std::string ReplayFileName(const int date[6], const char* mode, int score);
// False for any name that is not a replay file's.
bool ParseReplayFileName(const std::string& name, std::string& mode, int& score);
// The date and time in a replay file's name: when its game was saved.
bool ParseReplayFileDate(const std::string& name, int date[6]);
// Of the replay files in a folder, those to delete: the best of each mode
// (the earliest among equals) stays for good, and the newest `keepOthers`
// of the rest; names not of replays are left alone.
std::vector<std::string> ReplaysToPrune(const std::vector<std::string>& names, size_t keepOthers);

// Called when a game's score has been saved: keeps the run so far as a
// replay file and returns its name, or "" when none was kept (it says why on
// stderr; never a reason to stop). The file's bytes in `kept` (if given).
std::string KeepReplayOfGame(const Game& game, const LocalDate& date,
                             std::vector<unsigned char>* kept = nullptr);
// Removes what the folder keeps no longer, at most kPrunedAtOnce files, the
// oldest first: temporary files a crash left, then replays beyond the kept
// ones. Returns how many were removed.
int PruneReplays();
// Removes a replay just kept (named as KeepReplayOfGame returned it; "" is
// nothing), for a game whose score could not be saved.
void ForgetKeptReplay(const std::string& name);

// The file for "best-normal" (that mode's highest score, the earliest of
// equals; also best-hard and best-kusomuzu), "last" (the newest), or `which`
// itself; "" when the folder holds no such replay.
std::string ResolveReplay(const std::string& which);
