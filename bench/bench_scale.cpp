// The rankings at scale: a database filled by SQL with schema-true rows
// (players, tickets, runs and their games, the per-score counts, the daily
// entries; 1,000 games
// a day, so that a larger history is a longer one), then the store's own
// calls timed in the server's code: a game's standing, each period's board of
// 100, the day's page (three boards and the page made of them), and the
// store's share of a verdict (a run taken, its start found, the key's record,
// the three boards' counts above it, the verdict written, the standing read
// back). PostgreSQL 15 of its own and SQLite, at each size asked; then one
// process of the real program under wrk (100 connections) on the largest
// PostgreSQL's board.
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "online/world_exchanges.h"
#include "replay/replay_file.h"
#include "server/rules/boards.h"
#include "server/rules/daily.h"
#include "server/rules/rankings_page.h"
#include "server/rules/records.h"
#include "server/rules/secrets.h"
#include "server/store/store.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/server_process.h"

namespace {

// One game every 86,400 ms, so 10,000 games are ten days of history and a day's board covers about
// as many games at every size.
constexpr int64_t kGamesPerDay = 1000;
constexpr int64_t kDayMs = 86400000;
// The costlier figures, the day's page and the verdict, take a quarter of this, 100 samples.
constexpr int kSamples = 400;
// The order matches the fill, where i % 3 gives normal, hard and kusomuzu for 0, 1 and 2.
const char* const kModes[] = {"normal", "hard", "kusomuzu"};

// Exits at once, skipping the removal of the temporary directory in main, so the logs that the
// messages point to can still be read.
[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "server_scale_bench: %s\n", why.c_str());
    std::exit(1);
}

// Wall-clock time, for the dates written into rows; durations are taken with the steady clock
// instead.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sorts its own copy and picks one sample without interpolating; there must be at least one. Of
// 400 samples, p50 is index 200 and p99 index 396; of 8, p50 is index 4 and p99 index 7, the
// longest.
double Percentile(std::vector<double> values, int percent) {
    std::sort(values.begin(), values.end());
    size_t at = std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100);
    return values[at];
}

