// The real program on real X servers whose display refreshes at 50 to 240 Hz
// (X.Org's dummy video driver with a mode at each rate): a whole game takes
// the same time at every rate, since the game steps 60 times a second.
#include <string>

#include "tests/support/real_window_fixture.h"

namespace {

class RefreshRateTest : public RealWindowTest, public ::testing::WithParamInterface<int> {
protected:
    RefreshRateTest() { refreshHz_ = GetParam(); }
};

TEST_P(RefreshRateTest, AGameFromTheModeChoiceToTheBannerTakesThirtyOneAndAHalfSeconds) {
    pid_t game = StartGame();
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    MoveTo(window, kNormalButtonX, kNormalButtonY);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto chosen = Clock::now();
    X("xdotool click 1");
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5)));
    MoveTo(window, 5, 475);  // off the field: a game of no clicks, scored 0
    // Screenshots a tenth of a second apart: the banner's time to within 0.3 %.
    auto until = chosen + std::chrono::seconds(45);
    double seconds = 0;
    while (Clock::now() < until) {
        Screenshot shot = Shoot(window);
        if (shot.width > 0 && IsBanner(shot)) {
            seconds = std::chrono::duration<double>(Clock::now() - chosen).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // 3 white frames, the 86-frame countdown, 3 more and 1801 counted frames.
    std::printf("%d Hz: mode choice to banner %.2f s\n", GetParam(), seconds);
    EXPECT_NEAR(seconds, 31.45, 31.45 * 0.03) << "at " << GetParam() << " Hz";
    ASSERT_TRUE(IsResults(WaitFor(window, IsResults, 5)));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, RefreshRateTest, ::testing::Values(50, 60, 75, 144, 240),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Hz" + std::to_string(info.param);
                         });

}  // namespace
