#include "app/command_line.h"

#include <cstdlib>
#include <cstring>

const char kUsage[] =
    "usage: mirutafu [--online NAME [--server URL] | --offline | --seed N |\n"
    "                 --stats [--html FILE] | --replay REPLAY | --verify REPLAY |\n"
    "                 --help | --version]\n"
    "       REPLAY: a file (one downloaded from a ranking server too), or best-normal,\n"
    "               best-hard, best-kusomuzu, last\n";

namespace {

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

CommandLine Refused(const std::string& problem) {
    CommandLine line;
    line.command = Command::Refused;
    line.problem = problem;
    return line;
}

// Decimal, 0 to 2^32 - 1, nothing else around it.
CommandLine ReadSeed(const char* text) {
    char* end = nullptr;
    unsigned long long seed = std::strtoull(text, &end, 10);
    if (*text == '\0' || *text == '-' || *end != '\0' || seed > 0xffffffffull)
        return Refused(std::string("--seed ") + text + ": not a number from 0 to 4294967295");
    CommandLine line;
    line.command = Command::Seeded;
    line.seed = static_cast<uint32_t>(seed);
    return line;
}

// The name, then options in pairs with their values.
CommandLine ReadJoining(int argc, char** argv) {
    CommandLine line;
    line.command = Command::Join;
    line.joining.name = argv[2];
    const char* wrong = CheckPlayerName(line.joining.name);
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
    while (line.joining.server.size() > 8 && line.joining.server.back() == '/')
        line.joining.server.pop_back();
    return line;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    if (argc == 1) {
        line.command = Command::Play;
    } else if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        line.command = Command::Help;
    } else if (argc == 2 && Is(argv[1], "--version")) {
        line.command = Command::Version;
    } else if (argc == 3 && Is(argv[1], "--seed")) {
        return ReadSeed(argv[2]);
    } else if (argc >= 3 && argc % 2 == 1 && Is(argv[1], "--online")) {
        return ReadJoining(argc, argv);
    } else if (argc == 2 && Is(argv[1], "--offline")) {
        line.command = Command::Leave;
    } else if (argc == 2 && Is(argv[1], "--stats")) {
        line.command = Command::Stats;
    } else if (argc == 4 && Is(argv[1], "--stats") && Is(argv[2], "--html")) {
        line.command = Command::Stats;
        line.html = argv[3];
    } else if (argc == 3 && (Is(argv[1], "--replay") || Is(argv[1], "--verify"))) {
        line.command = Is(argv[1], "--replay") ? Command::Watch : Command::Verify;
        line.replay = argv[2];
    }
    return line;
}
