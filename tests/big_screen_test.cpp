// The real program on a large screen (1920 x 1080, Xvfb) under a window
// manager (Openbox): the window sized by the player, full screen, the field
// scaled to fit with the clicks landing where they are aimed, and the
// window's size kept for the next start.
#include <string>

#include "platform/logic/field_placement.h"
#include "tests/support/real_window_fixture.h"

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

// Where the field lies in the windows these tests make.
constexpr FieldView kOneX{0, 0, 640, 480};
constexpr FieldView kTwoX{0, 0, 1280, 960};
constexpr FieldView kWide{100, 0, 800, 600};          // 1000 x 600: bars left and right
constexpr FieldView kFullScreen{240, 0, 1440, 1080};  // 1920 x 1080

bool IsWhite(Rgb c) {
    return Near(c, Rgb{255, 255, 255}, 2);
}

// Field pixels that differ from the 640 x 480 picture by more than `tolerance`.
int Differing(const Screenshot& field, const Screenshot& original, int tolerance) {
    int count = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x)
            count += !Near(field.At(x, y), original.At(x, y), tolerance);
    }
    return count;
}

class BigScreenTest : public RealWindowTest {
protected:
    BigScreenTest() {
        screen_ = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    }

    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        StartWindowManager();
    }

    // Openbox with its defaults (a home of its own), ready once it has
    // announced itself on the root window.
    void StartWindowManager() {
        pid_t manager = fork();
        if (manager == 0) {
            setenv("DISPLAY", display_.name.c_str(), 1);
            setenv("HOME", root_.c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(manager, 0);
        games_.push_back(manager);  // stopped with the games
        auto until = Clock::now() + std::chrono::seconds(10);
        while (X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos) {
            ASSERT_LT(Clock::now(), until) << "Openbox did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::pair<int, int> ClientSize(const std::string& window) {
        int width = 0, height = 0;
        std::string geometry = X("xdotool getwindowgeometry " + window);
        size_t at = geometry.find("Geometry: ");
        if (at != std::string::npos)
            std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
        return {width, height};
    }

    // Waits for the window at `width` x `height` showing the screen `shows`
    // where `view` says the field is; the whole screenshot.
    template <typename Shows>
    Screenshot WaitForScaled(const std::string& window, int width, int height,
                             const FieldView& view, Shows shows, double seconds = 10,
                             const std::string& saveAs = "") {
        return WaitFor(
            window,
            [&](const Screenshot& s) {
                return s.width == width && s.height == height && shows(FieldOf(s, view));
            },
            seconds, saveAs);
    }

    void Resize(const std::string& window, int width, int height) {
        X("xdotool windowsize " + window + " " + std::to_string(width) + " " +
          std::to_string(height));
    }

    void Key(const std::string& window, const std::string& keys) {
        X("xdotool windowactivate --sync " + window + " key " + keys);
    }
};

TEST_F(BigScreenTest, ResizedWindowsShowTheFieldScaledAndTakeClicksWhereTheyAreAimed) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    MoveTo(window, 5, 475);  // off every button: nothing tinted
    Screenshot original = WaitForScaled(window, 640, 480, kOneX, IsTitle);
    ASSERT_TRUE(IsTitle(original));

    // 2x: every field pixel a 2 x 2 block of the same colour as at 1x.
    Resize(window, 1280, 960);
    MoveTo(window, 10, 950);
    Screenshot twice = WaitForScaled(window, 1280, 960, kTwoX, IsTitle, 10, "title-2x");
    ASSERT_EQ(twice.width, 1280);
    int blocksDiffering = 0;
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 1280; ++x)
            blocksDiffering += !Near(twice.At(x, y), original.At(x / 2, y / 2), 0);
    }
    EXPECT_EQ(blocksDiffering, 0) << "the title at 2x is the 1x title scaled nearest-neighbour";
    ClickField(window, kTwoX, kRankingButtonX, kRankingButtonY);
    ASSERT_TRUE(IsRanking(FieldOf(WaitForScaled(window, 1280, 960, kTwoX, IsRanking), kTwoX)));
    ClickField(window, kTwoX, kRankingToTitleX, kRankingToTitleY);
    ASSERT_TRUE(IsTitle(FieldOf(WaitForScaled(window, 1280, 960, kTwoX, IsTitle), kTwoX)));

    // 1000 x 600: an 800 x 600 field between white bars, smoothly stretched.
    Resize(window, 1000, 600);
    MoveTo(window, 5, 595);
    Screenshot wide = WaitForScaled(window, 1000, 600, kWide, IsTitle, 10, "title-1000x600");
    ASSERT_EQ(wide.width, 1000);
    EXPECT_EQ(wide.Count(0, 0, 99, 599, [](Rgb c) { return !IsWhite(c); }), 0) << "left bar";
    EXPECT_EQ(wide.Count(900, 0, 999, 599, [](Rgb c) { return !IsWhite(c); }), 0) << "right bar";
    EXPECT_LT(Differing(FieldOf(wide, kWide), original, 48), 640 * 480 / 50)
        << "the field at 1.25x looks like the field";
    // The left bar beside ノーマルモード is outside the field: nothing happens.
    ClickAt(window, 50, kWide.WindowY(kNormalButtonY));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(IsTitle(FieldOf(Shoot(window), kWide)));

    // A whole game with every tile clicked on the stretched field.
    ClickField(window, kWide, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(FieldOf(WaitForScaled(window, 1000, 600, kWide, IsCountdown), kWide)));
    int clicks = PlayUntilTheBanner(window, "play-1000x600", kWide);
    EXPECT_GT(clicks, 20) << "tiles found and clicked";
    MoveTo(window, 5, 595);
    ASSERT_TRUE(IsResults(FieldOf(WaitForScaled(window, 1000, 600, kWide, IsResults), kWide)));
    EXPECT_GE(ScoreField("n.dat", 0), clicks - 2) << "almost every click a hit";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

