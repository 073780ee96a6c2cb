// The real game in a real window joins a real ranking server on 127.0.0.1:
// its games are ranked with the scores it reached, kept in its outbox while
// the server is away or the game is killed, refused with the server's words;
// a run without a server plays at once, and an offline run opens no socket.
// tools/test_windows.sh runs the first with the Windows build under Wine
// (MIRUTAFU_UNPACKED set), whose requests go through WinHTTP.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "tests/server/server_process.h"
#include "tests/support/real_window_fixture.h"

using json = nlohmann::json;

namespace {

const char kPlayer[] = "窓のテスター";

}  // namespace

class OnlineGameTest : public RealWindowTest {
protected:
    static bool UnderWine() { return std::getenv("MIRUTAFU_UNPACKED") != nullptr; }
    // Wine draws nothing for the first seconds of a new window.
    double FirstTitle() const { return UnderWine() ? 60 : 10; }

    void TearDown() override {
        StopRankingServer();
        if (HasFailure())
            std::fprintf(stderr, "%s",
                         Output("tail -n 20 " + Quote(root_) + "/server.err").c_str());
        RealWindowTest::TearDown();
    }

    // The ranking server on a port of its own (the same one again after a
    // stop, if it had one), with its SQLite file in the test's folder. A
    // private server's: no top waits for a moderator (the desktop's way to
    // the rankings is tested here, the moderators' in the server's tests).
    void StartRankingServer(const std::vector<std::string>& options = {}) {
        std::vector<std::string> words = {MIRUTAFU_SERVER,
                                          "--listen",
                                          "127.0.0.1:" + std::to_string(port_),
                                          "--database",
                                          "sqlite:" + root_ + "/rankings.db",
                                          "--held-top",
                                          "0,0,0"};
        words.insert(words.end(), options.begin(), options.end());
        ASSERT_TRUE(StartServerProcess(words, root_ + "/server.err", server_, port_));
    }

    void StopRankingServer() {
        if (server_ <= 0)
            return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = 0;
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<std::string> Joining() const {
        return {"--online", kPlayer, "--server", Address()};
    }

    // The player's entries in a mode's world ranking: their scores.
    std::vector<int> RankedScores(const char* mode) {
        httplib::Client client("127.0.0.1", port_);
        auto result = client.Get(std::string("/api/v1/rankings/") + mode);
        std::vector<int> scores;
        if (!result || result->status != 200)
            return scores;
        json body = json::parse(result->body, nullptr, false);
        if (!body.is_object() || !body["entries"].is_array())
            return scores;
        for (const json& entry : body["entries"]) {
            if (entry["name"] == kPlayer)
                scores.push_back(entry["score"].get<int>());
        }
        return scores;
    }

    // Waits until the player has `count` ranked games in the mode.
    std::vector<int> WaitForRanked(const char* mode, size_t count, double seconds) {
        auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        std::vector<int> scores;
        while (Clock::now() < until) {
            scores = RankedScores(mode);
            if (scores.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return scores;
    }

    // Plays a normal game by clicking the tiles as slowly as a person finds
    // and reaches them (the server keeps a game of faster hits unranked);
    // the score the history noted, once the results show.
    // From the title, or with `again` from the results by リトライ.
    int PlayNormalGame(const std::string& window, bool again = false) {
        if (again) {
            ClickAt(window, kRetryButtonX, kRetryButtonY);
        } else {
            EXPECT_TRUE(IsTitle(WaitFor(window, IsTitle, FirstTitle())));
            ClickAt(window, kNormalButtonX, kNormalButtonY);
        }
        EXPECT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5)));
        EXPECT_GT(PlayUntilTheBanner(window, "online-play", {}, 200, true), 10);
        MoveTo(window, 5, 475);
        EXPECT_TRUE(IsResults(WaitFor(window, IsResults, 10)));
        std::string history = ReadText(work_ + "/history.csv");
        size_t line = history.rfind('\n', history.size() - 2) + 1;
        int score = -1000;
        std::sscanf(history.c_str() + line, "%*19s,normal,%d,", &score);
        return score;
    }

