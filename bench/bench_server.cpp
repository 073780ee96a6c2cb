// The ranking server: verifications per second per core in the server's own
// code, and submissions end to end over HTTP on 127.0.0.1 against the real
// program with SQLite and with a PostgreSQL 15 of its own: acknowledged and
// verified per second, the latency of a submission, and the server's memory
// at rest and at its peak.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/game_main.h"
#include "bench/bench_driver.h"
#include "bench/recorded_game.h"
#include "core/game_directory.h"
#include "platform/platform_implementation.h"
#include "platform/system/system_files.h"
#include "replay/replay_commands.h"
#include "replay/replay_file.h"
#include "server/rules/hand_model.h"
#include "server/rules/run_rules.h"
#include "server/rules/verification.h"
#include "tests/server/attack_clients.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/server_process.h"
#include "tests/support/aiming_hand.h"
#include "tests/support/button_centres.h"
#include "tests/support/hand_games.h"
#include "tests/support/scripted_platform.h"

using nlohmann::json;

namespace {

// Each client is one thread with one kept connection that waits for an answer before it asks for
// the next ticket, so the load in Load follows the server's speed. At most 32 requests are in
// flight.
constexpr int kClients = 32;
// The time is looked at between submissions only, so a load runs a little longer than this. The
// rates are divided by the time measured, not by this figure.
constexpr double kLoadSeconds = 10.0;

// A started server: the process to signal and to read memory from, and the port it listens on.
// Nothing stops it by itself, so whoever starts one also stops it.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Port 0 lets the system choose a free port, which comes back in server.port. All the load comes
// from one address and in bursts, so the rate and queue limits are set here instead of being left
// at the server's defaults. Words in `more` follow these.
Server StartServer(const std::string& database, const std::string& errPath,
                   const std::vector<std::string>& more = {}) {
    Server server;
    std::vector<std::string> words = {SERVER_BINARY, "--listen",      "127.0.0.1:0",
                                      "--database",  database,        "--rate-limit",
                                      "0",           "--queue-limit", "1000000"};
    words.insert(words.end(), more.begin(), more.end());
    if (!StartServerProcess(words, errPath, server.pid, server.port))
        Die("the server did not start on " + database);
    return server;
}

void StopServer(Server& server) {
    // SIGTERM only asks; the wait then lasts until the process is gone and reaps it, so the next
    // server measured does not share the machine with this one.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
}

// Takes a copy because it sorts. The index is size * percent / 100, rounded down and held to the
// last element: of 200 values, 99 gives index 198, and 100 gives 200, held to 199, the largest. No
// values give 0.
double Percentile(std::vector<double> values, int percent) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values)
        sum += value;
    // An empty list gives 0 instead of a division by zero.
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Milliseconds since `start` (NowNs()).
double MsSince(int64_t start) {
    return static_cast<double>(NowNs() - start) / 1e6;
}

// Until the server says no run waits for its verification.
void WaitUntilNoRunWaits(int port) {
    httplib::Client client("127.0.0.1", port);
    // A request that fails, or an answer other than 200, is simply tried again, and there is no
    // time limit. The 20 ms between looks is also how late the end of the queue may be noticed,
    // which the verified rates include.
    for (;;) {
        httplib::Result health = client.Get("/api/v1/health");
        if (health && health->status == 200 && json::parse(health->body)["queued"] == 0)
            return;
        SleepMs(20);
    }
}

// A client as the game's are: libcurl and the browsers send without
// waiting on Nagle's algorithm (TCP_NODELAY), on a kept connection.
httplib::Client PlayerClient(int port) {
    // Building the client opens no connection: that happens at its first request, and so inside
    // whatever time the caller takes around it.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // Thirty seconds without an answer ends a request as a failure, which the callers count, so a
    // stalled server cannot hold a client thread for good.
    client.set_read_timeout(30, 0);
    return client;
}

