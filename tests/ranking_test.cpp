// The ranking screen.
#include "tests/support/game_fixture.h"

namespace {

// The ranking is first examined seven frames after the click on its title button.
constexpr int kRankingFrame = kModeClickFrame + 7;

class RankingTest : public GameTest {
protected:
    // Takes the mouse steps by value and adds the title click, so a test passes only what happens
    // on the ranking itself. A test that needs a longer run overwrites closeAfterFrame.
    Script OpenRanking(MouseTimeline mouse = MouseTimeline()) {
        mouse.Click(kModeClickFrame, kRankingButtonX, kRankingButtonY);
        Script script;
        script.mouse = mouse.Function();
        script.closeAfterFrame = kRankingFrame + 2;
        return script;
    }

    // Texts in drawing order. The pointers refer to the recording, so use them before the next
    // RunGame.
    std::vector<const DrawCall*> Texts(int frame) {
        std::vector<const DrawCall*> texts;
        for (const DrawCall& call : Recorded().frames.at(static_cast<size_t>(frame)).draws) {
            if (call.kind == DrawCall::Text)
                texts.push_back(&call);
        }
        return texts;
    }
};

// Entry k is dated 2026-11-(k + 1), which gives each rank its own date. Unfilled entries stay zero
// and so are not shown. The list must not be longer than the table.
ScoreTable Entries(std::vector<int> scores) {
    ScoreTable table{};
    for (size_t k = 0; k < scores.size(); ++k) {
        table.score[k] = scores[k];
        table.year[k] = 2026;
        table.month[k] = 11;
        table.day[k] = static_cast<int>(k) + 1;
    }
    return table;
}

TEST_F(RankingTest, EmptyTablesShowHeadingsPicturesAndButtonOnly) {
    WriteEmptyScoreFiles();
    EXPECT_EQ(RunGame(OpenRanking()), 0);
    std::vector<const DrawCall*> texts = Texts(kRankingFrame);
    // Just the three headings: an entry with a score of 0 draws neither points nor date.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->text, "ノーマルモード");
    EXPECT_EQ(texts[0]->x, 50);
    EXPECT_EQ(texts[1]->text, "ハードモード");
    EXPECT_EQ(texts[1]->x, 250);
    EXPECT_EQ(texts[2]->text, "くそむずモード");
    EXPECT_EQ(texts[2]->x, 450);
    for (const DrawCall* text : texts)
        EXPECT_EQ(text->y, 70);
    int pictures = 0;
    for (const DrawCall& call : Recorded().frames[kRankingFrame].draws) {
        if (call.kind != DrawCall::Image)
            continue;
        pictures += 1;
        std::string path = ImagePath(call.image);
        if (path == "画像/ミルタフ/タイトルへ.jpg") {
            EXPECT_EQ(call.x, 480);
            EXPECT_EQ(call.y, 10);
        }
    }
    EXPECT_EQ(pictures, 10);
}

TEST_F(RankingTest, ShowsEachEntryWithItsDateInItsColumn) {
    WriteTable("n.dat", Entries({30, 20, 10}));
    WriteTable("h.dat", Entries({7, 3}));
    // A negative score is still shown; only 0 means no entry.
    ScoreTable kusomuzu = Entries({-4});
    kusomuzu.score[1] = 0;  // a score of 0 hides the entry even with a date
    kusomuzu.year[1] = 2026;
    WriteTable("k.dat", kusomuzu);
    EXPECT_EQ(RunGame(OpenRanking()), 0);
    struct Line {
        int x, y;
        std::string text;
    };
    // Drawing goes rank by rank across the three modes, not column by column. Columns are 200
    // apart and ranks 125, with the date 25 below its points and 20 to the left. Rank 2 has no
    // kusomuzu line because that score is 0.
    std::vector<Line> expected = {
        {60, 170, "30ポイント"},       {40, 195, "(2026年11月1日)"}, {260, 170, "7ポイント"},
        {240, 195, "(2026年11月1日)"}, {460, 170, "-4ポイント"},     {440, 195, "(2026年11月1日)"},
        {60, 295, "20ポイント"},       {40, 320, "(2026年11月2日)"}, {260, 295, "3ポイント"},
        {240, 320, "(2026年11月2日)"}, {60, 420, "10ポイント"},      {40, 445, "(2026年11月3日)"},
    };
    std::vector<const DrawCall*> texts = Texts(kRankingFrame);
    // The headings are drawn first, so entries start at index 3.
    ASSERT_EQ(texts.size(), 3 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[3 + i]->text, expected[i].text) << i;
        EXPECT_EQ(texts[3 + i]->x, expected[i].x) << i;
        EXPECT_EQ(texts[3 + i]->y, expected[i].y) << i;
    }
}

TEST_F(RankingTest, ButtonBoxIncludesItsEdgesAndAHeldPressDoesNotLeave) {
    WriteEmptyScoreFiles();
    struct Case {
        int x, y;
        bool hovered;
    } cases[] = {{630, 60, true}, {631, 60, false}, {630, 61, false}, {480, 10, true}};
    // The button is drawn at (480, 10) and its box reaches (630, 60) inclusive; one pixel more on
    // either axis is outside.
    for (const Case& c : cases) {
        EXPECT_EQ(RunGame(OpenRanking(MouseTimeline().At(kRankingFrame, 0, c.x, c.y))), 0);
        const DrawCall* button = FindImage(kRankingFrame, "画像/ミルタフ/タイトルへ.jpg");
        ASSERT_NE(button, nullptr);
        // A green tint of 100 marks the hovered button, so the comparison must be true exactly
        // when a hover is expected.
        EXPECT_EQ(button->tint[1] == 100, c.hovered) << c.x << ", " << c.y;
    }
    // Pressed off the button and moved onto it: no way back.
    Script script = OpenRanking(
        MouseTimeline().At(kRankingFrame, 1, 300, 300).At(kRankingFrame + 1, 1, 550, 35));
    // Runs on for five frames after the pointer reaches the button, so that a return to the title
    // would have replaced the headings.
    script.closeAfterFrame = kRankingFrame + 6;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_NE(FindText(kRankingFrame + 6, "ノーマルモード"), nullptr);
}

// Plays a full normal game with three hits, returns to the title and opens the ranking, all in one
// run, so the new score must reach the normal column at x 60.
TEST_F(RankingTest, ShowsAGameJustPlayed) {
    WriteEmptyScoreFiles();
    MouseTimeline mouse = NormalGameClicks(3, 0);
    int toTitle = kFirstResultsFrame + 2;
    mouse.Click(toTitle, 500, 330);
    int title = toTitle + 4;
    mouse.Click(title + 1, kRankingButtonX, kRankingButtonY);
    // The same seven frames after the title click as in kRankingFrame.
    int ranking = title + 1 + 7;
    Script script;
    script.mouse = mouse.Function();
    // Fixes the tiles where the scripted clicks expect them.
    script.forcedRandoms = RowLayout();
    script.closeAfterFrame = ranking;
    EXPECT_EQ(RunGame(script), 0);
    const DrawCall* entry = FindText(ranking, "3ポイント");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->x, 60);
    EXPECT_NE(FindText(ranking, "(2026年12月15日)"), nullptr);
}

}  // namespace
