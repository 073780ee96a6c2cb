// Set-up, countdown, layout, tapping and the game clock.
#include "play/layout.h"
#include "tests/support/game_fixture.h"

namespace {

// The same sound answers the mode choice on the title and a correct tap, so the tests that count
// hits subtract one from its starts.
const char* const kSelect = "音源/ミルタフ/選択音.ogg";
const char* const kMiss = "音源/ミルタフ/失敗音.ogg";
const char* const kCount = "音源/ミルタフ/カウント.ogg";
// Heard twice in a full game: on the last countdown frame and on the last play frame.
const char* const kBreak = "音源/ミルタフ/区切り.ogg";

// Runs the whole game from a script through RunGame, then inspects what was drawn, played and
// loaded on given frames. Empty score files are written before each test.
class PlayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        WriteEmptyScoreFiles();
    }

    // Position of tile `slot` (0-4) drawn on `frame`, by its picture.
    const DrawCall* Tile(int frame, int slot, bool big = true) {
        // Slots count from 0 but pictures from 1, so slot 0 is b1.jpg on the big set and s1.jpg on
        // the small one. Normal mode uses the big set, hard and kusomuzu the small one.
        std::string path =
            std::string("画像/ミルタフ/") + (big ? "b" : "s") + std::to_string(slot + 1) + ".jpg";
        // Null when the picture was not drawn on that frame, which the tests also use to tell play
        // frames from others.
        return FindImage(frame, path);
    }
};

TEST_F(PlayTest, CountdownShowsEachDigitForItsFramesWithItsSounds) {
    Script script = NormalGame(NormalGameClicks(0, 0), kFirstPlayFrame + 1);
    EXPECT_EQ(RunGame(script), 0);
    for (int k = 0; k < 86; ++k) {
        int frame = kFirstCountdownFrame + k;
        // "3" holds for k 0 to 24 (25 frames), "2" for 25 to 54 (30 frames) and "1" for 55 to 85
        // (31 frames).
        const char* digit = k < 25 ? "3" : k < 55 ? "2" : "1";
        const DrawCall* text = FindText(frame, digit);
        ASSERT_NE(text, nullptr) << "countdown frame " << k;
        EXPECT_EQ(text->x, 250);
        EXPECT_EQ(text->y, 100);
        EXPECT_EQ(text->colour, 0x00c800u);
        EXPECT_EQ(Recorded().fonts.at(static_cast<size_t>(text->font)).size, 250);
        // The digit is the only thing drawn, so tiles must not appear before the countdown is
        // over.
        EXPECT_EQ(Recorded().frames[static_cast<size_t>(frame)].draws.size(), 1u);
        // The whole list is compared, so a sound on a frame between the changes of digit fails
        // too.
        std::vector<std::string> expected;
        if (k == 0 || k == 25 || k == 55)
            expected.push_back(kCount);
        if (k == 85)
            expected.push_back(kBreak);
        EXPECT_EQ(SoundsStartedOn(frame), expected) << "countdown frame " << k;
    }
    EXPECT_EQ(CountSoundStarts(kCount), 3);
    // Two white frames from the loops, one per layout attempt plus one.
    int lastCountdown = kFirstCountdownFrame + 85;
    for (int f = lastCountdown + 1; f < kFirstPlayFrame; ++f)
        EXPECT_TRUE(FrameIsBlank(f)) << f;
    EXPECT_NE(Tile(kFirstPlayFrame, 0), nullptr);
}