// The fill's statements for `games` games ending now: a player for every
// hundred games, every run ranked but one in fifty (unranked), scores from
// 0 to 150 in a bell (the sum of two even draws), the modes in turn.
std::vector<std::string> FillStatements(bool postgres, int64_t games, int64_t nowMs,
                                        const std::string& keyHash) {
    std::string n = std::to_string(games);
    // At least 100 players: 10,000 games have 100, a million have 10,000.
    std::string players = std::to_string(std::max<int64_t>(100, games / 100));
    // Both forms give a column i from 1 to n under the alias s, so the statements below serve
    // either engine. The bigint start matters in PostgreSQL: for ten million games i * 104729
    // passes what 32 bits hold.
    std::string series = postgres ? "generate_series(1::bigint, " + n + ") AS s(i)"
                                  : "(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                    "FROM c WHERE i < " +
                                        n + ") SELECT i FROM c) AS s";
    std::string playerSeries = postgres ? "generate_series(1::bigint, " + players + ") AS s(i)"
                                        : "(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + "
                                          "1 FROM c WHERE i < " +
                                              players + ") SELECT i FROM c) AS s";
    // The newest game, i = n, is played at nowMs, and each one before it 86.4 s earlier, so run
    // numbers rise with time.
    std::string played = "(" + std::to_string(nowMs) + " - (" + n + " - i) * " +
                         std::to_string(kDayMs / kGamesPerDay) + ")";
    // A boolean in PostgreSQL but 0 or 1 in SQLite, which is why the score counts below filter in
    // two ways. It must agree with the status given to the runs: every fiftieth is unranked in
    // both.
    std::string ranked = postgres ? "(i % 50 <> 0)" : "(i % 50 <> 0)";
    // Each term is 0 to 75. For i = 1 they are 15 and 1, a score of 16; for i = 2, 30 and 2, a
    // score of 32. Nothing is random, so a refill gives the same scores.
    std::string score = "((i * 7919) % 76 + (i * 104729) % 76)";
    std::vector<std::string> sql;
    // A fill of rows made consistent by construction: no commit waits for
    // the disk, no foreign key is checked row by row.
    if (postgres) {
        // Both settings last only for this connection, so the store under measurement works with
        // the ordinary ones.
        sql.push_back("SET synchronous_commit = off");
        sql.push_back("SET session_replication_role = replica");
    }
    // Every player carries the same key hash, so one key can ask for the standing of any run.
    sql.push_back("INSERT INTO players (name, key_hash, skeleton) SELECT 'player' || i, '" +
                  keyHash + "', 'player' || i FROM " + playerSeries);
    // Each ticket is issued 40 s before its game, expires 30 minutes after it and is already used.
    // Its name is what ties it to the run of the same number.
    sql.push_back(
        "INSERT INTO tickets (id, seed, issued_ms, expires_ms, used) SELECT 'ticket' || i, i, " +
        played + " - 40000, " + played + " + 1800000, " + (postgres ? "TRUE" : "1") + " FROM " +
        series);
    // Run ids are left to the database. The games below take i as their run, so this counts on
    // empty tables whose ids start at 1 and follow the series. The replay is a single byte, as
    // these runs already have their final status.
    sql.push_back(
        "INSERT INTO runs (ticket, player, replay, submitted_ms, status, verifications) SELECT "
        "'ticket' || i, 1 + i % " +
        players + ", " + (postgres ? "'\\x00'::bytea" : "x'00'") + ", " + played +
        ", CASE WHEN i % 50 = 0 THEN 'unranked' ELSE 'ranked' END, 1 FROM " + series);
    sql.push_back(
        "INSERT INTO games (run, mode, score, played_ms, ranked) SELECT i, CASE i % 3 WHEN 0 "
        "THEN 'normal' WHEN 1 THEN 'hard' ELSE 'kusomuzu' END, " +
        score + ", " + played + ", " + ranked + " FROM " + series);
    // Counted from the games just inserted, so it must come after them for the counts to agree
    // with the rows.
    sql.push_back(postgres ? "INSERT INTO score_counts (mode, score, games) SELECT mode, score, "
                             "count(*) FROM games WHERE ranked GROUP BY mode, score"
                           : "INSERT INTO score_counts (mode, score, games) SELECT mode, score, "
                             "count(*) FROM games WHERE ranked = 1 GROUP BY mode, score");
    // Each key's first game of a mode and day (in Japan's time) its daily game.
    std::string japanDay = postgres ? "to_char(to_timestamp((g.played_ms + 32400000) / 1000.0) "
                                      "AT TIME ZONE 'UTC', 'YYYY-MM-DD')"
                                    : "strftime('%Y-%m-%d', (g.played_ms + 32400000) / 1000, "
                                      "'unixepoch')";
    // The 32,400,000 ms added are nine hours: a game at 16:00 UTC falls on the next day, at 01:00.
    // The smallest run number is the earliest game, since run numbers rise with time.
    sql.push_back("INSERT INTO daily_entries (day, mode, player, run) SELECT " + japanDay +
                  ", g.mode, r.player, min(g.run) FROM games g JOIN runs r ON r.id = g.run "
                  "GROUP BY 1, 2, 3");
    // Gives the query planner statistics on the new rows. It comes last, and Fill looks for
    // SQLite's exact text, so the two must change together.
    sql.push_back(postgres ? "VACUUM ANALYZE" : "ANALYZE");
    return sql;
}

