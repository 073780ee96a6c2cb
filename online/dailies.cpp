/*
 * Appends the player's daily games to a file as comma-separated lines and reads them back.
 * NoteDailyGame writes a line; ReadDailies turns the lines into records by way of
 * ForEachNotedLine, which cuts a file into lines while it is read in pieces. StreakNow keeps no
 * state and only compares days.
 */
#include "online/dailies.h"

#include <cstdio>
#include <cstdlib>

#include "core/modes.h"
#include "platform/logic/japan_days.h"
#include "platform/system/system_files.h"

void NoteDailyGame(const DailyNoted& daily) {
    std::string line = daily.day + "," + std::to_string(daily.run) + "," + daily.mode + "," +
                       std::to_string(daily.score) + "\n";
    std::string reason;
    if (!AppendLineWhole(kDailiesFile, kDailiesHeader, line, reason))
        std::fprintf(stderr, "ミルタフ: the daily was not noted in %s: %s\n", kDailiesFile,
                     reason.c_str());
}

void ForEachNotedLine(const char* name, size_t longest,
                      const std::function<void(const std::string&)>& each) {
    // `pending` holds the unfinished line between pieces, so a line split over two pieces comes
    // out whole. What is left after the last piece, having no newline, is not handed to `each`.
    std::string pending, reason;
    bool garbled = false;
    ReadFileInPieces(
        name,
        [&](const char* bytes, size_t count) {
            pending.append(bytes, count);
            size_t start = 0, end;
            while ((end = pending.find('\n', start)) != std::string::npos) {
                if (!garbled && end - start < longest)
                    each(pending.substr(start, end - start));
                garbled = false;
                start = end + 1;
            }
            pending.erase(0, start);
            if (pending.size() >= longest) {
                pending.clear();  // a garbled line: skipped to its end
                garbled = true;
            }
            return true;
        },
        reason);
}

std::vector<DailyNoted> ReadDailies() {
    std::vector<DailyNoted> dailies;
    ForEachNotedLine(kDailiesFile, 200, [&](const std::string& line) {
        size_t comma1 = line.find(','), comma2 = line.find(',', comma1 + 1),
               comma3 = line.find(',', comma2 + 1);
        if (comma3 == std::string::npos)
            return;
        DailyNoted daily;
        daily.day = line.substr(0, comma1);
        daily.run = std::atoll(line.substr(comma1 + 1, comma2 - comma1 - 1).c_str());
        daily.mode = line.substr(comma2 + 1, comma3 - comma2 - 1);
        daily.score = std::atoi(line.substr(comma3 + 1).c_str());
        // The header line has three commas too, but atoll reads its "run" as 0, so it is dropped
        // here.
        if (WellFormedDay(daily.day) && daily.run > 0 && FindModeNamed(daily.mode.c_str()))
            dailies.push_back(daily);
    });
    return dailies;
}

int StreakNow(const std::string& latestDay, int streakThen, const std::string& today) {
    // Yesterday still counts because today's daily may yet be played: a streak of 5 stays 5 the
    // day after its last game and is 0 the day after that.
    return latestDay == today || latestDay == DayBeside(today, -1) ? streakThen : 0;
}
