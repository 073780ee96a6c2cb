// The server as the open internet meets it: a thousand clients that send
// their heads a byte at a time, and bodies of 50 MB in chunks, while an
// ordinary player asks, takes a ticket and sends a game; and every refusal
// of the engine told in JSON.
#include <thread>

#include "tests/server/attack_clients.h"
#include "tests/server/server_fixture.h"

namespace {

const std::string kKey(40, 'k');

class AttackTest : public ServerTest {};

// The server's resident memory at most, in KiB. A sanitized build's shadow
// memory and redzones come on top; its quarantine of freed memory is kept
// small for the server, which would otherwise count it as its own.
#ifdef __SANITIZE_ADDRESS__
constexpr long kResidentMaxKiB = 128 * 1024;
#else
constexpr long kResidentMaxKiB = 64 * 1024;
#endif

TEST_P(AttackTest, SlowHeadsAndHugeBodiesHoldUpNoOneAndTakeLittleMemory) {
#ifdef __SANITIZE_ADDRESS__
    const char* options = std::getenv("ASAN_OPTIONS");
    setenv(
        "ASAN_OPTIONS",
        ((options != nullptr ? std::string(options) + ":" : "") + "quarantine_size_mb=1").c_str(),
        1);
#endif
    // One address plays a thousand here, so its own bound is lifted.
    ASSERT_TRUE(StartServer({"--connections-per-address", "5000", "--no-verification"}));
    ASSERT_TRUE(RaiseDescriptorLimitTo(1100)) << "this machine lets a process hold too few sockets";
    SlowHeads slow;
    ASSERT_TRUE(StartSlowHeads(slow, port_, 1000));
    std::vector<std::string> bodyAnswers(20);
    std::vector<std::thread> bodies;
    for (std::string& answer : bodyAnswers)
        bodies.emplace_back([&answer, this] { answer = SendChunkedBody(port_, 50); });

    long residentMax = 0;
    std::vector<double> waits;
    for (int round = 0; round < 3; ++round) {
        residentMax = std::max(residentMax, ResidentKiB(server_));
        auto start = std::chrono::steady_clock::now();
        Reply health = Get("/api/v1/health");
        Ticket ticket = TakeTicket();
        Reply submitted = Submit(ticket.id, "player", kKey, IdleReplay(ticket.seed, 60));
        waits.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(health.status, 200) << health.text;
        EXPECT_EQ(submitted.status, 202) << submitted.text;
        residentMax = std::max(residentMax, ResidentKiB(server_));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (std::thread& body : bodies)
        body.join();
    residentMax = std::max(residentMax, ResidentKiB(server_));
    StopSlowHeads(slow);

    std::printf("under the attack: resident memory at most %ld KiB; a player's requests took",
                residentMax);
    for (double wait : waits)
        std::printf(" %.0f ms", wait * 1000);
    std::printf("\n");
    for (double wait : waits)
        EXPECT_LT(wait, 2.0) << "a player's three requests, in seconds, under the attack";
    EXPECT_GT(residentMax, 0);
    EXPECT_LE(residentMax, kResidentMaxKiB) << "the server's resident memory in KiB";
    for (const std::string& answer : bodyAnswers) {
        EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("{\"error\":\"the body is larger than 262144 bytes\"}"),
                  std::string::npos);
    }
}

// What the engine refuses before any rule sees the request, each with its
// status and its reason in JSON.
TEST_P(AttackTest, TheEngineRefusesWithItsReasonInJson) {
    ASSERT_TRUE(StartServer({"--connections-per-address", "2", "--head-timeout", "2"}));
    struct Case {
        const char* what;
        std::string request;
        const char* status;
        const char* reason;
    } cases[] = {
        {"a body said too large",
         "POST /api/v1/runs HTTP/1.1\r\nHost: a\r\nContent-Length: 50000000\r\n\r\n", "413",
         "the body is larger than 262144 bytes"},
        {"a head too large",
         "GET /api/v1/health HTTP/1.1\r\nHost: a\r\nX-Long: " + std::string(20000, 'x') +
             "\r\n\r\n",
         "431", "the request's head is larger than 16384 bytes"},
        {"not HTTP", "HELLO\r\n\r\n", "400", "the request is not HTTP/1.1 as it should be"},
        {"a head that never ends", "GET /api/v1/health HTTP/1.1\r\nHost: a\r\n", "408",
         "the request's head did not arrive in 2 s"},
        {"a broken escape in the path", "GET /api/v1/%zz HTTP/1.1\r\nHost: a\r\n\r\n", "400",
         "the request's path is not well formed"},
        {"an unknown path of the interface",
         "GET /api/v1/nothing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", "404",
         "nothing here: the interface is under /api/v1/, the rankings at /rankings"},
        {"a submission with no body at all",
         "POST /api/v1/runs HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", "400",
         "the body is not a JSON object"},
        {"a method the path does not take",
         "DELETE /api/v1/health HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", "405",
         "this path takes GET only"},
    };
    for (const Case& each : cases) {
        int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        send(fd, each.request.data(), each.request.size(), MSG_NOSIGNAL);
        std::string answer = ReadUntilClosed(fd, 10);
        close(fd);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + each.status + " ", 0), 0u)
            << each.what << ": " << answer;
        EXPECT_NE(answer.find("application/json"), std::string::npos) << each.what;
        EXPECT_NE(answer.find(json{{"error", each.reason}}.dump()), std::string::npos)
            << each.what << ": " << answer;
    }
    // A page's address, not the interface's (the root with no site): a
    // person is told in a page.
    int page = ConnectTo(port_);
    ASSERT_GE(page, 0);
    std::string root = "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    send(page, root.data(), root.size(), MSG_NOSIGNAL);
    std::string told = ReadUntilClosed(page, 10);
    close(page);
    EXPECT_EQ(told.rfind("HTTP/1.1 404 ", 0), 0u) << told;
    EXPECT_NE(told.find("text/html"), std::string::npos) << told;
    EXPECT_NE(told.find("ページが見つかりません"), std::string::npos) << told;
    // A third connection from one address, with two held open (the page's,
    // closed, given the time to be seen closed).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int first = ConnectTo(port_), second = ConnectTo(port_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int third = ConnectTo(port_);
    std::string answer = ReadUntilClosed(third, 10);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("this address has as many connections open as it may"), std::string::npos)
        << answer;
    for (int fd : {first, second, third})
        close(fd);
}

INSTANTIATE_TEST_SUITE_P(Engines, AttackTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