// Works over a connection of its own and creates no tables; the schema must be there already,
// which main sees to by opening the store first.
void Fill(const std::string& database, int64_t games, int64_t nowMs, const std::string& keyHash) {
    bool postgres = database.rfind("postgresql://", 0) == 0;
    std::vector<std::string> sql = FillStatements(postgres, games, nowMs, keyHash);
    if (postgres) {
        PGconn* db = PQconnectdb(database.c_str());
        for (const std::string& statement : sql) {
            // One statement per call and no transaction around them, because PostgreSQL refuses
            // VACUUM inside a transaction block.
            PGresult* result = PQexec(db, statement.c_str());
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                Die("the fill failed: " + std::string(PQerrorMessage(db)) + " in " + statement);
            PQclear(result);
        }
        PQfinish(db);
        return;
    }
    sqlite3* db = nullptr;
    // Drops the seven characters of "sqlite:", leaving the path of the file.
    sqlite3_open(database.substr(7).c_str(), &db);
    // One transaction for all the inserts, so SQLite does not sync to disk after each statement.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::string& statement : sql) {
        // The rows are committed before the analysis. Without this match the transaction would
        // still be open at the close and the fill would be lost.
        if (statement == "ANALYZE")
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        char* error = nullptr;
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            Die("the fill failed: " + std::string(error ? error : "?") + " in " + statement);
    }
    sqlite3_close(db);
}

// Runs the work once per sample, handing it the sample's number so that it can vary its mode or
// ticket. Whatever the work does is in the time, its checks of the result included.
template <typename Work>
std::vector<double> Timed(int samples, Work work) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        auto start = std::chrono::steady_clock::now();
        work(i);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return ms;
}

struct Row {
    std::string what;
    // The raw samples are kept; percentiles are taken only when the row is printed.
    std::vector<double> ms;
};