// A ticket and a game for it, sent on `client`: the submission's status.
int TicketAndSubmission(httplib::Client& client, const std::string& name, const std::string& key) {
    // Success is 202, from the submission. If the ticket is not given, its own status is returned
    // instead, and 0 stands for no answer at all, from either request.
    httplib::Result ticket = client.Post("/api/v1/tickets", "", "application/json");
    if (!ticket || ticket->status != 201)
        return ticket ? ticket->status : 0;
    json issued = json::parse(ticket->body);
    // The replay is built from the seed this ticket carries, so it cannot be prepared beforehand.
    // Callers that time the whole function count the ticket, this building and the submission
    // together.
    std::string body = json{{"ticket", issued["ticket"]},
                            {"name", name},
                            {"key", key},
                            {"replay", Base64(IdleReplay(issued["seed"].get<uint32_t>(), 60))}}
                           .dump();
    httplib::Result run = client.Post("/api/v1/runs", body, "application/json");
    return run ? run->status : 0;
}

// A ticket with its submission counts as one request here, beside the health request.
// residentMaxKb is the largest of samples taken every 20 ms or so, not the kernel's own high-water
// mark as in Load.
struct AttackFigures {
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    int requests = 0, failed = 0;
    long residentMaxKb = 0;
    int bodiesRefused = 0;
};

// The open internet's worst at once: 1,000 connections sending a head's byte
// every 2 s and 20 chunked bodies of 50 MB, while one ordinary player asks
// for the health, takes a ticket and sends a game, again and again, each on
// a new connection; every request's time and the server's memory meanwhile.
AttackFigures Attack(const std::string& database) {
    constexpr int kSlow = 1000, kBodies = 20, kBodyMegabytes = 50;
    constexpr double kSeconds = 8;  // inside the head's deadline of 10 s
    // Each slow connection holds a socket in this process; the 200 more are for the bodies, the
    // player and what is already open. It is done before the server starts, since a child process
    // inherits its parent's limits.
    if (!RaiseDescriptorLimitTo(kSlow + 200))
        Die("this machine lets a process hold too few sockets for the attack");
    Server server = StartServer(database, "/dev/null",
                                {"--connections-per-address", "5000", "--no-verification"});
    SleepMs(200);
    AttackFigures figures;
    SlowHeads slow;
    if (!StartSlowHeads(slow, server.port, kSlow))
        Die("the slow connections could not all connect");
    // Sized once, before any thread starts: each thread holds a reference to its own string, which
    // growing the vector would leave dangling. The answers are read only after the joins.
    std::vector<std::string> answers(kBodies);
    std::vector<std::thread> bodies;
    for (std::string& answer : answers)
        bodies.emplace_back(
            [&answer, &server] { answer = SendChunkedBody(server.port, kBodyMegabytes); });
    std::atomic<bool> watching{true};
    // While it runs, this thread alone touches residentMaxKb and the loop below touches only other
    // fields, so they need no lock. The join comes before the figures are returned.
    std::thread memory([&] {
        while (watching) {
            figures.residentMaxKb = std::max(figures.residentMaxKb, StatusKb(server.pid, "VmRSS:"));
            SleepMs(20);
        }
    });
    std::vector<double> latencies;
    std::string key = "bench-attack-player-key" + std::string(20, 'a');
    int64_t end = NowNs() + static_cast<int64_t>(kSeconds * 1e9);
    // Looked at between rounds only: a round begun inside the 8 seconds is finished, however slow
    // the server is.
    while (NowNs() < end) {
        // Both kinds of request go into one list of latencies, so the percentiles are over the two
        // mixed, and figures.requests is twice the number of rounds.
        for (int request = 0; request < 2; ++request) {
            httplib::Client client = PlayerClient(server.port);
            int64_t sent = NowNs();
            int status = 0;
            if (request == 0) {
                httplib::Result health = client.Get("/api/v1/health");
                status = health ? health->status : 0;
            } else {
                // The submission's 202 is turned into 200, so that one test below counts the
                // failures of both kinds.
                status = TicketAndSubmission(client, "attacked", key) == 202 ? 200 : 0;
            }
            // A failed request's time is kept too, so a timeout shows in the percentiles as well
            // as in the count.
            latencies.push_back(MsSince(sent));
            figures.failed += status == 200 ? 0 : 1;
        }
        SleepMs(20);
    }
    // The memory is still being sampled while the last bodies finish, so their cost is seen.
    // Sampling ends before the server is stopped, as it reads the status of a living process.
    for (std::thread& body : bodies)
        body.join();
    watching = false;
    memory.join();
    StopSlowHeads(slow);
    StopServer(server);
    for (const std::string& answer : answers)
        figures.bodiesRefused += answer.rfind("HTTP/1.1 413 ", 0) == 0 ? 1 : 0;
    figures.requests = static_cast<int>(latencies.size());
    figures.p50Ms = Percentile(latencies, 50);
    figures.p99Ms = Percentile(latencies, 99);
    figures.maxMs = Percentile(latencies, 100);
    return figures;
}

