/*
 * Gives each test a temporary directory as its working directory, runs the game there on the
 * scripted platform and searches what was recorded. SetUp enters the directory, so the file
 * helpers and the game meet on the same relative names, and TearDown leaves and deletes it.
 * RunGame must come before the Find functions, which read the recorded frames by index. NormalGame
 * pairs a mouse timeline with a fixed row of tiles, so clicks land on known places.
 */
#include "tests/support/game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/game_main.h"

namespace fs = std::filesystem;

// std::filesystem rather than POSIX calls: the suite also runs on Windows.
void GameTest::SetUp() {
    previousDirectory_ = fs::current_path().string();
    std::random_device random;
    std::error_code error;
    // create_directory returns false for a name already taken, so a clash just draws another
    // number. The limit ends the loop when the temporary directory cannot be written to at all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("mirutafu-test-" + std::to_string(random()));
        if (fs::create_directory(candidate, error)) {
            directory_ = candidate.string();
            break;
        }
    }
    ASSERT_FALSE(directory_.empty()) << "no temporary directory";
    fs::current_path(directory_);
}

void GameTest::TearDown() {
    // Leaves the directory before deleting it, as Windows refuses to remove a process's current
    // directory.
    fs::current_path(previousDirectory_);
    std::error_code error;
    fs::remove_all(directory_, error);
    ASSERT_FALSE(error) << error.message();
}

void GameTest::WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    // Binary mode keeps Windows from turning a byte 0x0a into two bytes.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> GameTest::ReadFile(const std::string& name) const {
    // A missing file gives an empty vector, the same as an empty one; FileExists tells them apart.
    std::ifstream in(name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool GameTest::FileExists(const std::string& name) const {
    return fs::exists(name);
}

void GameTest::WriteEmptyScoreFiles() {
    for (const char* name : {"n.dat", "h.dat", "k.dat"}) {
        WriteFile(name, std::vector<unsigned char>(48, 0));
    }
}

void GameTest::WriteTable(const std::string& name, const ScoreTable& table) {
    std::vector<unsigned char> bytes(kScoreFileBytes);
    EncodeScoreTable(table, bytes.data());
    WriteFile(name, bytes);
}

ScoreTable GameTest::ReadTable(const std::string& name) const {
    std::vector<unsigned char> bytes = ReadFile(name);
    ScoreTable table{};
    DecodeScoreTable(bytes.data(), static_cast<int>(bytes.size()), table);
    return table;
}

std::vector<std::string> GameTest::DirectoryListing() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting is what makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

int GameTest::RunGame(const Script& script) {
    ResetScriptedPlatform(script);
    int code = GameMain();
    EXPECT_FALSE(Recorded().ranOutOfFrames) << "the game ran past the script's frame limit";
    return code;
}

const DrawCall* GameTest::FindText(int frame, const std::string& text) const {
    // at() throws when the run ended before this frame, and also for a -1 from the FirstFrame
    // functions. The pointer returned points into the recording, so use it before the next run.
    for (const DrawCall& call : Recorded().frames.at(static_cast<size_t>(frame)).draws) {
        if (call.kind == DrawCall::Text && call.text == text)
            return &call;
    }
    return nullptr;
}

const DrawCall* GameTest::FindImage(int frame, const std::string& path) const {
    for (const DrawCall& call : Recorded().frames.at(static_cast<size_t>(frame)).draws) {
        if (call.kind == DrawCall::Image && ImagePath(call.image) == path)
            return &call;
    }
    return nullptr;
}

int GameTest::FirstFrameWithText(const std::string& text, int from) const {
    for (int f = from; f < static_cast<int>(Recorded().frames.size()); ++f) {
        if (FindText(f, text) != nullptr)
            return f;
    }
    return -1;
}

int GameTest::FirstFrameWithImage(const std::string& path, int from) const {
    for (int f = from; f < static_cast<int>(Recorded().frames.size()); ++f) {
        if (FindImage(f, path) != nullptr)
            return f;
    }
    return -1;
}

MouseTimeline NormalGameClicks(int hits, int misses) {
    MouseTimeline mouse;
    mouse.Click(kModeClickFrame, kNormalButtonX, kNormalButtonY);
    // kFirstPlayFrame is 96, so the clicks fall on frames 101, 103 and so on; the step of 2 leaves
    // a frame for each release.
    int frame = kFirstPlayFrame + 5;
    for (int i = 0; i < hits; ++i, frame += 2)
        mouse.Click(frame, RowTileX(i), kRowTileY);
    // After `hits` hits the next tile due is index `hits`, so this picks the one after it,
    // wrapping at kSlots. All misses go to that same tile, as a miss is not meant to move the game
    // on.
    int wrong = (hits % kSlots + 1) % kSlots;
    for (int j = 0; j < misses; ++j, frame += 2)
        mouse.Click(frame, RowTileX(wrong), kRowTileY);
    return mouse;
}

Script GameTest::NormalGame(const MouseTimeline& mouse, int closeAfter) const {
    Script script;
    script.mouse = mouse.Function();
    // Four layouts' worth of x, y pairs, all the same row, so RowTileX stays right for later sets
    // too.
    script.forcedRandoms = RowLayout(4);
    script.closeAfterFrame = closeAfter;
    return script;
}
