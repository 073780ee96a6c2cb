// The game's side of the world rankings without a network: what a name and a
// server's address may be, how the server's answers are read, the settings
// file, and the outbox's life (entries in order, the ticket handed on, a
// refused game moved aside with its reason, a crash's leftovers tidied).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "online/online_settings.h"
#include "online/outbox.h"
#include "online/world_exchanges.h"
#include "tests/support/game_fixture.h"

namespace {

// Three tickets of the accepted form, 32 characters each. They differ in one letter, so a mixed-up
// ticket shows at once in a failure message.
const std::string kRunA(32, 'a');
const std::string kRunB(32, 'b');
const std::string kNext(32, 'c');

// The limit counts characters, not bytes: the sixteen kanji take 48 bytes and pass, while
// seventeen digits fail. Bytes that are not UTF-8 are refused, and so is a character cut after two
// of its three bytes.
TEST(PlayerNameTest, OneToSixteenVisibleCharactersOfUtf8) {
    struct Case {
        const char* name;
        bool fine;
    } cases[] = {
        {"a", true},
        {"ミルタフの達人", true},
        {"1234567890123456", true},
        {"一二三四五六七八九十一二三四五六", true},
        {"12345678901234567", false},
        {"", false},
        {"a\tb", false},
        {"a\nb", false},
        {"\xff\xfe", false},
        {"\xe3\x83", false},  // cut short
        {" lead", false},
        {"trail ", false},
    };
    // A null result means the name is fine; anything else is the reason it was refused.
    for (const Case& c : cases)
        EXPECT_EQ(CheckPlayerName(c.name) == nullptr, c.fine) << c.name;
    EXPECT_EQ(CheckServerAddress("https://ranks.example.org"), nullptr);
    // Plain http and a port are allowed, which a server on the player's own machine needs. Other
    // schemes, spaces and quotes are not.
    EXPECT_EQ(CheckServerAddress("http://127.0.0.1:8787"), nullptr);
    EXPECT_NE(CheckServerAddress("ftp://example.org"), nullptr);
    EXPECT_NE(CheckServerAddress("http://a b"), nullptr);
    EXPECT_NE(CheckServerAddress("http://x\"y"), nullptr);
}

TEST(ServerAnswerTest, SubmissionsAreAcceptedRefusedForGoodOrTriedAgain) {
    // A 202 counts as accepted only if its next ticket can be read and has a ticket's form;
    // otherwise the game stays to be sent again. Of the error answers, 429, 503 and no answer at
    // all are worth another try, while 404, 409, 410 and 422 are final. The reason is the server's
    // own error text with the status behind it, or the status alone when the body is not the
    // expected JSON.
    struct Case {
        int status;
        std::string body;
        SubmissionOutcome outcome;
        const char* reason;
    } cases[] = {
        {202, "{\"run\": 7, \"status\": \"queued\", \"next\": \"" + kNext + "\"}",
         SubmissionOutcome::Accepted, ""},
        {202, "{\"run\": 7}", SubmissionOutcome::TryLater, "the server's answer cannot be read"},
        {202, "{\"run\": 7, \"next\": \"../../etc\"}", SubmissionOutcome::TryLater,
         "the server's answer cannot be read"},
        {409, "{\"error\": \"the ticket was used before\"}", SubmissionOutcome::Refused,
         "the ticket was used before (HTTP 409)"},
        {422, "{\"error\": \"the replay's seed is not its ticket's\"}", SubmissionOutcome::Refused,
         "the replay's seed is not its ticket's (HTTP 422)"},
        {410, "not json", SubmissionOutcome::Refused, "HTTP 410"},
        {429, "{\"error\": \"too many requests\"}", SubmissionOutcome::TryLater,
         "too many requests (HTTP 429)"},
        {503, "", SubmissionOutcome::TryLater, "HTTP 503"},
        {404, "<html>not found</html>", SubmissionOutcome::Refused, "HTTP 404"},
        {0, "", SubmissionOutcome::TryLater, "Connection refused"},
    };
    for (const Case& c : cases) {
        HttpAnswer answer;
        answer.status = c.status;
        answer.body = c.body;
        // Status 0 stands for no answer from the server, so the reason has to come from the
        // connection's error and names no HTTP status.
        if (c.status == 0)
            answer.error = "Connection refused";
        int64_t run = 0;
        std::string next, reason;
        EXPECT_EQ(ReadSubmission(answer, run, next, reason), c.outcome) << c.status << c.body;
        EXPECT_EQ(reason, c.reason) << c.status << c.body;
        // The run and the next ticket mean something only for an accepted game, so they are not
        // checked for the other outcomes.
        if (c.outcome == SubmissionOutcome::Accepted) {
            EXPECT_EQ(run, 7);
            EXPECT_EQ(next, kNext);
        }
    }
    // A ticket: its seed must fit 32 bits, its name be one the outbox can use.
    HttpAnswer ticket;
    ticket.status = 201;
    std::string id;
    uint32_t seed = 0;
    std::string reason;
    // 4294967295 is 2^32 - 1, the largest seed that fits. One more must be refused: cut to 32 bits
    // it would become 0, and the game would be played on another seed than the ticket's.
    ticket.body = "{\"ticket\": \"" + kNext + "\", \"seed\": 4294967295}";
    EXPECT_TRUE(ReadTicket(ticket, id, seed, reason));
    EXPECT_EQ(seed, 4294967295u);
    ticket.body = "{\"ticket\": \"" + kNext + "\", \"seed\": 4294967296}";
    EXPECT_FALSE(ReadTicket(ticket, id, seed, reason));
    // The ticket becomes part of a file name in the outbox, where a slash would point into another
    // folder.
    ticket.body = "{\"ticket\": \"x/y\", \"seed\": 1}";
    EXPECT_FALSE(ReadTicket(ticket, id, seed, reason));
}

class OnlineFilesTest : public GameTest {
protected:
    // Binary mode, so that the "\r\n" and "\n" in the tests reach the file unchanged on each
    // platform. An existing file is replaced.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
};

TEST_F(OnlineFilesTest, SettingsAreReadWhatEverTheLineEndsAndRefusedWhenNotTheGames) {
    OnlineSettings settings;
    std::string reason;
    // No settings file yet: that is a normal offline player, not a fault, and is kept apart from
    // Broken.
    EXPECT_EQ(ReadOnlineSettings(settings, reason), SettingsState::Offline);
    ASSERT_TRUE(WriteOnlineSettings({"名前", "http://127.0.0.1:8787"}, reason)) << reason;
    EXPECT_EQ(ReadOnlineSettings(settings, reason), SettingsState::Online);
    EXPECT_EQ(settings.name, "名前");
    EXPECT_EQ(settings.server, "http://127.0.0.1:8787");
    Write(kOnlineSettingsFile, "name 名前\r\nserver https://example.org\r\n");
    EXPECT_EQ(ReadOnlineSettings(settings, reason), SettingsState::Online) << reason;
    EXPECT_EQ(settings.server, "https://example.org");
    // One unknown line spoils the whole file, even though the name and server above it are good.
    Write(kOnlineSettingsFile, "name 名前\nserver https://example.org\npassword x\n");
    EXPECT_EQ(ReadOnlineSettings(settings, reason), SettingsState::Broken);
    // The name read from a file goes through a check of its own, so an edit by hand cannot bring
    // in an empty one.
    Write(kOnlineSettingsFile, "name \nserver https://example.org\n");
    EXPECT_EQ(ReadOnlineSettings(settings, reason), SettingsState::Broken);
    EXPECT_EQ(reason, "the name must be 1 to 16 characters");
    ASSERT_TRUE(LeaveOnline(reason));
    EXPECT_FALSE(FileExists(kOnlineSettingsFile));
    EXPECT_TRUE(LeaveOnline(reason)) << "leaving twice is no fault";
    // The key: made once, kept, and refused when it is not one of the game's.
    std::string key, again;
    ASSERT_TRUE(LoadOrMakePlayerKey(key, reason)) << reason;
    EXPECT_EQ(key.size(), 64u);
    // The second call must return the stored key. The server ties a name to its key, so a new key
    // at each start would shut players out of their own names.
    ASSERT_TRUE(LoadOrMakePlayerKey(again, reason));
    EXPECT_EQ(again, key);
    // A damaged key file is reported as a failure instead of being passed over with a fresh key.
    Write(kPlayerKeyFile, "not a key\n");
    EXPECT_FALSE(LoadOrMakePlayerKey(key, reason));
}

TEST_F(OnlineFilesTest, TheOutboxSendsInOrderHandsTicketsOnAndKeepsRefusalsWithTheirReasons) {
    std::string entry, reason;
    std::vector<unsigned char> replay = {1, 2, 3};
    // The later game, 12:05, is put in first, so the order checked below can come only from the
    // time in the name and not from the order of adding. An entry's name is the replay's name with
    // the ticket set before the extension.
    ASSERT_TRUE(PutInOutbox(kRunB, "20261216-120500-hard-40.replay", replay, entry, reason));
    EXPECT_EQ(entry, "20261216-120500-hard-40-" + kRunB + ".replay");
    ASSERT_TRUE(PutInOutbox(kRunA, "20261216-120000-normal-50.replay", replay, entry, reason));
    // A stray file in the folder must be neither listed nor, further down, deleted.
    Write(std::string(kOutboxFolder) + "/notes.txt", "not an entry");
    std::vector<std::string> waiting = WaitingEntries();
    ASSERT_EQ(waiting.size(), 2u);
    // entry was overwritten by the second PutInOutbox and now names the 12:00 game.
    EXPECT_EQ(waiting[0], entry) << "the earlier game first";
    EXPECT_EQ(RunTicketOfEntry(waiting[1]), kRunB);
    // Both the ticket and the replay's name are recovered from the entry's file name alone.
    EXPECT_EQ(ReplayNameOfEntry(waiting[1]), "20261216-120500-hard-40.replay");
    EXPECT_EQ(ReplayNameOfEntry("notes.txt"), "") << "not an entry";
    std::vector<unsigned char> read;
    ASSERT_TRUE(ReadEntry(waiting[0], read, reason));
    EXPECT_EQ(read, replay);

    // Until a ticket is handed on, a run's next game uses the run's own; afterwards it uses the
    // one the server sent with its last answer.
    EXPECT_EQ(TicketForNextGame(kRunA), kRunA);
    ASSERT_TRUE(HandOnTicket(kRunA, kNext, reason));
    EXPECT_EQ(TicketForNextGame(kRunA), kNext);
    // The two ways out of the outbox: a sent game is deleted, a refused one is kept under the same
    // name with its reason. Either way it no longer waits.
    RemoveSentEntry(waiting[0]);
    MoveEntryAside(waiting[1], "the ticket has expired (HTTP 410)");
    EXPECT_TRUE(WaitingEntries().empty());
    std::vector<RefusedGame> refused = RefusedGames();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].entry, waiting[1]);
    EXPECT_EQ(refused[0].reason, "the ticket has expired (HTTP 410)");

    // At the next start: the handed-on ticket of a run with nothing left to
    // send goes, and so does a crash's temporary file.
    Write(std::string(kOutboxFolder) + "/x.replay.tmp", "torn");
    TidyOutbox();
    // Both of the outbox's entries are gone by now, so tidying drops what was handed on and the
    // lookup falls back to the run's own ticket.
    EXPECT_EQ(TicketForNextGame(kRunA), kRunA);
    EXPECT_FALSE(FileExists(std::string(kOutboxFolder) + "/x.replay.tmp"));
    EXPECT_TRUE(FileExists(std::string(kOutboxFolder) + "/notes.txt")) << "not the game's: kept";
}

}  // namespace
