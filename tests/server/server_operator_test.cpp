// What an operator holds on to: the command line, the metrics page in
// Prometheus's text format, a backup taken while players play, and the log.
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "tests/server/server_fixture.h"

namespace {

// Drives the built server program from outside and checks what it leaves behind: text and exit
// codes by way of the shell, or a live server that the fixture starts and the tests talk to over
// HTTP. ParseMetrics, Rows and LogLines turn a metrics page, a SQLite file and a log into maps,
// sets and JSON to compare. The live tests share the fixture's server_, database_ and root_; one
// that stops the server itself signals it, waits for its exit and sets server_ to -1 before going
// on. The key below goes with every submission, and LogTest searches the log for it.
const std::string kKey(40, 'o');

// The server run with `arguments` through the shell: what it printed (both
// streams) and its exit code after "rc=".
std::string RunServer(const std::string& arguments) {
    // The echo after the semicolon runs once the server has ended, so the arguments must make it
    // exit by itself. They are pasted unquoted and the shell splits them at spaces, which lets one
    // string carry several options.
    return Output(std::string(MIRUTAFU_SERVER) + " " + arguments + " 2>&1; echo rc=$?");
}

TEST(ServerCommandLineTest, AnswersEachAskWithItsMeaningOrAReason) {
    // Both texts are looked for anywhere in the output, so `says` may stop before wording that
    // belongs to a library. The codes keep two failures apart: 2 for a command line that cannot be
    // read, 1 for one that reads well but cannot be carried out.
    struct Case {
        const char* arguments;
        const char* says;
        const char* code;
    } cases[] = {
        {"--version", "mirutafu-server 1.0.0\n", "rc=0"},
        {"--help",
         "  --body-timeout SECONDS\n      and its body this long after its head (default 20)",
         "rc=0"},
        {"--listen",
         "mirutafu-server: --listen needs a value: ADDRESS:PORT (mirutafu-server --help", "rc=2"},
        {"--listen 127.0.0.1", "--listen 127.0.0.1: not ADDRESS:PORT", "rc=2"},
        {"--frobnicate", "mirutafu-server: unknown option --frobnicate", "rc=2"},
        {"--database mysql://x", "--database mysql://x: not sqlite:PATH or postgresql://...",
         "rc=2"},
        {"--database postgres://nobody@127.0.0.1:1/none",
         "mirutafu-server: cannot open the database: connection to server at \"127.0.0.1\", port 1 "
         "failed",
         "rc=1"},
        {"--database sqlite:/nonexistent/folder/x.db --listen 127.0.0.1:0",
         "mirutafu-server: cannot open the database:", "rc=1"},
        {"--database sqlite:/tmp/mirutafu-cli-test.db --listen 192.0.2.1:80",
         "mirutafu-server: cannot listen on 192.0.2.1:80: Cannot assign requested address", "rc=1"},
        {"--database sqlite:/tmp/mirutafu-cli-test.db --listen 127.0.0.1:0 --trusted-proxy nowhere",
         "mirutafu-server: --trusted-proxy nowhere: not an IP address", "rc=1"},
        {"--database postgresql://nobody@127.0.0.1:1/none --backup /tmp/x",
         "cannot open the database", "rc=1"},
    };
    for (const Case& each : cases) {
        std::string said = RunServer(each.arguments);
        EXPECT_NE(said.find(each.says), std::string::npos) << each.arguments << ":\n" << said;
        EXPECT_NE(said.find(each.code), std::string::npos) << each.arguments << ":\n" << said;
    }
    // Rows that reach the listening step name this file. The result of the removal is ignored, so
    // a file that was never made is no failure.
    std::remove("/tmp/mirutafu-cli-test.db");
    // Every option of the help has a meaning with its default or its use.
    std::string help = RunServer("--help");
    // Two spaces before and one after pin the start of a help entry: "--listen" is not found
    // inside "--metrics-listen", nor in a sentence that mentions it after a single space.
    for (const char* option : {"--listen", "--database", "--site", "--metrics-listen",
                               "--trusted-proxy", "--rate-limit", "--connections", "--backup"})
        EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
}

// The server opens no window and makes no request of its own: none of the
// desktop's libraries is loaded with it (a smaller program to keep patched).
TEST(ServerProgramTest, LinksNoDesktopLibrary) {
    // ldd also lists libraries that come in through other libraries, so an indirect link to a
    // desktop library is caught too.
    std::string libraries = Output(std::string("ldd ") + MIRUTAFU_SERVER);
    // This proves that ldd gave a real list. Without it, an empty or failed output would pass
    // every check for absence below.
    ASSERT_NE(libraries.find("libsqlite3"), std::string::npos) << libraries;
    for (const char* desktop : {"libX11", "libfontconfig", "libfreetype", "libSDL2", "libcurl"})
        EXPECT_EQ(libraries.find(desktop), std::string::npos) << desktop << " in:\n" << libraries;
}

// The text format's lines: "# HELP name text", "# TYPE name kind", or a
// sample "name{labels} value".
std::map<std::string, double> ParseMetrics(const std::string& text, std::set<std::string>& types) {
    // Group 1 is the name with its labels and group 5 the value; the groups between only repeat. A
    // backslash takes the next character with it, so an escaped quote does not end a label's
    // value.
    static const std::regex kSample(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\]|\\.)*",?)*\})?) (\S+)$)");
    static const std::regex kComment(R"(^# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) .+$)");
    std::map<std::string, double> samples;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "every line ends";
        // The loop must stop here: npos + 1 wraps round to 0, and the text would be read from its
        // start for ever.
        if (end == std::string::npos)
            break;
        std::string line = text.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, kComment)) {
            // HELP lines are checked for their shape only. Names are added to `types` and none is
            // taken out, so a caller who reads several pages clears it between them.
            if (match[1] == "TYPE")
                types.insert(match[2]);
        } else if (std::regex_match(line, match, kSample)) {
            // The key is the name and labels exactly as printed, so a lookup must spell the labels
            // in the page's own order. A sample printed twice keeps its last value.
            samples[match[1]] = std::stod(match[5]);
        } else {
            ADD_FAILURE() << "not a line of the format: " << line;
        }
        start = end + 1;
    }
    return samples;
}

