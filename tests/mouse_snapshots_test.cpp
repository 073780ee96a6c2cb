// Mouse events between frames turned into one snapshot per frame: every
// click seen as a press on a frame of its own, at the place it was made.
#include "platform/logic/mouse_snapshots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Buttons are bits, 1, 2 and 4, so that a frame's expected state can be their sum: 1 and 2 held
// together are 3.
struct Event {
    char kind;  // 'm' motion, 'd' a button down, 'u' a button up
    int button, x, y;
};

// An empty list is a frame in which the hand did nothing, yet a snapshot is still taken and may
// work off a change left waiting.
struct Frame {
    std::vector<Event> before;  // what the hand did since the last frame
    int buttons, x, y;          // what the frame must see
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

// These three builders keep the table readable; a motion carries button 0, which is not looked at.
Event M(int x, int y) {
    return Event{'m', 0, x, y};
}
Event D(int button, int x, int y) {
    return Event{'d', button, x, y};
}
Event U(int button, int x, int y) {
    return Event{'u', button, x, y};
}

// The rules behind the expected values: a button changes at most once a frame, and later changes
// wait their turn in order. A frame with a press reports where that press was made, other frames
// the newest pointer. So in "two clicks within one frame" the first press is seen at 1, 1, but its
// release at 2, 2, where the hand already is.
const Case kCases[] = {
    {"one click, a frame apart",
     {{{M(10, 10), D(1, 10, 10)}, 1, 10, 10}, {{U(1, 10, 10)}, 0, 10, 10}}},
    {"a tap between two frames still counts",
     {{{D(1, 20, 30), U(1, 20, 30)}, 1, 20, 30}, {{}, 0, 20, 30}}},
    {"hold, then a click within one frame: released, then pressed, a frame apart",
     {{{D(1, 5, 5)}, 1, 5, 5},
      {{}, 1, 5, 5},
      {{U(1, 5, 5), M(150, 200), D(1, 150, 200), U(1, 150, 200)}, 0, 150, 200},
      {{}, 1, 150, 200},
      {{}, 0, 150, 200}}},
    {"two clicks within one frame: two presses",
     {{{D(1, 1, 1), U(1, 1, 1), D(1, 2, 2), U(1, 2, 2)}, 1, 1, 1},
      {{}, 0, 2, 2},
      {{}, 1, 2, 2},
      {{}, 0, 2, 2}}},
    {"a flick click is judged where the button went down",
     {{{M(160, 190), D(1, 160, 190), U(1, 160, 190), M(400, 420)}, 1, 160, 190},
      {{}, 0, 400, 420}}},
    {"a press held across frames is one press",
     {{{D(1, 9, 9)}, 1, 9, 9},
      {{M(11, 12)}, 1, 11, 12},
      {{}, 1, 11, 12},
      {{U(1, 11, 12)}, 0, 11, 12}}},
    {"different buttons change on the same frame",
     {{{D(1, 0, 0), D(2, 0, 0)}, 3, 0, 0},
      {{U(1, 0, 0), D(4, 3, 3)}, 6, 3, 3},
      {{U(2, 3, 3), U(4, 3, 3)}, 0, 3, 3}}},
    {"a left tap then a right press: the right waits for the left's release",
     {{{D(1, 1, 1), U(1, 1, 1), D(2, 7, 7)}, 1, 1, 1}, {{}, 2, 7, 7}, {{}, 2, 7, 7}}},
    {"outside the window the position is not clamped",
     {{{M(-40, 700)}, 0, -40, 700}, {{D(1, -40, 700)}, 1, -40, 700}}},
};

class MouseSnapshotCases : public ::testing::TestWithParam<Case> {};

TEST_P(MouseSnapshotCases, EachFrameSeesTheHandAsItWas) {
    MouseSnapshots mouse;
    int index = 0;
    for (const Frame& frame : GetParam().frames) {
        for (const Event& event : frame.before) {
            if (event.kind == 'm')
                NoteMouseMotion(mouse, event.x, event.y);
            else
                NoteMouseButton(mouse, event.button, event.kind == 'd', event.x, event.y);
        }
        // One snapshot per frame, after all of the frame's events. Taking it uses up waiting
        // changes, so a second call here would skip a frame of the replay.
        MouseSnapshot seen = TakeMouseSnapshot(mouse);
        EXPECT_EQ(seen.buttons, frame.buttons) << "frame " << index;
        EXPECT_EQ(seen.x, frame.x) << "frame " << index;
        EXPECT_EQ(seen.y, frame.y) << "frame " << index;
        index += 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Hands, MouseSnapshotCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest takes no spaces or punctuation in a test name, so only
                             // letters and digits are kept. What remains must still differ between
                             // cases. The cast matters because isalnum is undefined for negative
                             // char values.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             }
                             return name;
                         });

TEST(MouseSnapshots, ABurstOfClicksIsReplayedAFewAtMostAndEndsAsTheHandDid) {
    MouseSnapshots mouse;
    // Ten clicks are 20 changes with no snapshot between them, more than the queue holds, and each
    // click has an x of its own.
    for (int i = 0; i < 10; ++i) {
        NoteMouseButton(mouse, 1, true, i, 0);
        NoteMouseButton(mouse, 1, false, i, 0);
    }
    NoteMouseMotion(mouse, 99, 99);
    int presses = 0, frames = 0, last = 0;
    for (; frames < 20; ++frames) {
        MouseSnapshot seen = TakeMouseSnapshot(mouse);
        // Counts a press only where the button goes from up to down, so a button held over two
        // frames would count once.
        presses += seen.buttons == 1 && last == 0;
        last = seen.buttons;
        // Done when nothing waits and the button is up. Leaving by break skips the increment, so
        // frames + 1 is the number of snapshots taken; the bound of 20 only stops a queue that
        // never empties.
        if (mouse.pendingCount == 0 && seen.buttons == 0)
            break;
    }
    // A click is two changes, hence half the limit in presses.
    EXPECT_EQ(presses, kMaxPendingChanges / 2) << "the latest clicks are replayed";
    EXPECT_LE(frames + 1, kMaxPendingChanges) << "never further behind than the limit";
    // Every change is either replayed or counted as dropped, and the two add up to the 20 made.
    EXPECT_EQ(mouse.dropped, 20 - kMaxPendingChanges);
    MouseSnapshot after = TakeMouseSnapshot(mouse);
    EXPECT_EQ(after.buttons, 0);
    EXPECT_EQ(after.x, 99) << "the fresh pointer once the queue is empty";
}

}  // namespace
