// The real program's --stats on histories a hostile or unlucky player could
// leave: a line of 100 MB, a million games, a folder or a FIFO in its place.
// Memory stays bounded (the process's peak, from the kernel), the page stays
// small, and what cannot be read is told with its reason at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/real_window_fixture.h"

namespace {

const char kLine[] = "2026-12-14T09:00:00,hard,7,8,1,2100,400,20261214-090000-hard-7.replay\n";
constexpr long kMoreKb = 32 * 1024;  // at most this much beyond a one-line history's peak

struct Finished {
    int exitCode = -1;
    long peakKb = 0;  // the program's largest resident size
    std::string out, err;
};

class HostileHistoryTest : public ScratchFolderTest {
protected:
    // The program with `arguments` in the work folder, its peak memory from wait4.
    Finished Run(const std::vector<std::string>& arguments) {
        Finished finished;
        std::string out = work_ + "/.out", err = work_ + "/.err";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0)
                _exit(126);
            // In a sanitized build: AddressSanitizer keeps up to 256 MB of
            // freed memory in quarantine, which would be counted as ours.
            setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=1", 1);
            if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
                std::freopen(err.c_str(), "w", stderr) == nullptr)
                _exit(126);
            std::vector<std::string> words{Program()};
            words.insert(words.end(), arguments.begin(), arguments.end());
            ExecWords(words);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        finished.peakKb = usage.ru_maxrss;
        std::ifstream o(out), e(err);
        finished.out.assign(std::istreambuf_iterator<char>(o), {});
        finished.err.assign(std::istreambuf_iterator<char>(e), {});
        std::remove(out.c_str());
        std::remove(err.c_str());
        return finished;
    }

    // The peak of a run on a history of one line: what the program needs
    // anyway (more in a sanitized build), against which the others are held.
    long BaselineKb() {
        { std::ofstream(work_ + "/history.csv", std::ios::binary) << kLine; }
        Finished small = Run({"--stats"});
        EXPECT_EQ(small.exitCode, 0) << small.err;
        std::remove((work_ + "/history.csv").c_str());
        return small.peakKb;
    }
};

TEST_F(HostileHistoryTest, ALineOfAHundredMegabytesIsSkippedInLittleMemory) {
    long baseline = BaselineKb();
    {
        std::ofstream history(work_ + "/history.csv", std::ios::binary);
        history << kLine;
        std::string commas(1 << 20, ',');
        for (int i = 0; i < 100; ++i)
            history << commas;
        history << "\n" << kLine;
    }
    Finished stats = Run({"--stats"});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_NE(stats.out.find("2 games in the history"), std::string::npos) << stats.out;
    EXPECT_LT(stats.peakKb, baseline + kMoreKb) << "peak resident memory, KiB";
}

TEST_F(HostileHistoryTest, AMillionGamesTakeLittleMemoryAndMakeASmallPage) {
    long baseline = BaselineKb();
    {
        std::ofstream history(work_ + "/history.csv", std::ios::binary);
        char line[128];
        for (int i = 0; i < 1000000; ++i) {
            std::snprintf(
                line, sizeof line,
                "2026-12-%02dT10:00:00,%s,%d,%d,1,%d,900,20261201-100000-normal-%d.replay\n",
                i % 28 + 1,
                i % 3 == 0   ? "normal"
                : i % 3 == 1 ? "hard"
                             : "kusomuzu",
                i % 40, i % 40 + 1, 2000 + i % 900, i % 40);
            history << line;
        }
    }
    Finished stats = Run({"--stats"});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_NE(stats.out.find("1000000 games in the history"), std::string::npos) << stats.out;
    EXPECT_LT(stats.peakKb, baseline + kMoreKb) << "peak resident memory, KiB";
    Finished page = Run({"--stats", "--html", work_ + "/page.html"});
    EXPECT_EQ(page.exitCode, 0) << page.err;
    EXPECT_LT(page.peakKb, baseline + kMoreKb) << "peak resident memory, KiB";
    struct stat info {};
    ASSERT_EQ(stat((work_ + "/page.html").c_str(), &info), 0);
    EXPECT_LT(info.st_size, 512 * 1024) << "the page's size, bytes";
    std::ifstream in(work_ + "/page.html");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("回の平均"), std::string::npos);
}

TEST_F(HostileHistoryTest, AHistoryThatIsNoFileIsToldWithItsReasonAtOnce) {
    ASSERT_EQ(mkdir((work_ + "/history.csv").c_str(), 0755), 0);
    Finished folder = Run({"--stats"});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err, "ミルタフ: cannot read history.csv: Is a directory\n");
    ASSERT_EQ(rmdir((work_ + "/history.csv").c_str()), 0);
    // A FIFO with no writer: refused, not waited on.
    ASSERT_EQ(mkfifo((work_ + "/history.csv").c_str(), 0644), 0);
    Finished fifo = Run({"--stats"});
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_EQ(fifo.err, "ミルタフ: cannot read history.csv: not a regular file\n");
}

}  // namespace