    std::vector<std::string> Outbox() {
        std::vector<std::string> names;
        std::string listing = Output("ls " + Quote(work_ + "/outbox") + " 2>/dev/null");
        size_t start = 0, end;
        while ((end = listing.find('\n', start)) != std::string::npos) {
            std::string name = listing.substr(start, end - start);
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".replay") == 0)
                names.push_back(name);
            start = end + 1;
        }
        return names;
    }

    // Waits until the outbox holds no game (its answers are read a frame after
    // they come); what it holds then.
    std::vector<std::string> WaitForEmptyOutbox(double seconds) {
        auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (Clock::now() < until && !Outbox().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Outbox();
    }

    // The program's words (as a console shows them: Windows ends lines in
    // CR LF, read here as LF).
    std::string Command(const std::string& arguments) {
        std::string said = Output("cd " + Quote(work_) + " && DISPLAY=" + display_.name + " " +
                                  Quote(Program()) + " " + arguments);
        said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
        return said;
    }

    std::string Stats(const std::string& more = "") { return Command("--stats" + more + " 2>&1"); }

    pid_t server_ = 0;
    int port_ = 0;
};

TEST_F(OnlineGameTest, EveryGameOfAJoinedRunIsRankedWithTheScoreItReachedAndStatsTellsItsRank) {
    StartRankingServer();
    // The game's words on stdout kept: each game sent, then its world rank.
    const std::string out = root_ + "/game.out";
    pid_t game = StartGame("", {"sh", "-c", "exec \"$0\" \"$@\" >" + Quote(out)}, {}, Joining());
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    int score = PlayNormalGame(window);
    ASSERT_GT(score, 5);
    EXPECT_EQ(WaitForRanked("normal", 1, 30), std::vector<int>{score})
        << "the game's own score, ranked once";
    const std::string game1 = "the normal game of " + std::to_string(score);
    std::string said;
    for (int i = 0; i < 100 && said.find(game1 + " is world rank") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        said = ReadText(out);
        said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    }
    EXPECT_NE(said.find("ミルタフ: " + game1 +
                        " went to the world rankings as run 1; "
                        "mirutafu --stats tells its rank\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("ミルタフ: " + game1 +
                        " is world rank 1, better than 0.0% of the ranked games\n"),
              std::string::npos)
        << said;
    // The run's next game is sent with the ticket the first handed on.
    int second = PlayNormalGame(window, true);
    ASSERT_GT(second, 5);
    std::vector<int> both = {std::max(score, second), std::min(score, second)};
    EXPECT_EQ(WaitForRanked("normal", 2, 30), both);
    EXPECT_EQ(WaitForEmptyOutbox(10), std::vector<std::string>{});
    // Out through the title's exit button (Wine takes SIGTERM as a kill).
    ClickAt(window, kResultsToTitleX, kResultsToTitleY);
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 20), 0);
    // The settings and the key stay; on Linux the key is the player's alone.
    EXPECT_NE(ReadText(work_ + "/online.cfg").find(std::string("name ") + kPlayer),
              std::string::npos);
    struct stat key {};
    ASSERT_EQ(stat((work_ + "/player.key").c_str(), &key), 0);
    if (!UnderWine()) {
        EXPECT_EQ(key.st_mode & 0777, 0600u);
    }
    std::string stats = Stats();
    // Ranks and percentiles (the share of ranked games scoring lower) of the
    // best game and the last.
    std::string best = "normal: best " + std::to_string(both[0]) + ": world rank 1, better than " +
                       (both[0] > both[1] ? "50.0%" : "0.0%");
    std::string last =
        "; last " + std::to_string(second) + ": world rank " + (second >= score ? "1" : "2");
    EXPECT_NE(stats.find(best + last), std::string::npos) << stats;
    EXPECT_NE(stats.find("outbox: 0 waiting to be sent, 0 refused"), std::string::npos) << stats;
    // The progress page says the same.
    EXPECT_EQ(Stats(" --html page.html >/dev/null; echo $?"), "0\n");
    EXPECT_NE(ReadText(work_ + "/page.html").find("世界 1 位"), std::string::npos);
    // The best game's replay, downloaded from the server, is the game's own
    // file: --verify (and so --replay) takes it.
    httplib::Client client("127.0.0.1", port_);
    auto ranking = client.Get("/api/v1/rankings/normal");
    ASSERT_TRUE(ranking);
    int64_t run = json::parse(ranking->body)["entries"][0]["run"];
    auto replay = client.Get("/api/v1/replays/" + std::to_string(run));
    ASSERT_TRUE(replay && replay->status == 200);
    std::ofstream(work_ + "/downloaded.replay", std::ios::binary) << replay->body;
    EXPECT_EQ(Command("--verify downloaded.replay"), std::to_string(both[0]) + "\n");
}