// The figures of one filled store.
std::vector<Row> Measure(Store& store, int64_t games, int64_t nowMs, const std::string& key) {
    std::vector<Row> rows;
    // Seeded with the size, so the same size draws the same runs and scores each time.
    std::mt19937_64 random(games);
    std::string keyHash = HashKey(key);
    // The store's connections opened and its statements' plans made first,
    // as a running server has them.
    for (int i = 0; i < 50; ++i) {
        RunState state;
        std::vector<RankingEntry> entries;
        // Runs 1 to 50 exist at every size, since main refuses sizes under 1000.
        LookUpRun(store, 1 + i, keyHash, state);
        for (const char* period : {"all", "week", "day"})
            TopGames(store, kModes[i % 3], PeriodStartMs(period, nowMs), 100, entries);
    }
    // Draws from 1 to `games`, the ids of the filled runs, so a run that is not found means a
    // broken fill and stops the benchmark.
    rows.push_back({"a game's standing (GET /api/v1/runs/ID)", Timed(kSamples, [&](int) {
                        RunState state;
                        int64_t run = 1 + static_cast<int64_t>(random() % games);
                        if (LookUpRun(store, run, keyHash, state) != RunLookup::Found)
                            Die("run " + std::to_string(run) + " was not found");
                    })});
    for (const char* period : {"all", "week", "day"}) {
        // Worked out once, outside the timed work, so only the store's query is measured.
        int64_t since = PeriodStartMs(period, nowMs);
        rows.push_back({std::string("the board of 100, ") + period, Timed(kSamples, [&](int i) {
                            std::vector<RankingEntry> entries;
                            if (!TopGames(store, kModes[i % 3], since, 100, entries))
                                Die("no board");
                        })});
    }
    std::string today = JapanDay(nowMs);
    // An empty board is fatal here too, so the figure cannot be the time of a query that found
    // nothing.
    rows.push_back({"the daily board of 100, today", Timed(kSamples, [&](int i) {
                        std::vector<RankingEntry> entries;
                        if (!DailyBoard(store, today, kModes[i % 3], 100, entries) ||
                            entries.empty())
                            Die("no daily board");
                    })});
    int64_t day = PeriodStartMs("day", nowMs);
    // One sample is three queries and the page built from them, with the lists made afresh each
    // time.
    rows.push_back(
        {"the day's page (/rankings?period=day: three boards)", Timed(kSamples / 4, [&](int) {
             std::vector<ModeRanking> modes;
             for (const char* mode : kModes) {
                 modes.push_back(ModeRanking{mode, mode, {}});
                 if (!TopGames(store, mode, day, 100, modes.back().entries))
                     Die("no board");
             }
             if (RankingsPage("day", modes).empty())
                 Die("no page");
         })});
    // Runs queued as a submission queues them, then verified one by one.
    std::vector<int64_t> queued;
    // Queues exactly as many runs as the verdicts timed below will take; with fewer, TakeQueuedRun
    // would come up empty and stop the benchmark. The tickets are named apart from the fill's,
    // which start with "ticket".
    for (int i = 0; i < kSamples / 4; ++i) {
        std::string ticket = "scale-" + std::to_string(i);
        AddTicket(store, ticket, 1, nowMs, nowMs + 1800000);
        int64_t run = 0;
        // The name and key hash are those of the fill's first player. The replay is one byte,
        // enough because the verdict below is made by hand.
        if (QueueRun(store, ticket, "player1", keyHash, {0}, nowMs, {}, run) != Submission::Queued)
            Die("a run was not queued");
        queued.push_back(run);
    }
    rows.push_back(
        {"a verdict, the store's share (taken, start, key, three boards, written, read back)",
         Timed(kSamples / 4, [&](int i) {
             QueuedRun run;
             if (!TakeQueuedRun(store, nowMs + i, 60000, run))
                 Die("no queued run");
             int64_t at = 0;
             // Only the time of this call counts; the start it may find is not used, and the same
             // goes for the record and the counts below.
             FindGameStart(store, run.rootTicket, 100, at);
             KeyRecord record;
             KeyRecordOf(store, run.id, "normal", record);
             // Scores from 60 to 149, the upper part of the fill's range of 0 to 150.
             int score = 60 + static_cast<int>(random() % 90);
             for (const char* period : {"all", "week", "day"})
                 RankedAbove(store, "normal", PeriodStartMs(period, nowMs), score, 10);
             // Made up rather than reached by playing the replay, which keeps the figure to the
             // store's share.
             Verdict verdict{"ranked", "", "normal", score, nowMs, 0, "", "{}", ""};
             if (!FinishRun(store, run.id, verdict))
                 Die("the verdict was not written");
             RunState state;
             LookUpRun(store, run.id, keyHash, state);
         })});
    return rows;
}