TEST_F(PlayTest, SetUpLoadsTheModesTilesAndOnlyKusomuzuDrawsDriftValues) {
    struct Case {
        int buttonX, buttonY;
        const char* firstTile;
        int driftDraws;
    } cases[] = {
        {kNormalButtonX, kNormalButtonY, "画像/ミルタフ/b1.jpg", 0},
        {kHardButtonX, kHardButtonY, "画像/ミルタフ/s1.jpg", 0},
        {kKusomuzuButtonX, kKusomuzuButtonY, "画像/ミルタフ/s1.jpg", 10},
    };
    for (const Case& c : cases) {
        Script script;
        script.mouse = MouseTimeline().Click(kModeClickFrame, c.buttonX, c.buttonY).Function();
        // Closing on the last countdown frame ends the run before the layout draws its positions.
        // Those use limits of 570 and 400 and would break the check below that each draw has a
        // limit of 20.
        script.closeAfterFrame = kFirstCountdownFrame + 85;
        EXPECT_EQ(RunGame(script), 0);
        const std::vector<std::string>& loads = Recorded().imageLoads;
        ASSERT_EQ(loads.size(), 15u);
        // Ten other images load first, so index 10 is the first tile of the chosen set.
        EXPECT_EQ(loads[10], c.firstTile);
        int draws = 0;
        for (const RandomDraw& draw : Recorded().randoms) {
            EXPECT_EQ(draw.n, 20);
            draws += 1;
        }
        // Ten draws for five tiles come to two per tile. The other two modes must draw nothing
        // during set-up.
        EXPECT_EQ(draws, c.driftDraws) << c.firstTile;
    }
}

// Each attempt takes ten forced numbers, an x and a y per tile. In the first, 364 - 300 and 264 -
// 200 are both 64, so the whole set is thrown away. In the second, 365 - 300 is 65, and being
// clear on one axis is enough.
TEST_F(PlayTest, LayoutRejectsTilesExactly64ApartAndAcceptsAt65) {
    Script script;
    script.mouse = NormalGameClicks(0, 0).Function();
    // First attempt: tiles 3 and 4 differ by exactly 64 on both axes.
    // Second: tile 4 one pixel further on x only.
    script.forcedRandoms = {0, 0, 100, 0, 200, 0, 300, 200, 364, 264,
                            0, 0, 100, 0, 200, 0, 300, 200, 365, 264};
    script.closeAfterFrame = kFirstPlayFrame + 2;
    EXPECT_EQ(RunGame(script), 0);
    int firstPlay = kFirstPlayFrame + 1;  // one more attempt, one more white frame
    for (int f = kFirstCountdownFrame + 86; f < firstPlay; ++f)
        EXPECT_TRUE(FrameIsBlank(f)) << f;
    ASSERT_NE(Tile(firstPlay, 4), nullptr);
    EXPECT_EQ(Tile(firstPlay, 4)->x, 365);
    EXPECT_EQ(Tile(firstPlay, 4)->y, 264);
    // Two attempts of five tiles with two coordinates each. The limits checked below show that x
    // is drawn before y, up to 570 and 400.
    ASSERT_EQ(Recorded().randoms.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(Recorded().randoms[i].n, i % 2 == 0 ? 570 : 400);
}

// Tiles clash only if both distances are 64 or less: (0, 0) and (65, 64) pass because x alone is
// clear. The pair (100, 100) and (36, 164) checks that the sign of the difference does not matter.
TEST(TilesTooClose, CountsSixtyFourAsTooCloseOnBothAxes) {
    struct Case {
        int xa, ya, xb, yb;
        bool tooClose;
    } cases[] = {
        {0, 0, 64, 64, true},       {64, 64, 0, 0, true},      {0, 0, 65, 0, false},
        {0, 0, 0, 65, false},       {0, 0, 65, 64, false},     {100, 100, 36, 164, true},
        {100, 100, 35, 100, false}, {-200, -200, 0, 0, false}, {0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TilesTooClose(c.xa, c.ya, c.xb, c.yb), c.tooClose)
            << "(" << c.xa << ", " << c.ya << ") and (" << c.xb << ", " << c.yb << ")";
    }
}

struct TapCase {
    const char* name;
    // Index into the button arrays of the test below, so only 0 (normal) and 1 (hard) are valid.
    int mode;          // button of the title
    int x, y;          // where the click lands, on the row layout
    int hits, misses;  // after it
};

class TapTest : public PlayTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, JudgesOneClickAgainstTheTiles) {
    const TapCase& c = GetParam();
    const int buttonX[] = {kNormalButtonX, kHardButtonX};
    const int buttonY[] = {kNormalButtonY, kHardButtonY};
    Script script;
    script.mouse = MouseTimeline()
                       .Click(kModeClickFrame, buttonX[c.mode], buttonY[c.mode])
                       .Click(kFirstPlayFrame + 3, c.x, c.y)
                       .Function();
    // Puts the tiles 100 apart along the top, tile 0 at (0, 0), so the click positions in the
    // table have known targets.
    script.forcedRandoms = RowLayout();
    script.closeAfterFrame = kFirstPlayFrame + 6;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_EQ(CountSoundStarts(kSelect) - 1, c.hits) << c.name;  // less the title's choice
    EXPECT_EQ(CountSoundStarts(kMiss), c.misses) << c.name;
    const DrawCall* first = Tile(kFirstPlayFrame + 3, 0, c.mode == 0);
    ASSERT_NE(first, nullptr);
    // A hit moves the tile to -200 on the very frame of the click. Looking at tile 0 alone is
    // enough because every hit in the table is on it.
    EXPECT_EQ(first->x, c.hits == 1 ? -200 : 0) << c.name;
}