// The day's daily: refused in one line before the player joined; once
// joined, played on the day's seed and told with its place on the day's
// board and the line to share.
TEST_F(OnlineGameTest, TheDailyNeedsTheWorldAndTellsItsPlaceAndTheLineToShare) {
    StartRankingServer();
    EXPECT_EQ(Command("--daily 2>&1; echo exit=$?"),
              "ミルタフ: the daily needs the world rankings: join them with mirutafu --online "
              "NAME\nexit=1\n");
    pid_t joining = StartGame("", {}, {}, Joining());
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, FirstTitle())));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    ASSERT_EQ(WaitExit(joining, 20), 0);

    const std::string out = root_ + "/daily.out";
    pid_t game = StartGame("", {"sh", "-c", "exec \"$0\" \"$@\" >" + Quote(out)}, {}, {"--daily"});
    window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    int score = PlayNormalGame(window);
    ASSERT_GT(score, 5);
    httplib::Client client("127.0.0.1", port_);
    std::string said, share;
    for (int i = 0; i < 300 && share.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        said = ReadText(out);
        said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
        size_t at = said.find("ミルタフ デイリー ");
        if (at != std::string::npos && said.find('\n', at) != std::string::npos)
            share = said.substr(at, said.find('\n', at) - at);
    }
    auto board = client.Get("/api/v1/rankings/normal?period=daily");
    ASSERT_TRUE(board && board->status == 200);
    json daily = json::parse(board->body);
    ASSERT_EQ(daily["entries"].size(), 1u) << board->body;
    EXPECT_EQ(daily["entries"][0]["score"], score);
    std::string day = daily["date"];
    std::string game1 = "the normal game of " + std::to_string(score);
    EXPECT_NE(said.find("ミルタフ: the daily of " + day + ": " + game1 +
                        " is rank 1 of 1, a streak of 1 days\n"),
              std::string::npos)
        << said;
    std::string shown = std::to_string(std::atoi(day.c_str() + 5)) + "/" +
                        std::to_string(std::atoi(day.c_str() + 8));
    EXPECT_EQ(share, "ミルタフ デイリー " + shown + " ノーマル " + std::to_string(score) +
                         "点 世界1位/1人 🔥1日 " + Address() + "/?watch=1");
    ClickAt(window, kResultsToTitleX, kResultsToTitleY);
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kQuitButtonX, kQuitButtonY);
    EXPECT_EQ(WaitExit(game, 20), 0);

    // --stats lists the daily and the streak; its page races the game
    // against the day's first (itself: the only one).
    std::string stats = Stats();
    EXPECT_NE(stats.find("dailies: a streak of 1 day\n    " + day + " normal " +
                         std::to_string(score) + ": daily rank 1 of 1\n"),
              std::string::npos)
        << stats;
    EXPECT_NE(stats.find("the day's first: " + std::string(kPlayer) + ", " + std::to_string(score)),
              std::string::npos)
        << stats;
    ASSERT_EQ(Command("--stats --html stats.html 2>&1; echo exit=$?"), "exit=0\n");
    std::string page = ReadText(work_ + "/stats.html");
    EXPECT_NE(page.find("<li>" + day + " ノーマルモード: " + std::to_string(score) +
                        " 点: デイリー 1 位 / 1 人</li>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("aria-label=\"デイリーの競争\""), std::string::npos);
    EXPECT_NE(page.find("この日の 1 位はあなたです。"), std::string::npos);
}

