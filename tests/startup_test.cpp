// Start-up, score files at start-up and the scene loop's ends.
#include <filesystem>

#include "scores/score_file.h"
#include "tests/support/game_fixture.h"

namespace {

using ::testing::ElementsAre;

// Each case gets its own fresh, empty working directory from the base fixture, so the plain file
// names below are relative to it and nothing carries over between cases.
class StartupTest : public GameTest {};

TEST_F(StartupTest, ConfiguresThePlatformBeforeStartingIt) {
    WriteEmptyScoreFiles();
    Script script;
    script.closeAfterFrame = 3;
    EXPECT_EQ(RunGame(script), 0);
    // ElementsAre checks order and count together: a call added, dropped or moved during start-up
    // fails here until the list is changed with it.
    EXPECT_THAT(Recorded().calls, ElementsAre("ChangeWindowMode(1)", "SetClearColor(255,255,255)",
                                              "SetDirectInputUse(0)", "SetLogFileOutput(0)",
                                              "InitPlatform", "SelectDrawTarget(-2)"));
    EXPECT_THAT(Recorded().filesOpened, ElementsAre("n.dat", "h.dat", "k.dat"));
    // An ASSERT rather than an EXPECT, since the indexing below would read past the end if fewer
    // fonts were recorded.
    ASSERT_EQ(Recorded().fonts.size(), 3u);
    EXPECT_EQ(Recorded().fonts[0].size, 50);
    EXPECT_EQ(Recorded().fonts[0].thickness, 5);
    EXPECT_EQ(Recorded().fonts[1].size, 250);
    EXPECT_EQ(Recorded().fonts[1].thickness, 50);
    EXPECT_EQ(Recorded().fonts[2].size, 40);
    EXPECT_EQ(Recorded().fonts[2].thickness, 20);
    EXPECT_THAT(Recorded().imageLoads,
                ElementsAre("画像/ミルタフ/ノーマルモード.jpg", "画像/ミルタフ/ハードモード.jpg",
                            "画像/ミルタフ/ランキング.jpg", "画像/ミルタフ/終了.jpg",
                            "画像/ミルタフ/くそむず.jpg", "画像/ミルタフ/リトライ.jpg",
                            "画像/ミルタフ/タイトルへ.jpg", "画像/ミルタフ/one.jpg",
                            "画像/ミルタフ/two.jpg", "画像/ミルタフ/three.jpg"));
    EXPECT_THAT(Recorded().soundPaths,
                ElementsAre("音源/ミルタフ/選択音.ogg", "音源/ミルタフ/失敗音.ogg",
                            "音源/ミルタフ/カウント.ogg", "音源/ミルタフ/区切り.ogg"));
}

TEST_F(StartupTest, TwoWhiteFramesBeforeTheTitle) {
    WriteEmptyScoreFiles();
    Script script;
    script.closeAfterFrame = 4;
    EXPECT_EQ(RunGame(script), 0);
    // Frames count from 0, so the two blank ones are 0 and 1 and the title is looked for on
    // kFirstTitleFrame, which is 2.
    EXPECT_TRUE(FrameIsBlank(0));
    EXPECT_TRUE(FrameIsBlank(1));
    EXPECT_NE(FindText(kFirstTitleFrame, "ミルタフ"), nullptr);
}

TEST_F(StartupTest, ClosingTheWindowOnTheTitleEndsWithZeroAndWritesNothing) {
    WriteEmptyScoreFiles();
    // Taken after the score files are written, so any difference at the end comes from the run
    // itself.
    std::vector<std::string> before = DirectoryListing();
    Script script;
    script.closeAfterFrame = 10;
    EXPECT_EQ(RunGame(script), 0);
    EXPECT_EQ(Recorded().frames.size(), 11u);  // frames 0 to 10
    EXPECT_EQ(Recorded().endPlatformCalls, 1);
    EXPECT_EQ(DirectoryListing(), before);
    for (const char* name : {"n.dat", "h.dat", "k.dat"}) {
        EXPECT_EQ(ReadFile(name), std::vector<unsigned char>(48, 0)) << name;
    }
}

TEST_F(StartupTest, PlatformThatCannotStartEndsWithMinusOneAndOpensNoFile) {
    WriteEmptyScoreFiles();
    Script script;
    script.initFails = true;
    EXPECT_EQ(RunGame(script), -1);
    // Empty although all three files exist, which pins the order: the platform starts before the
    // score files are read.
    EXPECT_TRUE(Recorded().filesOpened.empty());
    EXPECT_TRUE(Recorded().frames.empty());
}

TEST_F(StartupTest, MissingScoreFileEndsWithAMessageAndOpensNoFurtherFile) {
    // Only h.dat is left out, the second of the three to be opened. k.dat is there, so its absence
    // from the opened files shows that loading stopped at the failure.
    WriteFile("n.dat", std::vector<unsigned char>(48, 0));
    WriteFile("k.dat", std::vector<unsigned char>(48, 0));
    // No closing frame is set, because the run has to end by itself at the missing file.
    Script script;
    ::testing::internal::CaptureStderr();
    int code = RunGame(script);
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kScoreFileExitCode);
    EXPECT_THAT(Recorded().filesOpened, ElementsAre("n.dat", "h.dat"));
    EXPECT_NE(message.find("h.dat"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    // One newline means the whole message is a single line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    // Score files are read before any image is loaded, so a failure there leaves no image or frame
    // behind.
    EXPECT_TRUE(Recorded().imageLoads.empty());
    EXPECT_TRUE(Recorded().frames.empty());
    EXPECT_EQ(Recorded().endPlatformCalls, 0);
    EXPECT_FALSE(FileExists("h.dat"));  // start-up never creates a score file
}

struct FileLengthCase {
    int length;
    // day[2] fills the last four bytes of the table, offsets 44 to 47, low byte first. With 48
    // bytes these hold 2d, 2e, 2f, 30 and read as 0x302f2e2d; with 47 the top byte is missing and
    // reads as 0.
    int lastDay;  // day[2] as read
};

class ScoreFileLengthTest : public GameTest,
                            public ::testing::WithParamInterface<FileLengthCase> {};

TEST_P(ScoreFileLengthTest, ReadsUpToFortyEightBytes) {
    std::vector<unsigned char> bytes(static_cast<size_t>(GetParam().length));
    // Byte i holds i + 1, so every value tells its own offset and none is 0, which keeps real data
    // apart from zero filling.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    WriteFile("n.dat", bytes);
    WriteFile("h.dat", bytes);
    WriteFile("k.dat", bytes);
    Game game{};
    // LoadScoreTables is called directly here, without RunGame, so the platform has to be reset by
    // hand first.
    ResetScriptedPlatform(Script{});
    ASSERT_TRUE(LoadScoreTables(game));
    for (const ScoreTable* table : {&game.normalTable, &game.hardTable, &game.kusomuzuTable}) {
        EXPECT_EQ(table->day[2], GetParam().lastDay);
        EXPECT_EQ(table->score[0], GetParam().length >= 4 ? 0x04030201 : 0);
    }
    // The next save leaves exactly the 48 bytes of the table.
    ASSERT_TRUE(SaveScoreTable(game, kNormalMode));
    std::vector<unsigned char> saved = ReadFile("n.dat");
    ASSERT_EQ(saved.size(), 48u);
    // The expected file is the input cut to 48 bytes or filled up with zeros: 60 bytes lose their
    // last 12, 47 gain one zero, and an empty file becomes 48 zeros.
    std::vector<unsigned char> expected(bytes.begin(),
                                        bytes.begin() + std::min<size_t>(48, bytes.size()));
    expected.resize(48, 0);
    EXPECT_EQ(saved, expected);
}

// The lengths sit around the limit: empty, one byte short, exact and too long.
INSTANTIATE_TEST_SUITE_P(Lengths, ScoreFileLengthTest,
                         ::testing::Values(FileLengthCase{0, 0}, FileLengthCase{47, 0x002f2e2d},
                                           FileLengthCase{48, 0x302f2e2d},
                                           FileLengthCase{60, 0x302f2e2d}));

TEST_F(StartupTest, FailedSaveKeepsTheOldFileAndNamesIt) {
    // Filled with 7 so that the old contents cannot be mistaken for the table being saved.
    std::vector<unsigned char> old(48, 7);
    WriteFile("n.dat", old);
    // A directory where the temporary file would go makes the save fail.
    ASSERT_TRUE(std::filesystem::create_directory("n.dat.tmp"));
    Game game{};
    game.normalTable.score[0] = 99;
    game.normalTable.year[0] = 2026;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveScoreTable(game, kNormalMode));
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile("n.dat"), old);
    EXPECT_NE(message.find("n.dat"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST_F(StartupTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    WriteEmptyScoreFiles();
    Game game{};
    game.hardTable.score[0] = 12;
    game.hardTable.year[0] = 2026;
    game.hardTable.month[0] = 12;
    game.hardTable.day[0] = 15;
    ASSERT_TRUE(SaveScoreTable(game, kHardMode));
    ScoreTable saved = ReadTable("h.dat");
    EXPECT_EQ(saved.score[0], 12);
    EXPECT_EQ(saved.day[0], 15);
    EXPECT_EQ(ReadFile("h.dat").size(), 48u);
    // The listing is sorted and complete, so a leftover h.dat.tmp would show up as a fourth name.
    EXPECT_EQ(DirectoryListing(), (std::vector<std::string>{"h.dat", "k.dat", "n.dat"}));
}

}  // namespace