// Empty, to give these tests a suite name of their own; the last lines of the file choose its
// database engines by that name.
class MetricsTest : public ServerTest {};

TEST_P(MetricsTest, CountRequestsAndVerdictsOnTheirOwnAddress) {
    ASSERT_TRUE(StartServer({"--metrics-listen", "127.0.0.1:0"}));
    for (int i = 0; i < 3; ++i)
        TakeTicket();
    Ticket ticket = TakeTicket();
    // Sixty idle frames are one second of play, short enough to be accepted at once. The verifier
    // then refuses the run, which gives the one verdict counted below.
    EXPECT_EQ(Submit(ticket.id, "operator", kKey, IdleReplay(ticket.seed, 60)).status, 202);
    EXPECT_EQ(Get("/nothing").status, 404);
    // This 404 and the one before it are both counted under the route "none", so a path nobody
    // serves adds no label of its own to the page.
    EXPECT_EQ(Get("/metrics").status, 404) << "not on the players' address";

    httplib::Client metrics("127.0.0.1", metricsPort_);
    std::map<std::string, double> samples;
    std::set<std::string> types;
    // The verdict comes from the verifier, a moment later.
    for (int attempt = 0; attempt < 100; ++attempt) {
        httplib::Result page = metrics.Get("/metrics");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"),
                  "text/plain; version=0.0.4; charset=utf-8");
        types.clear();
        samples = ParseMetrics(page->body, types);
        // operator[] makes a missing sample read as 0, so a page without the verdict just means
        // another try. After 100 tries 100 ms apart, about ten seconds, the checks below fail
        // instead.
        if (samples["mirutafu_verdicts_total{status=\"refused\"}"] == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(samples["mirutafu_http_requests_total{route=\"/api/v1/tickets\",status=\"201\"}"], 4);
    EXPECT_EQ(samples["mirutafu_http_requests_total{route=\"/api/v1/runs\",status=\"202\"}"], 1);
    EXPECT_EQ(samples["mirutafu_http_requests_total{route=\"none\",status=\"404\"}"], 2);
    EXPECT_EQ(samples["mirutafu_verdicts_total{status=\"refused\"}"], 1) << "the idle run";
    EXPECT_EQ(samples["mirutafu_verification_duration_seconds_count"], 1);
    // A missing sample would read as 0 here as well; the check of the TYPE names at the end proves
    // that the page has this metric.
    EXPECT_EQ(samples["mirutafu_database_errors_total"], 0);
    EXPECT_EQ(samples.count("mirutafu_queued_runs"), 1u);
    EXPECT_EQ(samples["mirutafu_process_info{listen=\"127.0.0.1:" + std::to_string(port_) +
                      "\",pid=\"" + std::to_string(server_) + "\"}"],
              1)
        << "which process answered: its address and id";
    // A histogram's buckets only grow, up to its count.
    const std::string tickets = "mirutafu_http_request_duration_seconds";
    // Each bucket counts all requests up to its bound, so the bounds are walked upwards. With four
    // tickets the counts might run 0, 3, 4, 4 and on; the last one, +Inf, stays in `previous` and
    // must be all 4.
    double previous = 0;
    for (const char* bound : {"0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25",
                              "0.5", "1", "2.5", "10", "+Inf"}) {
        double count = samples[tickets + "_bucket{route=\"/api/v1/tickets\",le=\"" + bound + "\"}"];
        EXPECT_GE(count, previous) << bound;
        previous = count;
    }
    EXPECT_EQ(previous, 4);
    EXPECT_EQ(samples[tickets + "_count{route=\"/api/v1/tickets\"}"], 4);
    for (const char* name :
         {"mirutafu_http_requests_total", tickets.c_str(), "mirutafu_queued_runs",
          "mirutafu_verdicts_total", "mirutafu_database_errors_total"})
        EXPECT_EQ(types.count(name), 1u) << name;
}

// Rows of a SQLite file, by a query whose rows are one text each.
std::set<std::string> Rows(const std::string& path, const char* query) {
    std::set<std::string> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so looking at a database neither changes nor creates it. A failed open or
    // a query that does not compile gives an empty set, which the callers' comparisons then show.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        // SQLite's text is valid only until the next step, so it is copied into the set at once.
        // The query must not yield NULL, and equal rows fall together.
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
            rows.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class BackupTest : public ServerTest {};

// One thread keeps sending runs while the backup is taken. The 20 runs awaited before it make sure
// the copy has something to hold, and the 20 awaited after it make sure the original has more.
TEST_P(BackupTest, ACopyTakenWhilePlayersPlayIsWholeAndServesAgain) {
    // The players all come from one address and need over 40 tickets in quick succession;
    // ProxyTest shows a limit of 60 stopping such a burst at 20.
    ASSERT_TRUE(StartServer({"--rate-limit", "0"}));
    std::atomic<bool> playing{true};
    std::atomic<int> sent{0};
    std::thread players([&] {
        while (playing) {
            Ticket ticket = TakeTicket();
            // The five names take turns under one key, so none of them is refused as another
            // key's.
            if (Submit(ticket.id, "player" + std::to_string(sent % 5), kKey,
                       IdleReplay(ticket.seed, 60))
                    .status == 202)
                ++sent;
        }
    });
    while (sent < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string copy = root_ + "/copy.db";
    std::string said = Output(std::string(MIRUTAFU_SERVER) + " --database " + database_ +
                              " --backup " + copy + " 2>&1; echo rc=$?");
    // Read after the backup has ended, so the next 20 runs cannot be in the copy; the strict
    // comparison of sizes below rests on that.
    int sentBefore = sent;
    while (sent < sentBefore + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The thread is joined before the first ASSERT: an ASSERT returns from the test, and
    // destroying a thread that can still be joined ends the whole program.
    playing = false;
    players.join();
    ASSERT_NE(said.find("backed up to " + copy), std::string::npos) << said;
    ASSERT_NE(said.find("rc=0"), std::string::npos) << said;
    EXPECT_EQ(access((copy + ".partial").c_str(), F_OK), -1) << "no partial copy is left";

    EXPECT_EQ(Rows(copy, "PRAGMA integrity_check"), std::set<std::string>{"ok"});
    // Drops the seven characters of "sqlite:" to leave the path.
    std::string original = database_.substr(7);
    // The replay's bytes are compared along with the id: run 3 with bytes 01 02 reads "3:0102", so
    // a run copied with damaged contents matches nothing in the original.
    std::set<std::string> copied = Rows(copy, "SELECT id || ':' || hex(replay) FROM runs");
    std::set<std::string> kept = Rows(original, "SELECT id || ':' || hex(replay) FROM runs");
    EXPECT_GE(copied.size(), 20u);
    EXPECT_LT(copied.size(), kept.size()) << "runs were sent after the copy was taken";
    for (const std::string& run : copied)
        EXPECT_EQ(kept.count(run), 1u) << "each copied run is the original's";

    // Restored: a server on the copy answers from it.
    kill(server_, SIGTERM);
    // The old server must be gone before another starts, and -1 keeps a process id that has been
    // reaped from being signalled later.
    waitpid(server_, nullptr, 0);
    server_ = -1;
    database_ = "sqlite:" + copy;
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(Get("/api/v1/health").status, 200);
    EXPECT_EQ(Get("/api/v1/rankings/normal").status, 200);
}

// Behind a TLS terminator every player comes from the proxy's address: the
// rate limit must see the client it names, and only a proxy's word counts.
class ProxyTest : public ServerTest {};

// Each case asks quickly for 25 tickets: 20 given means that the server saw one client, 25 that it
// saw many.
TEST_P(ProxyTest, TheRateLimitSeesTheClientATrustedProxyNames) {
    // Each request's X-Forwarded-For lines, made for its number.
    using Lines = std::vector<std::string> (*)(int i);
    auto ticketsGiven = [this](int asked, Lines lines) {
        int given = 0;
        for (int i = 0; i < asked; ++i) {
            httplib::Headers from;
            // Each string becomes a header line of its own, so one request can carry several lines
            // as well as several addresses in one line.
            for (const std::string& line : lines(i))
                from.emplace("X-Forwarded-For", line);
            httplib::Result answer = Client().Post("/api/v1/tickets", from, "", "application/json");
            if (answer && answer->status == 201)
                ++given;
        }
        return given;
    };
    // Only the right-most address changes with the request. Were the left-most one believed, all
    // 25 would share a bucket and 20 would be given.
    auto manyClients = [](int i) {
        return std::vector<std::string>{"198.51.100.7, 203.0.113." + std::to_string(i + 1)};
    };
    ASSERT_TRUE(StartServer({"--rate-limit", "60", "--trusted-proxy", "127.0.0.1"}));
    EXPECT_EQ(ticketsGiven(25, manyClients), 25) << "25 clients behind the proxy, one ticket each";
    // One client who writes its own line, changed at every request, before
    // the line the proxy adds (HAProxy's option forwardfor): one bucket.
    EXPECT_EQ(ticketsGiven(25,
                           [](int i) {
                               return std::vector<std::string>{"192.0.2." + std::to_string(i + 1),
                                                               "203.0.113.200"};
                           }),
              20)
        << "a forged line before the proxy's is the client's own word";
    // Through two trusted hops (the proxy named itself on the way): the
    // right-most address that is no trusted proxy's.
    EXPECT_EQ(ticketsGiven(25,
                           [](int i) {
                               return std::vector<std::string>{"192.0.2." + std::to_string(i + 1) +
                                                               ", 203.0.113.201, 127.0.0.1"};
                           }),
              20)
        << "one client through two proxies";
    EXPECT_EQ(ticketsGiven(5, [](int) { return std::vector<std::string>{"203.0.113.200, bogus"}; }),
              5)
        << "a broken entry: the proxy itself is the client (its bucket is fresh)";
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;

    ASSERT_TRUE(StartServer({"--rate-limit", "60"}));
    // The same requests that gave 25 before: without a trusted proxy they all count for the one
    // address they come from.
    EXPECT_EQ(ticketsGiven(25, manyClients), 20)
        << "an untrusted peer's X-Forwarded-For is its own word";
}

std::vector<json> LogLines(const std::string& text) {
    std::vector<json> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // With exceptions turned off, bad JSON gives a discarded value, which is no object: the
        // next line reports it and the reading goes on.
        json line = json::parse(text.substr(start, end - start), nullptr, false);
        EXPECT_TRUE(line.is_object()) << text.substr(start, end - start);
        lines.push_back(line);
        // A last line without its newline is still read, since substr stops at the end of the
        // text; moving `start` to the size then ends the loop.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class LogTest : public ServerTest {};

TEST_P(LogTest, SaysTheStartRequestsVerdictsTheDatabaseAwayAndTheStopWithoutASecret) {
    // A password in the address (PostgreSQL) must never reach the log.
    if (GetParam() == "postgresql")
        database_.replace(database_.find("mirutafu@"), 9, "mirutafu:sekrit-word@");
    ASSERT_TRUE(StartServer({"--metrics-listen", "127.0.0.1:0"}));
    Ticket ticket = TakeTicket();
    Reply queued = Submit(ticket.id, "logged", kKey, IdleReplay(ticket.seed, 60));
    ASSERT_EQ(queued.status, 202) << queued.text;
    // The verdict is awaited before the server is stopped, as its log line is counted at the end.
    EXPECT_EQ(Verdict(queued.body["run"], kKey).body["status"], "refused");
    // The database away for a while and back (the server looks once a second).
    auto logSays = [this](const char* event) {
        for (int i = 0; i < 100; ++i) {
            if (Slurp(root_ + "/server.err").find(event) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    if (GetParam() == "postgresql") {
        // The log line is awaited before each health check, so that the answer is asked for only
        // once the server has noticed the change.
        ASSERT_TRUE(HaltPostgres(cluster_));
        EXPECT_TRUE(logSays("\"database away\""));
        EXPECT_EQ(Get("/api/v1/health").status, 503);
        ASSERT_TRUE(ResumePostgres(cluster_));
        EXPECT_TRUE(logSays("\"database back\""));
        EXPECT_EQ(Get("/api/v1/health").status, 200);
    }
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
    server_ = -1;
    // A server killed outright by the signal would fail here: SIGTERM must lead to an orderly exit
    // with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string text = Slurp(root_ + "/server.err");
    EXPECT_EQ(text.find("sekrit"), std::string::npos) << text;
    EXPECT_EQ(text.find(kKey), std::string::npos) << "the player's key";
    std::vector<json> lines = LogLines(text);
    // front() and back() need a line to stand on, so a log that is too short ends the test here.
    ASSERT_GE(lines.size(), 4u) << text;
    for (const json& line : lines)
        EXPECT_TRUE(line.contains("time_ms")) << line;
    EXPECT_EQ(lines.front()["event"], "start");
    EXPECT_EQ(lines.front()["version"], "1.0.0");
    // For PostgreSQL only the engine's name is logged, so neither the user nor the host and
    // password of the address appear.
    EXPECT_EQ(lines.front()["database"], GetParam() == "sqlite" ? database_ : "postgresql");
    EXPECT_EQ(lines.front()["rate_limit_per_minute"], 60);
    EXPECT_EQ(lines.back()["event"], "stop");
    EXPECT_EQ(lines.back()["signal"], "SIGTERM");
    int verdicts = 0, submissions = 0;
    for (const json& line : lines) {
        // value() with a default is used because not every line has an event or a path; [] on a
        // constant JSON object needs the key to be there.
        if (line.value("event", "") == "verdict") {
            ++verdicts;
            EXPECT_EQ(line["status"], "refused");
            EXPECT_EQ(line["run"], queued.body["run"]);
            EXPECT_FALSE(line["reason"].get<std::string>().empty());
        }
        if (line.value("path", "") == "/api/v1/runs" && line.value("method", "") == "POST") {
            ++submissions;
            EXPECT_EQ(line["status"], 202);
            EXPECT_TRUE(line["ms"].is_number()) << line;
            EXPECT_LT(line["ms"].get<double>(), 10000) << "a duration, not a clock";
        }
    }
    EXPECT_EQ(verdicts, 1);
    EXPECT_EQ(submissions, 1);
}

// A parameterised suite runs only through a line like these. The proxy and backup tests run on
// SQLite alone, the log and metrics tests on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, ProxyTest, ::testing::Values("sqlite"), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, LogTest, ::testing::Values("sqlite", "postgresql"), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, MetricsTest, ::testing::Values("sqlite", "postgresql"),
                         EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
