// Runs GameMain against the scripted platform in a fresh working directory.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/game.h"
#include "tests/support/button_centres.h"
#include "tests/support/scripted_platform.h"

// The mouse over time: each state holds from its frame on.
struct MouseTimeline {
    std::map<int, MouseState> changes;
    MouseTimeline& At(int frame, int buttons, int x, int y) {
        changes[frame] = MouseState{buttons, x, y};
        return *this;
    }
    // Presses at (x, y) on `frame` and releases on the next frame.
    MouseTimeline& Click(int frame, int x, int y, int buttons = 1) {
        At(frame, buttons, x, y);
        return At(frame + 1, 0, x, y);
    }
    std::function<MouseState(int)> Function() const {
        std::map<int, MouseState> copy = changes;
        return [copy](int frame) {
            auto it = copy.upper_bound(frame);
            if (it == copy.begin())
                return MouseState{};
            return std::prev(it)->second;
        };
    }
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Score files by name; "" writes none for that name.
    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes);
    std::vector<unsigned char> ReadFile(const std::string& name) const;
    bool FileExists(const std::string& name) const;
    void WriteEmptyScoreFiles();
    void WriteTable(const std::string& name, const ScoreTable& table);
    ScoreTable ReadTable(const std::string& name) const;
    std::vector<std::string> DirectoryListing() const;

    int RunGame(const Script& script);

    // A normal game on the row layout, the window closed after `closeAfter`.
    Script NormalGame(const MouseTimeline& mouse, int closeAfter) const;

    // Frame indices of the recording by what they show.
    int FirstFrameWithText(const std::string& text, int from = 0) const;
    int FirstFrameWithImage(const std::string& path, int from = 0) const;
    const DrawCall* FindText(int frame, const std::string& text) const;
    const DrawCall* FindImage(int frame, const std::string& path) const;

    std::string directory_;
    std::string previousDirectory_;
};

// The frame on which start-up's title screen first draws. The latch starts
// held, so the earliest click is on the frame after it.
constexpr int kFirstTitleFrame = 2;
constexpr int kModeClickFrame = 3;

// A normal game started by a click on frame 3 whose first layout is accepted
// at once: 3 white frames, 86 countdown frames, 2 + 1 white frames, 1801 play
// frames, 1 white frame, 99 banner frames, 1 white frame, then the results.
constexpr int kFirstCountdownFrame = kModeClickFrame + 4;
constexpr int kFirstPlayFrame = kFirstCountdownFrame + 86 + 3;
constexpr int kLastPlayFrame = kFirstPlayFrame + 1800;
constexpr int kFirstFinishFrame = kLastPlayFrame + 2;
constexpr int kLastFinishFrame = kFirstFinishFrame + 98;
constexpr int kFirstResultsFrame = kLastFinishFrame + 2;

// An accepted layout: tiles in a row along the top, 100 pixels apart.
inline std::deque<int> RowLayout(int times = 1) {
    std::deque<int> values;
    for (int t = 0; t < times; ++t) {
        for (int i = 0; i < kSlots; ++i) {
            values.push_back(100 * i);
            values.push_back(0);
        }
    }
    return values;
}
inline int RowTileX(int i) {
    return 100 * i + 16;
}
constexpr int kRowTileY = 16;

// A normal game on the row layout with `hits` hits (at most 4, tiles in
// order from frame 100) and then `misses` clicks on the next tile but one.
MouseTimeline NormalGameClicks(int hits, int misses);

// Names parameterised cases after their `name` field.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    }
};