TEST_F(OnlineGameTest, AGameKilledRightAfterItsSaveWhileTheServerIsAwayIsSentAtTheNextStart) {
    StartRankingServer();
    pid_t game = StartGame("", {}, {}, Joining());
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    StopRankingServer();  // the ticket taken, the server gone during the game
    int score = PlayNormalGame(window);
    ASSERT_GT(score, 5);
    kill(game, SIGKILL);
    WaitExit(game, 10);
    std::vector<std::string> waiting = Outbox();
    ASSERT_EQ(waiting.size(), 1u) << "the game waits in the outbox";
    EXPECT_NE(waiting[0].find("-normal-" + std::to_string(score) + "-"), std::string::npos)
        << waiting[0];
    EXPECT_NE(Stats().find("outbox: 1 waiting to be sent"), std::string::npos);

    StartRankingServer();
    pid_t again = StartGame();  // online as the settings say
    // Sent and kept with its score; not ranked, as the server never heard
    // the game begin and it arrived late, which its owner is told.
    EXPECT_EQ(WaitForEmptyOutbox(30), std::vector<std::string>{});
    kill(again, SIGTERM);
    EXPECT_EQ(WaitExit(again, 10), 0);
    const std::string said =
        std::to_string(score) + ": unranked (the server did not hear the game begin";
    std::string stats;
    for (int i = 0; i < 50 && stats.find(said) == std::string::npos; ++i) {
        stats = Stats();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(stats.find(said), std::string::npos) << stats;
    EXPECT_TRUE(RankedScores("normal").empty());
}

TEST_F(OnlineGameTest, ARefusedGameIsMovedAsideAndStatsGivesTheServersReason) {
    StartRankingServer({"--ticket-lifetime", "2"});  // gone before any game ends
    pid_t game = StartGame("", {}, {}, Joining());
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    int score = PlayNormalGame(window);
    ASSERT_GT(score, 5);
    EXPECT_EQ(WaitForEmptyOutbox(20), std::vector<std::string>{});
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 10), 0);
    EXPECT_TRUE(RankedScores("normal").empty());
    std::string stats = Stats();
    EXPECT_NE(stats.find("1 refused"), std::string::npos) << stats;
    EXPECT_NE(stats.find("-normal-" + std::to_string(score) + "-"), std::string::npos) << stats;
    EXPECT_NE(stats.find("the ticket has expired (HTTP 410) 「チケットの期限が切れました"),
              std::string::npos)
        << "the server's reason, and in Japanese: " << stats;
    // Its replay is kept aside all the same.
    EXPECT_NE(Output("ls " + Quote(work_ + "/outbox/refused")).find(".replay\n"),
              std::string::npos);
}

TEST_F(OnlineGameTest, ANameThatIsAnothersIsRefusedWhenChosenWithItsReasonInJapanese) {
    StartRankingServer();
    httplib::Client client("127.0.0.1", port_);
    auto taken =
        client.Post("/api/v1/names", json{{"name", kPlayer}, {"key", std::string(40, 'o')}}.dump(),
                    "application/json");
    ASSERT_TRUE(taken && taken->status == 200);
    std::string said =
        Command("--online " + Quote(kPlayer) + " --server " + Address() + " 2>&1; echo exit=$?");
    EXPECT_NE(
        said.find(std::string("cannot join the world rankings as ") + kPlayer +
                  ": the name belongs to another player's key (HTTP 403) "
                  "「この名前はほかのプレイヤーが使っています。別の名前で参加してください」\n"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("exit=1\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("online as"), std::string::npos) << said;
    EXPECT_EQ(Output("ls " + Quote(work_) + " | grep -c online.cfg"), "0\n")
        << "not joined: the settings were not written";
}

TEST_F(OnlineGameTest, WithoutAServerTheRunPlaysUnrankedAtOnceAndSaysSoOnce) {
    // A port that takes connections and never answers: the worst kind.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    socklen_t length = sizeof address;
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    std::string err = root_ + "/unranked.err";
    auto started = Clock::now();
    pid_t game = StartGame(err, {}, {}, Joining());
    std::string window = FindWindow();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    close(silent);
    ASSERT_FALSE(window.empty()) << GameStates();
    EXPECT_LT(seconds, 2.2 + 1.2 + 8.0)
        << "the name's and the ticket's time-outs, and a start on a busy machine";
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game, 10), 0);
    std::string said = ReadText(err);
    // Not checked, online as ..., unranked.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find(" was not checked at " + Address() + " ("), std::string::npos) << said;
    EXPECT_NE(said.find("this run plays unranked: no ticket from " + Address() + ": "),
              std::string::npos)
        << said;
}

TEST_F(OnlineGameTest, AnOfflineRunOpensNoSocket) {
    std::string trace = root_ + "/connect.trace";
    pid_t game = StartGame("", {"strace", "-f", "-qq", "-e", "trace=connect,sendto", "-o", trace});
    std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << GameStates();
    ASSERT_TRUE(IsTitle(WaitFor(window, IsTitle, 10)));
    ClickAt(window, kNormalButtonX, kNormalButtonY);
    ASSERT_TRUE(IsCountdown(WaitFor(window, IsCountdown, 5)));
    kill(game, SIGTERM);
    WaitExit(game, 10);
    std::string calls = ReadText(trace);
    EXPECT_NE(calls.find("connect("), std::string::npos) << "the display's own socket is seen";
    EXPECT_EQ(calls.find("AF_INET"), std::string::npos) << calls;
    EXPECT_FALSE(Output("ls " + Quote(work_)).find("outbox") != std::string::npos);
}
