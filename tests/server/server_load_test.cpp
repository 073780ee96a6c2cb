// Many clients, several server processes, and crashes in the middle: a
// bounded load of submissions from 50 concurrent clients on 127.0.0.1. On
// PostgreSQL three servers share one database, one is killed with SIGKILL
// and the database restarted while the load runs; on SQLite the one server
// is killed mid-write and started again. Every acknowledged submission must
// be there afterwards, verified exactly once, and the rankings must be those
// of the real games among them.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "replay/replay_file.h"
#include "tests/server/server_fixture.h"

namespace {

constexpr int kClients = 50;
constexpr int kSubmissionsPerClient = 20;  // 1,000 in all
constexpr int kRealGames = 60;

std::vector<unsigned char> IdleRun(uint32_t seed) {
    return IdleReplay(seed, 60);
}

struct Acknowledged {
    std::mutex lock;
    std::map<int64_t, int> scoreOfRealRun;  // run id: the score its game claims
    std::vector<int64_t> idleRuns;
};

class LoadTest : public ServerTest {
protected:
    static Reply Call(httplib::Client& client, const std::string& method, const std::string& path,
                      const std::string& body = "") {
        return ReplyOf(method == "GET" ? client.Get(path)
                                       : client.Post(path, body, "application/json"));
    }

