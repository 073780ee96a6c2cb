// The real program with faults injected into its file system calls by strace,
// and with parts of its environment missing: it must name the file and the
// error, end with its documented exit code and leave every score file as it was.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/real_window_fixture.h"

namespace {

struct Fault {
    const char* name;
    const char* calls;  // the system calls that fail
    const char* error;
    const char* file;  // the file whose calls fail
    const char* message;
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.calls << " on " << fault.file << " failing with " << fault.error;
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
    return info.param.name;
}

class FaultTest : public RealWindowTest, public ::testing::WithParamInterface<Fault> {
protected:
    void WriteTables() {
        WriteScoreFile("n.dat", {30, 20, 10});
        WriteScoreFile("h.dat", {9, 6, 2});
        WriteScoreFile("k.dat", {3, 2, 1});
    }

    struct FileState {
        std::string bytes;
        ino_t inode;
    };
    std::vector<FileState> ScoreFiles() {
        std::vector<FileState> files;
        for (const char* name : {"n.dat", "h.dat", "k.dat"})
            files.push_back(FileState{ReadText(work_ + "/" + name), Inode(name)});
        return files;
    }

    std::string Listing() { return Output("ls -A " + Quote(work_)); }

    // strace injecting `fault` into the calls on its file. The file is named
    // as the program names it (for calls taking a path) and by its full path
    // (for calls taking a descriptor, which strace resolves to a full path).
    std::vector<std::string> Tracer(const Fault& fault) const {
        return {"strace", "-qq",
                "-o",     "/dev/null",
                "-P",     fault.file,
                "-P",     work_ + "/" + fault.file,
                "-e",     std::string("trace=") + fault.calls,
                "-e",     std::string("inject=") + fault.calls + ":error=" + fault.error};
    }

    // Writes the tables, notes every file, and starts the program under the fault.
    pid_t StartUnderFault(const Fault& fault) {
        WriteTables();
        before_ = ScoreFiles();
        listing_ = Listing();
        return StartGame(root_ + "/fault.err", Tracer(fault));
    }

    // The program ended with 1 and a message naming the file and the error,
    // and every score file is as it was, with nothing left beside them.
    void ExpectReportedAndUntouched(pid_t game, const Fault& fault, double seconds) {
        EXPECT_EQ(WaitExit(game, seconds), 1);
        std::string message = ReadText(root_ + "/fault.err");
        EXPECT_NE(message.find(fault.message), std::string::npos) << message;
        std::vector<FileState> after = ScoreFiles();
        for (size_t i = 0; i < before_.size(); ++i) {
            EXPECT_EQ(after[i].bytes, before_[i].bytes) << "score file " << i;
            EXPECT_EQ(after[i].inode, before_[i].inode) << "score file " << i;
        }
        EXPECT_EQ(Listing(), listing_) << "no file left behind";
    }

    std::vector<FileState> before_;
    std::string listing_;
};

class StartupFaultTest : public FaultTest {};

TEST_P(StartupFaultTest, NamesTheFileAndTheErrorAndEndsWithOne) {
    pid_t game = StartUnderFault(GetParam());
    ExpectReportedAndUntouched(game, GetParam(), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupFaultTest,
    ::testing::Values(Fault{"open_n", "openat", "EACCES", "n.dat",
                            "ミルタフ: cannot open score file n.dat: Permission denied"},
                      Fault{"open_h", "openat", "ENOENT", "h.dat",
                            "ミルタフ: cannot open score file h.dat: No such file or directory"},
                      Fault{"open_k", "openat", "EMFILE", "k.dat",
                            "ミルタフ: cannot open score file k.dat: Too many open files"},
                      Fault{"read_n", "read", "EIO", "n.dat",
                            "ミルタフ: cannot read score file n.dat: Input/output error"},
                      Fault{"read_h", "read", "EISDIR", "h.dat",
                            "ミルタフ: cannot read score file h.dat: Is a directory"},
                      Fault{"read_k", "read", "EIO", "k.dat",
                            "ミルタフ: cannot read score file k.dat: Input/output error"}),
    FaultName);

class SaveFaultTest : public FaultTest {};

// A whole normal game with no click on a tile, then the save fails.
TEST_P(SaveFaultTest, NamesTheFileKeepsTheOldTableAndEndsWithOne) {
    pid_t game = StartUnderFault(GetParam());
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 15)));
    ClickAt(window, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 10)));
    ExpectReportedAndUntouched(game, GetParam(), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SaveFaultTest,
    ::testing::Values(Fault{"open_denied", "openat", "EACCES", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: Permission denied"},
                      Fault{"directory_read_only", "openat", "EROFS", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: Read-only file system"},
                      Fault{"write_no_space", "write", "ENOSPC", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: No space left on device"},
                      Fault{"write_io_error", "write", "EIO", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: Input/output error"},
                      Fault{"fsync_io_error", "fsync", "EIO", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: Input/output error"},
                      Fault{"rename_io_error", "rename,renameat,renameat2", "EIO", "n.dat.tmp",
                            "ミルタフ: cannot save score file n.dat: Input/output error"}),
    FaultName);

}  // namespace
