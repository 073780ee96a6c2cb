/*
 * Fills a ServerOptions from the command line, driven by one table whose rows hold an option's
 * name, its value's form, its help text and a function that checks and stores the value.
 * ParseServerOptions walks the arguments from left to right, finds the row for each and calls its
 * function, which leans on the small number and address parsers where it needs them. ServerHelp
 * prints the same rows, so an option added to the table is parsed and documented at once. Parsing
 * stops at the first problem, and what earlier options stored stays stored.
 */
#include "server/server_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The whole text must be a decimal number: `end` has to reach the terminator, so "10s" fails. The
// empty text needs its own test, because strtol then leaves `end` on the terminator too. strtol
// skips leading blanks and takes a sign. `value` is written even when the answer is false.
bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

// Splits at the last colon, so an IPv6 host keeps its own: "[::1]:8787" gives host "::1" and port
// 8787. An empty host such as ":8787" is refused. `host` and `port` are written only once both
// parts have passed.
bool ParseAddress(const char* text, std::string& host, int& port) {
    std::string address = text;
    size_t colon = address.rfind(':');
    long number = 0;
    if (colon == std::string::npos || colon == 0 ||
        !ParseNumber(address.c_str() + colon + 1, 0, 65535, number))
        return false;
    host = address.substr(0, colon);
    // Longer than 2, so that "[]" is not stripped to an empty host.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);  // [::1]:8787
    port = static_cast<int>(number);
    return true;
}

// Sets a whole number of `unit`s from `low` to `high`.
template <typename Number>
bool SetNumber(const char* text, long low, long high, long unit, Number& target) {
    long number = 0;
    if (!ParseNumber(text, low, high, number))
        return false;
    // The range was checked in the option's own unit, before scaling: "1800" with unit 1000 stores
    // 1800000. A new row's `high` times its `unit` must fit both a long and the target's type.
    target = static_cast<Number>(number * unit);
    return true;
}

// `value` does two jobs: it is the form shown by --help, and null tells the parser to take no
// further argument, in which case `apply` is handed null. The functions capture nothing, which is
// what lets a lambda become a plain function pointer.
struct OptionSpec {
    const char* name;
    const char* value;  // null: a flag
    const char* meaning;
    // False when the value is not one the option takes (`problem` says why).
    bool (*apply)(ServerOptions& options, const char* value);
    const char* problem;
};