// A tile's box includes its far edge: 64 is inside a big tile and 65 outside, 32 inside a small
// one and 33 outside. The small miss at x 432 is the edge of tile 4, 400 + 32. A miss means
// touching a tile out of turn; a click on the empty field counts as neither.
INSTANTIATE_TEST_SUITE_P(Cases, TapTest,
                         ::testing::Values(TapCase{"hit", 0, 30, 30, 1, 0},
                                           TapCase{"miss", 0, 230, 30, 0, 1},
                                           TapCase{"empty field", 0, 30, 300, 0, 0},
                                           TapCase{"normal edge inside", 0, 64, 64, 1, 0},
                                           TapCase{"normal edge outside", 0, 65, 30, 0, 0},
                                           TapCase{"normal bottom outside", 0, 30, 65, 0, 0},
                                           TapCase{"small edge inside", 1, 32, 32, 1, 0},
                                           TapCase{"small edge outside", 1, 33, 10, 0, 0},
                                           TapCase{"small miss", 1, 432, 32, 0, 1}),
                         CaseName());

TEST_F(PlayTest, HeldButtonTapsOnceAndAnyButtonTaps) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    // The button stays down for eight frames and is released away from the tiles, so that the next
    // click is a new press. The last arguments 2 and 4 below press other buttons.
    mouse.At(kFirstPlayFrame + 2, 1, RowTileX(0), kRowTileY)
        .At(kFirstPlayFrame + 10, 0, 0, 300)
        .Click(kFirstPlayFrame + 12, RowTileX(1), kRowTileY, 2)
        .Click(kFirstPlayFrame + 14, RowTileX(2), kRowTileY, 4);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstPlayFrame + 16)), 0);
    EXPECT_EQ(CountSoundStarts(kSelect) - 1, 3);
    EXPECT_EQ(CountSoundStarts(kMiss), 0);
}

TEST_F(PlayTest, MissLeavesTheTileAndTheTurn) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    // Tile 3 is tapped while tile 0 is due. Tile 0 must still be accepted afterwards, which shows
    // that the miss did not advance the turn.
    mouse.Click(kFirstPlayFrame + 2, RowTileX(3), kRowTileY)
        .Click(kFirstPlayFrame + 4, RowTileX(0), kRowTileY);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstPlayFrame + 6)), 0);
    EXPECT_EQ(SoundsStartedOn(kFirstPlayFrame + 2), std::vector<std::string>{kMiss});
    EXPECT_EQ(Tile(kFirstPlayFrame + 2, 3)->x, 300);
    EXPECT_EQ(SoundsStartedOn(kFirstPlayFrame + 4), std::vector<std::string>{kSelect});
}