    // Submits a replay made for a fresh ticket from one of `ports` once its
    // frames could have been played, trying the others (and again) while
    // servers or the database are down; the run's id once acknowledged, 0 if
    // never.
    template <typename MakeReplay>
    static int64_t SubmitSomewhere(const std::vector<int>& ports, int first,
                                   const std::string& name, const std::string& key,
                                   MakeReplay make) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            httplib::Client client("127.0.0.1", ports[(first + attempt) % ports.size()]);
            client.set_connection_timeout(2, 0);
            client.set_read_timeout(10, 0);
            Reply ticket = Call(client, "POST", "/api/v1/tickets");
            // The server stamped the ticket before its answer came.
            auto issued = std::chrono::steady_clock::now();
            if (ticket.status != 201) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            uint32_t seed = ticket.body["seed"].get<uint32_t>();
            std::vector<unsigned char> replay = make(seed);
            // Played from now on: its making (behind the other games' lock) is
            // no player's time.
            issued = std::chrono::steady_clock::now();
            Replay decoded;
            std::string reason;
            EXPECT_TRUE(DecodeReplay(replay.data(), replay.size(), decoded, reason)) << reason;
            // A game says when it began, as it plays (an idle run has none).
            int64_t began = GameBegan(replay, seed);
            if (began > 0) {
                std::this_thread::sleep_until(issued +
                                              std::chrono::milliseconds(began * 1000 / 60));
                Reply noted =
                    Call(client, "POST",
                         "/api/v1/tickets/" + ticket.body["ticket"].get<std::string>() + "/begun",
                         json{{"frame", began}}.dump());
                // A start the server never heard (it was down) keeps the game
                // unranked: played again under a new ticket, as the rankings
                // below expect every real game ranked.
                if (noted.status != 202) {
                    EXPECT_TRUE(noted.status == 0 || noted.status == 503)
                        << noted.status << " " << noted.text;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
            }
            std::this_thread::sleep_until(
                issued + std::chrono::milliseconds(decoded.input.frames * 1000 / 60 + 300));
            Reply run = Call(client, "POST", "/api/v1/runs",
                             json{{"ticket", ticket.body["ticket"]},
                                  {"name", name},
                                  {"key", key},
                                  {"replay", Base64(replay)}}
                                 .dump());
            if (run.status == 202)
                return run.body["run"].get<int64_t>();
            EXPECT_TRUE(run.status == 0 || run.status == 503) << run.status << " " << run.text;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    // Waits until no run is queued; false after two minutes.
    bool Drained(int port) {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 1200; ++i) {
            Reply health = Call(client, "GET", "/api/v1/health");
            if (health.status == 200 && health.body["queued"] == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_P(LoadTest, EveryAcknowledgedSubmissionIsVerifiedOnceThroughCrashes) {
    const bool postgres = GetParam() == "postgresql";
    // Every real game ranked at once (no top waits): the durability, not the moderators.
    const std::vector<std::string> options = {"--rate-limit", "0",    "--lease", "3",
                                              "--held-top",   "0,0,0"};
    ASSERT_TRUE(StartServer(options));
    std::vector<int> ports = {port_};  // fixed before any client starts
    Process second, third;
    if (postgres) {
        second = StartAnother(options);
        third = StartAnother(options);
        ASSERT_GT(second.pid, 0);
        ASSERT_GT(third.pid, 0);
        ports = {port_, second.port, third.port};
    }

    // The real games: tickets now, played at once, sent once playable.
    Acknowledged acknowledged;
    std::vector<std::future<void>> realGames;
    std::mutex gameLock;  // the scripted game's folders are made one at a time
    for (int i = 0; i < kRealGames; ++i) {
        realGames.push_back(std::async(std::launch::async, [&, i] {
            std::string key = "real-player-key-" + std::to_string(i) + std::string(24, 'k');
            int claimed = 0;
            int64_t run =
                SubmitSomewhere(ports, i, "real" + std::to_string(i), key, [&](uint32_t seed) {
                    std::lock_guard<std::mutex> hold(gameLock);
                    std::vector<unsigned char> bytes = PlayGame(seed);
                    Replay replay;
                    std::string reason;
                    DecodeReplay(bytes.data(), bytes.size(), replay, reason);
                    claimed = replay.score;
                    return bytes;
                });
            std::lock_guard<std::mutex> hold(acknowledged.lock);
            if (run > 0)
                acknowledged.scoreOfRealRun[run] = claimed;
        }));
    }

    // The load: 50 clients, each sending idle runs under fresh tickets.
    std::atomic<int> sent{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::string key = "load-client-key-" + std::to_string(c) + std::string(24, 'x');
            for (int k = 0; k < kSubmissionsPerClient; ++k) {
                int64_t run =
                    SubmitSomewhere(ports, c + k, "load" + std::to_string(c), key, IdleRun);
                sent += 1;
                std::lock_guard<std::mutex> hold(acknowledged.lock);
                if (run > 0)
                    acknowledged.idleRuns.push_back(run);
            }
        });
    }
    const int total = kClients * kSubmissionsPerClient;
    auto waitForSent = [&](int count) {
        while (sent < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    waitForSent(total / 3);
    if (postgres) {
        kill(third.pid, SIGKILL);
        waitpid(third.pid, nullptr, 0);
        waitForSent(2 * total / 3);
        ASSERT_TRUE(RestartPostgres(cluster_));
    } else {
        // Killed in the middle of its writes, then started again on its file
        // and its port.
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
        std::vector<std::string> again = options;
        again.push_back("--listen");
        again.push_back("127.0.0.1:" + std::to_string(ports[0]));
        ASSERT_TRUE(StartServer(again));
        ASSERT_EQ(port_, ports[0]);
    }
    for (std::thread& client : clients)
        client.join();
    for (std::future<void>& game : realGames)
        game.get();
    ASSERT_EQ(acknowledged.idleRuns.size(), static_cast<size_t>(total))
        << "every submission acknowledged in the end";
    ASSERT_EQ(acknowledged.scoreOfRealRun.size(), static_cast<size_t>(kRealGames));
    ASSERT_TRUE(Drained(port_)) << "every queued run verified";

    // Every acknowledged run is there, verified once, with its verdict.
    std::map<int64_t, std::string> status;
    std::map<int64_t, int> verifications;
    std::string table;
    if (postgres) {
        PGconn* db = PQconnectdb(database_.c_str());
        PGresult* rows = PQexec(db, "SELECT id, status, verifications FROM runs");
        for (int i = 0; i < PQntuples(rows); ++i) {
            int64_t id = std::stoll(PQgetvalue(rows, i, 0));
            status[id] = PQgetvalue(rows, i, 1);
            verifications[id] = std::stoi(PQgetvalue(rows, i, 2));
        }
        PQclear(rows);
        PQfinish(db);
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database_.substr(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, status, verifications FROM runs", -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            int64_t id = sqlite3_column_int64(rows, 0);
            status[id] = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
            verifications[id] = sqlite3_column_int(rows, 2);
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
    }
    int twice = 0;
    for (int64_t run : acknowledged.idleRuns) {
        ASSERT_EQ(status.count(run), 1u) << "acknowledged run " << run << " is lost";
        EXPECT_EQ(status[run], "refused") << "an idle run scores no game";
        twice += verifications[run] != 1;
    }
    for (const auto& [run, score] : acknowledged.scoreOfRealRun) {
        ASSERT_EQ(status.count(run), 1u) << "acknowledged run " << run << " is lost";
        EXPECT_EQ(status[run], "ranked");
        twice += verifications[run] != 1;
    }
    EXPECT_EQ(twice, 0) << "runs verified more or less than once";

    // The rankings: the real games' scores, best first.
    std::vector<int> expected;
    for (const auto& [run, score] : acknowledged.scoreOfRealRun)
        expected.push_back(score);
    std::sort(expected.rbegin(), expected.rend());
    Reply ranking = Get("/api/v1/rankings/normal");
    ASSERT_EQ(ranking.status, 200);
    std::vector<int> ranked;
    for (const json& entry : ranking.body["entries"])
        ranked.push_back(entry["score"]);
    EXPECT_EQ(ranked, expected);

    for (Process* process : {&second}) {
        if (process->pid > 0) {
            kill(process->pid, SIGTERM);
            int code = 0;
            waitpid(process->pid, &code, 0);
            EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LoadTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
