// The daily: a day in Japan's time, the day's seed from the server's own
// secret, each key's first daily game of a mode on the day's board and the
// later ones practice, a day's ticket good for that day only, the streak.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/game_main.h"
#include "replay/replay_commands.h"
#include "server/rules/daily.h"
#include "server/rules/top_watch.h"
#include "tests/server/server_fixture.h"

namespace {

const std::string kKeyA(40, 'a'), kKeyB(40, 'b');

// Where the five tiles of a replay's first set stood, in the order they were
// to be hit, as the server's re-run of its scored game found them.
std::vector<std::pair<int, int>> FirstSetLayout(const std::vector<unsigned char>& bytes) {
    std::vector<std::pair<int, int>> layout;
    Replay replay = Decoded(bytes);
    ReplayReached reached;
    UsePlatform(kHeadlessPlatform);
    RunReplay(replay, replay.input.frames, reached, GameMain);
    EXPECT_TRUE(reached.scored);
    const PlayLog& log = reached.atScoreLog;
    for (int i = 0; i < log.turnCount && layout.size() < 5; ++i) {
        std::pair<int, int> at{log.turns[i].tileX, log.turns[i].tileY};
        if (layout.empty() || layout.back() != at)
            layout.push_back(at);
    }
    EXPECT_EQ(layout.size(), 5u) << "the first set was played through";
    return layout;
}

TEST(DailyRulesTest, DaysAreJapansSeedsTheSecretsAndStreaksConsecutiveDays) {
    // 2026-12-17T14:59:59Z is 23:59:59 in Japan; a second later it is the 18th.
    const int64_t lastSecond = 1797519599000;
    struct DayCase {
        int64_t atMs;
        const char* day;
    } days[] = {{lastSecond, "2026-12-17"},
                {lastSecond + 1000, "2026-12-18"},
                {lastSecond - 9 * 3600 * 1000 + 1000, "2026-12-17"},  // midnight UTC
                {0, "1970-01-01"}};
    for (const DayCase& c : days)
        EXPECT_EQ(JapanDay(c.atMs), c.day) << c.atMs;
    EXPECT_EQ(DayBeside("2026-12-31", 1), "2027-01-01");
    EXPECT_EQ(DayBeside("2028-03-01", -1), "2028-02-29");
    for (const char* bad : {"2026-13-01", "2026-02-30", "2026-1-01", "tomorrow", "2026-12-18x", ""})
        EXPECT_FALSE(WellFormedDay(bad)) << bad;
    EXPECT_TRUE(WellFormedDay("2026-12-18"));

    uint32_t today = DailySeed("secret", "2026-12-18");
    EXPECT_EQ(today, DailySeed("secret", "2026-12-18")) << "one seed for everyone that day";
    EXPECT_NE(today, DailySeed("secret", "2026-12-19")) << "another the next day";
    EXPECT_NE(today, DailySeed("another secret", "2026-12-18")) << "unknown without the secret";

    std::vector<std::string> played = {"2026-12-18", "2026-12-17", "2026-12-15", "2026-12-14"};
    EXPECT_EQ(StreakTo("2026-12-18", played), 2) << "broken by the 16th";
    EXPECT_EQ(StreakTo("2026-12-15", played), 2);
    EXPECT_EQ(StreakTo("2026-12-16", played), 0);

    // The daily's top waits for a moderator as today's does.
    ServerLimits limits;
    EXPECT_EQ(DecideHold(limits, "normal", 40, {}, {50, 50, 20, 2}).board, "daily");
    EXPECT_TRUE(DecideHold(limits, "normal", 40, {}, {50, 50, 20, 2}).held);
    EXPECT_FALSE(DecideHold(limits, "normal", 40, {}, {50, 50, 20, 4}).held);
    EXPECT_FALSE(DecideHold(limits, "normal", 40, {}, {50, 50, 20, 0}).held) << "no daily game";
}

class DailyTest : public ServerTest {
protected:
    // One value of the test's database, by SQL ("" when none).
    std::string Value(const std::string& sql) const {
        std::string value;
        if (GetParam() == "sqlite") {
            sqlite3* db = nullptr;
            sqlite3_open(database_.substr(7).c_str(), &db);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
            if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW &&
                sqlite3_column_text(statement, 0) != nullptr)
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
            sqlite3_close(db);
        } else {
            PGconn* db = PQconnectdb(database_.c_str());
            PGresult* result = PQexec(db, sql.c_str());
            if (PQntuples(result) == 1)
                value = PQgetvalue(result, 0, 0);
            PQclear(result);
            PQfinish(db);
        }
        return value;
    }
};

