// Three ranking servers on one PostgreSQL behind Debian's HAProxy, run with
// the repository's own configuration (packaging/haproxy/mirutafu.cfg), all
// on 127.0.0.1: one client gets one bucket whichever process answers it and
// whatever X-Forwarded-For it writes; a process killed -9 in the middle of a
// verification loses no game it acknowledged, its run is verified again by
// another process within seconds, and not before: while it lives its lease
// is renewed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace {

const std::string kKeyA(40, 'a'), kKeyB(40, 'b');

// A port nobody listens on now, for HAProxy to take.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One number from a query of the test's own connection (-1: none).
int64_t Number(PGconn* db, const std::string& sql) {
    PGresult* result = PQexec(db, sql.c_str());
    int64_t value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                        ? std::atoll(PQgetvalue(result, 0, 0))
                        : -1;
    PQclear(result);
    return value;
}

bool Execute(PGconn* db, const char* sql) {
    PGresult* result = PQexec(db, sql);
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

class ClusterTest : public ServerTest {
protected:
    void TearDown() override {
        // The lock goes first: a server stopping waits for its verifier.
        PQfinish(locker_);
        PQfinish(watcher_);
        for (pid_t pid : others_) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "SIGTERM stops each server cleanly";
        }
        if (balancer_ > 0) {
            kill(balancer_, SIGTERM);
            waitpid(balancer_, nullptr, 0);
        }
        if (HasFailure())
            std::fprintf(stderr, "%s", Slurp(root_ + "/haproxy.err").c_str());
        ServerTest::TearDown();
    }

    // HAProxy in front of `ports`, connecting to them from 127.0.0.2 (the
    // servers' trusted proxy; the test's clients are 127.0.0.1); false when
    // it does not answer the health check within ten seconds.
    bool StartBalancer(const std::vector<int>& ports) {
        balancerPort_ = FreePort();
        balancer_ = fork();
        if (balancer_ == 0) {
            setenv("MIRUTAFU_LISTEN", ("127.0.0.1:" + std::to_string(balancerPort_)).c_str(), 1);
            setenv("MIRUTAFU_SOURCE", "127.0.0.2", 1);
            for (size_t i = 0; i < ports.size(); ++i)
                setenv(("MIRUTAFU_SERVER_" + std::to_string(i + 1)).c_str(),
                       ("127.0.0.1:" + std::to_string(ports[i])).c_str(), 1);
            int err = open((root_ + "/haproxy.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            ExecWords({"haproxy", "-db", "-f",
                       std::string(MIRUTAFU_SOURCE_DIR) + "/packaging/haproxy/mirutafu.cfg"});
        }
        for (int i = 0; i < 100; ++i) {
            httplib::Client client("127.0.0.1", balancerPort_);
            httplib::Result health = client.Get("/api/v1/health");
            if (health && health->status == 200)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    PGconn* locker_ = nullptr;   // holds the games table while a verification waits
    PGconn* watcher_ = nullptr;  // reads who waits (a transaction would see one snapshot)
    std::vector<pid_t> others_;  // the servers besides server_, stopped at the end
    pid_t balancer_ = -1;
    int balancerPort_ = 0;
};

TEST_P(ClusterTest, OneBucketPerClientAndAKilledVerifiersRunIsVerifiedAgainWithinSeconds) {
    const std::vector<std::string> common = {
        "--trusted-proxy", "127.0.0.2", "--rate-limit", "60",
        "--lease",         "3",         "--held-top",   "0,0,0"};
    std::vector<std::string> quiet = common;
    quiet.push_back("--no-verification");
    std::vector<std::string> watched = quiet;
    watched.insert(watched.end(), {"--metrics-listen", "127.0.0.1:0"});
    ASSERT_TRUE(StartServer(common));  // the one process that verifies, for now
    const int verifierPort = port_;
    Process second = StartAnother(watched), third = StartAnother(quiet);
    ASSERT_GT(second.pid, 0);
    ASSERT_GT(third.pid, 0);
    others_ = {second.pid, third.pid};
    ASSERT_TRUE(StartBalancer({verifierPort, second.port, third.port}))
        << Slurp(root_ + "/haproxy.err");
    port_ = balancerPort_;  // from here on, every request goes through HAProxy

    // One client, its requests spread over three processes, each with an
    // X-Forwarded-For line of its own before the one HAProxy adds: one
    // bucket of 20.
    int given = 0;
    for (int i = 0; i < 25; ++i) {
        httplib::Headers forged{{"X-Forwarded-For", "192.0.2." + std::to_string(i + 1)}};
        httplib::Result ticket = Client().Post("/api/v1/tickets", forged, "", "application/json");
        ASSERT_TRUE(ticket);
        given += ticket->status == 201;
    }
    EXPECT_EQ(given, 20) << "one bucket, not one per process or per forged line";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a token back

    // A real game, sent once played; while the games table is locked, its
    // verification stops in the middle, at the first read of the games.
    Ticket ticket = TakeTicket();
    std::vector<unsigned char> game = PlayGame(ticket.seed);
    SetOff({&ticket});
    ASSERT_EQ(SayBegun(ticket, game).status, 202);
    WaitUntilPlayed(ticket, game);
    locker_ = PQconnectdb(database_.c_str());
    watcher_ = PQconnectdb(database_.c_str());
    ASSERT_EQ(PQstatus(locker_), CONNECTION_OK);
    ASSERT_EQ(PQstatus(watcher_), CONNECTION_OK);
    ASSERT_TRUE(Execute(locker_, "BEGIN"));
    ASSERT_TRUE(Execute(locker_, "LOCK TABLE games IN ACCESS EXCLUSIVE MODE"));
    Reply sent = Submit(ticket.id, "はやと", kKeyA, game);
    ASSERT_EQ(sent.status, 202) << sent.text;
    const int64_t run = sent.body["run"];
    const std::string waiting =
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
        "AND state = 'active' AND query LIKE '%games%'";
    for (int i = 0; i < 200 && Number(watcher_, waiting) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(Number(watcher_, waiting), 1) << "the verifier waits in the middle of the run";

    // Idle runs the verifier acknowledges while its verification waits.
    std::vector<int64_t> acknowledged;
    for (int i = 0; i < 3; ++i) {
        httplib::Client direct("127.0.0.1", verifierPort);
        Reply idle = ReplyOf(direct.Post("/api/v1/tickets", "", "application/json"));
        ASSERT_EQ(idle.status, 201) << idle.text;
        json body{{"ticket", idle.body["ticket"]},
                  {"name", "idle"},
                  {"key", kKeyB},
                  {"replay", Base64(IdleReplay(idle.body["seed"], 1))}};
        Reply queued = ReplyOf(direct.Post("/api/v1/runs", body.dump(), "application/json"));
        ASSERT_EQ(queued.status, 202) << queued.text;
        acknowledged.push_back(queued.body["run"]);
    }

    // Another verifier beside it: two leases' time on, the run is still the
    // first's (renewed while it waits), and only one verifier waits on it.
    Process fourth = StartAnother(common);
    ASSERT_GT(fourth.pid, 0);
    others_.push_back(fourth.pid);
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_EQ(Number(watcher_, waiting), 1) << "the second verifier did not take the leased run";

    // Killed in the middle; the games unlocked.
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Execute(locker_, "COMMIT"));
    Reply verdict;
    for (int i = 0; i < 600; ++i) {
        verdict = Get("/api/v1/runs/" + std::to_string(run), {{"X-Player-Key", kKeyA}});
        if (verdict.status == 200 && verdict.body["status"] != "queued")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_EQ(verdict.body["status"], "ranked") << verdict.text;
    EXPECT_LT(seconds, 10.0) << "verified again within seconds of the kill (a lease of 3 s)";
    std::printf("the killed verifier's run verified again %.1f s after the kill\n", seconds);
    EXPECT_EQ(Number(watcher_, "SELECT verifications FROM runs WHERE id = " + std::to_string(run)),
              1)
        << "one verdict: the killed process gave none";
    // The cluster's view from any process (read once a second): the games
    // ranked by another.
    httplib::Client metrics("127.0.0.1", metricsPort_);
    std::string scraped;
    const std::string ranked = "\nmirutafu_ranked_games{mode=\"normal\"} 1\n";
    for (int i = 0; i < 50 && scraped.find(ranked) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        httplib::Result page = metrics.Get("/metrics");
        ASSERT_TRUE(page);
        scraped = page->body;
    }
    EXPECT_NE(scraped.find(ranked), std::string::npos) << scraped;
    EXPECT_EQ(scraped.find("mirutafu_verdicts_total{"), std::string::npos)
        << "its own verdicts: none";
    for (int64_t idle : acknowledged) {
        Reply idleVerdict = Verdict(idle, kKeyB);
        EXPECT_EQ(idleVerdict.body["status"], "refused")
            << "acknowledged by the killed process, kept and verified: " << idleVerdict.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClusterTest, ::testing::Values("postgresql"), EngineName);

}  // namespace
