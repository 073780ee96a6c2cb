// The real program's sound as it leaves the mixer: SDL's disk audio driver
// writes exactly what would go to the sound card. A countdown and a game of
// fast hits and misses are captured; no sample may clip, and the sounds must
// start on the frames the game played them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/real_window_fixture.h"

namespace {

constexpr double kRate = 44100;
constexpr double kStep = 1.0 / 60;          // one frame of the game
constexpr double kMixBuffer = 512 / kRate;  // sounds start on a mixing buffer's edge
#ifndef __SANITIZE_ADDRESS__
constexpr double kTolerance = kMixBuffer + 0.004;  // plus the steps' own jitter
#else
// A sanitized build's audio thread mixes slower and less evenly, so the disk
// driver's pace wanders more within the countdown.
constexpr double kTolerance = 3 * kMixBuffer + 0.004;
#endif

// The stream, left and right as written (signed 16-bit, native order).
std::vector<int16_t> ReadStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<double> Mono(const std::vector<int16_t>& stereo) {
    std::vector<double> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 65536.0;
    return mono;
}

// Times (s) where the signal rises over `level` after `quiet` seconds below it.
std::vector<double> OnsetsAfterSilence(const std::vector<double>& x, double level, double quiet) {
    std::vector<double> onsets;
    size_t lastLoud = 0;
    bool everLoud = false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) <= level)
            continue;
        if (!everLoud || static_cast<double>(i - lastLoud) / kRate >= quiet)
            onsets.push_back(static_cast<double>(i) / kRate);
        lastLoud = i;
        everLoud = true;
    }
    return onsets;
}

// Times (s) where the tone at `hz` rises over `level` (its amplitude, over
// 10 ms windows a millisecond apart) after 100 ms below it: picks out the
// count sound even over the tail of another.
std::vector<double> ToneOnsets(const std::vector<double>& x, double hz, double level) {
    const size_t window = 441, hop = 44;
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    std::vector<double> onsets;
    double lastAbove = -1;
    for (size_t start = 0; start + window <= x.size(); start += hop) {
        double s1 = 0, s2 = 0;  // Goertzel
        for (size_t i = start; i < start + window; ++i) {
            double s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double amplitude = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / window;
        double end = static_cast<double>(start + window) / kRate;
        if (amplitude > level) {
            if (lastAbove < 0 || end - lastAbove > 0.1)
                onsets.push_back(end);
            lastAbove = end;
        }
    }
    return onsets;
}

class AudioPathTest : public RealWindowTest {};

TEST_F(AudioPathTest, TheMixNeverClipsAndSoundsStartOnTheirFrames) {
    std::string capture = root_ + "/audio.raw";
    pid_t game = StartGame("", {}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5)));
    // No screenshots during the countdown: the capture's pace stays even.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));

    // Sets of five clicked in one quick chain (three hits in under a tenth of
    // a second: three select sounds at once), with a wrong tile in between.
    auto playStart = Clock::now();
    int chains = 0;
    while (Clock::now() - playStart < std::chrono::seconds(24)) {
        int x[5], y[5];
        Screenshot shot = WaitFor(
            window,
            [&](const Screenshot& s) {
                for (int n = 1; n <= 5; ++n) {
                    if (!FindTile(s, n, x[n - 1], y[n - 1]))
                        return false;
                }
                return true;
            },
            3);
        if (shot.width == 0)
            continue;
        // 1, 2, 3, then 5 too early (a miss), 4 (five clicks: as many as
        // the game takes in at once), then 5.
        auto clicks = [&](std::initializer_list<int> tiles) {
            std::string chain;
            for (int n : tiles) {
                chain += "mousemove --window " + window + " " + std::to_string(x[n - 1]) + " " +
                         std::to_string(y[n - 1]) + " mousedown 1 mouseup 1 ";
            }
            X("xdotool " + chain);
        };
        clicks({1, 2, 3, 5, 4});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        clicks({5});
        chains += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_GT(chains, 10);
    MoveTo(window, 5, 475);
    ASSERT_TRUE(IsBanner(WaitFor(window, IsBanner, 15)));
    ASSERT_TRUE(IsResults(WaitFor(window, IsResults, 10)));
    EXPECT_GT(ScoreField("n.dat", 0), 3 * chains) << "hits counted, each set one miss";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 5), 0);

    std::vector<int16_t> stream = ReadStream(capture);
    ASSERT_GT(stream.size(), 2 * 30 * kRate) << "more than half a minute captured";
    int clipped = 0, peak = 0;
    for (int16_t sample : stream) {
        clipped += sample >= 32767 || sample <= -32767;
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_EQ(clipped, 0) << "samples at full scale";
    EXPECT_LT(peak, 32768 * 0.891) << "a decibel to spare";

    // The counts (988 Hz), and the third count and the break sound that
    // ends the countdown, each after silence.
    std::vector<double> mono = Mono(stream);
    std::vector<double> counts = ToneOnsets(mono, 988, 0.04);
    ASSERT_EQ(counts.size(), 3u) << "three counts";
    std::vector<double> rises = OnsetsAfterSilence(mono, 0.02, 0.2);
    double count3 = -1, open = -1;
    for (double t : rises) {
        if (std::fabs(t - counts[2]) < 0.02)
            count3 = t;
        if (count3 >= 0 && open < 0 && t > count3 + 0.1)
            open = t;
    }
    ASSERT_GE(count3, 0) << "the third count after silence";
    ASSERT_GE(open, 0) << "the break sound after the countdown";
    // The disk driver writes a buffer every whole millisecond (11 ms for
    // 11.6 ms of sound), later when the machine is busy, so its stream runs
    // a few percent fast or slow against the game's clock: its rate is
    // measured over the countdown itself, 85 frames from the first count to
    // the break sound, and the three steps between are checked against it.
    double scale = (open - counts[0]) / (85 * kStep);
    ASSERT_NEAR(scale, 1.0, 0.1) << "the disk driver's rate";
    auto seconds = [&](double from, double to) { return (to - from) / scale; };
    EXPECT_NEAR(seconds(counts[0], counts[1]), 25 * kStep, kTolerance) << "3 to 2";
    EXPECT_NEAR(seconds(counts[1], counts[2]), 30 * kStep, kTolerance) << "2 to 1";
    EXPECT_NEAR(seconds(count3, open), 30 * kStep, kTolerance) << "1 to the break sound";
}

}  // namespace
