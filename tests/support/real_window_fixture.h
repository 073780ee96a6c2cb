// A fixture for the real program in a real window on a private virtual
// display (Xvfb): its own working directory with the assets linked in, real
// clicks and screenshots through the test's own connection to the display
// (x_display.h).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/screens.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x_display.h"

using Clock = std::chrono::steady_clock;

// The program and its assets: the build's, or an installed game's when
// MIRUTAFU_PROGRAM and MIRUTAFU_ASSETS name them.
inline std::string Program() {
    const char* installed = std::getenv("MIRUTAFU_PROGRAM");
    return installed != nullptr ? installed : MIRUTAFU_BINARY;
}
inline std::string AssetDirectory() {
    const char* installed = std::getenv("MIRUTAFU_ASSETS");
    return installed != nullptr ? installed : std::string(MIRUTAFU_SOURCE_DIR) + "/assets";
}

inline std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// A fresh folder to run the program in, removed afterwards; no display.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mirutafu-scratch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf " + Quote(work_)).c_str()), 0); }
    std::string work_;
};

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mirutafu-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        work_ = root_ + "/game";
        runtime_ = root_ + "/runtime";
        ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        for (const char* folder : {"画像", "音源"}) {
            std::string target = AssetDirectory() + "/" + folder;
            ASSERT_EQ(symlink(target.c_str(), (work_ + "/" + folder).c_str()), 0);
        }
        for (const char* name : {"n.dat", "h.dat", "k.dat"})
            WriteScoreFile(name, {});
        StartDisplay();
    }

    void TearDown() override {
        // What the programs said, for whoever looks into a failure.
        if (HasFailure())
            std::fprintf(stderr, "%s", Output("tail -n 40 " + Quote(root_) + "/*.err").c_str());
        for (pid_t pid : games_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        CloseTestDisplay(x_);
        x_ = nullptr;
        StopVirtualDisplay(display_);
        EXPECT_EQ(std::system(("rm -rf " + Quote(root_)).c_str()), 0);
    }

    // Scores with dates of 2026-11-(rank).
    void WriteScoreFile(const std::string& name, std::vector<int> scores) {
        int32_t fields[12] = {};
        for (size_t k = 0; k < scores.size() && k < 3; ++k) {
            fields[k] = scores[k];
            fields[3 + k] = 2026;
            fields[6 + k] = 11;
            fields[9 + k] = static_cast<int>(k) + 1;
        }
        unsigned char bytes[48];
        for (int i = 0; i < 48; ++i) {
            bytes[i] =
                static_cast<unsigned char>(static_cast<uint32_t>(fields[i / 4]) >> (8 * (i % 4)));
        }
        std::ofstream(work_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<char*>(bytes), 48);
    }

    // Field `field` (0 to 11) of a score file: little-endian 32-bit integers.
    int32_t ScoreField(const std::string& name, int field) {
        std::string table = ReadText(work_ + "/" + name);
        if (table.size() < static_cast<size_t>(4 * field + 4))
            return 0;
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(table[4 * field + i]);
        return static_cast<int32_t>(value);
    }

    ino_t Inode(const std::string& name) {
        struct stat info {};
        stat((work_ + "/" + name).c_str(), &info);
        return info.st_ino;
    }

    void StartDisplay() {
        ASSERT_TRUE(StartVirtualDisplay(display_, refreshHz_, screen_))
            << (refreshHz_ > 0 ? "X.Org with the dummy driver" : "Xvfb") << " did not start";
        x_ = OpenTestDisplay(display_.name);
        ASSERT_NE(x_, nullptr) << "cannot open " << display_.name;
    }

    std::string X(const std::string& command) {
        return Output("DISPLAY=" + display_.name + " " + command + " 2>/dev/null");
    }

    // Starts the program in the working directory, behind `prefix` (a tracer,
    // say), with `environment` added and `arguments` given.
    pid_t StartGame(std::string stderrPath = "", const std::vector<std::string>& prefix = {},
                    const std::vector<std::pair<std::string, std::string>>& environment = {},
                    const std::vector<std::string>& arguments = {}) {
        if (stderrPath.empty())
            stderrPath = root_ + "/game" + std::to_string(started_) + ".err";
        started_ += 1;
        std::vector<std::string> words = prefix;
        words.push_back(Program());
        words.insert(words.end(), arguments.begin(), arguments.end());
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0)
                _exit(126);
            setenv("DISPLAY", display_.name.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            // In a sanitized build: options for the program alone, and no
            // LeakSanitizer under a tracer, where it cannot run.
            if (const char* options = std::getenv("MIRUTAFU_GAME_ASAN_OPTIONS"))
                setenv("ASAN_OPTIONS", options, 1);
            if (!prefix.empty())
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            ExecWords(words);
        }
        games_.push_back(pid);
        return pid;
    }

    std::string ReadText(const std::string& path) const {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // A window captioned ミルタフ (other than `except`, if given), shown
    // within `seconds`. Searching by a Japanese name does not work in
    // xdotool, so every window's name is read.
    std::string FindWindow(const std::string& except = "", int seconds = 30) {
        auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            std::string ids = X("xdotool search --onlyvisible --name '.*'");
            size_t start = 0;
            while (start < ids.size()) {
                size_t end = ids.find('\n', start);
                if (end == std::string::npos)
                    end = ids.size();
                std::string id = ids.substr(start, end - start);
                start = end + 1;
                if (!id.empty() && id != except && X("xdotool getwindowname " + id) == "ミルタフ\n")
                    return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string messages = Output("cat " + Quote(root_) + "/*.err");
        ADD_FAILURE() << "no window captioned ミルタフ on " << display_.name
                      << "; the games said: " << messages << "; the games: " << GameStates()
                      << "; the display: " << X("xdpyinfo | head -3");
        return "";
    }

    // Each game started: how it ended (left unreaped), or where its threads
    // wait (and their stacks) if it still runs, for a failure that has
    // nothing else to say.
    std::string GameStates() {
        std::string states;
        for (pid_t pid : games_) {
            siginfo_t info{};
            states += "[" + std::to_string(pid) + ": ";
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                states += info.si_code == CLD_EXITED
                              ? "exited with " + std::to_string(info.si_status)
                              : "killed by signal " + std::to_string(info.si_status);
            } else {
                std::string task = "/proc/" + std::to_string(pid) + "/task";
                states += "running; threads waiting in: " +
                          Output("for t in " + task + "/*; do cat $t/wchan; echo -n ' '; done; " +
                                 "cut -d' ' -f2-3 " + task + "/*/stat 2>/dev/null | tr '\\n' ' '");
                // Where each thread stands, where gdb is at hand.
                states += Output("command -v gdb >/dev/null && timeout 20 gdb -batch -nx -p " +
                                 std::to_string(pid) +
                                 " -ex 'thread apply all bt 16' 2>/dev/null | grep -E '^(#|Thread)'");
            }
            states += "] ";
        }
        return states;
    }

    Screenshot Shoot(const std::string& window, const std::string& saveAs = "") {
        Screenshot shot = ShootWindow(x_, WindowId(window));
        const char* dir = std::getenv("MIRUTAFU_SCREENSHOT_DIR");
        if (dir != nullptr && !saveAs.empty())
            SaveShotAsPng(shot, std::string(dir) + "/" + saveAs + ".png");
        return shot;
    }

    static unsigned long WindowId(const std::string& window) {
        return std::strtoul(window.c_str(), nullptr, 10);
    }

    void MoveTo(const std::string& window, int x, int y) {
        MovePointer(x_, WindowId(window), x, y);
    }

    // Clicks field pixel (x, y) wherever the field lies in the window.
    void ClickField(const std::string& window, const FieldView& view, int x, int y) {
        ClickAt(window, view.WindowX(x), view.WindowY(y));
    }

    // The button held 30 ms, as a quick hand holds it.
    void ClickAt(const std::string& window, int x, int y) {
        MoveTo(window, x, y);
        SetLeftButton(x_, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetLeftButton(x_, false);
        pointerX_ = x;
        pointerY_ = y;
    }

    // As a hand does it: the pointer moved there over eight steps of 20 ms
    // (a path the frames see), then the click.
    void GlideAndClickAt(const std::string& window, int x, int y) {
        for (int step = 1; step <= 8; ++step) {
            MoveTo(window, pointerX_ + (x - pointerX_) * step / 8,
                   pointerY_ + (y - pointerY_) * step / 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ClickAt(window, x, y);
    }

    // Waits until `ready` holds for a screenshot; returns it.
    template <typename Ready>
    Screenshot WaitFor(const std::string& window, Ready ready, double seconds,
                       const std::string& saveAs = "") {
        auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (Clock::now() < until) {
            Screenshot shot = Shoot(window);
            if (shot.width > 0 && ready(shot)) {
                if (!saveAs.empty())
                    Shoot(window, saveAs);
                return shot;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Kept for whoever looks into the failure.
        SaveShotAsPng(Shoot(window), "/tmp/mirutafu-window-timeout.png");
        return Screenshot{};
    }

    int WaitExit(pid_t pid, double seconds) {
        auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (Clock::now() < until) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                games_.erase(std::find(games_.begin(), games_.end(), pid));
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1000;
    }

    // Clicks the lowest-numbered tile on the field until the game is over,
    // `reactionMs` after seeing it; returns the number of clicks made.
    // With `glide`, the pointer travels to each tile (GlideAndClickAt).
    int PlayUntilTheBanner(const std::string& window, const std::string& saveAs,
                           const FieldView& view = {}, int reactionMs = 0, bool glide = false) {
        int clicks = 0;
        bool saved = false;
        int lastX = -1, lastY = -1;
        auto lastClick = Clock::now();
        auto until = lastClick + std::chrono::seconds(60);
        while (Clock::now() < until) {
            Screenshot shot = FieldOf(Shoot(window), view);
            if (shot.width == 0)
                continue;
            if (IsBanner(shot))
                return clicks;
            int x = 0, y = 0;
            if (!FindNextTile(shot, x, y))
                continue;
            // The tile just clicked, still on a frame drawn before the game
            // took the click: looked at again until it goes (a busy machine
            // draws late), or clicked again after half a second.
            if (x == lastX && y == lastY &&
                Clock::now() - lastClick < std::chrono::milliseconds(500)) {
                continue;
            }
            if (!saved && clicks >= 7) {
                Shoot(window, saveAs);
                saved = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(reactionMs));
            if (glide)
                GlideAndClickAt(window, view.WindowX(x), view.WindowY(y));
            else
                ClickField(window, view, x, y);
            clicks += 1;
            lastX = x;
            lastY = y;
            lastClick = Clock::now();
        }
        return clicks;
    }

    int pointerX_ = 0, pointerY_ = 0;  // where the last click left the pointer, in the window
    std::string root_, work_, runtime_;
    double refreshHz_ = 0;             // set by a test's constructor: a display at that rate
    std::string screen_ = "1024x768";  // or a screen of another size
    VirtualDisplay display_;
    Display* x_ = nullptr;  // the test's own connection: shots, pointer and button
    std::vector<pid_t> games_;
    int started_ = 0;
};