TEST_F(PlayTest, FifthHitParksAllTilesAndLaysOutAFreshSet) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    // Taps the tiles in order on every second frame, leaving a frame between presses; the fifth
    // lands on kFirstPlayFrame + 10.
    for (int i = 0; i < 5; ++i)
        mouse.Click(kFirstPlayFrame + 2 + 2 * i, RowTileX(i), kRowTileY);
    Script script = NormalGame(mouse, kFirstPlayFrame + 20);
    script.forcedRandoms = RowLayout();
    // The second set is shifted down by 100.
    for (int i = 0; i < kSlots; ++i) {
        script.forcedRandoms.push_back(100 * i);
        script.forcedRandoms.push_back(100);
    }
    EXPECT_EQ(RunGame(script), 0);
    int fifth = kFirstPlayFrame + 10;
    // The fifth hit's own frame still draws all five tiles, each at its parking place. The layout
    // follows in the two blank frames after it.
    for (int i = 0; i < kSlots; ++i) {
        ASSERT_NE(Tile(fifth, i), nullptr);
        EXPECT_EQ(Tile(fifth, i)->x, -200) << "tile " << i << " parked";
        EXPECT_EQ(Tile(fifth, i)->y, -200);
    }
    EXPECT_TRUE(FrameIsBlank(fifth + 1));
    EXPECT_TRUE(FrameIsBlank(fifth + 2));
    ASSERT_NE(Tile(fifth + 3, 0), nullptr);
    // Only the second set has y at 100, so this proves that new positions were drawn.
    EXPECT_EQ(Tile(fifth + 3, 0)->y, 100);
}

TEST_F(PlayTest, GameLasts1801CountedFramesAndAClickOnTheLastCounts) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    mouse.Click(kLastPlayFrame, RowTileX(0), kRowTileY);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstResultsFrame)), 0);
    int playFrames = 0;
    for (int f = 0; f < static_cast<int>(Recorded().frames.size()); ++f) {
        // Tile 4 is never tapped here and is drawn on every play frame, so counting its frames
        // measures the length of the game.
        playFrames += Tile(f, 4) != nullptr;
    }
    EXPECT_EQ(playFrames, 1801);
    EXPECT_NE(Tile(kLastPlayFrame, 4), nullptr);
    // The order matters: the tap is judged before the end of the game is announced, and the
    // results below show its point.
    EXPECT_EQ(SoundsStartedOn(kLastPlayFrame), (std::vector<std::string>{kSelect, kBreak}));
    EXPECT_TRUE(FrameIsBlank(kLastPlayFrame + 1));
    EXPECT_NE(FindText(kFirstFinishFrame, "終了"), nullptr);
    ASSERT_NE(FindText(kFirstResultsFrame, " 今回の得点:1ポイント"), nullptr);
}

// A press made during the countdown and still held counts as new when play starts, unlike one that
// is held across frames of play. The click at countdown frame 10 is over by then and leaves no
// trace.
TEST_F(PlayTest, ClicksDuringTheCountdownDoNothingButAHeldButtonClicksOnTheFirstPlayFrame) {
    MouseTimeline mouse = NormalGameClicks(0, 0);
    mouse.Click(kFirstCountdownFrame + 10, 300, 300)
        .At(kFirstCountdownFrame + 40, 1, RowTileX(0), kRowTileY);
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstPlayFrame + 3)), 0);
    EXPECT_EQ(SoundsStartedOn(kFirstPlayFrame), std::vector<std::string>{kSelect});
    // One start for the mode choice and one for the held button.
    EXPECT_EQ(CountSoundStarts(kSelect), 2);
}

TEST_F(PlayTest, ClosingTheWindowMidGameLeavesTheScoreFilesAlone) {
    // Three hits are made first, so there is a score that could have been saved.
    MouseTimeline mouse = NormalGameClicks(3, 0);
    std::vector<std::string> before = DirectoryListing();
    EXPECT_EQ(RunGame(NormalGame(mouse, kFirstPlayFrame + 500)), 0);
    EXPECT_EQ(DirectoryListing(), before);
    // The contents are compared as well as the listing, to catch a normal table rewritten in
    // place.
    EXPECT_EQ(ReadFile("n.dat"), std::vector<unsigned char>(48, 0));
}

}  // namespace
