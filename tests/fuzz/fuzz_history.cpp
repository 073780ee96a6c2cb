// libFuzzer target: any contents of history.csv, read and summed up for
// --stats, then appended to. Every entry read must write back to the same
// line, and the appended game must be read back as the file's last entry.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history.h"
#include "history/stats.h"
#include "platform/system/system_files.h"

namespace {

// Compares the written lines rather than the fields, so a difference that the line format does not
// carry goes unnoticed.
bool SameEntry(const HistoryEntry& a, const HistoryEntry& b) {
    return FormatHistoryLine(a) == FormatHistoryLine(b);
}

// Reads in binary and appends by count, so NUL bytes in the fuzzed contents survive into the
// string.
std::string ReadWhole(const char* name) {
    std::string text;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        std::abort();
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the chosen name over the X's, so both templates must be writable arrays, not
    // string literals.
    char inMemory[] = "/dev/shm/mirutafu-fuzz-history-XXXXXX";
    char onDisk[] = "/tmp/mirutafu-fuzz-history-XXXXXX";
    char* directory = mkdtemp(inMemory);
    if (directory == nullptr)
        directory = mkdtemp(onDisk);
    if (directory == nullptr || chdir(directory) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<HistoryEntry> entries = ParseHistory(text);
    // The result is dropped: this call only has to get through whatever entries were parsed.
    FormatStats(entries);
    for (const HistoryEntry& entry : entries) {
        std::vector<HistoryEntry> again = ParseHistory(FormatHistoryLine(entry));
        if (again.size() != 1 || !SameEntry(again[0], entry))
            std::abort();
    }

    // Opening with "wb" empties the file, so the line appended for the previous input does not
    // carry over.
    std::FILE* file = std::fopen(kHistoryFile, "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size))
        std::abort();
    // Closing flushes the buffered bytes, which must be in the file before the append opens it by
    // name.
    std::fclose(file);
    HistoryEntry game;
    game.year = 2026;
    game.month = 12;
    game.day = 16;
    game.score = 7;
    game.hits = 8;
    game.misses = 1;
    std::string reason;
    if (!AppendLineWhole(kHistoryFile, kHistoryHeader, FormatHistoryLine(game), reason))
        std::abort();
    std::vector<HistoryEntry> after = ParseHistory(ReadWhole(kHistoryFile));
    // The empty check must come first, as back() on an empty vector is undefined.
    if (after.empty() || !SameEntry(after.back(), game))
        std::abort();
    return 0;
}