// The order of the rows is the order of --help. A default named in a meaning is only text: the
// real one is in ServerOptions or the limits it holds, so both must be changed together.
const OptionSpec kOptions[] = {
    {"--listen", "ADDRESS:PORT",
     "where to take requests (default 127.0.0.1:8787; port 0 takes a free one, printed)",
     [](ServerOptions& o, const char* v) { return ParseAddress(v, o.host, o.port); },
     "not ADDRESS:PORT"},
    {"--database", "sqlite:PATH | postgresql://...",
     "the records (default sqlite:mirutafu-server.db; postgres:// too; a password belongs in "
     "~/.pgpass or PGPASSWORD)",
     [](ServerOptions& o, const char* v) {
         std::string database = v;
         // "sqlite:" is 7 characters, so at least one character of path must follow. For
         // PostgreSQL only the scheme is checked here.
         bool sqlite = database.rfind("sqlite:", 0) == 0 && database.size() > 7;
         bool postgres =
             database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
         o.database = database;
         return sqlite || postgres;
     },
     "not sqlite:PATH or postgresql://..."},
    {"--site", "DIR", "the browser build's files, served at / (default: none)",
     [](ServerOptions& o, const char* v) {
         o.site = v;
         return *v != '\0';
     },
     "an empty folder name"},
    {"--metrics-listen", "ADDRESS:PORT",
     "serve /metrics (Prometheus) there, apart from the players' address (default: not served)",
     [](ServerOptions& o, const char* v) { return ParseAddress(v, o.metricsHost, o.metricsPort); },
     "not ADDRESS:PORT"},
    {"--trusted-proxy", "ADDRESS",
     "a reverse proxy (TLS terminator) whose X-Forwarded-For names the client; may be given "
     "again (default: none, the peer is the client)",
     [](ServerOptions& o, const char* v) {
         // Each use adds one more address, where an option such as --site replaces what an earlier
         // use stored.
         o.http.trustedProxies.push_back(v);
         return *v != '\0';
     },
     "an empty address"},
    {"--ticket-lifetime", "SECONDS", "how long a ticket serves (default 1800)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 1, 86400, 1000, o.limits.ticketLifetimeMs);
     },
     "not a number of seconds from 1 to 86400"},
    {"--late-slack", "SECONDS", "how much later than its frames a run may arrive (default 120)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 1, 3600, 1000, o.limits.lateSlackMs);
     },
     "not a number of seconds from 1 to 3600"},
    {"--rate-limit", "PER_MINUTE",
     "tickets and submissions per address and minute, with a burst of 20 (default 60; 0: none)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 0, 1000000, 1, o.limits.requestsPerMinute);
     },
     "not a number from 0 to 1000000"},
    {"--read-limit", "PER_MINUTE",
     "reads of standings, boards, replays and the rankings page per address and minute, with a "
     "burst of 200 (default 1200; 0: none)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 0, 100000000, 1, o.limits.readsPerMinute);
     },
     "not a number from 0 to 100000000"},
    {"--queue-limit", "RUNS",
     "runs waiting for verification before more are refused (default 10000)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 1, 100000000, 1, o.limits.queuedRunsMax);
     },
     "not a number from 1 to 100000000"},
    {"--lease", "SECONDS",
     "how long a run waits when the process verifying it dies, before another takes it; renewed "
     "while it is verified (default 10)",
     [](ServerOptions& o, const char* v) { return SetNumber(v, 1, 3600, 1000, o.limits.leaseMs); },
     "not a number of seconds from 1 to 3600"},
    {"--ceiling", "MODE:SCORE",
     "above it a ranked game waits for a moderator (default normal:146, hard:124, kusomuzu:120)",
     [](ServerOptions& o, const char* v) {
         std::string text = v;
         size_t colon = text.find(':');
         // Only the ceiling of the named mode changes: "hard:130" finds the colon at 4, matches
         // "hard" and stores 130, leaving the other modes as they were. Without a colon, or with a
         // mode not in the list, the loop ends and the option is refused.
         for (ModeScoreCeiling& each : o.limits.ceilings) {
             if (colon != std::string::npos && text.compare(0, colon, each.mode) == 0 &&
                 std::strlen(each.mode) == colon)
                 return SetNumber(text.c_str() + colon + 1, 0, 100000, 1, each.score);
         }
         return false;
     },
     "not MODE:SCORE (normal, hard or kusomuzu)"},
    {"--held-top", "ALL,WEEK,DAY",
     "a game that would enter a mode's top this many of all time, of this week or of today "
     "waits for a moderator (default 10,10,3; 0,0,0: none, for a private server)",
     [](ServerOptions& o, const char* v) {
         int all = 0, week = 0, day = 0;
         char end = 0;
         // The trailing %c catches leftovers: "10,10,3" converts 3 items, "10,10,3x" converts 4
         // and "10,10" only 2, so just the first is accepted.
         if (std::sscanf(v, "%d,%d,%d%c", &all, &week, &day, &end) != 3)
             return false;
         for (int size : {all, week, day}) {
             if (size < 0 || size > 1000)
                 return false;
         }
         // Stored only after all three passed, so a bad triple changes none of them.
         o.limits.heldTopOfAllTime = all;
         o.limits.heldTopOfWeek = week;
         o.limits.heldTopOfDay = day;
         return true;
     },
     "not three numbers from 0 to 1000 (all time, this week, today), as 10,10,3"},
    {"--connections", "N", "connections open at once, in all (default 4096)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 1, 1000000, 1, o.http.connectionsMax);
     },
     "not a number from 1 to 1000000"},
    {"--connections-per-address", "N", "connections open at once from one address (default 256)",
     [](ServerOptions& o, const char* v) {
         return SetNumber(v, 1, 1000000, 1, o.http.connectionsPerAddressMax);
     },
     "not a number from 1 to 1000000"},
    {"--head-timeout", "SECONDS",
     "a request's head must arrive this long after the connection opened or the previous "
     "answer (default 10)",
     [](ServerOptions& o, const char* v) { return SetNumber(v, 1, 3600, 1, o.http.headSeconds); },
     "not a number of seconds from 1 to 3600"},
    {"--body-timeout", "SECONDS", "and its body this long after its head (default 20)",
     [](ServerOptions& o, const char* v) { return SetNumber(v, 1, 3600, 1, o.http.bodySeconds); },
     "not a number of seconds from 1 to 3600"},
    {"--no-verification", nullptr,
     "only take submissions; other processes on the same database verify them",
     [](ServerOptions& o, const char*) {
         o.verifies = false;
         return true;
     },
     ""},
    {"--add-moderator", "NAME", "add a moderator, print their token once, and stop",
     [](ServerOptions& o, const char* v) {
         o.newModerator = v;
         return true;
     },
     ""},
    {"--backup", "FILE",
     "copy a SQLite database to FILE while it is in use, and stop (PostgreSQL: pg_dump)",
     [](ServerOptions& o, const char* v) {
         o.backupFile = v;
         return *v != '\0';
     },
     "an empty file name"},
    {"--version", nullptr, "print the version and stop",
     [](ServerOptions& o, const char*) {
         o.showsVersion = true;
         return true;
     },
     ""},
    {"--help", nullptr, "print this and stop",
     [](ServerOptions& o, const char*) {
         o.showsHelp = true;
         return true;
     },
     ""},
};

}  // namespace

// Starts at 1 to pass over the program's name. On false, `reason` is set, and `options` may
// already hold values from the arguments before the bad one.
bool ParseServerOptions(int argc, char** argv, ServerOptions& options, std::string& reason) {
    for (int i = 1; i < argc; ++i) {
        std::string given = argv[i];
        const OptionSpec* spec = nullptr;
        // Names must match exactly: there are no abbreviations and no "--name=value" form.
        for (const OptionSpec& each : kOptions) {
            if (given == each.name)
                spec = &each;
        }
        if (spec == nullptr) {
            reason = "unknown option " + given;
            return false;
        }
        const char* value = nullptr;
        if (spec->value != nullptr) {
            if (i + 1 >= argc) {
                reason = given + " needs a value: " + spec->value;
                return false;
            }
            // Moves past the value, so that the loop does not read it as the next option. The
            // argument is taken whatever it looks like, even if it begins with dashes.
            value = argv[++i];
        }
        if (!spec->apply(options, value)) {
            // For "--listen here" this gives "--listen here: not ADDRESS:PORT". A flag has no
            // value to show, so that part is left out.
            reason =
                given + (value != nullptr ? std::string(" ") + value : "") + ": " + spec->problem;
            return false;
        }
    }
    return true;
}

std::string ServerHelp() {
    std::string help =
        "usage: mirutafu-server [OPTION]...\n"
        "Keeps world rankings of games it has played again itself.\n\n";
    for (const OptionSpec& each : kOptions) {
        // A flag has a null `value` and shows its name alone; it must be tested before it is
        // joined to a string.
        std::string left =
            std::string("  ") + each.name + (each.value ? std::string(" ") + each.value : "");
        help += left + "\n      " + each.meaning + "\n";
    }
    return help;
}