TEST_F(BigScreenTest, FullScreenComesAndGoesWithF11AltEnterAndEscAndIsRemembered) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitForScaled(window, 640, 480, kOneX, IsTitle)));

    Key(window, "F11");
    Screenshot full =
        WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsTitle, 10, "fullscreen");
    ASSERT_EQ(full.width, kScreenWidth) << "F11 covers the screen";
    EXPECT_EQ(full.Count(0, 0, 239, 1079, [](Rgb c) { return !IsWhite(c); }), 0);
    EXPECT_EQ(full.Count(1680, 0, 1919, 1079, [](Rgb c) { return !IsWhite(c); }), 0);
    ClickField(window, kFullScreen, kRankingButtonX, kRankingButtonY);
    ASSERT_TRUE(IsRanking(FieldOf(
        WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsRanking), kFullScreen)));
    ClickField(window, kFullScreen, kRankingToTitleX, kRankingToTitleY);
    ASSERT_TRUE(IsTitle(FieldOf(
        WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsTitle), kFullScreen)));

    Key(window, "F11");
    EXPECT_EQ(WaitForScaled(window, 640, 480, kOneX, IsTitle).width, 640) << "F11 again restores";
    Key(window, "alt+Return");
    EXPECT_EQ(WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsTitle).width,
              kScreenWidth)
        << "Alt+Enter too";
    Key(window, "Escape");
    EXPECT_EQ(WaitForScaled(window, 640, 480, kOneX, IsTitle).width, 640) << "Esc leaves";
    Key(window, "Escape");  // in a window Esc does nothing: the game goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ClientSize(window), std::make_pair(640, 480));

    // Left full screen through 終了: the next start is full screen again.
    Key(window, "F11");
    ASSERT_EQ(WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsTitle).width,
              kScreenWidth);
    ClickField(window, kFullScreen, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 5), 0);
    EXPECT_EQ(ReadText(work_ + "/window.cfg"), "window 640 480\nfullscreen 1\n");

    game = StartGame();
    window = FindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(WaitForScaled(window, kScreenWidth, kScreenHeight, kFullScreen, IsTitle, 10).width,
              kScreenWidth)
        << "started full screen";
    Key(window, "Escape");
    EXPECT_EQ(WaitForScaled(window, 640, 480, kOneX, IsTitle).width, 640)
        << "the window's own size under the full screen";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
    EXPECT_EQ(ReadText(work_ + "/window.cfg"), "window 640 480\nfullscreen 0\n");
}

