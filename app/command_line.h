// What the program is asked to do, read from its arguments alone (nothing is
// opened or started here).
#pragma once

#include <cstdint>
#include <string>

#include "online/online_settings.h"

enum class Command {
    Play,     // no arguments: the game, online as it was left
    Help,     // --help, -h
    Version,  // --version
    Seeded,   // --seed N: offline, seeded as a ticket would seed it
    Daily,    // --daily: the day's daily run (joined to the world rankings)
    Join,     // --online NAME [--server URL] [--ticket T]
    Leave,    // --offline
    Stats,    // --stats [--html FILE]
    Watch,    // --replay REPLAY [--from SECONDS]
    Verify,   // --verify REPLAY
    Refused,  // a known command with a value it cannot take: `problem` says why
    Unknown,  // anything else: the usage is the answer
};

struct CommandLine {
    Command command = Command::Unknown;
    uint32_t seed = 0;             // Seeded
    OnlineSettings joining;        // Join: the name, and the server if given
    const char* ticket = nullptr;  // Join: taken by the launcher (the browser's page)
    const char* replay = nullptr;  // Watch, Verify
    uint32_t fromSecond = 0;       // Watch: --from SECONDS, a watcher's seek
    const char* html = nullptr;    // Stats: the page's file, or none
    std::string problem;           // Refused: "--seed 12ab: not a number ..."
};

CommandLine ReadCommandLine(int argc, char** argv);

// The usage, written from the table of verbs: a line each with its meaning.
std::string UsageText();
