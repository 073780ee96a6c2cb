// Every game kept: one line of history.csv in the game directory per game
// whose score was saved. Only appended to; the score files never depend on it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/platform.h"

constexpr const char* kHistoryFile = "history.csv";
// Longer than any line the game writes by far: a longer one is garbled.
constexpr size_t kLongestHistoryLine = 1024;
constexpr const char* kHistoryHeader =
    "date,mode,score,hits,misses,fastest_set_ms,mean_ms_between_hits,replay\n";

struct HistoryEntry {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // local time
    int mode = kNormalMode;
    int score = 0, hits = 0, misses = 0;
    int fastestSetMs = -1;  // -1: no set of five finished
    int meanHitMs = -1;     // between successive hits; -1: fewer than two hits
    std::string replay;     // the game's replay file, "" when none was kept
};

HistoryEntry EntryOfGame(const Game& game, const LocalDate& date, const std::string& replay);
std::string FormatHistoryLine(const HistoryEntry& entry);
// The entries of a history file's text, oldest first: the header, garbled
// lines (overlong ones among them) and a last line torn by a crash (no
// newline) are skipped.
std::vector<HistoryEntry> ParseHistory(const std::string& text);

// The same, piece by piece: only the line at hand is kept, at most
// kLongestHistoryLine bytes of it.
struct HistoryLines {
    std::string line;  // the line so far
    bool overlong = false;
};
void TakeHistoryBytes(HistoryLines& lines, const char* bytes, size_t count,
                      const std::function<void(const HistoryEntry&)>& each);

// Reads history.csv in the game directory entry by entry; a missing file is
// an empty history. False, with the reason, when it cannot be read.
bool ReadHistory(const std::function<void(const HistoryEntry&)>& each, std::string& reason);

// Appends the game just saved. A history that cannot be written is told on
// stderr in one line and the game goes on.
void AppendGameToHistory(const Game& game, const LocalDate& date, const std::string& replay);
void AppendToHistory(const HistoryEntry& entry);
