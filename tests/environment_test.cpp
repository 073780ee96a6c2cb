// The real program with parts of its environment missing: no sound device, a
// picture, a sound or the font gone, no display, a second copy running.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/real_window_fixture.h"

namespace {

class EnvironmentTest : public RealWindowTest {
protected:
    // Replaces the linked asset folders with copies, so files can be removed.
    void CopyAssets() {
        for (const char* folder : {"画像", "音源"}) {
            std::string link = work_ + "/" + folder;
            ASSERT_EQ(unlink(link.c_str()), 0);
            std::string source = AssetDirectory() + "/" + folder;
            ASSERT_EQ(std::system(("cp -r " + Quote(source) + " " + Quote(link)).c_str()), 0);
        }
    }

    std::string ScoreBytes() {
        return ReadText(work_ + "/n.dat") + ReadText(work_ + "/h.dat") + ReadText(work_ + "/k.dat");
    }

    // Starts a normal game and checks that the countdown (its digits are
    // text) and then play run; ends the program with SIGTERM and returns its
    // exit code.
    int PlayForAWhile(pid_t game, bool textShown = true) {
        std::string window = FindWindow();
        if (window.empty())
            return -1;
        // The title buttons are pictures: wait for the orange hard one (not
        // the white of the start-up frames), then click normal.
        Screenshot title = WaitFor(
            window,
            [](const Screenshot& s) {
                Rgb hard = s.At(350, 175);
                return hard.r > 180 && hard.b < 140;
            },
            15);
        EXPECT_GT(title.width, 0) << "the title's buttons never appeared";
        ClickAt(window, kNormalButtonX, kNormalButtonY);
        if (textShown) {
            EXPECT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 10))) << "no countdown";
        }
        int x = 0, y = 0;
        Screenshot play = WaitFor(
            window, [&](const Screenshot& s) { return FindNextTile(s, x, y); }, 10);
        EXPECT_GT(play.width, 0) << "no tile in play";
        kill(game, SIGTERM);
        return WaitExit(game, 10);
    }
};

TEST_F(EnvironmentTest, NoSoundDevicePlaysSilently) {
    std::string errPath = root_ + "/silent.err";
    pid_t game = StartGame(errPath, {}, {{"SDL_AUDIODRIVER", "no-such-driver"}});
    EXPECT_EQ(PlayForAWhile(game), 0);
    EXPECT_EQ(ReadText(errPath), "") << "a silent game says nothing";
}

TEST_F(EnvironmentTest, MissingPicturesAndSoundsAreInvisibleAndSilent) {
    CopyAssets();
    for (const char* gone :
         {"画像/ミルタフ/ノーマルモード.jpg", "画像/ミルタフ/b3.jpg", "画像/ミルタフ/s3.jpg",
          "音源/ミルタフ/選択音.ogg", "音源/ミルタフ/カウント.ogg"}) {
        std::string path = work_ + "/" + gone;
        unlink(path.c_str());
    }
    pid_t game = StartGame();
    EXPECT_EQ(PlayForAWhile(game), 0);
}

TEST_F(EnvironmentTest, MissingFontLeavesTextInvisibleAndPlaysOn) {
    std::string config = root_ + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << root_
                          << "/no-fonts</dir><cachedir>" << root_
                          << "/cache</cachedir></fontconfig>\n";
    pid_t game = StartGame("", {}, {{"FONTCONFIG_FILE", config}});
    EXPECT_EQ(PlayForAWhile(game, false), 0);
}

// A desktop without a D-Bus session bus: libdbus would start one through
// dbus-launch and wait for its answer; one that never answers (here: a
// stand-in that only sleeps) must not hold the game up, nor be run at all.
TEST_F(EnvironmentTest, NoSessionBusHoldsNothingUp) {
    std::string tools = root_ + "/tools";
    std::string marker = root_ + "/dbus-launch-ran";
    ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
    std::ofstream(tools + "/dbus-launch")
        << "#!/bin/sh\n: > " << Quote(marker) << "\nexec sleep 20\n";
    ASSERT_EQ(chmod((tools + "/dbus-launch").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    pid_t game =
        StartGame("", {"env", "-u", "DBUS_SESSION_BUS_ADDRESS",
                       "PATH=" + tools + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
    EXPECT_EQ(PlayForAWhile(game), 0);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "dbus-launch was run";
}

TEST_F(EnvironmentTest, NoDisplayEndsWithMinusOneAndSaysWhy) {
    std::string before = ScoreBytes();
    std::string errPath = root_ + "/nodisplay.err";
    pid_t game = StartGame(errPath, {}, {{"DISPLAY", ":4095"}});
    EXPECT_EQ(WaitExit(game, 20), 255);
    std::string message = ReadText(errPath);
    EXPECT_NE(message.find("ミルタフ: cannot start: "), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(ScoreBytes(), before);
}

TEST_F(EnvironmentTest, SecondCopyTouchesNoFile) {
    WriteScoreFile("n.dat", {30, 20, 10});
    pid_t first = StartGame();
    ASSERT_FALSE(FindWindow().empty());
    std::string before = ScoreBytes();
    ino_t inode = Inode("n.dat");
    std::string listing = Output("ls -A " + Quote(work_));
    pid_t second = StartGame(
        root_ + "/second.err",
        {"strace", "-f", "-qq", "-o", root_ + "/second.trace", "-e", "trace=open,openat,creat"});
    EXPECT_EQ(WaitExit(second, 20), 255);
    std::string opened = ReadText(root_ + "/second.trace");
    for (const char* name : {"n.dat", "h.dat", "k.dat"})
        EXPECT_EQ(opened.find(std::string("\"") + name), std::string::npos) << opened;
    EXPECT_EQ(ScoreBytes(), before);
    EXPECT_EQ(Inode("n.dat"), inode);
    EXPECT_EQ(Output("ls -A " + Quote(work_)), listing);
    kill(first, SIGTERM);
    EXPECT_EQ(WaitExit(first, 10), 0);
}

}  // namespace
