// A real mirutafu-server on 127.0.0.1 (any free port) with its database (a
// SQLite file in a fresh folder, or a real PostgreSQL of the test's own, by
// the test's parameter), real HTTP to it, and real replays: the game's own
// code on the scripted platform, seeded from a ticket, keeps them as
// players' games keep theirs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_implementation.h"
#include "server/rules/verification.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/server_process.h"

using nlohmann::json;

struct Ticket {
    std::string id;
    uint32_t seed = 0;
    std::chrono::steady_clock::time_point issued;
    // When its game is taken to start playing: its making is not a player's
    // time (the title idles meanwhile), so a test sets this once its games
    // are made (SetOff).
    std::chrono::steady_clock::time_point played;
    std::string daily;  // the day a daily ticket serves, or empty
};

struct Reply {
    int status = 0;
    json body;
    std::string text;
};

// The database of a test: "sqlite" or "postgresql".
class DatabaseTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mirutafu-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        if (GetParam() == "postgresql") {
            ASSERT_TRUE(StartPostgres(cluster_))
                << "PostgreSQL 15 did not start: " << Slurp(cluster_.dir + "/initdb.log")
                << Slurp(cluster_.dir + "/server.log");
            database_ = NewDatabase(cluster_, "rankings");
            ASSERT_FALSE(database_.empty());
        } else {
            database_ = "sqlite:" + root_ + "/rankings.db";
        }
    }
    void TearDown() override {
        StopPostgres(cluster_);
        EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::string root_;
    std::string database_;
    PostgresCluster cluster_;
};

inline std::string EngineName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

inline Replay Decoded(const std::vector<unsigned char>& bytes) {
    Replay replay;
    std::string reason;
    EXPECT_TRUE(DecodeReplay(bytes.data(), bytes.size(), replay, reason)) << reason;
    return replay;
}