// A health request on one kept connection, and on a new connection each.
void KeptConnection(const std::string& database, double& keptMeanMs, double& keptP99Ms,
                    double& freshMeanMs) {
    Server server = StartServer(database, "/dev/null", {"--no-verification"});
    SleepMs(200);
    // The kept connection is asked 2,000 times and 500 new ones once each.
    constexpr int kRequests = 2000;
    std::vector<double> kept, fresh;
    // The first request also pays for connecting, but as one of 2,000 it hardly moves the mean: a
    // whole extra millisecond there adds 0.0005 ms.
    httplib::Client client = PlayerClient(server.port);
    for (int i = 0; i < kRequests; ++i) {
        int64_t sent = NowNs();
        httplib::Result health = client.Get("/api/v1/health");
        if (!health || health->status != 200)
            Die("a health request on a kept connection failed");
        kept.push_back(MsSince(sent));
    }
    for (int i = 0; i < kRequests / 4; ++i) {
        // A new client each turn, made before the clock starts; its connection is opened by the
        // request, so the time of connecting is in the figure.
        httplib::Client once = PlayerClient(server.port);
        int64_t sent = NowNs();
        httplib::Result health = once.Get("/api/v1/health");
        if (!health || health->status != 200)
            Die("a health request on a new connection failed");
        fresh.push_back(MsSince(sent));
    }
    StopServer(server);
    keptMeanMs = Mean(kept);
    keptP99Ms = Percentile(kept, 99);
    freshMeanMs = Mean(fresh);
}

// Both rates divide the same number of submissions by a time from the same start, the second
// running on until the queue is empty, so verifiedPerSecond cannot be above sentPerSecond.
struct RatedFigures {
    double sentPerSecond = 0, p50Ms = 0, p99Ms = 0, verifiedPerSecond = 0;
    int failed = 0;
};

