// The program's command line: help and version on stdout with 0, anything it
// does not know refused with the usage on stderr and 2; none of them opens a
// window or writes a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/real_window_fixture.h"

namespace {

// Each row of the table becomes one test, which runs the built program through the shell twice in
// an empty folder: the first run yields stdout and the exit code, the second stderr. Both texts
// are compared by how they begin, or as a whole where the row expects silence. The folder is
// listed last, so that it shows what either run left behind.
struct CommandCase {
    const char* name;
    // Goes into the shell line unquoted, so a row can use quotes, $(...) or a pipe. In the row
    // that pipes into grep, the exit code and the redirections are grep's.
    const char* arguments;
    const char* stdoutStart;  // what stdout begins with ("" for nothing at all)
    const char* stderrStart;
    int exitCode;
};

// GoogleTest finds this by argument-dependent lookup and prints the command with a failure; it
// must stay in the namespace of CommandCase.
void PrintTo(const CommandCase& command, std::ostream* out) {
    *out << "mirutafu " << command.arguments;
}

// An empty folder to run in, and no display.
class CommandLineTest : public ScratchFolderTest,
                        public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLineTest, AnswersOnTheRightStreamWithTheRightCode) {
    const CommandCase& command = GetParam();
    std::string run =
        "cd " + Quote(work_) + " && env -u DISPLAY " + Quote(Program()) + " " + command.arguments;
    // The echo adds the exit code as a last line after the program's own output, so a silent
    // refusal with 2 reads "exit 2\n".
    std::string out = Output(run + " 2>/dev/null; echo \"exit $?\"");
    // The order matters: stderr is first pointed at the captured output, then stdout alone is
    // dropped. The other way round both would be lost.
    std::string err = Output(run + " 2>&1 >/dev/null");
    // rfind from position 0 can match only at the start. An empty start matches whatever was
    // printed, hence the exact comparisons below.
    EXPECT_EQ(out.rfind(command.stdoutStart, 0), 0u) << out;
    EXPECT_NE(out.find("exit " + std::to_string(command.exitCode) + "\n"), std::string::npos)
        << out;
    if (command.stdoutStart[0] == '\0') {
        EXPECT_EQ(out, "exit " + std::to_string(command.exitCode) + "\n");
    }
    EXPECT_EQ(err.rfind(command.stderrStart, 0), 0u) << err;
    if (command.stderrStart[0] == '\0') {
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(Output("ls -A " + Quote(work_)), "") << "nothing made";
}

// The row's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores. Code 1 marks a command that was understood but could not be done, 2 one that was
// refused. Limits are tried one step outside: 4294967296 is one above the largest seed, and the
// long name has 17 characters where 16 are allowed. The count of 10 changes with the option lines
// in the help.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandCase{"help", "--help", "usage: mirutafu [--online NAME", "", 0},
        CommandCase{"help_tells_each_verb", "--help | grep -c '^  [-(]'", "10\n", "", 0},
        CommandCase{"daily_not_joined", "--daily", "",
                    "ミルタフ: the daily needs the world rankings: join them with mirutafu "
                    "--online NAME\n",
                    1},
        CommandCase{"daily_with_more", "--daily now", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"short_help", "-h", "usage: mirutafu [--online NAME", "", 0},
        CommandCase{"version", "--version", "mirutafu 1.", "", 0},
        CommandCase{"unknown", "--fly", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"help_with_more", "--help --version", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"verify_without_file", "--verify", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"verify_missing", "--verify nothing.replay", "",
                    "ミルタフ: cannot replay nothing.replay: No such file or directory", 1},
        CommandCase{"verify_no_best_yet", "--verify best-hard", "",
                    "ミルタフ: cannot replay best-hard: no such replay in replays/", 1},
        CommandCase{"seed_not_a_number", "--seed 12ab", "",
                    "ミルタフ: --seed 12ab: not a number from 0 to 4294967295", 2},
        CommandCase{"seed_too_large", "--seed 4294967296", "",
                    "ミルタフ: --seed 4294967296: not a number from 0 to 4294967295", 2},
        CommandCase{"seed_negative", "--seed -5", "",
                    "ミルタフ: --seed -5: not a number from 0 to 4294967295", 2},
        CommandCase{"seed_without_number", "--seed", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"online_without_name", "--online", "", "usage: mirutafu [--online NAME", 2},
        CommandCase{"online_long_name", "--online 12345678901234567", "",
                    "ミルタフ: --online: the name must be 1 to 16 characters", 2},
        CommandCase{"online_control_character", "--online \"$(printf 'a\\tb')\"", "",
                    "ミルタフ: --online: the name holds a control character or is not UTF-8", 2},
        CommandCase{"online_other_scheme", "--online 名前 --server ftp://example.org", "",
                    "ミルタフ: --online: the server's address must begin with http:// or https://",
                    2},
        CommandCase{"online_unknown_option", "--online 名前 --color red", "",
                    "ミルタフ: --online: only --server URL may follow the name", 2},
        CommandCase{"online_server_without_address", "--online 名前 --server", "",
                    "ミルタフ: --online: --server needs a value", 2},
        CommandCase{"replay_from_not_seconds", "--replay last --from 1.5", "",
                    "ミルタフ: --from 1.5: not a whole number of seconds from 0 to 86400", 2},
        CommandCase{"replay_from_negative", "--replay last --from -3", "",
                    "ミルタフ: --from -3: not a whole number of seconds from 0 to 86400", 2},
        CommandCase{"replay_with_other_option", "--replay last --at 3", "",
                    "usage: mirutafu [--online NAME", 2},
        CommandCase{"stats_with_other_option", "--stats --json x", "",
                    "usage: mirutafu [--online NAME", 2}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
