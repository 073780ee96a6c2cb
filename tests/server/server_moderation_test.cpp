// Moderators over real HTTP: a token made once by the command line and kept
// only as its hash; games above their mode's ceiling held for them; each
// decision (approve, refuse, remove) with its reason, shown to the game's
// owner, and the rankings as the decisions leave them.
#include "tests/server/server_fixture.h"
#include "tests/support/child_processes.h"

namespace {

const std::string kKeyA(40, 'a');
const std::string kKeyB(40, 'b');

class ModerationTest : public ServerTest {
protected:
    // mirutafu-server --add-moderator NAME: its exit code and stdout.
    int AddModerator(const std::string& name, std::string& out) {
        out = Output(std::string("'") + MIRUTAFU_SERVER + "' --database '" + database_ +
                     "' --add-moderator '" + name + "' 2>" + root_ + "/add.err; echo $?");
        size_t last = out.rfind('\n', out.size() - 2);
        int code = std::atoi(out.c_str() + (last == std::string::npos ? 0 : last + 1));
        out = last == std::string::npos ? "" : out.substr(0, last);
        return code;
    }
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
    ASSERT_EQ(AddModerator("ミルタフ係", token), 0) << Slurp(root_ + "/add.err");
    EXPECT_EQ(token.size(), 64u) << token;
    EXPECT_NE(AddModerator("ミルタフ係", again), 0) << "a name is one moderator's";
    EXPECT_NE(Slurp(root_ + "/add.err").find("the name is taken"), std::string::npos);
    EXPECT_NE(AddModerator("m\xD0\xB0llory", again), 0) << "names as players' names";
    EXPECT_EQ(Slurp(root_ + "/add.err").find(token), std::string::npos);

    ASSERT_TRUE(StartServer({"--ceiling", "normal:5"}));
    Ticket a = TakeTicket(), b = TakeTicket();
    std::vector<unsigned char> gameA = PlayGame(a.seed), gameB = PlayGame(b.seed);
    SetOff({&a, &b});
    SayBegun(a, gameA);
    SayBegun(b, gameB);
    WaitUntilPlayed(a, gameA);
    WaitUntilPlayed(b, gameB);
    Reply runA = Submit(a.id, "alice", kKeyA, gameA), runB = Submit(b.id, "bob", kKeyB, gameB);
    ASSERT_EQ(runA.status, 202) << runA.text;
    ASSERT_EQ(runB.status, 202) << runB.text;
    int64_t idA = runA.body["run"], idB = runB.body["run"];
    Reply verdict = Verdict(idA, kKeyA);
    EXPECT_EQ(verdict.body["status"], "held") << verdict.text;
    EXPECT_NE(verdict.body.value("reason", "").find("above normal's ceiling of 5"),
              std::string::npos)
        << verdict.text;
    EXPECT_EQ(Verdict(idB, kKeyB).body["status"], "held");
    EXPECT_TRUE(Get("/api/v1/rankings/normal").body["entries"].empty()) << "not ranked yet";
    EXPECT_EQ(Get("/api/v1/replays/" + std::to_string(idA)).status, 200) << "watched first";

    // Without the token, nothing.
    EXPECT_EQ(Get("/api/v1/moderation/runs").status, 401);
    EXPECT_EQ(Held(std::string(64, '0')).status, 401);
    EXPECT_EQ(Moderate(std::string(64, '0'), idA, {{"action", "approve"}}).status, 401);

    Reply held = Held(token);
    ASSERT_EQ(held.status, 200) << held.text;
    EXPECT_EQ(held.body["moderator"], "ミルタフ係");
    ASSERT_EQ(held.body["runs"].size(), 2u) << held.text;
    EXPECT_EQ(held.body["runs"][1]["run"], idA);
    EXPECT_EQ(held.body["runs"][1]["watch"], "/?watch=" + std::to_string(idA));
    EXPECT_EQ(held.body["runs"][1]["ceiling"], 5);
    EXPECT_EQ(held.body["figures"]["mouse"]["throughput_bits_per_s"], 25.0);

    // Approved: ranked. Refused: with its reason. Neither twice.
    EXPECT_EQ(Moderate(token, idA, {{"action", "approve"}}).status, 200);
    EXPECT_EQ(Moderate(token, idA, {{"action", "approve"}}).status, 409);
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
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, ModerationTest, ::testing::Values("sqlite", "postgresql"),
                         EngineName);

}  // namespace
