/*
 * Turns finished games into lines of comma-separated text, and such lines back into entries. On
 * the way out EntryOfGame takes the figures from the game, FormatHistoryLine writes them and
 * AppendToHistory adds the line. On the way in ReadHistory passes pieces of the file to
 * TakeHistoryBytes, which joins them into lines and gives the caller those that parse. Other lines
 * are dropped silently, so one bad line does not cost the rest.
 */
#include "history/history.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/system_files.h"

namespace {

constexpr int kMsPerFrame1000 = 1000000 / kStepsPerSecond;  // thousandths of a millisecond

// Adding 500 rounds to the nearest millisecond, and the 64-bit product keeps a large frame count
// from overflowing. At 16666 thousandths a frame, 3 frames make 49998, and 50498 / 1000 gives 50.
int FramesToMs(int frames) {
    return static_cast<int>((static_cast<long long>(frames) * kMsPerFrame1000 + 500) / 1000);
}

// A whole decimal field, or -1 for an empty one; false for anything else.
bool ParseNumber(const std::string& field, bool emptyAllowed, int& value) {
    if (field.empty()) {
        value = -1;
        return emptyAllowed;
    }
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(field.c_str(), &end, 10);
    // strtol would accept a leading space or plus sign, so both are refused here; the end check
    // refuses trailing text, as in 12x.
    if (errno != 0 || end != field.c_str() + field.size() || parsed < -1000000 ||
        parsed > 1000000 || field[0] == '+' || field[0] == ' ')
        return false;
    value = static_cast<int>(parsed);
    return true;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool ParseHistoryLine(const std::string& line, HistoryEntry& entry) {
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != 8)
        return false;
    char tail = 0;
    // The tail catches anything after the seconds: exactly six conversions means that nothing
    // followed. The length rule also drops the header, whose first field is just the word date.
    if (fields[0].size() != 19 ||
        std::sscanf(fields[0].c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &entry.year, &entry.month,
                    &entry.day, &entry.hour, &entry.minute, &entry.second, &tail) != 6)
        return false;
    const ModeInfo* mode = FindModeNamed(fields[1].c_str());
    if (mode == nullptr)
        return false;
    entry.mode = mode->mode;
    if (!ParseNumber(fields[2], false, entry.score) || !ParseNumber(fields[3], false, entry.hits) ||
        !ParseNumber(fields[4], false, entry.misses) ||
        !ParseNumber(fields[5], true, entry.fastestSetMs) ||
        !ParseNumber(fields[6], true, entry.meanHitMs))
        return false;
    // Only the score may be negative, as misses can outnumber hits.
    if (entry.hits < 0 || entry.misses < 0)
        return false;
    entry.replay = fields[7];
    return true;
}

// Writes -1 as an empty field, which ParseNumber turns back into -1.
std::string Optional(int value) {
    return value < 0 ? "" : std::to_string(value);
}

}  // namespace

HistoryEntry EntryOfGame(const Game& game, const LocalDate& date, const std::string& replay) {
    HistoryEntry entry;
    // A file name of ours: no comma or line break can come from it.
    for (char c : replay) {
        if (c != ',' && c != '\n' && c != '\r')
            entry.replay += c;
    }
    entry.year = date.year;
    entry.month = date.month;
    entry.day = date.day;
    entry.hour = date.hour;
    entry.minute = date.minute;
    entry.second = date.second;
    entry.mode = game.mode;
    entry.hits = game.hits;
    entry.misses = game.misses;
    entry.score = game.hits - game.misses;
    const Game::PlayTimes& times = game.playTimes;
    if (times.fastestSet >= 0)
        entry.fastestSetMs = FramesToMs(times.fastestSet);
    // There is one interval fewer than there are hits: with 5 hits, the time from first to last is
    // divided by 4. A single hit would divide by zero.
    if (game.hits >= 2 && times.firstHit >= 0) {
        entry.meanHitMs = FramesToMs(times.lastHit - times.firstHit) / (game.hits - 1);
    }
    return entry;
}

std::string FormatHistoryLine(const HistoryEntry& entry) {
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", entry.year, entry.month,
                  entry.day, entry.hour, entry.minute, entry.second);
    // A mode not in the table is written with an empty name, and ParseHistoryLine rejects such a
    // line.
    const ModeInfo* mode = FindMode(entry.mode);
    return std::string(date) + "," + (mode != nullptr ? mode->name : "") + "," +
           std::to_string(entry.score) + "," + std::to_string(entry.hits) + "," +
           std::to_string(entry.misses) + "," + Optional(entry.fastestSetMs) + "," +
           Optional(entry.meanHitMs) + "," + entry.replay + "\n";
}

// An unfinished line waits in `lines` for the next call, so a piece may end anywhere; all pieces
// of one text need the same `lines`.
void TakeHistoryBytes(HistoryLines& lines, const char* bytes, size_t count,
                      const std::function<void(const HistoryEntry&)>& each) {
    std::string& line = lines.line;
    for (size_t i = 0; i < count; ++i) {
        char c = bytes[i];
        if (c != '\n') {
            // A line longer than any of ours is garbled: skipped, not kept.
            if (line.size() < kLongestHistoryLine)
                line += c;
            else
                lines.overlong = true;
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A fresh entry for each line, as a failed parse can leave one half filled.
        HistoryEntry entry;
        if (!lines.overlong && ParseHistoryLine(line, entry))
            each(entry);
        line.clear();
        lines.overlong = false;
    }
}

std::vector<HistoryEntry> ParseHistory(const std::string& text) {
    std::vector<HistoryEntry> entries;
    HistoryLines lines;
    // A last line without its newline was torn by a crash: never parsed.
    TakeHistoryBytes(lines, text.data(), text.size(),
                     [&](const HistoryEntry& e) { entries.push_back(e); });
    return entries;
}

// Entries reach `each` as they are read, so a false return can come after some were already handed
// over.
bool ReadHistory(const std::function<void(const HistoryEntry&)>& each, std::string& reason) {
    HistoryLines lines;
    bool missing = false;
    bool read = ReadFileInPieces(
        kHistoryFile,
        [&](const char* bytes, size_t count) {
            TakeHistoryBytes(lines, bytes, count, each);
            return true;
        },
        reason, &missing);
    return read || missing;  // none is an empty history
}

void AppendGameToHistory(const Game& game, const LocalDate& date, const std::string& replay) {
    AppendToHistory(EntryOfGame(game, date, replay));
}

void AppendToHistory(const HistoryEntry& entry) {
    std::string reason;
    bool written = false;
    if (AppendLineWhole(kHistoryFile, kHistoryHeader, FormatHistoryLine(entry), reason, &written))
        return;
    if (written) {
        std::fprintf(stderr,
                     "ミルタフ: the game was added to %s, but may not be on the disk yet: %s\n",
                     kHistoryFile, reason.c_str());
    } else {
        std::fprintf(stderr, "ミルタフ: the game was not added to the history: %s: %s\n",
                     kHistoryFile, reason.c_str());
    }
}
