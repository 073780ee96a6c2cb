// Moderators over real HTTP: a token made once by the command line and kept
// only as its hash; games above their mode's ceiling held for them; each
// decision (approve, refuse, remove) with its reason, shown to the game's
// owner, and the rankings as the decisions leave them.
#include "tests/server/server_fixture.h"
#include "tests/support/child_processes.h"

namespace {

// Runs a real server process and talks to it over HTTP, once for each storage engine. The usual
// path is: make a moderator's token on the command line, start the server on the same database,
// take tickets, play a game from each ticket's seed, submit it under a player key, then decide on
// it with the token. After a decision the tests ask again for the owner's verdict, the rankings or
// the held list, since one decision changes what several addresses answer. The forged replay test
// sends nothing and checks the replay verification directly.
const std::string kKeyA(40, 'a');
// Differs from the first key, so it serves both as a second owner and as the wrong key for the
// first owner's game.
const std::string kKeyB(40, 'b');

class ModerationTest : public ServerTest {
protected:
    // mirutafu-server --add-moderator NAME: its exit code and stdout.
    int AddModerator(const std::string& name, std::string& out) {
        // The shell reads the name inside single quotes, so it must not contain one. Standard
        // error goes to a file that each call overwrites, so add.err holds the messages of the
        // latest call only; the echoed exit code ends the captured text.
        out = Output(std::string("'") + MIRUTAFU_SERVER + "' --database '" + database_ +
                     "' --add-moderator '" + name + "' 2>" + root_ + "/add.err; echo $?");
        // Starts the search before the last character, to skip the newline that echo adds. For a
        // 64-character token, a newline, 0 and a newline (67 characters), it starts at index 65
        // and finds the newline at 64.
        size_t last = out.rfind('\n', out.size() - 2);
        // With no earlier newline the command printed nothing but its code, which then starts at
        // index 0. The code must be read before the next line cuts it off.
        int code = std::atoi(out.c_str() + (last == std::string::npos ? 0 : last + 1));
        out = last == std::string::npos ? "" : out.substr(0, last);
        return code;
    }
    // Sends the body as given, so a test can also pass an unknown action or leave the reason out
    // and look at the status that comes back.
    Reply Moderate(const std::string& token, int64_t run, const json& body) const {
        return ReplyOf(Client().Post("/api/v1/moderation/runs/" + std::to_string(run),
                                     {{"Authorization", "Bearer " + token}}, body.dump(),
                                     "application/json"));
    }
    Reply Held(const std::string& token) const {
        return Get("/api/v1/moderation/runs?status=held", {{"Authorization", "Bearer " + token}});
    }
};

TEST_P(ModerationTest, HeldGamesWaitForAModeratorWhoseDecisionsTheOwnersSee) {
    std::string token, again;
    // Fatal, because the rest of the test signs its requests with this token.
    ASSERT_EQ(AddModerator("ミルタフ係", token), 0) << Slurp(root_ + "/add.err");
    EXPECT_EQ(token.size(), 64u) << token;
    EXPECT_NE(AddModerator("ミルタフ係", again), 0) << "a name is one moderator's";
    EXPECT_NE(Slurp(root_ + "/add.err").find("the name is taken"), std::string::npos);
    // The hex escape ends at the l, which is no hex digit; a letter from a to f there would be
    // read as part of it.
    EXPECT_NE(AddModerator("m\xD0\xB0llory", again), 0) << "names as players' names";
    EXPECT_EQ(Slurp(root_ + "/add.err").find(token), std::string::npos);

    // A ceiling this low puts both games above it, so they are held for their score and the reason
    // can be checked.
    ASSERT_TRUE(StartServer({"--ceiling", "normal:5"}));
    Ticket a = TakeTicket(), b = TakeTicket();
    // Each replay belongs to its ticket's seed, so a game must be submitted with the ticket it was
    // played from.
    std::vector<unsigned char> gameA = PlayGame(a.seed), gameB = PlayGame(b.seed);
    SetOff({&a, &b});
    SayBegun(a, gameA);
    SayBegun(b, gameB);
    WaitUntilPlayed(a, gameA);
    WaitUntilPlayed(b, gameB);
    Reply runA = Submit(a.id, "alice", kKeyA, gameA), runB = Submit(b.id, "bob", kKeyB, gameB);
    // Fatal, because the run's number is read from the body next, and later requests need it.
    ASSERT_EQ(runA.status, 202) << runA.text;
    ASSERT_EQ(runB.status, 202) << runB.text;
    int64_t idA = runA.body["run"], idB = runB.body["run"];
    Reply verdict = Verdict(idA, kKeyA);
    EXPECT_EQ(verdict.body["status"], "held") << verdict.text;
    // A missing reason becomes an empty string here, so the check fails with the verdict's text
    // instead of an exception.
    EXPECT_NE(verdict.body.value("reason", "").find("above normal's ceiling of 5"),
              std::string::npos)
        << verdict.text;
    EXPECT_EQ(Verdict(idB, kKeyB).body["status"], "held");
    EXPECT_TRUE(Get("/api/v1/rankings/normal").body["entries"].empty()) << "not ranked yet";
    // A held game's replay: its owner's and the moderators', no one else's.
    std::string replayA = "/api/v1/replays/" + std::to_string(idA);
    EXPECT_EQ(Get(replayA).status, 404) << "as if it did not exist";
    EXPECT_EQ(Get(replayA, {{"X-Player-Key", kKeyB}}).status, 404);
    EXPECT_EQ(Get(replayA, {{"Authorization", "Bearer " + std::string(64, '0')}}).status, 404);
    Reply owned = Get(replayA, {{"X-Player-Key", kKeyA}});
    EXPECT_EQ(owned.status, 200);
    EXPECT_EQ(owned.text, std::string(gameA.begin(), gameA.end()));
    EXPECT_EQ(Get(replayA, {{"Authorization", "Bearer " + token}}).status, 200) << "watched first";

    // Without the token, nothing.
    EXPECT_EQ(Get("/api/v1/moderation/runs").status, 401);
    // The made-up token is as long as a real one. Here a wrong token gets 401, while the replay's
    // address answered 404 to the same token and so did not tell that the game exists.
    EXPECT_EQ(Held(std::string(64, '0')).status, 401);
    EXPECT_EQ(Moderate(std::string(64, '0'), idA, {{"action", "approve"}}).status, 401);

    Reply held = Held(token);
    ASSERT_EQ(held.status, 200) << held.text;
    EXPECT_EQ(held.body["moderator"], "ミルタフ係");
    ASSERT_EQ(held.body["runs"].size(), 2u) << held.text;
    // Picked by its number, because the order depends on the scores. If neither entry is this run,
    // the second is taken and the next check fails.
    json listedA = held.body["runs"][0]["run"] == idA ? held.body["runs"][0] : held.body["runs"][1];
    EXPECT_EQ(listedA["run"], idA);
    EXPECT_EQ(listedA["watch"], "/?watch=" + std::to_string(idA));
    EXPECT_EQ(listedA["ceiling"], 5);
    // The rankings are still empty, and the other held game takes no place in them.
    EXPECT_EQ(listedA["would_rank"], 1);
    EXPECT_EQ(listedA["hand"]["hand"], "mouse") << "the model's figures beside it";
    EXPECT_GT(listedA["hand"]["pace"].get<double>(), 1.5) << "a person's pace";
    EXPECT_EQ(held.body["figures"]["mouse"]["throughput_bits_per_s"], 25.0);

    // Approved: ranked. Refused: with its reason. Neither twice.
    EXPECT_EQ(Moderate(token, idA, {{"action", "approve"}}).status, 200);
    EXPECT_EQ(Moderate(token, idA, {{"action", "approve"}}).status, 409);
    // The requests turned down from here on must leave the run undecided: the proper refusal below
    // still gets 200, where a decided run would get 409.
    EXPECT_EQ(Moderate(token, idB, {{"action", "refuse"}}).status, 422) << "no reason";
    EXPECT_EQ(Moderate(token, idB, {{"action", "refuse"}, {"reason", "a\nb"}}).status, 422);
    EXPECT_EQ(Moderate(token, idB, {{"action", "ban"}, {"reason", "x"}}).status, 400);
    EXPECT_EQ(Moderate(token, 999, {{"action", "approve"}}).status, 404);
    EXPECT_EQ(Moderate(token, idB, {{"action", "refuse"}, {"reason", "ボットの動き"}}).status, 200);
    std::vector<json> entries = Get("/api/v1/rankings/normal").body["entries"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["name"], "alice");
    Reply refused = Verdict(idB, kKeyB);
    EXPECT_EQ(refused.body["status"], "refused");
    EXPECT_EQ(refused.body["reason"], "refused by a moderator: ボットの動き");
    EXPECT_EQ(Get("/api/v1/replays/" + std::to_string(idB)).status, 404) << "refused: private";
    EXPECT_EQ(Get(replayA).status, 200) << "ranked: anyone's to watch";
    EXPECT_EQ(Held(token).body["runs"].size(), 0u);

    // Removed from the rankings, kept with its reason.
    EXPECT_EQ(Moderate(token, idA, {{"action", "remove"}, {"reason", "同じ人の別名"}}).status, 200);
    EXPECT_TRUE(Get("/api/v1/rankings/normal").body["entries"].empty());
    Reply removed = Verdict(idA, kKeyA);
    EXPECT_EQ(removed.body["status"], "removed");
    EXPECT_EQ(removed.body["reason"], "removed by a moderator: 同じ人の別名");
    EXPECT_EQ(Get("/api/v1/replays/" + std::to_string(idA)).status, 404);
    EXPECT_EQ(Moderate(token, idA, {{"action", "remove"}, {"reason", "x"}}).status, 409);
    // The decisions logged with the moderator's name, never the token.
    std::string log = Slurp(root_ + "/server.err");
    EXPECT_NE(log.find("\"action\":\"remove\""), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);

    httplib::Result page = Client().Get("/moderation");
    // The result is empty when the request itself failed, so it must be checked before it is
    // dereferenced.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
}

// On a server with its tops kept: the first games of every board wait for a
// moderator, whatever their score, and say so to their owners with the
// rank they would take; an approved key's next game within a tenth of its
// best is ranked at once, a refused key's next game waits, however low. A
// game sent again is told its verdict as it stands.
TEST_P(ModerationTest, TheTopWaitsForAModeratorAndAKeyEarnsTrustOrLosesIt) {
    std::string token;
    ASSERT_EQ(AddModerator("ミルタフ係", token), 0);
    // Started without a ceiling option, so the reason checked below is the one for entering the
    // top.
    ASSERT_TRUE(StartServer());
    // Keeps the ticket and the bytes after the first submission, so that the very same game can be
    // sent again later.
    struct Sent {
        Ticket ticket;
        std::vector<unsigned char> replay;
        int64_t run = 0;
    };
    // The four lists are read by the same index, so each needs an entry for every game. Games come
    // as pointers because the ticket, replay and run are written back. An ASSERT in here leaves
    // only the lambda, not the test.
    auto play = [&](std::vector<Sent*> games, std::vector<std::string> hands,
                    std::vector<std::string> names, std::vector<std::string> keys) {
        for (size_t i = 0; i < games.size(); ++i) {
            games[i]->ticket = TakeTicket();
            games[i]->replay = PlayGame(games[i]->ticket.seed, hands[i]);
        }
        // One instant for all games, taken after every replay is made, so the waits below overlap
        // instead of adding up.
        auto now = std::chrono::steady_clock::now();
        for (Sent* game : games)
            game->ticket.played = now;
        for (Sent* game : games)
            SayBegun(game->ticket, game->replay);
        for (size_t i = 0; i < games.size(); ++i) {
            WaitUntilPlayed(games[i]->ticket, games[i]->replay);
            Reply sent = Submit(games[i]->ticket.id, names[i], keys[i], games[i]->replay);
            ASSERT_EQ(sent.status, 202) << sent.text;
            games[i]->run = sent.body["run"];
        }
    };
    Sent a1, b1;
    // The fast hand gives alice the higher score, which the order of the held list and the later
    // check on her best both need.
    play({&a1, &b1}, {"fast", "human"}, {"alice", "bob"}, {kKeyA, kKeyB});
    for (auto [game, key] : {std::pair{&a1, kKeyA}, std::pair{&b1, kKeyB}}) {
        Reply verdict = Verdict(game->run, key);
        EXPECT_EQ(verdict.body["status"], "held") << verdict.text;
        EXPECT_EQ(verdict.body["reason"], "a moderator looks at every game that enters the top");
        // Both games say 1, though they are on the same board: held games are not counted against
        // each other.
        EXPECT_EQ(verdict.body["games"][0]["would_rank"], 1) << verdict.text;
        EXPECT_EQ(verdict.body["games"][0]["board"], "all");
        EXPECT_TRUE(verdict.body["games"][0]["rank"].is_null()) << "nowhere yet";
    }
    EXPECT_TRUE(Get("/api/v1/rankings/normal?period=day").body["entries"].empty());
    // Sent again: accepted as the first time, told it is held.
    Reply again = Submit(a1.ticket.id, "alice", kKeyA, a1.replay);
    EXPECT_EQ(again.status, 202) << again.text;
    EXPECT_EQ(again.body["status"], "held");
    EXPECT_EQ(again.body["reason"], "a moderator looks at every game that enters the top");
    Reply listed = Held(token);
    // Still two, so the game sent again did not become a third run.
    ASSERT_EQ(listed.body["runs"].size(), 2u) << listed.text;
    EXPECT_EQ(listed.body["runs"][0]["run"], a1.run) << "the higher score, first: " << listed.text;
    EXPECT_TRUE(listed.body["runs"][0]["approved_before"].empty());

    EXPECT_EQ(Moderate(token, a1.run, {{"action", "approve"}}).status, 200);
    EXPECT_EQ(Moderate(token, b1.run, {{"action", "refuse"}, {"reason", "同じ動き"}}).status, 200);
    again = Submit(a1.ticket.id, "alice", kKeyA, a1.replay);
    EXPECT_EQ(again.body["status"], "ranked") << again.text;
    EXPECT_EQ(again.body["games"][0]["rank"], 1);
    again = Submit(b1.ticket.id, "bob", kKeyB, b1.replay);
    EXPECT_EQ(again.body["status"], "refused") << again.text;
    EXPECT_EQ(again.body["reason"], "refused by a moderator: 同じ動き");

    Sent a2, b2;
    play({&a2, &b2}, {"human", "human"}, {"alice", "bob"}, {kKeyA, kKeyB});
    int bestA = Decoded(a1.replay).score, scoreA2 = Decoded(a2.replay).score;
    // A condition of the test itself, in whole numbers to avoid rounding: with a best of 200, a
    // score of 220 passes (2200 against 2200) and 221 does not (2210). Above that limit the next
    // game would not have to be ranked at once.
    ASSERT_LE(scoreA2 * 10, bestA * 11) << "a person's game below a very fast one's";
    Reply trusted = Verdict(a2.run, kKeyA);
    EXPECT_EQ(trusted.body["status"], "ranked") << "within a tenth of its best: " << trusted.text;
    // Second behind the same key's first game, so one key can hold several places; bob's refused
    // game takes none.
    EXPECT_EQ(trusted.body["games"][0]["rank"], 2);
    Reply watched = Verdict(b2.run, kKeyB);
    EXPECT_EQ(watched.body["status"], "held") << watched.text;
    EXPECT_EQ(watched.body["reason"],
              "a moderator looks at every game of a key whose game a moderator refused or removed");
    listed = Held(token);
    ASSERT_EQ(listed.body["runs"].size(), 1u) << listed.text;
    EXPECT_EQ(listed.body["runs"][0]["run"], b2.run);
    // Approving the watched key's game clears it; the removal of a ranked
    // one watches alice's key.
    EXPECT_EQ(Moderate(token, b2.run, {{"action", "approve"}}).status, 200);
    EXPECT_EQ(Moderate(token, a2.run, {{"action", "remove"}, {"reason", "x"}}).status, 200);
    listed = Get("/api/v1/moderation/runs?status=ranked", {{"Authorization", "Bearer " + token}});
    // The two are alice's first game and bob's second; her removed game and his refused one are
    // not listed as ranked.
    EXPECT_EQ(listed.body["runs"].size(), 2u) << listed.text;
}

// A replay that says something else than it reached is refused with words
// that name what it says and what it reached.
TEST_P(ModerationTest, AForgedReplayIsRefusedWithWhatItClaimsAndWhatItReached) {
    // No ticket is taken here, so the same seed is handed to the play and to each verification.
    uint32_t seed = 4242;
    std::vector<unsigned char> played = PlayGame(seed, "human", "hard");
    Replay replay = Decoded(played);
    int score = replay.score;
    // The true score and mode stay in every expected reason and only the claim changes. For a game
    // that reached 120, the last case expects 120 in hard against 129 in kusomuzu.
    struct Case {
        const char* what;
        int mode, score;
        std::string reason;
    } cases[] = {
        {"the mode forged", kNormalMode, score,
         "the replay reached " + std::to_string(score) + " in hard, its record says " +
             std::to_string(score) + " in normal"},
        {"the score forged", kHardMode, score + 1,
         "the replay reached " + std::to_string(score) + " in hard, its record says " +
             std::to_string(score + 1) + " in hard"},
        {"both", kKusomuzuMode, score + 9,
         "the replay reached " + std::to_string(score) + " in hard, its record says " +
             std::to_string(score + 9) + " in kusomuzu"},
    };
    for (const Case& c : cases) {
        // Only the record's mode and score change; the recorded input stays, so playing it again
        // still reaches the true result.
        Replay forged = replay;
        forged.mode = c.mode;
        forged.score = c.score;
        VerifiedRun run = PlayedAgain(EncodeReplay(forged), seed);
        EXPECT_FALSE(run.valid) << c.what;
        EXPECT_EQ(run.reason, c.reason) << c.what;
    }
    // The untouched bytes pass with the same seed, so the refusals above come from the changed
    // fields.
    EXPECT_TRUE(PlayedAgain(played, seed).valid) << "as played";
}

// Each of the three tests runs once per engine, six runs in all. The last argument names each run,
// and those names must be distinct.
INSTANTIATE_TEST_SUITE_P(Engines, ModerationTest, ::testing::Values("sqlite", "postgresql"),
                         EngineName);

}  // namespace
