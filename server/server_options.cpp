#include "server/server_options.h"

#include <cstdlib>
#include <cstring>

const char kServerUsage[] =
    "usage: mirutafu-server [--listen ADDRESS:PORT] [--database sqlite:PATH | postgresql://...]\n"
    "                       [--site DIR]\n"
    "                       [--ticket-lifetime SECONDS] [--late-slack SECONDS]\n"
    "                       [--rate-limit PER_MINUTE] [--queue-limit RUNS] [--lease SECONDS]\n"
    "                       [--no-verification] [--ceiling MODE:SCORE]...\n"
    "                       [--connections N] [--connections-per-address N]\n"
    "                       [--head-timeout SECONDS] [--body-timeout SECONDS]\n"
    "       mirutafu-server [--database ...] --add-moderator NAME\n";

namespace {

bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

}  // namespace

bool ParseServerOptions(int argc, char** argv, ServerOptions& options, std::string& reason) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            reason = "help";
            return false;
        }
        if (option == "--no-verification") {
            options.verifies = false;
            continue;
        }
        if (i + 1 >= argc) {
            reason = option + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        long number = 0;
        if (option == "--listen") {
            std::string listen = value;
            size_t colon = listen.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                !ParseNumber(listen.c_str() + colon + 1, 0, 65535, number)) {
                reason = "--listen " + listen + ": not ADDRESS:PORT";
                return false;
            }
            options.host = listen.substr(0, colon);
            options.port = static_cast<int>(number);
        } else if (option == "--database") {
            options.database = value;
            bool sqlite = options.database.rfind("sqlite:", 0) == 0 && options.database.size() > 7;
            bool postgres = options.database.rfind("postgresql://", 0) == 0;
            if (!sqlite && !postgres) {
                reason = "--database " + options.database + ": not sqlite:PATH or postgresql://...";
                return false;
            }
        } else if (option == "--site") {
            options.site = value;
        } else if (option == "--ceiling") {
            std::string text = value;
            size_t colon = text.find(':');
            ModeScoreCeiling* ceiling = nullptr;
            for (ModeScoreCeiling& each : options.limits.ceilings) {
                if (colon != std::string::npos && text.compare(0, colon, each.mode) == 0 &&
                    std::strlen(each.mode) == colon)
                    ceiling = &each;
            }
            if (ceiling == nullptr || !ParseNumber(text.c_str() + colon + 1, 0, 100000, number)) {
                reason = "--ceiling " + text + ": not MODE:SCORE (normal, hard or kusomuzu)";
                return false;
            }
            ceiling->score = static_cast<int>(number);
        } else if (option == "--add-moderator") {
            options.newModerator = value;
        } else if (option == "--head-timeout" && ParseNumber(value, 1, 3600, number)) {
            options.http.headSeconds = static_cast<int>(number);
        } else if (option == "--body-timeout" && ParseNumber(value, 1, 3600, number)) {
            options.http.bodySeconds = static_cast<int>(number);
        } else if (option == "--connections" && ParseNumber(value, 1, 1000000, number)) {
            options.http.connectionsMax = static_cast<int>(number);
        } else if (option == "--connections-per-address" &&
                   ParseNumber(value, 1, 1000000, number)) {
            options.http.connectionsPerAddressMax = static_cast<int>(number);
        } else if (option == "--ticket-lifetime" && ParseNumber(value, 1, 86400, number)) {
            options.limits.ticketLifetimeMs = number * 1000;
        } else if (option == "--late-slack" && ParseNumber(value, 1, 3600, number)) {
            options.limits.lateSlackMs = number * 1000;
        } else if (option == "--rate-limit" && ParseNumber(value, 0, 1000000, number)) {
            options.limits.requestsPerMinute = static_cast<double>(number);
        } else if (option == "--queue-limit" && ParseNumber(value, 1, 100000000, number)) {
            options.limits.queuedRunsMax = number;
        } else if (option == "--lease" && ParseNumber(value, 1, 3600, number)) {
            options.limits.leaseMs = number * 1000;
        } else if (option == "--connections" || option == "--connections-per-address") {
            reason = option + " " + value + ": not a number from 1 to 1000000";
            return false;
        } else if (option == "--ticket-lifetime" || option == "--late-slack" ||
                   option == "--rate-limit" || option == "--queue-limit" || option == "--lease" ||
                   option == "--head-timeout" || option == "--body-timeout") {
            reason = option + " " + value + ": not a number of seconds in range";
            return false;
        } else {
            reason = "unknown option " + option;
            return false;
        }
    }
    return true;
}