// Real games of a person's pace, sent once played, to the real program on
// `database`: from each acknowledgement to its ranked verdict seen by the
// player asking (GET /api/v1/runs/ID every 2 ms), in milliseconds.
std::vector<double> AcknowledgedToVerdict(const std::string& database, const std::string& root) {
    pid_t pid = -1;
    int port = 0;
    std::string errPath = root + "/verdicts.err";
    // Port 0 lets the system choose a free port, which comes back in `port`.
    if (!StartServerProcess({SERVER_BINARY, "--listen", "127.0.0.1:0", "--database", database,
                             "--held-top", "0,0,0", "--rate-limit", "0", "--read-limit", "0"},
                            errPath, pid, port))
        Die("the server did not start (see " + errPath + ")");
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    struct Game {
        std::string ticket;
        std::vector<unsigned char> replay;
        // Both are counted in frames, 60 to the second.
        int64_t began = 0, frames = 0;
    };
    std::vector<Game> games(8);
    // One key and one name for all eight games, different from the key of the filled players.
    const std::string key(40, 'e');
    // Taken before the first ticket is asked for. The waits below are all measured from this
    // moment, so time spent preparing the games is not added to them.
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < games.size(); ++i) {
        httplib::Result ticket = client.Post("/api/v1/tickets", "", "application/json");
        if (!ticket || ticket->status != 201)
            Die("no ticket for a real game");
        nlohmann::json body = nlohmann::json::parse(ticket->body);
        games[i].ticket = body["ticket"];
        // In a folder of its own, with empty score tables, as a new player's.
        static int made = 0;
        // The counter is static so that it runs on from one database to the next. The root is
        // shared, and a reused folder would still hold an earlier game's replay.
        std::string folder = root + "/game-" + std::to_string(made++);
        // The ticket's seed is handed to the scripted game. The games are played here one after
        // another; the waiting for a player's pace comes afterwards.
        std::string said = Output(
            "mkdir -p '" + folder + "' && cd '" + folder +
            "' && for t in n h k; do head -c 48 /dev/zero > $t.dat; done && '" + SCRIPTED_GAME +
            "' " + std::to_string(body["seed"].get<uint32_t>()) + " human normal 2>/dev/null");
        // The line must open the output to be matched; otherwise `began` stays 0.
        std::sscanf(said.c_str(), "countdown began on frame %lld",
                    reinterpret_cast<long long*>(&games[i].began));
        std::string file = Output("ls '" + folder + "/replays/'*.replay 2>/dev/null | head -1");
        // Cuts the newline that ls prints. If there was no file, npos + 1 is 0 and the name is
        // empty, so nothing is read and the replay stays empty.
        file.erase(file.find_last_not_of('\n') + 1);
        std::ifstream in(file, std::ios::binary);
        games[i].replay.assign(std::istreambuf_iterator<char>(in), {});
        Replay decoded;
        std::string reason;
        if (!DecodeReplay(games[i].replay.data(), games[i].replay.size(), decoded, reason))
            Die("the scripted game kept no replay: " + reason);
        games[i].frames = static_cast<int64_t>(decoded.input.frames);
    }
    // Each game's start told when a player's would be, then all sent once
    // played.
    int64_t last = 0;
    for (const Game& game : games) {
        // Frame 90 is told 1500 ms after the start. A game whose moment has already passed is told
        // as soon as the loop reaches it.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(game.began * 1000 / 60));
        client.Post("/api/v1/tickets/" + game.ticket + "/begun",
                    nlohmann::json{{"frame", game.began}}.dump(), "application/json");
        last = std::max(last, game.frames);
    }
    // Waits for the longest game plus half a second: 1800 frames make 30.5 s.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(last * 1000 / 60 + 500));
    std::vector<double> ms;
    for (const Game& game : games) {
        nlohmann::json body{{"ticket", game.ticket},
                            {"name", "e2e"},
                            {"key", key},
                            {"replay", Base64(game.replay)}};
        httplib::Result sent = client.Post("/api/v1/runs", body.dump(), "application/json");
        // The clock starts once the answer is in hand, so sending the replay is not part of the
        // figure.
        auto acknowledged = std::chrono::steady_clock::now();
        if (!sent || sent->status != 202)
            Die("a real game was not acknowledged: " +
                (sent ? sent->body : std::string("no answer")));
        std::string path = "/api/v1/runs/" +
                           std::to_string(nlohmann::json::parse(sent->body)["run"].get<int64_t>());
        std::string status = "queued";
        // Each game is followed to its verdict before the next is sent, so they do not wait behind
        // one another. An answer that fails or is not 200 leaves the status queued and is asked
        // for again. The pause comes before each request, so no figure is under 2 ms.
        while (status == "queued") {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            httplib::Result verdict = client.Get(path, {{"X-Player-Key", key}});
            if (verdict && verdict->status == 200)
                status = nlohmann::json::parse(verdict->body)["status"];
        }
        if (status != "ranked")
            Die("a real game was " + status);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               acknowledged)
                         .count());
    }
    // Waits for the server to be gone, as main may delete the SQLite file next.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