class ServerTest : public DatabaseTest {
protected:
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            int status = 0;
            waitpid(server_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "SIGTERM stops the server cleanly";
        }
        if (HasFailure())
            std::fprintf(stderr, "%s", Slurp(root_ + "/server.err").c_str());
        DatabaseTest::TearDown();
    }

    // Starts the server with `arguments` added; false if it printed no address.
    bool StartServer(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> words = {MIRUTAFU_SERVER, "--listen", "127.0.0.1:0", "--database",
                                          database_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        bool metrics =
            std::find(arguments.begin(), arguments.end(), "--metrics-listen") != arguments.end();
        return StartServerProcess(words, root_ + "/server.err", server_, port_,
                                  metrics ? &metricsPort_ : nullptr);
    }

    // One more server process on the same database.
    struct Process {
        pid_t pid = -1;
        int port = 0;
    };
    Process StartAnother(const std::vector<std::string>& arguments) {
        pid_t before = server_;
        int portBefore = port_;
        Process process;
        if (StartServer(arguments)) {
            process.pid = server_;
            process.port = port_;
        }
        server_ = before;
        port_ = portBefore;
        return process;
    }

    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        return client;
    }

    static Reply ReplyOf(const httplib::Result& result) {
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        reply.text = result->body;
        reply.body = json::parse(result->body, nullptr, false);
        return reply;
    }

    Reply Get(const std::string& path, const httplib::Headers& headers = {}) const {
        return ReplyOf(Client().Get(path, headers));
    }
    Reply Post(const std::string& path, const std::string& body) const {
        return ReplyOf(Client().Post(path, body, "application/json"));
    }

    // `daily`: the day's daily ticket.
    Ticket TakeTicket(bool daily = false) const {
        Reply reply = Post("/api/v1/tickets", daily ? json{{"daily", true}}.dump() : "");
        Ticket ticket;
        ticket.issued = ticket.played = std::chrono::steady_clock::now();
        EXPECT_EQ(reply.status, 201) << reply.text;
        if (reply.status == 201) {
            ticket.id = reply.body["ticket"];
            ticket.seed = reply.body["seed"];
            ticket.daily = reply.body.value("daily", "");
        }
        return ticket;
    }

    // `waitedMs`: how long the game says it waited to be sent (-1: it says not).
    Reply Submit(const std::string& ticket, const std::string& name, const std::string& key,
                 const std::vector<unsigned char>& replay, int64_t waitedMs = -1) const {
        json body{{"ticket", ticket}, {"name", name}, {"key", key}, {"replay", Base64(replay)}};
        if (waitedMs >= 0)
            body["waited_ms"] = waitedMs;
        return Post("/api/v1/runs", body.dump());
    }

    // The run's state once it is no longer queued (or after ten seconds).
    Reply Verdict(int64_t run, const std::string& key) const {
        Reply reply;
        for (int i = 0; i < 500; ++i) {
            reply = Get("/api/v1/runs/" + std::to_string(run), {{"X-Player-Key", key}});
            if (reply.status != 200 || reply.body["status"] != "queued")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return reply;
    }

    // A game played by the game's own code, seeded with `seed`, by a hand
    // (tests/support/scripted_game.cpp: "human", "fast", "bot", "floor-bot",
    // "spread-bot") in a mode: the replay it kept.
    std::vector<unsigned char> PlayGame(uint32_t seed, const std::string& hand = "human",
                                        const std::string& mode = "normal") {
        std::string dir = root_ + "/game-" + std::to_string(games_++);
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string empty(48, '\0');
        for (const char* table : {"n.dat", "h.dat", "k.dat"})
            std::ofstream(dir + "/" + table, std::ios::binary) << empty;
        std::string command = "cd '" + dir + "' && '" + SCRIPTED_GAME + "' " +
                              std::to_string(seed) + " " + hand + " " + mode + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::string replays = dir + "/replays";
        std::vector<unsigned char> bytes;
        if (DIR* folder = opendir(replays.c_str())) {
            while (dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                if (name.size() > 7 && name.substr(name.size() - 7) == ".replay") {
                    std::string text = Slurp(replays + "/" + name);
                    bytes.assign(text.begin(), text.end());
                }
            }
            closedir(folder);
        }
        EXPECT_FALSE(bytes.empty()) << "the game kept a replay";
        return bytes;
    }

    // The frame on which the replay's game began its countdown, as the
    // server's own re-run finds it.
    static int64_t GameBegan(const std::vector<unsigned char>& replay, uint32_t seed) {
        return PlayedAgain(replay, seed).gameBegan;
    }

    // The replay played again here as the server plays it (on the headless
    // platform, which its entry point puts in use).
    static VerifiedRun PlayedAgain(const std::vector<unsigned char>& replay, uint32_t seed) {
        UsePlatform(kHeadlessPlatform);
        return VerifyRun(replay, seed, UINT64_MAX);
    }

    // The games of `tickets`, made, start playing now.
    static void SetOff(std::initializer_list<Ticket*> tickets) {
        auto now = std::chrono::steady_clock::now();
        for (Ticket* ticket : tickets)
            ticket->played = now;
    }

    // As a game does it while it is played on a clock running at `rate` of
    // real time: tells the server its game began when it did (its start plus
    // the frames before its countdown), once.
    Reply SayBegun(const Ticket& ticket, const std::vector<unsigned char>& replay,
                   double rate = 1.0) const {
        int64_t began = GameBegan(replay, ticket.seed);
        std::this_thread::sleep_until(
            ticket.played +
            std::chrono::milliseconds(static_cast<int64_t>(began * 1000 / 60 / rate)));
        return Post("/api/v1/tickets/" + ticket.id + "/begun", json{{"frame", began}}.dump());
    }

    // Waits until the replay's frames have been played on such a clock.
    static void WaitUntilPlayed(const Ticket& ticket, const std::vector<unsigned char>& replay,
                                double rate = 1.0) {
        Replay decoded;
        std::string reason;
        EXPECT_TRUE(DecodeReplay(replay.data(), replay.size(), decoded, reason)) << reason;
        std::this_thread::sleep_until(
            ticket.played +
            std::chrono::milliseconds(
                static_cast<int64_t>(decoded.input.frames * 1000 / 60 / rate) + 300));
    }

    pid_t server_ = -1;
    int port_ = 0;
    int metricsPort_ = 0;  // with --metrics-listen
    int games_ = 0;
};