TEST_F(BigScreenTest, TheWindowsSizeComesBackAndGarbledSettingsMeanTheDefaults) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitForScaled(window, 640, 480, kOneX, IsTitle)));
    Resize(window, 1280, 960);
    ASSERT_TRUE(IsTitle(FieldOf(WaitForScaled(window, 1280, 960, kTwoX, IsTitle), kTwoX)));
    ClickField(window, kTwoX, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 5), 0);
    EXPECT_EQ(ReadText(work_ + "/window.cfg"), "window 1280 960\nfullscreen 0\n");

    game = StartGame();
    window = FindWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(WaitForScaled(window, 1280, 960, kTwoX, IsTitle).width, 1280) << "size kept";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);

    ino_t scores = Inode("n.dat");
    for (const std::string& garbled :
         {std::string("window 1280 960\nfullscreen "), std::string("window 9 9\nfullscreen 1\n"),
          std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}) {
        std::ofstream(work_ + "/window.cfg", std::ios::binary) << garbled;
        std::string errors = root_ + "/garbled.err";
        game = StartGame(errors);
        window = FindWindow();
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(WaitForScaled(window, 640, 480, kOneX, IsTitle).width, 640)
            << "the defaults for a garbled file";
        kill(game, SIGTERM);
        EXPECT_EQ(WaitExit(game, 5), 0);
        EXPECT_EQ(ReadText(errors), "") << "no word about it";
        EXPECT_EQ(ReadText(work_ + "/window.cfg"), garbled) << "left as it was: nothing changed";
    }
    EXPECT_EQ(Inode("n.dat"), scores) << "the score files are not touched";
}

// Where the game places the field in a window of the screenshot's size.
FieldView Fit(const Screenshot& shot) {
    FieldPlacement placed = PlaceField(shot.width, shot.height);
    return FieldView{placed.x, placed.y, placed.width, placed.height};
}

TEST_F(BigScreenTest, HostileSettingsNeitherHoldTheGameUpNorOpenAWindowOffTheScreen) {
    // A FIFO with no writer in the settings' place: the defaults, at once.
    ASSERT_EQ(mkfifo((work_ + "/window.cfg").c_str(), 0644), 0);
    std::string errors = root_ + "/fifo.err";
    pid_t game = StartGame(errors);
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "the game did not wait on the FIFO";
    EXPECT_EQ(WaitForScaled(window, 640, 480, kOneX, IsTitle).width, 640);
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
    EXPECT_EQ(ReadText(errors), "");
    ASSERT_EQ(unlink((work_ + "/window.cfg").c_str()), 0);

    // A size within what a file may say, but far beyond this screen: fitted
    // to it, the title whole on the screen.
    std::ofstream(work_ + "/window.cfg") << "window 16384 16384\nfullscreen 0\n";
    game = StartGame();
    window = FindWindow();
    ASSERT_FALSE(window.empty());
    Screenshot shot = WaitFor(
        window, [](const Screenshot& s) { return s.width > 640 && IsTitle(FieldOf(s, Fit(s))); },
        10);
    EXPECT_LE(shot.width, kScreenWidth);
    EXPECT_LE(shot.height, kScreenHeight);
    EXPECT_TRUE(IsTitle(FieldOf(shot, Fit(shot))));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

TEST_F(BigScreenTest, AScaledDesktopOpensTheWindowAtItsScaleWithCrispPixels) {
    X("sh -c \"echo 'Xft.dpi: 192' | xrdb -merge\"");
    ASSERT_NE(X("xrdb -query").find("192"), std::string::npos);
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    MoveTo(window, 10, 950);
    Screenshot shot = WaitForScaled(window, 1280, 960, kTwoX, IsTitle, 10, "title-200-percent");
    ASSERT_EQ(shot.width, 1280) << "640 x 480 at 200 %";
    int unevenBlocks = 0;
    for (int y = 0; y < 960; y += 2) {
        for (int x = 0; x < 1280; x += 2) {
            Rgb c = shot.At(x, y);
            unevenBlocks += !Near(shot.At(x + 1, y), c, 0) || !Near(shot.At(x, y + 1), c, 0) ||
                            !Near(shot.At(x + 1, y + 1), c, 0);
        }
    }
    EXPECT_EQ(unevenBlocks, 0) << "each field pixel drawn as a sharp 2 x 2 block";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

}  // namespace