// Submissions at a fixed rate (an open load: each is due at its time
// whether the one before was answered or not), its latency counted from
// when it was due, so a server falling behind shows in it; then the time the
// one verifying process takes for them all.
RatedFigures Rated(const std::string& database, int perSecond, double seconds) {
    Server server = StartServer(database, "/dev/null");
    SleepMs(300);
    const int total = static_cast<int>(perSecond * seconds);
    // `next` hands out the places in the schedule: each number goes to exactly one thread,
    // whichever is free. Each thread stops at its first number that is not below `total`.
    std::atomic<int> next{0}, failed{0};
    std::mutex lock;
    std::vector<double> latencies;
    // The first submission is due 100 ms from now, which gives the threads time to start before
    // they can be late.
    int64_t start = NowNs() + 100 * 1000000LL;
    std::vector<std::thread> clients;
    // The 64 threads are also the most submissions in flight. At 500 a second they are all busy
    // once a round takes 64 / 500 s, or 128 ms; after that, places are taken up late, and the
    // lateness counts as latency.
    for (int c = 0; c < 64; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client = PlayerClient(server.port);
            std::string key = "bench-rated-key-" + std::to_string(c) + std::string(24, 'r');
            std::vector<double> mine;
            for (int i; (i = next++) < total;) {
                // At 500 a second, number 250 is due half a second after the start. A place whose
                // time has passed is sent at once and not skipped, so the full total is sent.
                int64_t due = start + static_cast<int64_t>(i * 1e9 / perSecond);
                int64_t wait = due - NowNs();
                if (wait > 0)
                    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
                int status = TicketAndSubmission(client, "rated" + std::to_string(c), key);
                mine.push_back(static_cast<double>(NowNs() - due) / 1e6);
                failed += status == 202 ? 0 : 1;
            }
            // Each thread gathers its own times and adds them once at its end, so the lock never
            // delays a submission.
            std::lock_guard<std::mutex> hold(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& client : clients)
        client.join();
    RatedFigures figures;
    figures.sentPerSecond = total / (static_cast<double>(NowNs() - start) / 1e9);
    // The clock keeps running from the same start while the queue empties.
    WaitUntilNoRunWaits(server.port);
    figures.verifiedPerSecond = total / (static_cast<double>(NowNs() - start) / 1e9);
    StopServer(server);
    figures.p50Ms = Percentile(latencies, 50);
    figures.p99Ms = Percentile(latencies, 99);
    figures.failed = failed;
    return figures;
}

// The latencies are of the submission alone, without its ticket, unlike those of Rated. peakKb is
// the kernel's high-water mark, so no short peak is missed.
struct LoadFigures {
    double acknowledgedPerSecond = 0, verifiedPerSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long restKb = 0, peakKb = 0;
    int refusedOrFailed = 0;
};

// The access log goes to /dev/null.
LoadFigures Load(const std::string& database) {
    Server server = StartServer(database, "/dev/null");
    SleepMs(300);
    LoadFigures figures;
    // Read before the first client starts; later it would no longer be the memory at rest.
    figures.restKb = StatusKb(server.pid, "VmRSS:");
    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<int> acknowledged{0}, failed{0};
    int64_t start = NowNs();
    int64_t end = start + static_cast<int64_t>(kLoadSeconds * 1e9);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client = PlayerClient(server.port);
            std::string key = "bench-client-key-" + std::to_string(c) + std::string(24, 'b');
            std::vector<double> mine;
            while (NowNs() < end) {
                httplib::Result ticket = client.Post("/api/v1/tickets", "", "application/json");
                if (!ticket || ticket->status != 201) {
                    failed += 1;
                    std::fprintf(
                        stderr, "ticket: %d %s\n", ticket ? ticket->status : 0,
                        ticket ? ticket->body.c_str() : httplib::to_string(ticket.error()).c_str());
                    // The client tries again at once, without a pause, so a server refusing
                    // tickets can add many failures here. No latency is recorded for them.
                    continue;
                }
                json issued = json::parse(ticket->body);
                std::string body =
                    json{{"ticket", issued["ticket"]},
                         {"name", "bench" + std::to_string(c)},
                         {"key", key},
                         {"replay", Base64(IdleReplay(issued["seed"].get<uint32_t>(), 60))}}
                        .dump();
                // The clock starts when the body is ready, so taking the ticket and building the
                // replay stay out of the latency, though they do take up part of the load's time.
                int64_t sent = NowNs();
                httplib::Result run = client.Post("/api/v1/runs", body, "application/json");
                mine.push_back(static_cast<double>(NowNs() - sent) / 1e6);
                // 202 says the run was taken in, not that it was verified. Its latency is already
                // recorded above, as it is for a refusal.
                if (run && run->status == 202) {
                    acknowledged += 1;
                } else {
                    failed += 1;
                    std::fprintf(stderr, "submission: %d %s\n", run ? run->status : 0,
                                 run ? run->body.c_str() : httplib::to_string(run.error()).c_str());
                }
            }
            std::lock_guard<std::mutex> hold(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& client : clients)
        client.join();
    // Two moments from one start. With 6,000 acknowledged, loaded after 10 s and drained after 15
    // s, the rates are 600 acknowledged and 400 verified a second.
    int64_t loaded = NowNs();
    WaitUntilNoRunWaits(server.port);
    int64_t drained = NowNs();
    // Must be read before the server is stopped: the status goes away with the process.
    figures.peakKb = StatusKb(server.pid, "VmHWM:");
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    figures.acknowledgedPerSecond = acknowledged / (static_cast<double>(loaded - start) / 1e9);
    figures.verifiedPerSecond = acknowledged / (static_cast<double>(drained - start) / 1e9);
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        figures.p50Ms = latencies[latencies.size() / 2];
        figures.p99Ms = latencies[latencies.size() * 99 / 100];
    }
    figures.refusedOrFailed = failed;
    return figures;
}

}  // namespace

