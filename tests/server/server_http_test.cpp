// The server over real HTTP on 127.0.0.1 with a real SQLite file: real games
// ranked with the score the server reached, and every kind of refusal.
#include <algorithm>
#include <set>

#include "replay/replay_file.h"
#include "tests/server/raw_socket.h"
#include "tests/server/server_fixture.h"

namespace {

const std::string kKeyA(40, 'a');
const std::string kKeyB(40, 'b');

// The same replay with the clicks of its second half moved off the field:
// its record still claims the score they made.
std::vector<unsigned char> WithClicksMoved(const std::vector<unsigned char>& bytes) {
    Replay replay = Decoded(bytes);
    for (size_t i = replay.input.runs.size() / 2; i < replay.input.runs.size(); ++i) {
        if (replay.input.runs[i].input.buttons != 0) {
            replay.input.runs[i].input.x = -50;
            replay.input.runs[i].input.y = -50;
        }
    }
    return EncodeReplay(replay);
}

TEST_P(ServerTest, RealGamesAreRankedWithTheScoresTheServerReachedAndForgedOnesAreNot) {
    ASSERT_TRUE(StartServer({"--held-top", "0,0,0"}));  // the verification, not the moderators
    Ticket a = TakeTicket(), b = TakeTicket(), moved = TakeTicket(), taken = TakeTicket(),
           bot = TakeTicket();
    std::vector<unsigned char> gameA = PlayGame(a.seed), gameB = PlayGame(b.seed);
    std::vector<unsigned char> forged = WithClicksMoved(PlayGame(moved.seed));
    std::vector<unsigned char> gameTaken = PlayGame(taken.seed);
    std::vector<unsigned char> gameOfBot = PlayGame(bot.seed, "bot");
    SetOff({&a, &b, &moved, &taken, &bot});
    // The day's board before any game, as a reader keeps it (its tag).
    httplib::Result emptyBoard = Client().Get("/api/v1/rankings/normal?period=day");
    ASSERT_TRUE(emptyBoard);
    std::string emptyTag = emptyBoard->get_header_value("ETag");
    EXPECT_EQ(emptyTag.size(), 26u) << "a strong tag of the board's bytes";

    // Another run's seed is refused at once, whatever the time.
    Ticket other = TakeTicket();
    Reply wrongSeed = Submit(other.id, "someone", kKeyA, gameA);
    EXPECT_EQ(wrongSeed.status, 422);
    EXPECT_EQ(wrongSeed.body["error"], "the replay's seed is not its ticket's");

    // Each game's start told as it is played, and each sent once its frames
    // could have been played.
    std::vector<std::pair<const Ticket*, const std::vector<unsigned char>*>> played = {
        {&a, &gameA}, {&b, &gameB}, {&moved, &forged}, {&taken, &gameTaken}, {&bot, &gameOfBot}};
    for (const auto& [ticket, replay] : played)
        EXPECT_EQ(SayBegun(*ticket, *replay).status, 202);
    const std::string sqlName = "');DROP TABLE--";
    const std::string scriptName = "<b>x</b>&\"'";
    WaitUntilPlayed(a, gameA);
    Reply runA = Submit(a.id, sqlName, kKeyA, gameA);
    WaitUntilPlayed(b, gameB);
    Reply runB = Submit(b.id, scriptName, kKeyB, gameB);
    WaitUntilPlayed(moved, forged);
    Reply runForged = Submit(moved.id, "forger", std::string(40, 'f'), forged);
    ASSERT_EQ(runA.status, 202) << runA.text;
    ASSERT_EQ(runB.status, 202) << runB.text;
    ASSERT_EQ(runForged.status, 202) << runForged.text;
    WaitUntilPlayed(bot, gameOfBot);
    Reply runOfBot = Submit(bot.id, "bot", std::string(40, 'r'), gameOfBot);
    ASSERT_EQ(runOfBot.status, 202) << runOfBot.text;
    EXPECT_EQ(runA.body["status"], "queued");

    WaitUntilPlayed(taken, gameTaken);
    Reply nameTaken = Submit(taken.id, sqlName, kKeyB, gameTaken);
    EXPECT_EQ(nameTaken.status, 403);
    EXPECT_EQ(nameTaken.body["error"], "the name belongs to another player's key");
    // A used ticket: the same game sent again by its player (the first
    // answer lost on the way) is answered as the first time; nothing else.
    Reply again = Submit(a.id, sqlName, kKeyA, gameA);
    EXPECT_EQ(again.status, 202) << again.text;
    EXPECT_EQ(again.body["run"], runA.body["run"]);
    EXPECT_EQ(again.body["next"], runA.body["next"]);
    // And on the ticket its own run handed on (the browser lost the entry's
    // removal from the outbox, not the ticket handed on): answered the same.
    Reply onItsNext = Submit(runA.body["next"], sqlName, kKeyA, gameA);
    EXPECT_EQ(onItsNext.status, 202) << onItsNext.text;
    EXPECT_EQ(onItsNext.body["run"], runA.body["run"]);
    EXPECT_EQ(onItsNext.body["next"], runA.body["next"]);
    EXPECT_EQ(Submit(runA.body["next"], sqlName, kKeyB, gameA).status, 409) << "another player";
    EXPECT_EQ(Submit(a.id, sqlName, kKeyB, gameA).status, 409) << "another player";
    Reply reused = Submit(a.id, sqlName, kKeyA, gameB);
    EXPECT_EQ(reused.status, 409) << "another game";
    EXPECT_EQ(reused.body["error"], "the ticket was used before");

    Replay replayA = Decoded(gameA);
    Reply verdictA = Verdict(runA.body["run"], kKeyA);
    ASSERT_EQ(verdictA.status, 200);
    EXPECT_EQ(verdictA.body["status"], "ranked") << verdictA.text;
    ASSERT_EQ(verdictA.body["games"].size(), 1u);
    EXPECT_EQ(verdictA.body["games"][0]["mode"], "normal");
    EXPECT_EQ(verdictA.body["games"][0]["score"], replayA.score);
    EXPECT_GT(replayA.score, 0) << "the hand hit tiles";
    Reply verdictB = Verdict(runB.body["run"], kKeyB);
    EXPECT_EQ(verdictB.body["status"], "ranked") << verdictB.text;

    Reply verdictForged = Verdict(runForged.body["run"], std::string(40, 'f'));
    EXPECT_EQ(verdictForged.body["status"], "refused");
    EXPECT_NE(verdictForged.body["reason"].get<std::string>().find("its record says"),
              std::string::npos)
        << verdictForged.text;
    EXPECT_TRUE(verdictForged.body["games"].empty());

    // The bot's game is real, but no hand reaches its tiles so soon: kept,
    // with its score and the reason, and not ranked.
    Reply verdictOfBot = Verdict(runOfBot.body["run"], std::string(40, 'r'));
    EXPECT_EQ(verdictOfBot.body["status"], "unranked") << verdictOfBot.text;
    EXPECT_NE(
        verdictOfBot.body["reason"].get<std::string>().find("sooner than a hand reaches its tile"),
        std::string::npos)
        << verdictOfBot.text;
    ASSERT_EQ(verdictOfBot.body["games"].size(), 1u);
    EXPECT_EQ(verdictOfBot.body["games"][0]["score"], Decoded(gameOfBot).score);
    EXPECT_TRUE(verdictOfBot.body["games"][0]["rank"].is_null());

    EXPECT_EQ(Get("/api/v1/runs/" + std::to_string(runA.body["run"].get<int>()),
                  {{"X-Player-Key", kKeyB}})
                  .status,
              403)
        << "another player's key";

    // The ranking: both real games, best first, the names as given.
    Reply ranking = Get("/api/v1/rankings/normal?period=day");
    ASSERT_EQ(ranking.status, 200);
    ASSERT_EQ(ranking.body["entries"].size(), 2u) << ranking.text;
    const json& first = ranking.body["entries"][0];
    const json& second = ranking.body["entries"][1];
    EXPECT_GE(first["score"].get<int>(), second["score"].get<int>());
    std::vector<std::string> names = {first["name"], second["name"]};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{sqlName, scriptName}));
    EXPECT_EQ(first["rank"], 1);
    EXPECT_EQ(Get("/api/v1/rankings/hard").body["entries"].size(), 0u);
    // Answered from memory, the verdicts seen at once: the reader's old copy
    // is sent anew, the copy it now holds confirmed without its bytes.
    httplib::Result newBoard =
        Client().Get("/api/v1/rankings/normal?period=day", {{"If-None-Match", emptyTag}});
    ASSERT_TRUE(newBoard);
    EXPECT_EQ(newBoard->status, 200);
    std::string newTag = newBoard->get_header_value("ETag");
    EXPECT_NE(newTag, emptyTag);
    httplib::Result held =
        Client().Get("/api/v1/rankings/normal?period=day", {{"If-None-Match", newTag}});
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 304);
    EXPECT_TRUE(held->body.empty());
    EXPECT_EQ(held->get_header_value("ETag"), newTag);
    EXPECT_EQ(held->get_header_value("Cache-Control"), "public, max-age=10");

    // The replay downloads as submitted.
    httplib::Result replay =
        Client().Get("/api/v1/replays/" + std::to_string(runA.body["run"].get<int>()));
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->body, std::string(gameA.begin(), gameA.end()));
    EXPECT_EQ(Get("/api/v1/replays/" + std::to_string(runForged.body["run"].get<int>())).status,
              404)
        << "a refused run has no public replay";

    // The page shows the names as text.
    httplib::Result page = Client().Get("/rankings");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;"), std::string::npos);
    EXPECT_EQ(page->body.find("<b>x</b>"), std::string::npos);
    EXPECT_NE(page->body.find("&#39;);DROP TABLE--"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    httplib::Result samePage =
        Client().Get("/rankings", {{"If-None-Match", page->get_header_value("ETag")}});
    ASSERT_TRUE(samePage);
    EXPECT_EQ(samePage->status, 304);
    EXPECT_NE(samePage->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
}

// The adversary: the strongest programs written to the published rules (at
// the floors on straight paths; near them with a person's spread and bowed
// paths), beside a very fast person, in every mode. No program is ranked
// above its mode's ceiling (1.2 times the very fast person) without a
// moderator; the person is ranked; a game sent again on its follow-on ticket
// (with idle frames added to look new) is refused.
class FairHandTest : public ServerTest {};

TEST_P(FairHandTest, ProgramsAtTheFloorsAreHeldOrUnrankedAndPeopleAreRanked) {
    ASSERT_TRUE(StartServer());
    struct Game {
        std::string hand, mode;
        Ticket ticket;
        std::vector<unsigned char> replay;
        Reply sent, verdict;
    };
    std::vector<Game> games;
    for (const char* mode : {"normal", "hard", "kusomuzu"}) {
        for (const char* hand : {"fast", "floor-bot", "spread-bot"})
            games.push_back(Game{hand, mode, TakeTicket(), {}, {}, {}});
    }
    Ticket thumb = TakeTicket(), mouse = TakeTicket();
    Ticket slowed = TakeTicket(), late = TakeTicket(), unheard = TakeTicket();
    for (Game& game : games)
        game.replay = PlayGame(game.ticket.seed, game.hand, game.mode);
    std::vector<unsigned char> gameSlowed = PlayGame(slowed.seed), gameLate = PlayGame(late.seed),
                               gameUnheard = PlayGame(unheard.seed);
    std::vector<unsigned char> byThumb = PlayGame(thumb.seed, "thumb");
    Replay asMouse = Decoded(PlayGame(mouse.seed, "thumb"));
    for (InputRun& run : asMouse.input.runs)
        run.input.touch = false;
    SetOff({&thumb, &mouse, &slowed, &late, &unheard});
    for (Game& game : games)
        game.ticket.played = thumb.played;
    for (Game& game : games)
        SayBegun(game.ticket, game.replay);
    SayBegun(late, gameLate);
    SayBegun(slowed, gameSlowed, 0.9);  // a clock slowed by a tenth
    SayBegun(thumb, byThumb);
    SayBegun(mouse, EncodeReplay(asMouse));
    // Each sent as soon as it has been played, the shortest first.
    std::vector<size_t> byLength(games.size());
    for (size_t i = 0; i < games.size(); ++i)
        byLength[i] = i;
    std::sort(byLength.begin(), byLength.end(), [&](size_t x, size_t y) {
        return Decoded(games[x].replay).input.frames < Decoded(games[y].replay).input.frames;
    });
    for (size_t i : byLength) {
        Game& game = games[i];
        WaitUntilPlayed(game.ticket, game.replay);
        game.sent = Submit(game.ticket.id, "player" + std::to_string(i),
                           std::string(40, static_cast<char>('a' + i)), game.replay);
        ASSERT_EQ(game.sent.status, 202) << game.sent.text;
    }
    for (size_t i = 0; i < games.size(); ++i) {
        Game& game = games[i];
        game.verdict = Verdict(game.sent.body["run"], std::string(40, static_cast<char>('a' + i)));
        std::string status = game.verdict.body.value("status", "");
        int score = Decoded(game.replay).score;
        std::printf("%-10s %-9s %4d  %s  %s\n", game.mode.c_str(), game.hand.c_str(), score,
                    status.c_str(), game.verdict.body.value("reason", "").c_str());
        // Every board is empty of ranked games: whatever passes the model
        // would enter its top, and waits for a moderator.
        EXPECT_NE(status, "ranked")
            << game.hand << " in " << game.mode << ": " << game.verdict.text;
        if (game.hand == "fast") {
            EXPECT_EQ(status, "held") << game.mode << ": " << game.verdict.text;
            EXPECT_EQ(game.verdict.body["reason"],
                      "a moderator looks at every game that enters the top");
        }
    }

    // A thumb's game on a phone passes the model (and waits at the top);
    // the same presses said to be a mouse's jump to their tiles.
    WaitUntilPlayed(thumb, byThumb);
    WaitUntilPlayed(mouse, EncodeReplay(asMouse));
    Reply sentByThumb = Submit(thumb.id, "thumb", std::string(40, 't'), byThumb);
    Reply sentAsMouse = Submit(mouse.id, "thumb", std::string(40, 't'), EncodeReplay(asMouse));
    Reply thumbVerdict = Verdict(sentByThumb.body["run"], std::string(40, 't'));
    EXPECT_EQ(thumbVerdict.body["status"], "held") << thumbVerdict.text;
    Reply mouseVerdict = Verdict(sentAsMouse.body["run"], std::string(40, 't'));
    EXPECT_EQ(mouseVerdict.body["status"], "unranked") << mouseVerdict.text;
    EXPECT_NE(mouseVerdict.body.value("reason", "").find("the pointer jumped"), std::string::npos)
        << mouseVerdict.text;

    // Held to the server's clock: a game played on a clock slowed by a tenth
    // is refused; one sent late (it says it waited) kept unranked, as is one
    // whose start the server never heard.
    WaitUntilPlayed(slowed, gameSlowed, 0.9);
    // Sent at once, as the game says (it waited no time).
    Reply sentSlowed = Submit(slowed.id, "slow", std::string(40, 's'), gameSlowed, 20);
    Reply sentUnheard = Submit(unheard.id, "unheard", std::string(40, 'u'), gameUnheard);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Reply sentLate = Submit(late.id, "late", std::string(40, 'l'), gameLate, 7000);
    struct Timed {
        const char* what;
        Reply sent;
        char key;
        const char* status;
        const char* reason;
    } timed[] = {
        {"slowed", sentSlowed, 's', "refused", "the game was played on a slowed clock"},
        {"unheard", sentUnheard, 'u', "unranked", "the server did not hear the game begin"},
        {"late", sentLate, 'l', "unranked", "the game arrived late"},
    };
    for (const Timed& t : timed) {
        ASSERT_EQ(t.sent.status, 202) << t.what << ": " << t.sent.text;
        Reply verdict = Verdict(t.sent.body["run"], std::string(40, t.key));
        EXPECT_EQ(verdict.body["status"], t.status) << t.what << ": " << verdict.text;
        EXPECT_EQ(verdict.body.value("reason", "").rfind(t.reason, 0), 0u)
            << t.what << ": " << verdict.text;
    }

    // The person's normal game again, on the ticket it handed on, with two
    // idle frames more: the same game, refused.
    Replay copied = Decoded(games[0].replay);
    AppendFrameInput(copied.input, FrameInput{});
    AppendFrameInput(copied.input, FrameInput{});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Reply again =
        Submit(games[0].sent.body["next"], "player0", std::string(40, 'a'), EncodeReplay(copied));
    ASSERT_EQ(again.status, 202) << again.text;
    Reply verdict = Verdict(again.body["run"], std::string(40, 'a'));
    EXPECT_EQ(verdict.body["status"], "refused") << verdict.text;
    EXPECT_NE(verdict.body.value("reason", "").find("repeats a game ranked before"),
              std::string::npos)
        << verdict.text;
}

INSTANTIATE_TEST_SUITE_P(Engines, FairHandTest, ::testing::Values("sqlite"), EngineName);

// Refused at the door, each with its reason, and nothing stored.
TEST_P(ServerTest, ANameIsTakenForItsKeyWhenChosenAndRefusedToAnotherWithItsReason) {
    ASSERT_TRUE(StartServer());
    auto claim = [this](const json& body) { return Post("/api/v1/names", body.dump()); };
    struct Case {
        const char* what;
        json body;
        int status;
        std::string said;  // the name answered, or the start of the error
    };
    std::vector<Case> cases = {
        {"a new name", {{"name", "Taro"}, {"key", kKeyA}}, 200, "Taro"},
        {"the same name again by its key", {{"name", "Taro"}, {"key", kKeyA}}, 200, "Taro"},
        {"written otherwise by its key", {{"name", "TARO"}, {"key", kKeyA}}, 200, "TARO"},
        {"by another key", {{"name", "Taro"}, {"key", kKeyB}}, 403, "the name belongs to another"},
        {"a look-alike by another key",
         {{"name", "taro"}, {"key", kKeyB}},
         403,
         "the name belongs to another"},
        {"full-width letters, normalised",
         {{"name", "ＴＡＲＯ"}, {"key", kKeyB}},
         403,
         "the name belongs to another"},
        {"another name for the other key", {{"name", "はなこ"}, {"key", kKeyB}}, 200, "はなこ"},
        {"an empty name", {{"name", ""}, {"key", kKeyA}}, 422, "the name must be 1 to 16"},
        {"a short key", {{"name", "jiro"}, {"key", "short"}}, 400, "the key must be"},
        {"no key", {{"name", "jiro"}}, 400, "the field \"key\" is missing"},
        {"a name that is a number", {{"name", 5}, {"key", kKeyA}}, 400, "the field \"name\""},
    };
    for (const Case& c : cases) {
        Reply reply = claim(c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
        if (c.status == 200) {
            EXPECT_EQ(reply.body.value("name", ""), c.said) << c.what << ": " << reply.text;
        } else {
            EXPECT_EQ(reply.body.value("error", "").rfind(c.said, 0), 0u)
                << c.what << ": " << reply.text;
        }
    }
    EXPECT_EQ(Post("/api/v1/names", "{\"name\": ").status, 400) << "not JSON";
}

TEST_P(ServerTest, SubmissionsThatCannotBeRankedAreRefusedWithTheirReasons) {
    ASSERT_TRUE(StartServer({"--late-slack", "1", "--ticket-lifetime", "3"}));
    Ticket late = TakeTicket(), expired = TakeTicket();

    struct Case {
        const char* what;
        std::string ticket, name, key;
        std::vector<unsigned char> replay;
        int status;
        std::string reason;  // the start of the error
    };
    Ticket t = TakeTicket();
    std::vector<unsigned char> idle = IdleReplay(t.seed, 150);  // 2.5 s of frames
    std::vector<unsigned char> cut(idle.begin(), idle.begin() + static_cast<long>(idle.size() / 2));
    std::vector<unsigned char> damaged = idle;
    damaged[damaged.size() / 2] ^= 0x40;
    std::vector<Case> cases = {
        {"sent sooner than its frames play", t.id, "player", kKeyA, idle, 422,
         "the run was sent sooner"},
        {"a cut file", t.id, "player", kKeyA, cut, 422, "the replay cannot be read"},
        {"a damaged file", t.id, "player", kKeyA, damaged, 422, "the replay cannot be read"},
        {"billions of frames in a few bytes", t.id, "player", kKeyA,
         IdleReplay(t.seed, 4000000000u), 422, "the replay cannot be read"},
        {"more frames than a ticket's life", t.id, "player", kKeyA, IdleReplay(t.seed, 1000), 422,
         "the replay holds more frames"},
        {"an unknown ticket", "0123", "player", kKeyA, idle, 404, "no such ticket"},
        {"a control character in the name", t.id,
         "a\x01"
         "b",
         kKeyA, idle, 422, "the name holds a control"},
        {"a direction override in the name", t.id, "ab\u202Ecd", kKeyA, idle, 422,
         "the name holds a control"},
        {"an empty name", t.id, "", kKeyA, idle, 422, "the name must be 1 to 16"},
        {"a name of 17 characters", t.id, "ミルタフミルタフミルタフミルタフミ", kKeyA, idle, 422,
         "the name must be 1 to 16"},
        {"a short key", t.id, "player", "short", idle, 400, "the key must be"},
        // Base64 rounds up to whole quads: the bound is on the bytes decoded.
        {"a replay one byte over its bound", t.id, "player", kKeyA,
         std::vector<unsigned char>(160 * 1024 + 1, 0), 413, "the replay is larger than a run"},
        {"a replay two bytes over its bound", t.id, "player", kKeyA,
         std::vector<unsigned char>(160 * 1024 + 2, 0), 413, "the replay is larger than a run"},
        {"a replay at its bound is read", t.id, "player", kKeyA,
         std::vector<unsigned char>(160 * 1024, 0), 422, "the replay cannot be read"},
    };
    for (const Case& c : cases) {
        Reply reply = Submit(c.ticket, c.name, c.key, c.replay);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
        EXPECT_EQ(reply.body.value("error", "").rfind(c.reason, 0), 0u)
            << c.what << ": " << reply.text;
    }

    struct Raw {
        const char* what;
        std::string body;
        int status;
    };
    std::vector<Raw> raws = {
        {"not JSON", "{\"ticket\": ", 400},
        {"a field missing", json{{"ticket", t.id}, {"name", "x"}, {"key", kKeyA}}.dump(), 400},
        {"a field of the wrong type",
         json{{"ticket", t.id}, {"name", 5}, {"key", kKeyA}, {"replay", ""}}.dump(), 400},
        {"a replay that is not base64",
         json{{"ticket", t.id}, {"name", "x"}, {"key", kKeyA}, {"replay", "!!!!"}}.dump(), 400},
        {"a name that is not UTF-8",
         "{\"ticket\": \"" + t.id + "\", \"name\": \"a\xff\", \"key\": \"" + kKeyA +
             "\", \"replay\": \"AAAA\"}",
         400},
        {"a body over the limit", std::string(300 * 1024, ' '), 413},
    };
    for (const Raw& raw : raws)
        EXPECT_EQ(Post("/api/v1/runs", raw.body).status, raw.status) << raw.what;

    // One second of frames sent two seconds after its ticket, with one
    // second of slack: held back. And a ticket left past its lifetime.
    std::this_thread::sleep_until(late.issued + std::chrono::milliseconds(2200));
    Reply held = Submit(late.id, "player", kKeyA, IdleReplay(late.seed, 60));
    EXPECT_EQ(held.status, 422);
    EXPECT_EQ(held.body["error"], "the run was sent much later than its frames take to play");
    std::this_thread::sleep_until(expired.issued + std::chrono::milliseconds(3200));
    EXPECT_EQ(Submit(expired.id, "player", kKeyA, IdleReplay(expired.seed, 60)).status, 410);

    Reply health = Get("/api/v1/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["queued"], 0) << "nothing was stored";
    EXPECT_EQ(Get("/api/v1/runs/1", {{"X-Player-Key", kKeyA}}).status, 404);
}

TEST_P(ServerTest, TheInterfaceAnswersUnknownThingsWithTheFittingStatus) {
    // The browser build's files, served at / beside the interface.
    std::string site = root_ + "/site";
    ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
    std::ofstream(site + "/index.html") << "<title>ミルタフ</title>";
    ASSERT_TRUE(StartServer({"--site", site}));
    httplib::Result page = Client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<title>ミルタフ</title>");
    // A mistyped address is a page that tells a person what to do; the
    // interface's stays JSON.
    Reply missing = Get("/missing.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.text.find("ページが見つかりません"), std::string::npos) << missing.text;
    EXPECT_NE(missing.text.find("href=\"/rankings\""), std::string::npos);
    Reply missingApi = Get("/api/v1/nothing");
    EXPECT_EQ(missingApi.status, 404);
    EXPECT_TRUE(missingApi.body.contains("error")) << missingApi.text;
    Reply robots = Get("/robots.txt");
    EXPECT_EQ(robots.status, 200);
    EXPECT_NE(robots.text.find("Disallow: /api/"), std::string::npos) << robots.text;
    // A file with its brotli and gzip copies beside it (the page's script
    // with gzip alone): the smallest copy the client takes, the file itself
    // to one that takes neither (or refuses them with q=0).
    std::ofstream(site + "/mirutafu.wasm", std::ios::binary) << "plain bytes";
    std::ofstream(site + "/mirutafu.wasm.gz", std::ios::binary) << "gzip bytes";
    std::ofstream(site + "/mirutafu.wasm.br", std::ios::binary) << "brotli bytes";
    std::ofstream(site + "/page.js", std::ios::binary) << "plain script";
    std::ofstream(site + "/page.js.gz", std::ios::binary) << "gzip script";
    struct Asked {
        const char* file;
        const char* acceptEncoding;
        const char* body;
        const char* coding;  // Content-Encoding, or null
        const char* type;
    } asked[] = {
        {"mirutafu.wasm", "gzip, deflate, br", "brotli bytes", "br", "application/wasm"},
        {"mirutafu.wasm", "br;q=1.0, GZIP;q=0.5", "brotli bytes", "br", "application/wasm"},
        {"mirutafu.wasm", "br;q=0, gzip", "gzip bytes", "gzip", "application/wasm"},
        {"mirutafu.wasm", "gzip;q=0", "plain bytes", nullptr, "application/wasm"},
        {"mirutafu.wasm", "deflate", "plain bytes", nullptr, "application/wasm"},
        {"mirutafu.wasm", nullptr, "plain bytes", nullptr, "application/wasm"},
        {"page.js", "gzip, deflate, br", "gzip script", "gzip", "text/javascript"},
        {"page.js", "br", "plain script", nullptr, "text/javascript"},
    };
    std::set<std::string> tags;
    for (const Asked& each : asked) {
        std::string request =
            std::string("GET /") + each.file + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n";
        if (each.acceptEncoding != nullptr)
            request += std::string("Accept-Encoding: ") + each.acceptEncoding + "\r\n";
        int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        send(fd, (request + "\r\n").data(), request.size() + 2, MSG_NOSIGNAL);
        std::string answer = ReadUntilClosed(fd, 10);
        close(fd);
        std::string what =
            std::string(each.file) + ", " + (each.acceptEncoding ? each.acceptEncoding : "(none)");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << what << ": " << answer;
        EXPECT_EQ(answer.substr(answer.size() - std::strlen(each.body)), each.body) << what;
        EXPECT_EQ(answer.find("Content-Encoding:") != std::string::npos, each.coding != nullptr)
            << what;
        if (each.coding != nullptr) {
            EXPECT_NE(answer.find(std::string("Content-Encoding: ") + each.coding + "\r\n"),
                      std::string::npos)
                << what;
        }
        EXPECT_NE(answer.find(std::string("Content-Type: ") + each.type), std::string::npos)
            << what;
        EXPECT_NE(answer.find("Vary: Accept-Encoding"), std::string::npos) << what;
        EXPECT_NE(answer.find("Cache-Control: no-cache\r\n"), std::string::npos) << what;
        // Asked again with the copy's tag: confirmed without its bytes.
        size_t at = answer.find("ETag: ");
        ASSERT_NE(at, std::string::npos) << what;
        std::string tag = answer.substr(at + 6, answer.find("\r\n", at) - at - 6);
        tags.insert(tag);
        int again = ConnectTo(port_);
        ASSERT_GE(again, 0);
        std::string revalidate = request + "If-None-Match: \"other\", " + tag + "\r\n\r\n";
        send(again, revalidate.data(), revalidate.size(), MSG_NOSIGNAL);
        std::string confirmed = ReadUntilClosed(again, 10);
        close(again);
        EXPECT_EQ(confirmed.rfind("HTTP/1.1 304 ", 0), 0u) << what << ": " << confirmed;
        EXPECT_EQ(confirmed.substr(confirmed.size() - 4), "\r\n\r\n") << "no body: " << confirmed;
        EXPECT_NE(confirmed.find("ETag: " + tag), std::string::npos) << confirmed;
    }
    // One tag per copy: the plain file, gzip's and brotli's of each file.
    EXPECT_EQ(tags.size(), 5u);
    Reply changed = Get("/page.js", {{"If-None-Match", "\"an-older-copy\""}});
    EXPECT_EQ(changed.status, 200);

    EXPECT_EQ(Get("/api/v1/health").body["status"], "ok");
    EXPECT_EQ(Get("/api/v1/rankings/easy").status, 404);
    EXPECT_EQ(Get("/api/v1/rankings/normal?period=year").status, 400);
    EXPECT_EQ(Get("/api/v1/runs/abc", {{"X-Player-Key", kKeyA}}).status, 404);
    EXPECT_EQ(Get("/api/v1/runs/1").status, 401);
    EXPECT_EQ(Get("/api/v1/replays/1").status, 404);
    Reply ticket = Post("/api/v1/tickets", "");
    EXPECT_EQ(ticket.status, 201);
    EXPECT_EQ(ticket.body["ticket"].get<std::string>().size(), 32u);
    EXPECT_NE(ticket.body["ticket"], Post("/api/v1/tickets", "").body["ticket"]);
}

// Too many requests from one address, too many runs waiting, and clients
// that never finish their requests.
TEST_P(ServerTest, AbuseIsAnsweredWithRetryAfterAndSlowClientsAreCutOff) {
    ASSERT_TRUE(StartServer({"--rate-limit", "60", "--read-limit", "60", "--queue-limit", "1",
                             "--no-verification", "--body-timeout", "3"}));
    // A burst of 20 tickets, then one a second.
    std::vector<Ticket> tickets;
    for (int i = 0; i < 20; ++i)
        tickets.push_back(TakeTicket());
    httplib::Result refused = Client().Post("/api/v1/tickets", "", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_GE(std::atoi(refused->get_header_value("Retry-After").c_str()), 1);
    // Reads too: a burst of 200, then one a second (--read-limit 60), boards
    // from memory or not; a ticket's bucket is apart from them.
    int answered = 0, refusedReads = 0;
    for (int i = 0; i < 240; ++i) {
        const char* paths[] = {"/api/v1/rankings/normal", "/rankings", "/api/v1/runs/1"};
        httplib::Result read = Client().Get(paths[i % 3], {{"X-Player-Key", kKeyA}});
        ASSERT_TRUE(read);
        answered += read->status != 429;
        refusedReads += read->status == 429;
        if (read->status == 429) {
            EXPECT_GE(std::atoi(read->get_header_value("Retry-After").c_str()), 1);
        }
    }
    EXPECT_GE(answered, 200);
    EXPECT_GE(refusedReads, 20) << "a token a second at most came back meanwhile";
    EXPECT_EQ(Get("/api/v1/health").status, 200) << "the operator's check is no read of a player's";

    // One run waits (this process verifies none): the next is refused for now.
    EXPECT_EQ(Submit(tickets[0].id, "player", kKeyA, IdleReplay(tickets[0].seed, 60)).status, 202);
    httplib::Result full = Client().Post("/api/v1/runs",
                                         json{{"ticket", tickets[1].id},
                                              {"name", "player"},
                                              {"key", kKeyA},
                                              {"replay", Base64(IdleReplay(tickets[1].seed, 60))}}
                                             .dump(),
                                         "application/json");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503);
    EXPECT_GE(std::atoi(full->get_header_value("Retry-After").c_str()), 1);

    // More clients than workers start requests and never finish them: the
    // server answers others at once, and cuts each off when its body's
    // time is up, with the reason.
    auto start = std::chrono::steady_clock::now();
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        std::string partial =
            "POST /api/v1/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{";
        ASSERT_EQ(send(fd, partial.data(), partial.size(), 0),
                  static_cast<ssize_t>(partial.size()));
        slow.push_back(fd);
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    httplib::Result health = client.Get("/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0)
        << "slow clients hold up no one else";
    for (int fd : slow) {
        std::string answer = ReadUntilClosed(fd, 25);
        EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
        EXPECT_NE(answer.find("{\"error\":\"the request's body did not arrive in 3 s\"}"),
                  std::string::npos)
            << answer;
        close(fd);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 3 s for the body, and a margin for a busy machine.
    EXPECT_LT(seconds, 10.0) << "every slow client was cut off after its time-out";
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerTest, ::testing::Values("sqlite", "postgresql"),
                         EngineName);

}  // namespace
