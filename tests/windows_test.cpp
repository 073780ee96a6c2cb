// The Windows build under Wine on a virtual display (run by
// tools/test_windows.sh, which sets MIRUTAFU_PROGRAM to a script that starts
// the unpacked mirutafu.exe under Wine with its %APPDATA%\mirutafu in the
// test's working directory, and MIRUTAFU_UNPACKED to the unpacked zip).
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/support/look_fixture.h"

namespace {

class WindowsTest : public RealWindowTest {
protected:
    // Wine draws nothing for the first seconds of a new window.
    static constexpr double kFirstTitle = 60;

    std::string Unpacked() {
        const char* unpacked = std::getenv("MIRUTAFU_UNPACKED");
        return unpacked != nullptr ? unpacked : "";
    }

    // A copy of the unpacked game without its 音源 folder; "" if none was made.
    std::string UnpackedWithoutSounds() {
        std::string copy = root_ + "/unpacked";
        bool made =
            !Unpacked().empty() && std::system(("cp -r " + Quote(Unpacked()) + " " + Quote(copy) +
                                                " && rm -r " + Quote(copy + "/音源"))
                                                   .c_str()) == 0;
        return made ? copy : "";
    }
};

TEST_F(WindowsTest, AWholeGameReplacesOnlyItsOwnScoreFileAndTheExitButtonEndsWithZero) {
    ino_t before[3] = {Inode("n.dat"), Inode("h.dat"), Inode("k.dat")};
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no window captioned ミルタフ";
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, kFirstTitle, "windows-title")));
    ClickAt(window, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 10)));
    int clicks = PlayUntilTheBanner(window, "windows-play");
    EXPECT_GT(clicks, 10) << "tiles found and clicked";
    MoveTo(window, 5, 475);
    ASSERT_TRUE(IsResults(WaitFor(window, IsResults, 10, "windows-results")));
    EXPECT_NE(Inode("n.dat"), before[0]) << "n.dat replaced by a new file";
    EXPECT_EQ(Inode("h.dat"), before[1]);
    EXPECT_EQ(Inode("k.dat"), before[2]);
    ASSERT_EQ(ReadText(work_ + "/n.dat").size(), 48u);
    EXPECT_GT(ScoreField("n.dat", 0), 0) << "the game's score at the top of the table";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(ScoreField("n.dat", 3), 1900 + local.tm_year) << "this year's date beside it";
    std::string history = ReadText(work_ + "/history.csv");
    EXPECT_EQ(history.rfind("date,mode,score,", 0), 0u) << history;
    EXPECT_NE(history.find(",normal," + std::to_string(ScoreField("n.dat", 0)) + ","),
              std::string::npos)
        << "the game in the history: " << history;
    // Back to the title and out through the exit button.
    ClickAt(window, kResultsToTitleX, kResultsToTitleY);
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 20), 0);
}

TEST_F(WindowsTest, MissingScoreFilesAreMadeEmptyAndASecondCopyIsRefused) {
    for (const char* name : {"n.dat", "h.dat", "k.dat"})
        ASSERT_EQ(unlink((work_ + "/" + name).c_str()), 0);
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    for (const char* name : {"n.dat", "h.dat", "k.dat"})
        EXPECT_EQ(ReadText(work_ + "/" + name), std::string(48, '\0')) << name;
    std::string stderrPath = root_ + "/second.err";
    pid_t second = StartGame(stderrPath);
    EXPECT_EQ(WaitExit(second, 60), 255);
    std::string message = ReadText(stderrPath);
    EXPECT_NE(message.find("another copy is already running"), std::string::npos) << message;
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, kFirstTitle)));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 20), 0);
}

TEST_F(WindowsTest, AMissingSoundFolderIsNamedAndEndsWith255) {
    std::string copy = UnpackedWithoutSounds();
    ASSERT_FALSE(copy.empty());
    std::string stderrPath = root_ + "/missing.err";
    pid_t game = StartGame(stderrPath, {}, {{"MIRUTAFU_UNPACKED", copy}});
    EXPECT_EQ(WaitExit(game, 60), 255);
    std::string message = ReadText(stderrPath);
    EXPECT_NE(message.find("音源 folder is missing"), std::string::npos) << message;
}