TEST_P(DailyTest, OneSeedADayOneBoardOneDailyGameAKeyAndItsStreak) {
    ASSERT_TRUE(StartServer({"--held-top", "0,0,0"}));  // the daily, not the moderators
    std::string before = JapanDay(NowMs());
    Ticket a = TakeTicket(true), b = TakeTicket(true), again = TakeTicket(true);
    const std::string dayA = a.daily, dayB = b.daily, dayAgain = again.daily;
    std::string after = JapanDay(NowMs());
    EXPECT_TRUE(dayA == before || dayA == after) << dayA;
    EXPECT_EQ(dayA, dayB);
    EXPECT_EQ(dayA, dayAgain);
    EXPECT_EQ(a.seed, b.seed) << "one seed for every key that day";
    EXPECT_EQ(a.seed, again.seed);
    Reply ordinary = Post("/api/v1/tickets", "");
    EXPECT_FALSE(ordinary.body.contains("daily"));
    EXPECT_EQ(Post("/api/v1/tickets", json{{"daily", "yes"}}.dump()).status, 400);
    EXPECT_EQ(Post("/api/v1/tickets", "daily").status, 400);

    // Two keys' daily games, on the same layouts (the day's seed), and a
    // second daily game of the first key: played at once.
    std::vector<unsigned char> gameA = PlayGame(a.seed), gameB = PlayGame(b.seed, "fast"),
                               gameAgain = PlayGame(again.seed);
    EXPECT_EQ(Decoded(gameA).input.seed, Decoded(gameB).input.seed);
    // Two hands of their own paces, one first set: the title and the
    // countdown drew nothing that would part them.
    std::vector<std::pair<int, int>> layoutA = FirstSetLayout(gameA);
    EXPECT_EQ(layoutA, FirstSetLayout(gameB));
    EXPECT_NE(layoutA, FirstSetLayout(PlayGame(a.seed + 1)))
        << "another seed lays the tiles elsewhere";
    SetOff({&a, &b, &again});
    for (const auto& [ticket, game] : {std::make_pair(&a, &gameA), std::make_pair(&b, &gameB),
                                       std::make_pair(&again, &gameAgain)})
        ASSERT_EQ(SayBegun(*ticket, *game).status, 202);
    WaitUntilPlayed(a, gameA);
    Reply runA = Submit(a.id, "あさひ", kKeyA, gameA);
    Reply runB = Submit(b.id, "ぼたん", kKeyB, gameB);
    ASSERT_EQ(runA.status, 202) << runA.text;
    ASSERT_EQ(runB.status, 202) << runB.text;
    Reply verdictA = Verdict(runA.body["run"], kKeyA);
    Reply runAgain = Submit(again.id, "あさひ", kKeyA, gameAgain);
    ASSERT_EQ(runAgain.status, 202) << runAgain.text;
    Reply verdictB = Verdict(runB.body["run"], kKeyB);
    Reply verdictAgain = Verdict(runAgain.body["run"], kKeyA);
    EXPECT_EQ(verdictA.body["status"], "ranked") << verdictA.text;
    // Each on the day's board of two, the better first (asked again now
    // that both are verified).
    verdictA = Verdict(runA.body["run"], kKeyA);
    verdictB = Verdict(runB.body["run"], kKeyB);
    ASSERT_TRUE(verdictA.body.contains("daily")) << verdictA.text;
    ASSERT_TRUE(verdictB.body.contains("daily")) << verdictB.text;
    int scoreA = verdictA.body["games"][0]["score"], scoreB = verdictB.body["games"][0]["score"];
    for (const auto& [verdict, better] :
         {std::make_pair(&verdictA, scoreB > scoreA), std::make_pair(&verdictB, scoreA > scoreB)}) {
        const json& daily = verdict->body["daily"];
        EXPECT_EQ(daily["date"], dayA);
        EXPECT_EQ(daily["streak"], 1);
        EXPECT_EQ(daily["of"], 2);
        EXPECT_EQ(daily["rank"], better ? 2 : 1) << verdict->text;
    }
    EXPECT_EQ(verdictAgain.body["status"], "ranked") << "practice is ranked as any game";
    EXPECT_EQ(verdictAgain.body["reason"], "today's daily was already played");
    EXPECT_FALSE(verdictAgain.body.contains("daily"));

    // The race: each daily game's hits beside the day's first's, from the
    // two replays; the first's own race is itself twice.
    int64_t first = scoreB > scoreA ? int64_t(runB.body["run"]) : int64_t(runA.body["run"]);
    for (const auto& [run, key, score] : {std::make_tuple(runA.body["run"], kKeyA, scoreA),
                                          std::make_tuple(runB.body["run"], kKeyB, scoreB)}) {
        Reply race =
            Get("/api/v1/runs/" + std::to_string(int64_t(run)) + "/race", {{"X-Player-Key", key}});
        ASSERT_EQ(race.status, 200) << race.text;
        EXPECT_EQ(race.body["date"], dayA);
        const json& hits = race.body["mine"]["hits"];
        EXPECT_GE(int(hits.size()), score) << "a hit for every point at least";
        EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end()));
        EXPECT_GE(hits.front().get<int>(), 0);
        EXPECT_LE(hits.back().get<int>(), 30100) << "within the game's 30 seconds";
        ASSERT_TRUE(race.body["first"].is_object()) << race.text;
        EXPECT_EQ(race.body["first"]["run"], first);
        if (int64_t(run) == first) {
            EXPECT_EQ(race.body["first"]["hits"], hits);
        }
    }
    EXPECT_EQ(Get("/api/v1/runs/" + std::to_string(int64_t(runA.body["run"])) + "/race",
                  {{"X-Player-Key", kKeyB}})
                  .status,
              403);
    Reply practiceRace =
        Get("/api/v1/runs/" + std::to_string(int64_t(runAgain.body["run"])) + "/race",
            {{"X-Player-Key", kKeyA}});
    EXPECT_EQ(practiceRace.status, 404);
    EXPECT_EQ(practiceRace.body["error"], "the run is not a daily game");

    // The day's board: the two daily games, not the practice; which is on
    // the ordinary boards as any game.
    Reply board = Get("/api/v1/rankings/normal?period=daily");
    ASSERT_EQ(board.status, 200) << board.text;
    EXPECT_EQ(board.body["date"], dayA);
    ASSERT_EQ(board.body["entries"].size(), 2u) << board.text;
    std::vector<int64_t> runs = {board.body["entries"][0]["run"], board.body["entries"][1]["run"]};
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<int64_t>{runA.body["run"], runB.body["run"]}));
    EXPECT_EQ(Get("/api/v1/rankings/normal?period=day").body["entries"].size(), 3u);
    std::string yesterday = DayBeside(dayA, -1);
    Reply earlier = Get("/api/v1/rankings/normal?period=daily&date=" + yesterday);
    EXPECT_EQ(earlier.body["date"], yesterday);
    EXPECT_TRUE(earlier.body["entries"].empty());
    EXPECT_EQ(Get("/api/v1/rankings/normal?period=daily&date=yesterday").status, 400);
    httplib::Result page = Client().Get("/rankings?period=daily");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(dayA + " のデイリー"), std::string::npos);
    EXPECT_NE(page->body.find("?period=daily&amp;date=" + yesterday), std::string::npos);
    EXPECT_NE(page->body.find("ぼたん"), std::string::npos);

    // A daily ticket of a day that is over: refused with the reason.
    Ticket old = TakeTicket(true);
    Value("UPDATE tickets SET daily = '" + yesterday + "' WHERE id = '" + old.id + "'");
    Reply late = Submit(old.id, "あさひ", kKeyA, IdleReplay(old.seed, 1));
    EXPECT_EQ(late.status, 410) << late.text;
    EXPECT_EQ(late.body["error"],
              "the daily of " + yesterday + " is over: today's daily needs today's ticket");

    // The secret is kept (another start gives the same day the same seed)
    // and never written to the log.
    std::string secret = Value("SELECT value FROM settings WHERE name = 'daily_secret'");
    EXPECT_EQ(secret.size(), 64u);
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    ASSERT_TRUE(StartServer({"--held-top", "0,0,0"}));
    Ticket later = TakeTicket(true);
    if (later.daily == dayA) {
        EXPECT_EQ(later.seed, a.seed) << "the same day's seed after a restart";
    }
    EXPECT_EQ(Slurp(root_ + "/server.err").find(secret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, DailyTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
