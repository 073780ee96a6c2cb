// The title screen and the button conventions.
#include "tests/support/game_fixture.h"

namespace {

// The index is the button number used by TintedButton and the hover cases: 0 normal, 1 hard, 2
// ranking, 3 quit, 4 the extra mode. Reordering the list changes what those tests expect.
const char* const kTitlePictures[kSlots] = {
    "画像/ミルタフ/ノーマルモード.jpg", "画像/ミルタフ/ハードモード.jpg",
    "画像/ミルタフ/ランキング.jpg",     "画像/ミルタフ/終了.jpg",
    "画像/ミルタフ/くそむず.jpg",
};

class TitleTest : public GameTest {
protected:
    // The base fixture is set up first, then the score files are written, so they are in place
    // before a test calls RunGame.
    void SetUp() override {
        GameTest::SetUp();
        WriteEmptyScoreFiles();
    }

    // The title button drawn tinted on `frame`, or -1.
    int TintedButton(int frame) {
        int tinted = -1;
        for (int i = 0; i < kSlots; ++i) {
            const DrawCall* call = FindImage(frame, kTitlePictures[i]);
            EXPECT_NE(call, nullptr) << "button " << i << " on frame " << frame;
            if (call == nullptr)
                continue;
            // The pointed-at button is drawn with tint (255, 100, 100), the others with plain
            // white, which leaves the picture unchanged.
            bool reddish = call->tint[0] == 255 && call->tint[1] == 100 && call->tint[2] == 100;
            bool neutral = call->tint[0] == 255 && call->tint[1] == 255 && call->tint[2] == 255;
            EXPECT_TRUE(reddish || neutral) << "button " << i;
            if (reddish) {
                EXPECT_EQ(tinted, -1) << "two buttons tinted on frame " << frame;
                tinted = i;
            }
        }
        return tinted;
    }
};

// A pointer position and the index in kTitlePictures of the button that should be tinted there.
struct HoverCase {
    int x, y;
    int hovered;  // -1: none
};

class TitleHoverTest : public TitleTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(TitleHoverTest, BoxesIncludeAllFourEdges) {
    Script script;
    // The pointer rests at the position from frame 0 with no button pressed, so only hovering can
    // cause the tint.
    script.mouse = MouseTimeline().At(0, 0, GetParam().x, GetParam().y).Function();
    script.closeAfterFrame = kFirstTitleFrame;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_EQ(TintedButton(kFirstTitleFrame), GetParam().hovered)
        << "pointer at (" << GetParam().x << ", " << GetParam().y << ")";
}

// Edges belong to the button: the first one holds (15, 150) and (315, 250), while x 14, x 316 and
// y 251 are outside. x 320 falls in the gap before the second, which begins at 325. The last
// button still counts at (750, 510) but not at 751.
INSTANTIATE_TEST_SUITE_P(
    Edges, TitleHoverTest,
    ::testing::Values(HoverCase{15, 150, 0}, HoverCase{315, 250, 0}, HoverCase{316, 250, -1},
                      HoverCase{315, 251, -1}, HoverCase{14, 200, -1}, HoverCase{320, 200, -1},
                      HoverCase{325, 150, 1}, HoverCase{625, 250, 1}, HoverCase{15, 400, 2},
                      HoverCase{325, 300, 3}, HoverCase{450, 410, 4}, HoverCase{639, 479, 4},
                      HoverCase{750, 510, 4}, HoverCase{751, 510, -1}, HoverCase{-5, -5, -1}));

TEST_F(TitleTest, ClickOnAModeButtonShowsThreeWhiteFramesThenTheCountdown) {
    // Only these three start a game; 2 is the ranking and 3 quits.
    for (int button : {0, 1, 4}) {
        // Indexed by button number, so the zeros at 2 and 3 are fillers that the loop does not
        // read.
        const int x[] = {kNormalButtonX, kHardButtonX, 0, 0, kKusomuzuButtonX};
        const int y[] = {kNormalButtonY, kHardButtonY, 0, 0, kKusomuzuButtonY};
        Script script;
        script.mouse = MouseTimeline().Click(kModeClickFrame, x[button], y[button]).Function();
        script.closeAfterFrame = kFirstCountdownFrame;
        EXPECT_EQ(RunGame(script), 0);
        EXPECT_EQ(TintedButton(kModeClickFrame),
                  button);  // all five drawn on the frame of the choice
        // Each frame strictly between the click and the countdown must be blank.
        for (int f = kModeClickFrame + 1; f < kFirstCountdownFrame; ++f) {
            EXPECT_TRUE(FrameIsBlank(f)) << "frame " << f << " after button " << button;
        }
        const DrawCall* three = FindText(kFirstCountdownFrame, "3");
        ASSERT_NE(three, nullptr) << "button " << button;
        // The red tint of the chosen button must not carry over into later drawing. Green is
        // enough to tell, being 100 when tinted and 255 when not.
        EXPECT_EQ(three->tint[1], 255) << "the countdown is untinted after button " << button;
        // ElementsAre asks for exactly this one sound, so a second start on the same frame fails
        // too.
        EXPECT_THAT(SoundsStartedOn(kModeClickFrame),
                    ::testing::ElementsAre("音源/ミルタフ/選択音.ogg"));
    }
}

// One way of pressing the mouse, with the frame on which the title should accept it.
struct LatchCase {
    const char* name;
    MouseTimeline mouse;
    int choiceFrame;  // the frame of the select sound, -1 for none
};

class TitleLatchTest : public TitleTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(TitleLatchTest, ChoosesOnlyOnAFreshPressOverAButton) {
    Script script;
    script.mouse = GetParam().mouse.Function();
    // Well past the last mouse change in the cases, which is on frame 7, so a late choice would
    // still be recorded.
    script.closeAfterFrame = 20;
    EXPECT_EQ(RunGame(script), 0);
    // Stays -1 when no select sound is found, which is what the cases without a choice expect.
    int choice = -1;
    for (const SoundStart& start : Recorded().sounds) {
        if (SoundPath(start.sound) == "音源/ミルタフ/選択音.ogg") {
            choice = start.frame;
            break;
        }
    }
    EXPECT_EQ(choice, GetParam().choiceFrame) << GetParam().name;
}

// In At the second argument is the button state, which holds until the next entry. A press counts
// only if it begins over a button: held from frame 0, let go on 5 and pressed on 7 chooses on 7.
// The last argument of Click picks the mouse button, 2 for right and 4 for middle, and both choose
// as the left one does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleLatchTest,
    ::testing::Values(
        LatchCase{"held from start-up chooses nothing",
                  MouseTimeline().At(0, 1, kRankingButtonX, kRankingButtonY), -1},
        LatchCase{"held from start-up, released and pressed again",
                  MouseTimeline()
                      .At(0, 1, kRankingButtonX, kRankingButtonY)
                      .At(5, 0, kRankingButtonX, kRankingButtonY)
                      .At(7, 1, kRankingButtonX, kRankingButtonY),
                  7},
        LatchCase{"pressed off the buttons and moved onto one",
                  MouseTimeline().At(3, 1, 320, 200).At(5, 1, kRankingButtonX, kRankingButtonY),
                  -1},
        LatchCase{"click between two buttons", MouseTimeline().Click(3, 320, 200), -1},
        LatchCase{"held down chooses once",
                  MouseTimeline().At(4, 1, kRankingButtonX, kRankingButtonY), 4},
        LatchCase{"right button", MouseTimeline().Click(4, kRankingButtonX, kRankingButtonY, 2), 4},
        LatchCase{"middle button", MouseTimeline().Click(4, kRankingButtonX, kRankingButtonY, 4),
                  4}),
    CaseName());

