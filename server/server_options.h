// The server's command line: a table of options, each with its value, its
// meaning and its default, from which --help is printed.
#pragma once

#include <string>
#include <vector>

#include "server/http/http_engine.h"
#include "server/rules/run_rules.h"

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8787;  // 0: any free port (the one taken is printed)
    std::string database = "sqlite:mirutafu-server.db";
    std::string site;         // the browser build's files, served at /
    std::string metricsHost;  // empty: no metrics served
    int metricsPort = 0;
    bool verifies = true;      // false: only takes submissions, other processes verify
    std::string newModerator;  // --add-moderator: add them, print their token, and stop
    std::string backupFile;    // --backup: copy the database there, and stop
    bool showsHelp = false;
    bool showsVersion = false;
    ServerLimits limits;
    HttpEngineLimits http;  // its body limit is limits.bodyBytesMax
};

// False with a one-line reason for an unknown option or a bad value.
bool ParseServerOptions(int argc, char** argv, ServerOptions& options, std::string& reason);

// Every option with its meaning and default.
std::string ServerHelp();