// The real program on `database`, under wrk -c100 for ten seconds on one
// board: requests a second and the p99 latency wrk prints.
void UnderWrk(const std::string& database, const std::string& errPath) {
    pid_t pid = -1;
    int port = 0;
    if (!StartServerProcess({SERVER_BINARY, "--listen", "127.0.0.1:0", "--database", database,
                             "--read-limit", "0", "--no-verification"},
                            errPath, pid, port))
        Die("the server did not start (see " + errPath + ")");
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/rankings/normal";
    std::string out = Output("wrk -t4 -c100 -d10s --latency '" + url + "' 2>&1");
    // Runs after the first load has ended, on the same server, so neither disturbs the other.
    std::string day = Output("wrk -t4 -c100 -d10s --latency '" + url + "?period=day' 2>&1");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Reads the word that follows a label: from "99%    8.12ms" it returns "8.12ms". A missing
    // label gives "?", so a failed wrk run shows up in the table instead of stopping the program.
    auto figure = [](const std::string& text, const char* label) {
        size_t at = text.find(label);
        if (at == std::string::npos)
            return std::string("?");
        size_t start = text.find_first_not_of(" \t", at + std::string(label).size());
        size_t end = text.find_first_of(" \t\n", start);
        return text.substr(start, end - start);
    };
    std::printf(
        "| One process, `wrk -t4 -c100 -d10s` on the board of all time: requests a second; p99 "
        "| %s; %s | >= 30,000; <= 10 ms |\n",
        figure(out, "Requests/sec:").c_str(), figure(out, "99%").c_str());
    std::printf(
        "| The same on today's board (`?period=day`): requests a second; p99 | %s; %s | >= "
        "30,000; <= 10 ms |\n",
        figure(day, "Requests/sec:").c_str(), figure(day, "99%").c_str());
    // wrk prints this line only when there were such answers, so the row is left out when there
    // were none.
    if (figure(out, "Non-2xx or 3xx responses:") != "?")
        std::printf("| Answers that were not 200 | %s | 0 |\n",
                    figure(out, "Non-2xx or 3xx responses:").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Otherwise a write to a connection the server has closed would kill the benchmark; now it
    // comes back as an error.
    signal(SIGPIPE, SIG_IGN);
    std::vector<int64_t> postgresSizes = {10000, 100000, 1000000, 10000000};
    std::vector<int64_t> sqliteSizes = {10000, 100000, 1000000};
    // "10000,100000" gives two sizes. Text that is not a number, or a size under 1000, ends the
    // program; an empty text gives no sizes, and that engine is skipped.
    auto parse = [](const char* text) {
        std::vector<int64_t> sizes;
        for (const char* at = text; *at != '\0';) {
            char* end = nullptr;
            long long size = std::strtoll(at, &end, 10);
            if (end == at || size < 1000)
                Die(std::string("not sizes of at least 1000, comma-separated: ") + text);
            sizes.push_back(size);
            at = *end == ',' ? end + 1 : end;
        }
        return sizes;
    };
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--postgresql")
            postgresSizes = parse(argv[i + 1]);
        else if (option == "--sqlite")
            sqliteSizes = parse(argv[i + 1]);
        else
            Die("unknown option " + option + " (--postgresql SIZES, --sqlite SIZES)");
    }
    // An array rather than a literal, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/mirutafu-scale-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("cannot make a temporary directory");
    std::string root = pattern;
    PostgresCluster cluster;
    if (!StartPostgres(cluster))
        Die("PostgreSQL 15 did not start (see " + cluster.dir + ")");
    const std::string key(40, 'k');
    // One moment for every fill and measurement, so the newest game and the ends of the periods
    // agree however long the filling takes.
    int64_t now = NowMs();
    std::printf("| Engine, ranked games | Figure | p50 | p99 |\n|---|---|---:|---:|\n");
    struct Growth {
        std::string engine, what;
        int64_t games;
        double p50;
    };
    std::vector<Growth> growth;
    std::string largest;
    for (const char* engine : {"PostgreSQL", "SQLite"}) {
        bool postgres = std::string(engine) == "PostgreSQL";
        for (int64_t games : postgres ? postgresSizes : sqliteSizes) {
            // Every size has a database of its own, as the fill needs empty tables.
            std::string database =
                postgres ? NewDatabase(cluster, "scale" + std::to_string(games))
                         : "sqlite:" + root + "/scale" + std::to_string(games) + ".db";
            Store store;
            std::string reason;
            // Comes before the fill, whose inserts need the tables to exist.
            if (!OpenRecords(store, database, reason))
                Die(reason);
            auto filling = std::chrono::steady_clock::now();
            Fill(database, games, now, HashKey(key));
            double filled =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count();
            // Progress goes to stderr, which keeps the table on stdout whole.
            std::fprintf(stderr, "%s, %lld games filled in %.0f s\n", engine,
                         static_cast<long long>(games), filled);
            std::vector<Row> rows = Measure(store, games, now, key);
            // Closed before the real server opens the same database, so the benchmark's own
            // connections take no part in the next figure.
            CloseStore(store);
            rows.push_back({"acknowledged to ranked verdict seen (8 real games, over HTTP)",
                            AcknowledgedToVerdict(database, root)});
            for (const Row& row : rows) {
                std::printf("| %s, %lld | %s | %.2f ms | %.2f ms |\n", engine,
                            static_cast<long long>(games), row.what.c_str(), Percentile(row.ms, 50),
                            Percentile(row.ms, 99));
                growth.push_back({engine, row.what, games, Percentile(row.ms, 50)});
            }
            // Shows the finished rows while the next, longer fill is still running, even when
            // stdout is a pipe.
            std::fflush(stdout);
            // Keeps the last PostgreSQL database measured, which is the largest when the sizes are
            // given in rising order. SQLite's files are deleted as they are done with, to free the
            // disk.
            if (postgres)
                largest = database;
            else
                std::remove(database.substr(7).c_str());
        }
    }
    // The growth exponent of each figure's median from the smallest size to
    // the largest: 0 is a cost that does not grow, 1 one that grows with the
    // games.
    std::printf(
        "\n| Engine | Figure | Growth exponent of the p50 (smallest to largest) |\n"
        "|---|---|---:|\n");
    for (const Growth& low : growth) {
        const Growth* high = nullptr;
        for (const Growth& other : growth) {
            if (other.engine == low.engine && other.what == low.what && other.games > low.games &&
                (high == nullptr || other.games > high->games))
                high = &other;
        }
        // Only the smallest size of a figure goes on, so a figure gets one line and not one per
        // size. With a single size there is no larger one, and no line.
        bool smallest = true;
        for (const Growth& other : growth)
            smallest = smallest && !(other.engine == low.engine && other.what == low.what &&
                                     other.games < low.games);
        if (!smallest || high == nullptr)
            continue;
        // The ratio of the medians' logarithm over that of the sizes. From 0.20 ms at 10,000 games
        // to 2.00 ms at 1,000,000 it is log 10 / log 100 = 0.50. The floor of 0.001 ms keeps zero
        // out of the division and the logarithm, and the sizes always differ, so the divisor is
        // not zero.
        double exponent = std::log(std::max(high->p50, 1e-3) / std::max(low.p50, 1e-3)) /
                          std::log(static_cast<double>(high->games) / low.games);
        std::printf("| %s | %s | %.2f |\n", low.engine.c_str(), low.what.c_str(), exponent);
    }
    std::fflush(stdout);
    // Empty when no PostgreSQL size was asked for, and then there is no load test.
    if (!largest.empty())
        UnderWrk(largest, root + "/server.err");
    // Comes after the load test, whose server works on a database in this cluster.
    StopPostgres(cluster);
    // A directory that cannot be removed makes the exit code 1, even though all the figures were
    // printed.
    return std::system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}
