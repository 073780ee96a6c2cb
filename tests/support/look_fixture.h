// The screens every build must show alike, pixel for pixel: the title of a
// fresh start, and a play frame, the 終了 banner and the results of one
// replay (a normal game whose player chooses the mode and then waits). The
// Linux build's are saved as PPM files beside that replay (in
// MIRUTAFU_LOOK_DIR) for the Windows and browser builds' tests to compare
// with.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/real_window_fixture.h"

constexpr const char* kLookScreens[] = {"title", "play", "banner", "results"};
constexpr int kLookScreenCount = 4;

inline bool IsPlay(const Screenshot& shot) {
    int x = 0, y = 0;
    return !IsCountdown(shot) && FindTile(shot, 1, x, y) && FindTile(shot, 5, x, y);
}

inline bool SavePpm(const std::string& path, const Screenshot& shot) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shot.width << ' ' << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.pixels.data()),
              static_cast<std::streamsize>(shot.pixels.size()));
    return static_cast<bool>(out);
}

inline Screenshot LoadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Screenshot shot;
    int maxval = 0;
    if (!(in >> magic >> shot.width >> shot.height >> maxval) || magic != "P6" || maxval != 255)
        return Screenshot{};
    in.get();
    shot.pixels.resize(3 * static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    if (!in.read(reinterpret_cast<char*>(shot.pixels.data()),
                 static_cast<std::streamsize>(shot.pixels.size())))
        return Screenshot{};
    return shot;
}

// How two screens differ: the pixels that differ, and by how much at most.
struct ScreenDifference {
    int pixels = 0;
    int largest = 0;
    bool sizesDiffer = false;
};

inline ScreenDifference Compare(const Screenshot& a, const Screenshot& b) {
    ScreenDifference difference;
    if (a.width != b.width || a.height != b.height) {
        difference.sizesDiffer = true;
        return difference;
    }
    for (size_t i = 0; i < a.pixels.size(); i += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(a.pixels[i + c] - b.pixels[i + c]));
        difference.pixels += most > 0;
        difference.largest = std::max(difference.largest, most);
    }
    return difference;
}

class LookTest : public RealWindowTest {
protected:
    // The program's four screens, in the order of kLookScreens: the title of
    // a start without arguments (left by 終了), then the replay at
    // `replayArgument` watched to its end. A screen that never came is empty.
    std::vector<Screenshot> ShootTheLook(const std::string& replayArgument, double firstWindow) {
        std::vector<Screenshot> shots(kLookScreenCount);
        pid_t game = StartGame();
        std::string window = FindWindow();
        if (window.empty())
            return shots;
        shots[0] = WaitFor(window, IsTitle, firstWindow);
        ClickAt(window, kQuitButtonX, kQuitButtonY);
        EXPECT_EQ(WaitExit(game, 10), 0) << "終了 ends the first start";

        pid_t watching = StartGame("", {}, {}, {"--replay", replayArgument});
        window = FindWindow();
        if (window.empty())
            return shots;
        shots[1] = WaitFor(window, IsPlay, firstWindow);
        shots[2] = WaitFor(window, IsBanner, 40);
        shots[3] = WaitFor(window, IsResults, 10);
        EXPECT_EQ(WaitExit(watching, 15), 0) << "the replay ends the program at its end";
        return shots;
    }
};
