/*
 * Turns the program's arguments into a CommandLine, and writes the usage text, both from one table
 * of verbs. ReadCommandLine looks argv[1] up in the table and hands the whole argument list to
 * that row's reader. A reader answers Unknown when the operands do not have the verb's shape, and
 * Refused, with a message, when a value cannot be taken. The ticket, replay and html fields point
 * into argv rather than copying it, so argv must outlive the result.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

// Starts from a fresh CommandLine, so values read before the problem was found do not reach the
// caller.
CommandLine Refused(const std::string& problem) {
    CommandLine line;
    line.command = Command::Refused;
    line.problem = problem;
    return line;
}

// Decimal, 0 to 2^32 - 1, nothing else around it.
CommandLine ReadSeed(const char* text) {
    char* end = nullptr;
    // An overflowing number comes back as the largest unsigned long long, so the range test below
    // refuses it without looking at errno.
    unsigned long long seed = std::strtoull(text, &end, 10);
    // Empty text needs its own test: strtoull reads nothing and leaves end on the terminator,
    // which would pass as 0. A leading minus does too, since strtoull negates instead of failing:
    // -18446744073709551615 would come out as 1. For 12ab, end stops at the a.
    if (*text == '\0' || *text == '-' || *end != '\0' || seed > 0xffffffffull)
        return Refused(std::string("--seed ") + text + ": not a number from 0 to 4294967295");
    CommandLine line;
    line.command = Command::Seeded;
    line.seed = static_cast<uint32_t>(seed);
    return line;
}

// The name, then options in pairs with their values.
CommandLine ReadJoining(int argc, char** argv) {
    // Needs argc odd and at least 3, which ReadOnline has checked, so each option from argv[3] on
    // has its value beside it.
    CommandLine line;
    line.command = Command::Join;
    line.joining.name = argv[2];
    const char* wrong = CheckPlayerName(line.joining.name);
    // Stops at the first problem, so the message names the earliest one. An option given twice
    // keeps its last value.
    for (int i = 3; i + 1 < argc && wrong == nullptr; i += 2) {
        if (Is(argv[i], "--server")) {
            line.joining.server = argv[i + 1];
            wrong = CheckServerAddress(line.joining.server);
        } else if (Is(argv[i], "--ticket")) {
            line.ticket = argv[i + 1];  // a launcher's, read when the run starts
        } else {
            wrong = "only --server URL may follow the name";
        }
    }
    if (wrong != nullptr)
        return Refused(std::string("--online: ") + wrong);
    // Runs after the address was checked as typed. Text of 8 characters or fewer is left alone, so
    // an empty server stays empty, which ApplyJoining takes as not given.
    while (line.joining.server.size() > 8 && line.joining.server.back() == '/')
        line.joining.server.pop_back();
    return line;
}

CommandLine Simply(Command command) {
    CommandLine line;
    line.command = command;
    return line;
}

// Each verb reads its own operands; argv[1] is the verb (none for Play).
CommandLine ReadPlay(int argc, char**) {
    return Simply(argc == 1 ? Command::Play : Command::Unknown);
}
CommandLine ReadDaily(int argc, char**) {
    return Simply(argc == 2 ? Command::Daily : Command::Unknown);
}
CommandLine ReadHelp(int argc, char**) {
    return Simply(argc == 2 ? Command::Help : Command::Unknown);
}
CommandLine ReadVersion(int argc, char**) {
    return Simply(argc == 2 ? Command::Version : Command::Unknown);
}
CommandLine ReadLeave(int argc, char**) {
    return Simply(argc == 2 ? Command::Leave : Command::Unknown);
}
CommandLine ReadSeeded(int argc, char** argv) {
    return argc == 3 ? ReadSeed(argv[2]) : Simply(Command::Unknown);
}
CommandLine ReadOnline(int argc, char** argv) {
    if (argc < 3)
        return Simply(Command::Unknown);
    // The program, the verb and NAME make 3, and each option with its value adds 2, so a complete
    // line has an odd argc. With 4, a last argument of --server is reported as needing a value.
    if (argc % 2 == 0)
        return Refused(std::string("--online: ") + argv[argc - 1] + " needs a value");
    return ReadJoining(argc, argv);
}
CommandLine ReadStats(int argc, char** argv) {
    CommandLine line = Simply(Command::Stats);
    if (argc == 4 && Is(argv[2], "--html"))
        line.html = argv[3];
    else if (argc != 2)
        line.command = Command::Unknown;
    return line;
}
CommandLine ReadReplay(int argc, char** argv, Command command) {
    CommandLine line = Simply(argc == 3 ? command : Command::Unknown);
    // argv[2] is read only when argc is 3; otherwise replay stays null beside Unknown.
    line.replay = argc == 3 ? argv[2] : nullptr;
    return line;
}
// --from: whole seconds after where watching begins, at most a day.
CommandLine ReadWatch(int argc, char** argv) {
    // The count is tested first, so argv[3] exists when it is compared. Other shapes go to
    // ReadReplay, which accepts a lone REPLAY and turns the rest into Unknown.
    if (argc != 5 || !Is(argv[3], "--from"))
        return ReadReplay(argc, argv, Command::Watch);
    char* end = nullptr;
    const char* text = argv[4];
    unsigned long seconds = std::strtoul(text, &end, 10);
    // Requiring a digit first shuts out empty text, blanks and signs, which strtoul would let
    // through. 1.5 fails because end stops at the point, and an overflowing number fails the 86400
    // limit.
    if (*text < '0' || *text > '9' || *end != '\0' || seconds > 86400)
        return Refused(std::string("--from ") + text +
                       ": not a whole number of seconds from 0 to 86400");
    CommandLine line = Simply(Command::Watch);
    line.replay = argv[2];
    line.fromSecond = static_cast<uint32_t>(seconds);
    return line;
}
CommandLine ReadVerify(int argc, char** argv) {
    return ReadReplay(argc, argv, Command::Verify);
}

// A row of the table. Only alias may be null: the other texts are read without a test.
struct Verb {
    const char* word;  // as typed ("" for none); `alias` too
    const char* alias;
    const char* operands;  // as the usage writes them
    const char* help;      // what it does, in one line
    CommandLine (*read)(int argc, char** argv);
};

// The program's verbs, from which the usage is written.
constexpr Verb kVerbs[] = {
    {"", nullptr, "", "plays the game (online again if it joined before)", ReadPlay},
    {"--online", nullptr, "NAME [--server URL]",
     "joins the world rankings as NAME (the server asked first), plays", ReadOnline},
    {"--offline", nullptr, "", "leaves the world rankings and plays offline", ReadLeave},
    {"--daily", nullptr, "", "plays the day's daily, the same for every player (joined only)",
     ReadDaily},
    {"--seed", nullptr, "N", "plays offline, the run's random numbers seeded with N", ReadSeeded},
    {"--stats", nullptr, "[--html FILE]",
     "prints the history, world ranks and outbox (--html: as a page)", ReadStats},
    {"--replay", nullptr, "REPLAY [--from SECONDS]",
     "watches a kept game in the window (Esc ends it; --from: seconds in)", ReadWatch},
    {"--verify", nullptr, "REPLAY", "plays a kept game through unseen and prints its score",
     ReadVerify},
    {"--help", "-h", "", "prints this", ReadHelp},
    {"--version", nullptr, "", "prints the version", ReadVersion},
};

}  // namespace

std::string UsageText() {
    std::string text = "usage: mirutafu [";
    // Index in text where the current line begins, so that text.size() - lineStart is that line's
    // length.
    size_t lineStart = 0;
    bool first = true;
    for (const Verb& verb : kVerbs) {
        if (verb.word[0] == '\0')
            continue;
        std::string part = std::string(verb.word) + (verb.operands[0] ? " " : "") + verb.operands;
        if (!first) {
            text += " |";
            // The 2 covers the space before the part and one character after it. Once --seed N and
            // its bar are in, the first line is 80 long, so --stats opens the next.
            if (text.size() - lineStart + part.size() + 2 > 80) {
                text += "\n";
                lineStart = text.size();
                // With the space added below, this makes 17 columns, the length of the opening
                // text, so wrapped verbs line up under the first.
                text += std::string(16, ' ');
            }
            text += " ";
        }
        text += part;
        first = false;
    }
    text += "]\n";
    for (const Verb& verb : kVerbs) {
        std::string what = verb.word[0] == '\0' ? "(nothing)"
                                                : std::string(verb.word) +
                                                      (verb.operands[0] ? " " : "") + verb.operands;
        if (verb.alias != nullptr)
            what += ", " + std::string(verb.alias);
        // Pads to 30 columns but keeps at least two spaces before the help: --seed N grows from 8
        // to 30, while the 32 characters of the --replay entry become 34.
        what.resize(std::max<size_t>(what.size() + 2, 30), ' ');
        text += "  " + what + verb.help + "\n";
    }
    text +=
        "REPLAY: a file (one downloaded from a ranking server too), or best-normal, best-hard,\n"
        "        best-kusomuzu, last\n";
    return text;
}

CommandLine ReadCommandLine(int argc, char** argv) {
    const char* word = argc > 1 ? argv[1] : "";
    for (const Verb& verb : kVerbs) {
        // The null test comes before Is, because strcmp may not be given a null pointer.
        if (Is(word, verb.word) || (verb.alias != nullptr && Is(word, verb.alias)))
            return verb.read(argc, argv);
    }
    return Simply(Command::Unknown);
}
