// The dailies this game directory played: one line of dailies.csv per
// daily run's first game that reached the server (the server decides
// whether it is the day's daily game or practice), for `mirutafu --stats`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr const char* kDailiesFile = "dailies.csv";
constexpr const char* kDailiesHeader = "day,run,mode,score\n";

struct DailyNoted {
    std::string day;  // "YYYY-MM-DD", Japan's day
    int64_t run = 0;
    std::string mode;
    int score = 0;
};

// Appended whole; a note that cannot be written is told on stderr and the
// game goes on (the server keeps the daily all the same).
void NoteDailyGame(const DailyNoted& daily);
// Oldest first; garbled lines and a line torn by a crash are skipped.
std::vector<DailyNoted> ReadDailies();

// The lines of a small file of notes (the header among them), each shorter
// than `longest`; a longer one is garbled and skipped. A missing file has none.
void ForEachNotedLine(const char* name, size_t longest,
                      const std::function<void(const std::string&)>& each);

// The streak as it stands today: that of the latest daily game while its
// day is today or yesterday (in Japan), else broken (0).
int StreakNow(const std::string& latestDay, int streakThen, const std::string& today);