// Started as Explorer starts it (a double click: no console, no stderr), a
// message that ends the program is shown in a box on the screen; the box
// closed, the program ends with its code.
class ExplorerStartTest : public WindowsTest {
protected:
    // The box: a new window captioned ミルタフ with words on it (dark pixels
    // on the light dialogue), closed with Enter.
    void ExpectABoxAndCloseIt(const std::string& except) {
        std::string box = FindWindow(except);
        ASSERT_FALSE(box.empty()) << "no message box";
        Screenshot shot = WaitFor(
            box, [](const Screenshot& s) { return s.width > 0 && DarkPixels(s) > 50; }, 30,
            "windows-box");
        EXPECT_GT(DarkPixels(shot), 50) << "the box shows its message";
        // No window manager gives it the focus: a click on the box does, then
        // Enter presses its one button.
        ClickAt(box, 8, 8);
        X("xdotool key Return");
    }
    static int DarkPixels(const Screenshot& s) {
        return s.Count(0, 0, s.width - 1, s.height - 1,
                       [](Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; });
    }
};

TEST_F(ExplorerStartTest, AMissingFolderIsShownInABoxAndEndsWith255) {
    std::string copy = UnpackedWithoutSounds();
    ASSERT_FALSE(copy.empty());
    pid_t game = StartGame("", {}, {{"MIRUTAFU_UNPACKED", copy}, {"MIRUTAFU_AS_EXPLORER", "1"}});
    ExpectABoxAndCloseIt("");
    EXPECT_EQ(WaitExit(game, 30), 255);
}

TEST_F(ExplorerStartTest, ASecondCopyIsShownInABoxAndEndsWith255) {
    pid_t first = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, kFirstTitle)));
    pid_t second = StartGame("", {}, {{"MIRUTAFU_AS_EXPLORER", "1"}});
    ExpectABoxAndCloseIt(window);
    EXPECT_EQ(WaitExit(second, 30), 255);
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(first, 20), 0);
}

// The Linux build's screens (saved by mirutafu_look_tests into
// MIRUTAFU_LOOK_DIR with their replay), shown by the Windows build pixel for
// pixel: the same text layout (HarfBuzz), the same glyphs (FreeType and the
// font's own hints) and the same pictures (libjpeg-turbo).
TEST_F(LookTest, TheWindowsBuildShowsTheLinuxBuildsScreensPixelForPixel) {
    const char* looks = std::getenv("MIRUTAFU_LOOK_DIR");
    ASSERT_NE(looks, nullptr) << "MIRUTAFU_LOOK_DIR names the Linux build's screens";
    // The replay by its Windows name: Wine's drive Z: is the root.
    std::vector<Screenshot> shots = ShootTheLook(std::string("Z:") + looks + "/look.replay", 60);
    for (int i = 0; i < kLookScreenCount; ++i) {
        std::string name = kLookScreens[i];
        Screenshot expected = LoadPpm(std::string(looks) + "/" + name + ".ppm");
        ASSERT_EQ(expected.width, 640) << name << ": the Linux build's screen is missing";
        ASSERT_GT(shots[i].width, 0) << name << " never came";
        ScreenDifference difference = Compare(expected, shots[i]);
        EXPECT_FALSE(difference.sizesDiffer)
            << name << ": " << shots[i].width << " x " << shots[i].height;
        EXPECT_EQ(difference.pixels, 0)
            << name << ": pixels that differ from the Linux build's, by up to "
            << difference.largest << " levels";
        if (difference.pixels != 0 || difference.sizesDiffer)
            SavePpm(std::string(looks) + "/windows-" + name + ".ppm", shots[i]);
    }
}

}  // namespace
