// The real program plays a whole game under valgrind's memcheck: no memory
// error, and nothing definitely lost (the system libraries' own state aside:
// tests/valgrind.supp).
#include <string>

#include "tests/support/real_window_fixture.h"

namespace {

TEST_F(RealWindowTest, AWholeGameUnderValgrindLosesNoMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a sanitized program cannot run under valgrind";
#endif
    std::string log = root_ + "/valgrind.log";
    pid_t game =
        StartGame(root_ + "/game.err",
                  {"valgrind", "--leak-check=full", "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite", "--keep-debuginfo=yes",
                   std::string("--suppressions=") + MIRUTAFU_SOURCE_DIR + "/tests/valgrind.supp",
                   "--error-exitcode=99", "--log-file=" + log});
    // valgrind reads every library's debugging information before the game
    // runs: on a busy machine (CI builds beside the suite) that takes minutes.
    std::string window = FindWindow("", 240);
    ASSERT_FALSE(window.empty());
    // The title can take minutes too: valgrind runs the game's threads one at
    // a time, and CI runs compilers and Wine beside it (two minutes were once
    // not enough there). A start that stalls says where each of its threads
    // stood (valgrind's own debugger server) and what valgrind said.
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 300)))
        << "the game: " << GameStates() << "; its threads: "
        << Output("timeout 20 vgdb --pid=" + std::to_string(game) +
                  " v.info scheduler 2>&1 | grep -E '^(Thread|==[0-9]+==    (at|by))' | head -60")
        << "; valgrind's last lines: " << Output("tail -n 40 " + Quote(log));
    ClickAt(window, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 30)));
    // No click: the whole game runs to the banner, the save and the results.
    ASSERT_TRUE(IsResults(WaitFor(window, IsResults, 180)));
    kill(game, SIGTERM);
    int code = WaitExit(game, 120);
    // On failure: each error's title and the first frames of its stack.
    EXPECT_EQ(code, 0) << Output(
        "grep -A8 -E '^==[0-9]+== [A-Z0-9]' " + Quote(log) +
        " | grep -v -E 'HEAP SUMMARY|LEAK SUMMARY|in use at exit' | head -150");
}

}  // namespace
