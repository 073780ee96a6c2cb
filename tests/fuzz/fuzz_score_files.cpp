// libFuzzer target: any contents of the three score files, through loading,
// the insertion of a finished game's score, the save, and the drawing of the
// results and ranking screens. The saved file must be the table in memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/scenes.h"
#include "scores/score_file.h"
#include "core/score_table.h"
#include "tests/support/scripted_platform.h"

namespace {

void WriteWhole(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

// Reads `count` bytes from the front of the input, fewer at its end.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t Take(size_t count, const uint8_t** start) {
        count = count < size ? count : size;
        *start = data;
        data += count;
        size -= count;
        return count;
    }
    uint32_t Number() {
        const uint8_t* bytes;
        size_t n = Take(4, &bytes);
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        return value;
    }
};

}  // namespace

// In memory where possible: every run saves a file and syncs it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char inMemory[] = "/dev/shm/mirutafu-fuzz-XXXXXX";
    char onDisk[] = "/tmp/mirutafu-fuzz-XXXXXX";
    char* directory = mkdtemp(inMemory);
    if (directory == nullptr)
        directory = mkdtemp(onDisk);
    if (directory == nullptr || chdir(directory) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    // The game: its mode and its score (hits and misses are counts of clicks).
    uint32_t choice = input.Number();
    const ModeInfo& info = kModes[choice % kModeCount];
    int mode = info.mode;
    int hits = static_cast<int>((choice >> 2) % 2000);
    int misses = static_cast<int>((choice >> 13) % 2000);
    // The three files, each of 0 to 64 bytes.
    for (const ModeInfo& each : kModes) {
        const uint8_t* bytes;
        size_t length = input.Take(input.Number() % 65, &bytes);
        WriteWhole(each.scoreFile, bytes, length);
    }

    Script script;
    script.date = LocalDate{static_cast<int>(input.Number()),
                            static_cast<int>(input.Number()),
                            static_cast<int>(input.Number()),
                            0,
                            0,
                            0};
    ResetScriptedPlatform(script);
    if (InitPlatform() != 0)
        std::abort();
    Game game{};
    if (!LoadScoreTables(game))
        std::abort();  // plain files of any contents must load
    game.mode = mode;
    game.hits = hits;
    game.misses = misses;
    game.scene = Finish;
    game.sceneFrames = 99;
    StepFinish(game);  // the last banner frame: the score enters and is saved
    if (game.scene != Results || game.fatalExitCode != 0)
        std::abort();

    unsigned char expected[kScoreFileBytes];
    EncodeScoreTable(TableOfMode(game, mode), expected);
    unsigned char saved[kScoreFileBytes + 1];
    std::FILE* file = std::fopen(info.scoreFile, "rb");
    if (file == nullptr)
        std::abort();
    size_t count = std::fread(saved, 1, sizeof saved, file);
    std::fclose(file);
    if (count != kScoreFileBytes || std::memcmp(saved, expected, kScoreFileBytes) != 0)
        std::abort();

    StepResults(game);
    game.scene = Ranking;
    StepRanking(game);
    EndPlatform();
    return 0;
}