// The model of the hand against the adversary: per mode, the tests' very fast
// person (a press about every 250 ms) and the strongest programs written to
// the published rules, each over several seeds, judged as the server judges
// them (the hand's model; then the ceiling and the held top, which let a
// program's game be ranked unmoderated only below a board's top 10, 10 and
// 3). Then the hands that move as people do: the share the model passes per
// sampling rate and pace, over every mode.
void FairHandFigures(const std::string& root) {
    struct Hand {
        const char* name;
        HandPace pace;
    } bots[] = {
        {"at the floors, straight", PaceNearTheFloors(kMouseHand, 1.0, 0, false)},
        {"1.1 x the floors, a person's spread", PaceNearTheFloors(kMouseHand, 1.1, 0.25, true)},
        {"1.3 x the floors, a person's spread", PaceNearTheFloors(kMouseHand, 1.3, 0.25, true)},
        {"1.6 x the floors, a person's spread", PaceNearTheFloors(kMouseHand, 1.6, 0.25, true)},
    };
    // For each mode that makes 4 games by the person and 16 by programs, the four paces with four
    // seeds each.
    const int kSeeds = 4;
    ServerLimits limits;
    std::printf(
        "\n| Mode (ceiling) | Very fast person, 250 ms a press: mean score, passed | "
        "Best score a program passes the model with (its pace) | Best at or under the ceiling: "
        "where it may be ranked unmoderated | Programs refused by the model |\n"
        "|---|---|---|---|---|\n");
    int folder = 0;
    // Gives every game a folder of its own, hand-0, hand-1 and so on across both tables, so no
    // game meets the files of another.
    auto next = [&] { return root + "/hand-" + std::to_string(folder++); };
    for (const HandMode& mode : kHandModes) {
        int ceiling = ModeCeiling(limits, mode.name);
        int personSum = 0, personPassed = 0;
        for (int s = 0; s < kSeeds; ++s) {
            JudgedGame game = PlayAndJudge(mode, 100 + s, kVeryFastPerson, next());
            personPassed += game.status == "rankable";
            personSum += game.score;
        }
        // -1 means that no game passed, so a passing score of 0 still counts. With a ceiling of 50
        // and passing games of 40 and 70, bestBot is 70 and bestUnder is 40.
        int bestBot = -1, bestUnder = -1, unranked = 0;  // bestUnder: at or under the ceiling
        std::string bestPace = "none";
        for (const Hand& bot : bots) {
            for (int s = 0; s < kSeeds; ++s) {
                // Every pace plays the same seeds, 200 to 203, so the paces are compared on the
                // same games.
                JudgedGame game = PlayAndJudge(mode, 200 + s, bot.pace, next());
                unranked += game.status != "rankable";
                // Only a higher score replaces the best, so on a tie the pace listed first is the
                // one named.
                if (game.status == "rankable" && game.score > bestBot) {
                    bestBot = game.score;
                    bestPace = bot.name;
                }
                if (game.status == "rankable" && game.score <= ceiling)
                    bestUnder = std::max(bestUnder, game.score);
            }
        }
        // Above the ceiling every game is held; under it, only below every
        // top (ten ranked games above it of all time and of the week, three today).
        std::string where = bestUnder < 0 ? "none: each is held or refused"
                                          : std::to_string(bestUnder) +
                                                ": only below ten ranked games that score more "
                                                "(held anywhere higher)";
        std::printf("| %s (%d) | %.1f, %d of %d | %s (%s) | %s | %d of %d |\n", mode.name, ceiling,
                    static_cast<double>(personSum) / kSeeds, personPassed, kSeeds,
                    bestBot < 0 ? "none" : std::to_string(bestBot).c_str(), bestPace.c_str(),
                    where.c_str(), unranked, kSeeds * static_cast<int>(std::size(bots)));
        // The games take a while; flushing shows each row as soon as it is ready, even when the
        // output goes to a file or pipe.
        std::fflush(stdout);
    }
    std::printf("\n| Pointer samples a second | ");
    for (double times : kPaceTimes)
        std::printf("%.0f x ordinary pace | ", times);
    std::printf("\n|---|");
    for (size_t i = 0; i < std::size(kPaceTimes); ++i)
        std::printf("---|");
    std::printf("\n");
    const uint32_t kHandSeeds[] = {301, 302, 303};
    for (double rate : kSampleRates) {
        std::printf("| %.0f |", rate);
        for (double times : kPaceTimes) {
            // Summed over every mode with three seeds each. The mean counts the games that were
            // not ranked as well, and the integer division drops its fraction.
            int passed = 0, played = 0, scores = 0;
            for (const HandMode& mode : kHandModes) {
                for (uint32_t seed : kHandSeeds) {
                    JudgedGame game = PlayAndJudge(mode, seed, OrdinaryPerson(times, rate), next());
                    passed += game.status == "rankable";
                    played += 1;
                    scores += game.score;
                }
            }
            std::printf(" %d of %d ranked (mean %d) |", passed, played, scores / played);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The verifications in this process come first, then the real servers, one at a time. Refused or
// failed requests only add a row to the table: they do not change the exit code.
int RunServerBench() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mirutafu-server-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("cannot make a temporary directory");
    std::string root = pattern;

    Replay replay = RecordGame({"normal", kNormalButtonX, kNormalButtonY}, root + "/game");
    std::vector<unsigned char> game = EncodeReplay(replay);
    UsePlatform(kHeadlessPlatform);  // as the server plays it again
    int runs = 0;
    // Processor time, not time on the clock, so other work on the machine counts for little.
    // Verification repeats until 2 s are used, and the run under way is finished: 500 runs in
    // 2,000 ms would give 4 ms each, or 250 a second.
    int64_t cpu = CpuNs();
    VerifiedRun verified;
    while (CpuNs() - cpu < 2000000000LL) {
        verified = VerifyRun(game, replay.input.seed, 1000000);
        runs += 1;
    }
    double msPerRun = static_cast<double>(CpuNs() - cpu) / 1e6 / runs;
    if (!verified.valid)
        Die("the recorded game did not verify: " + verified.reason);

    std::printf("| Figure | Value | Goal |\n|---|---:|---|\n");
    std::printf(
        "| One game verified in the server's code (%llu frames, score %d), CPU | %.3f ms "
        "(%.0f a second per core) | < 1 ms |\n",
        static_cast<unsigned long long>(replay.input.frames), verified.score, msPerRun,
        1000.0 / msPerRun);
    std::fflush(stdout);

    FairHandFigures(root);
    // The servers started below inherit this directory, so a file made under a relative name lands
    // in it and is removed with it at the end.
    if (chdir(root.c_str()) != 0)
        Die("cannot enter " + root);

    // One cluster serves both the load and the fixed rate further down, each with a database of
    // its own, so it is stopped only after Rated.
    PostgresCluster cluster;
    if (!StartPostgres(cluster))
        Die("PostgreSQL 15 did not start (see " + cluster.dir + ")");
    std::string postgres = NewDatabase(cluster, "bench");
    struct Engine {
        const char* name;
        std::string database;
    } engines[] = {{"SQLite", "sqlite:" + root + "/rankings.db"}, {"PostgreSQL", postgres}};
    for (const Engine& engine : engines) {
        LoadFigures figures = Load(engine.database);
        std::printf(
            "| %s, %d clients for %.0f s: submissions acknowledged a second / verified a "
            "second (ticket, submission, verification) | %.0f / %.0f | 500 (PostgreSQL) |\n",
            engine.name, kClients, kLoadSeconds, figures.acknowledgedPerSecond,
            figures.verifiedPerSecond);
        std::printf("| %s, a submission's latency p50 / p99 | %.1f / %.1f ms | p99 < 100 ms |\n",
                    engine.name, figures.p50Ms, figures.p99Ms);
        std::printf("| %s, the server's memory at rest / at its peak | %.1f / %.1f MiB | – |\n",
                    engine.name, figures.restKb / 1024.0, figures.peakKb / 1024.0);
        if (figures.refusedOrFailed > 0)
            std::printf("| %s, requests refused or failed | %d | 0 |\n", engine.name,
                        figures.refusedOrFailed);
        std::fflush(stdout);
    }

    // A file of its own, so the rows left by the load do not weigh on these times.
    AttackFigures attack = Attack("sqlite:" + root + "/attacked.db");
    std::printf(
        "| Under 1,000 slow heads and 20 chunked 50 MB bodies: a player's requests (health; "
        "ticket and submission), %d, p50 / p99 / max | %.1f / %.1f / %.1f ms | p99 <= 100 ms |\n",
        attack.requests, attack.p50Ms, attack.p99Ms, attack.maxMs);
    std::printf(
        "| Under that attack: the server's resident memory at most; the bodies refused 413 | "
        "%.1f MiB; %d of 20 | <= 64 MiB; 20 |\n",
        attack.residentMaxKb / 1024.0, attack.bodiesRefused);
    if (attack.failed > 0)
        std::printf("| Under that attack: a player's requests failed | %d | 0 |\n", attack.failed);
    double keptMean = 0, keptP99 = 0, freshMean = 0;
    KeptConnection("sqlite:" + root + "/kept.db", keptMean, keptP99, freshMean);
    std::printf(
        "| A request on a kept connection, mean / p99 (on a new connection, mean) | %.2f / %.2f "
        "ms (%.2f ms) | <= 2 ms |\n",
        keptMean, keptP99, freshMean);
    std::fflush(stdout);
    std::string rated = NewDatabase(cluster, "rated");
    // 500 a second for 10 s makes 5,000 submissions, the last due just under 10 s after the start;
    // a server that keeps up therefore shows about 500 sent a second.
    RatedFigures figures = Rated(rated, 500, 10);
    std::printf(
        "| PostgreSQL, submissions due 500 a second for 10 s (a ticket each): sent a second; "
        "latency from when due p50 / p99 | %.0f; %.1f / %.1f ms | 500; p99 <= 100 ms |\n",
        figures.sentPerSecond, figures.p50Ms, figures.p99Ms);
    std::printf("| PostgreSQL, those verified by one process, a second | %.0f | – |\n",
                figures.verifiedPerSecond);
    if (figures.failed > 0)
        std::printf("| PostgreSQL at 500 a second: submissions refused or failed | %d | 0 |\n",
                    figures.failed);
    std::fflush(stdout);
    StopPostgres(cluster);
    // The exit code is that of the clean-up: 1 if the directory could not be removed.
    return std::system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}