TEST_F(TitleTest, PressMovedOntoAButtonOnlyTintsIt) {
    Script script;
    script.mouse =
        MouseTimeline().At(3, 1, 320, 200).At(5, 1, kNormalButtonX, kNormalButtonY).Function();
    // A choice on frame 5 would make frames 6 to 8 white, so the title text on frame 8 shows that
    // none was made.
    script.closeAfterFrame = 8;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_EQ(TintedButton(6), 0);
    EXPECT_NE(FindText(8, "ミルタフ"), nullptr);  // still the title
}

TEST_F(TitleTest, ExitButtonEndsAtOnceWithZeroAndNoSound) {
    Script script;
    // No closing frame is set, so the game has to end through the button itself.
    script.mouse = MouseTimeline().Click(kModeClickFrame, kQuitButtonX, kQuitButtonY).Function();
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_TRUE(Recorded().sounds.empty());
    EXPECT_GE(Recorded().endPlatformCalls, 1);
    // The frame of the click is never presented: the window is already gone.
    EXPECT_EQ(Recorded().frames.size(), static_cast<size_t>(kModeClickFrame));
    // Quitting from the title leaves the score file without any score.
    EXPECT_EQ(ReadFile("n.dat"), std::vector<unsigned char>(48, 0));
}

TEST_F(TitleTest, RankingButtonShowsSixWhiteFramesAndRankingLeadsBackAfterTwo) {
    Script script;
    // Six white frames follow the click, so the ranking first appears on the seventh frame after
    // it.
    int rankingFrame = kModeClickFrame + 7;
    script.mouse = MouseTimeline()
                       .Click(kModeClickFrame, kRankingButtonX, kRankingButtonY)
                       .Click(rankingFrame + 2, 550, 35)
                       .Function();
    // One frame beyond the last one examined, so that the returned title is sure to be recorded.
    script.closeAfterFrame = rankingFrame + 6;
    EXPECT_EQ(RunGame(script), 0);
    for (int f = kModeClickFrame + 1; f < rankingFrame; ++f)
        EXPECT_TRUE(FrameIsBlank(f)) << f;
    EXPECT_NE(FindText(rankingFrame, "ノーマルモード"), nullptr);
    EXPECT_NE(FindText(rankingFrame + 2, "ノーマルモード"), nullptr);
    EXPECT_TRUE(FrameIsBlank(rankingFrame + 3));
    EXPECT_TRUE(FrameIsBlank(rankingFrame + 4));
    EXPECT_NE(FindText(rankingFrame + 5, "ミルタフ"), nullptr);
    // Besides finding no tint, this checks that all five buttons are drawn again.
    EXPECT_EQ(TintedButton(rankingFrame + 5), -1);
}

// The clickable area does not depend on the picture having loaded. TintedButton cannot be used
// here, since it fails on a picture that is not drawn.
TEST_F(TitleTest, MissingButtonPictureIsInvisibleButStillChooses) {
    Script script;
    script.missingFiles.insert("画像/ミルタフ/ノーマルモード.jpg");
    script.mouse =
        MouseTimeline().Click(kModeClickFrame, kNormalButtonX, kNormalButtonY).Function();
    script.closeAfterFrame = kFirstCountdownFrame;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_EQ(FindImage(kFirstTitleFrame, "画像/ミルタフ/ノーマルモード.jpg"), nullptr);
    // Another button's picture is still drawn, so one failed load does not take the rest with it.
    EXPECT_NE(FindImage(kFirstTitleFrame, "画像/ミルタフ/ハードモード.jpg"), nullptr);
    EXPECT_NE(FindText(kFirstCountdownFrame, "3"), nullptr);
}

}  // namespace
