// The server's rules on their own: the real time a run's frames take, the
// players' names, simple bots' clicking, and the store's ranks, periods and
// percentiles over a real SQLite file and a real PostgreSQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "server/rules/hand_model.h"
#include "server/rules/player_names.h"
#include "server/rules/records.h"
#include "server/rules/run_rules.h"
#include "server/rules/top_watch.h"
#include "server/store/store.h"
#include "tests/server/server_fixture.h"

namespace {

// Calls the server's rules and its store directly, with no server running. Tables of cases go
// through the functions that judge timing, names, clicks, hands and held games, while HitsAfter
// and Played build the play logs that JudgeHand reads. StoreTest works on a real database: its
// Ranked helper takes a run through AddTicket, QueueRun, TakeQueuedRun and FinishRun in that
// order, and the tests read the outcome with Top, LookUpRun and RankedAbove. The present moment is
// passed in as a number, so expiry and leases are tested without waiting for them.
TEST(RunTimingTest, ARunMustBeSentWithinItsPlayingTimeAndTheSlack) {
    ServerLimits limits;  // 1 s early, 120 s late
    // 1980 frames at 60 a second are 33,000 ms, so the run fits from 32,000 to 153,000 ms after
    // its ticket, the upper end included. For 60 frames the upper end is 1,000 + 120,000 = 121,000
    // ms.
    struct Case {
        uint64_t frames;
        int64_t elapsedMs;
        bool fits;
    } cases[] = {
        {1980, 33000, true},                          // sent as it ends
        {1980, 32100, true},                          // within the clocks' slack
        {1980, 31900, false},                         // made up faster than it plays
        {1980, 0, false},      {1980, 153000, true},  // two minutes to save and send
        {1980, 153100, false},                        // played slowed down, or held back
        {60, 121000, true},
    };
    for (const Case& c : cases) {
        // Null means that the run fits. The ticket's time is 1000 and not 0, so only the time
        // elapsed since then can make a case pass.
        EXPECT_EQ(CheckRunTiming(c.frames, 1000, 1000 + c.elapsedMs, limits) == nullptr, c.fits)
            << c.frames << " frames after " << c.elapsedMs << " ms";
    }
    // 108,000 frames, which is half an hour at 60 a second.
    EXPECT_EQ(RunFramesMax(limits), 30u * 60 * 60);
}

TEST(RunTimingTest, AGameIsHeldToTheServersClockFromTheStartItHeard) {
    ServerLimits limits;  // 3 s early, 2 s and 1 % late
    // The 2000 frames take 33,333 ms. Less 3 s, the earliest good arrival is 30,333 ms: 31,000 is
    // kept and 29,000 is not. With 2 s and 1 % more the latest is about 35,667 ms: 35,600 is kept
    // and 37,000 is not.
    struct Case {
        const char* what;
        int64_t startMs;  // -1: never heard
        int64_t tookMs;   // from the start heard to the arrival
        // The time the game says it waited to be sent decides between refused and merely unranked.
        // 66,600 ms with 0 waited can only be a slow clock; with -1, nothing said, it is just
        // late. 400,000 less 366,000 waited leaves 34,000, a fair playing time, so that game is
        // late too and not refused.
        int64_t waitedMs;
        RealTime verdict;
        const char* reason;
    } cases[] = {
        {"in real time", 1000, 33300, 0, RealTime::Kept, ""},
        {"saved and sent within the slack", 1000, 35600, 10, RealTime::Kept, ""},
        {"a clock slowed by a twentieth", 1000, 35000, 0, RealTime::Kept, ""},
        {"the start heard late", 1000, 31000, 0, RealTime::Kept, ""},
        {"a clock slowed by a tenth", 1000, 37000, 0, RealTime::Refused,
         "the game was played on a slowed clock"},
        {"a clock slowed to half", 1000, 66600, 0, RealTime::Refused,
         "the game was played on a slowed clock"},
        {"a clock slowed, saying nothing of waiting", 1000, 66600, -1, RealTime::Unranked,
         "the game arrived late"},
        {"sent when the network came back", 1000, 400000, 366000, RealTime::Unranked,
         "the game arrived late"},
        {"faster than its frames", 1000, 29000, 0, RealTime::Unranked,
         "the game was not played in real time"},
        {"its start never heard", -1, 33300, 0, RealTime::Unranked,
         "the server did not hear the game begin"},
    };
    for (const Case& c : cases) {
        std::string reason;
        // 2000 frames from the countdown: 33.3 s.
        RealTime verdict = CheckGameRealTime(2600, 600, c.startMs, c.startMs + c.tookMs, c.waitedMs,
                                             limits, reason);
        EXPECT_EQ(verdict, c.verdict) << c.what << ": " << reason;
        // rfind from position 0 asks whether the reason starts with the expected text, so a reason
        // may go on with details. The empty text of the kept cases matches any reason.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    }
}

// A name is judged both as written and as folded. NFKC turns U+3000 and U+00A0 alike into an
// ordinary space, yet only the first is accepted; and U+3000 followed by a space is refused,
// because the fold leaves two in a row.
TEST(PlayerNameTest, NamesAreNormalisedAndNeitherHideNorMixScripts) {
    // Characters that cannot be seen or told apart are written as their UTF-8 bytes. A \x escape
    // swallows every hex digit after it, so the text that follows one must begin with another
    // letter: "\x8Bwidth" works, "\x8Badge" would not.
    struct Case {
        const char* raw;
        const char* name;  // null: refused
    } cases[] = {
        {"ミルタフ", "ミルタフ"},
        {"山田たろう", "山田たろう"},              // kanji and kana, Japanese's usual mix
        {"John山田ミルタフ", "John山田ミルタフ"},  // with Latin too
        {"мария", "мария"},                        // one script, not Latin
        {"e\xCC\x81", "\xC3\xA9"},                 // e and a combining acute: one character, é
        {"ｍａｌｌｏｒｙ", "mallory"},             // fullwidth letters, folded by NFKC
        {"16charactersABCD", "16charactersABCD"},
        {"17charactersABCDE", nullptr},
        {"", nullptr},
        {"tab\there", nullptr},
        {"rtl\xE2\x80\xAEoverride", nullptr},  // U+202E
        {"zero\xE2\x80\x8Bwidth", nullptr},    // U+200B, a format character
        {"line\xE2\x80\xA8sep", nullptr},      // U+2028
        {"m\xD0\xB0llory", nullptr},           // a Cyrillic а among Latin letters
        {"mal\xCD\x8Flory", nullptr},          // U+034F, the combining grapheme joiner
        {"mallory\xEF\xB8\x8F", nullptr},      // U+FE0F, a variation selector
        {"mal\xC2\xA0lory", nullptr},          // U+00A0, a no-break space
        // U+3000, the input method's space: meant as an ordinary one.
        {"\xE5\xB1\xB1\xE7\x94\xB0\xE3\x80\x80\xE5\xA4\xAA\xE9\x83\x8E", "山田 太郎"},
        {"mal\xE3\x80\x80 lory", nullptr},  // and then as two in a row
        {"\xE3\x80\x80lead", nullptr},
        {"\xE3\x85\xA4", nullptr},  // U+3164, the Hangul filler alone
        {"\xE2\xA0\x80", nullptr},  // U+2800, the blank braille pattern
        {"12\xD9\xA3", nullptr},    // ASCII and Arabic-Indic digits
        {" lead", nullptr},
        {"trail ", nullptr},
        {"in side", "in side"},
        {"in  side", nullptr},
        {"\xED\xA0\x80", nullptr},  // an encoded surrogate: not UTF-8
        {"');DROP TABLE--", "');DROP TABLE--"},
    };
    for (const Case& c : cases) {
        std::string name, reason;
        bool ok = NormalisePlayerName(c.raw, name, reason);
        EXPECT_EQ(ok, c.name != nullptr) << c.raw << ": " << reason;
        // The name is compared only when one is expected: a null pointer cannot be compared with a
        // string.
        if (ok && c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
    }
}

TEST(PlayerNameTest, NamesThatLookTheSameHaveOneSkeleton) {
    const char* same[][2] = {
        {"mallory", "MALLORY"},  // case aside
        {"mallory", "ma11ory"},  // ones for ells
        {"modern", "rnodern"},   // r n for m
        {"ミルタフ", "ミルタフ"},
    };
    // Only equality is checked, never what a skeleton looks like, so its spelling may change as
    // long as names that look alike still meet.
    for (const auto& pair : same) {
        EXPECT_EQ(NameSkeleton(pair[0]), NameSkeleton(pair[1])) << pair[0] << " and " << pair[1];
    }
    // The other side of the rule: folding must not go so far that a dropped letter or one
    // different kana makes two names the same, or StoreTest's NameTaken would turn honest players
    // away.
    EXPECT_NE(NameSkeleton("mallory"), NameSkeleton("malory"));
    EXPECT_NE(NameSkeleton("たろう"), NameSkeleton("じろう"));
}

TEST(HumanInputTest, MoreClicksInASecondThanAHandMakesIsNotRanked) {
    // Each click is one frame pressed and everyFrames - 1 released, so consecutive presses stay
    // separate clicks. At 60 frames a second, one every 4 frames is 15 a second and one every 2 is
    // 30.
    auto clicking = [](int clicks, int everyFrames) {
        InputRecord input;
        for (int i = 0; i < clicks; ++i) {
            AppendFrameInput(input, FrameInput{1, 10, 10});
            for (int f = 1; f < everyFrames; ++f)
                AppendFrameInput(input, FrameInput{0, 10, 10});
        }
        return input;
    };
    EXPECT_EQ(CheckHumanInput(clicking(200, 4)), nullptr) << "15 a second, for long";
    EXPECT_NE(CheckHumanInput(clicking(30, 2)), nullptr) << "30 a second";
    // The same pace as the refused case, but it stops after 40 frames: what counts is the number
    // of clicks within a second, not the gap between two of them. Twenty still pass and thirty do
    // not.
    EXPECT_EQ(CheckHumanInput(clicking(20, 2)), nullptr) << "20 in a burst";
}

TEST(HandModelTest, FloorsFollowFittsLawWithAReactionBeforeASetsFirstTile) {
    // The bits are log2(distance / size + 1): 448 / 64 + 1 = 8 gives 3 bits, and 3 / 25 s is 120
    // ms. A set's first tile adds 150 ms for the reaction, hence 270. Ten pixels to a tile of 64
    // would need only about 8 ms, so the 83 ms of a tap takes over. 608 / 32 + 1 = 20 gives about
    // 173 ms.
    struct Case {
        double distance;
        int size;
        bool firstOfSet;
        double floorMs;
    } cases[] = {
        {0, 64, true, 150},     // the tile under the pointer: seeing it is all
        {448, 64, false, 120},  // 3 bits at 25 bits/s
        {448, 64, true, 270},   // and a reaction before
        {224, 32, false, 120},  // the same 3 bits on a small tile
        {10, 64, false, 83},    // no press sooner than a finger taps
        {608, 32, false, 1000.0 * std::log2(20.0) / 25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HitFloorMs(kMouseHand, c.distance, c.size, c.firstOfSet), c.floorMs, 1e-9)
            << c.distance << " px to a tile of " << c.size << (c.firstOfSet ? ", first" : "");
    }
}

// Hits on tiles 448 px apart (3 bits: a 120 ms floor, 270 ms for a set's
// first), each `frames[i]` frames after the one before (or its set's showing).
PlayLog HitsAfter(const std::vector<int>& frames) {
    // Zeroed by the braces, so pressCount starts at 0 and can serve as the index of the next
    // press.
    PlayLog log{};
    log.tileSize = 64;
    int frame = 100, x = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        bool first = i % 5 == 0;
        // Five hits make a set. A first hit's set appears 3 frames after the hit before it; the
        // others copy the time from the press before, which exists because hit 0 is always a
        // first.
        int setShown = first ? frame + 3 : log.presses[log.pressCount - 1].setShown;
        // With {24, 12}: the set shows at frame 103, the first hit falls at 103 + 24 = 127 and the
        // second at 127 + 12 = 139.
        frame = (first ? setShown : frame) + frames[i];
        // The tile's left edge swaps between 0 and 448, so each hit lies 448 px from the one
        // before, and pressing at x + 32 meets the middle of a 64 px tile.
        x = x == 0 ? 448 : 0;
        log.presses[log.pressCount++] = PlayPress{frame, x + 32, 32, x, 0, setShown, 1};
    }
    return log;
}

TEST(HandModelTest, HitsSoonerThanTheFloorsOrLikeAClockAreNoHands) {
    // The generator's numbers are fixed by the standard for a given seed, and % is used in place
    // of a library distribution, so the hits are the same on every platform.
    std::mt19937 random(7);
    std::vector<int> person, clock, quick, lucky;
    for (int i = 0; i < 40; ++i) {
        bool first = i % 5 == 0;
        // 24 to 33 frames (400 to 550 ms) for a set's first hit and 12 to 21 (200 to 350 ms) for
        // the others: above the floors of 270 and 120 ms, and scattered as a hand is.
        person.push_back((first ? 24 : 12) + static_cast<int>(random() % 10));
        clock.push_back(first ? 27 : 12);            // 450 and 200 ms: 1.67 times each floor
        quick.push_back(first ? 15 : 6);             // 250 and 100 ms: under the floors
        lucky.push_back(i < 3 ? 4 : person.back());  // three lucky presses
    }
    // The input record is left empty in this test, so that the times in the log alone decide.
    EXPECT_EQ(JudgeHand(HitsAfter(person), {}).broken, "");
    EXPECT_EQ(JudgeHand(HitsAfter(lucky), {}).broken, "");
    HandJudgement judged = JudgeHand(HitsAfter(quick), {});
    EXPECT_EQ(judged.belowFloor, 39) << "all but the first, which has no way to go";
    EXPECT_NE(judged.broken.find("sooner than a hand reaches its tile"), std::string::npos)
        << judged.broken;
    // None of these hits is too early; what gives them away is that each takes the same multiple
    // of its floor, with no scatter at all.
    judged = JudgeHand(HitsAfter(clock), {});
    EXPECT_NE(judged.broken.find("keep time like a clock"), std::string::npos) << judged.broken;
    // Hit 3 lies within the first set, where 4 frames are 67 ms against a floor of 120. Three
    // early hits out of forty are forgiven; this fourth one is not.
    lucky[3] = 4;
    EXPECT_NE(JudgeHand(HitsAfter(lucky), {}).broken, "") << "four under the floor";
}

// Forty hits at a person's pace between two tiles 448 px apart, and the
// record of the pointer: gliding there, or still until it jumps onto the tile
// on the frame of the press, by a mouse or a finger.
struct PlayedHits {
    PlayLog log{};
    InputRecord input;
};
// Builds the log and the input record side by side. They must agree frame by frame, since
// JudgeHand looks in the record for the way to each press in the log.
PlayedHits Played(bool glide, bool finger) {
    PlayedHits played;
    PlayLog& log = played.log;
    log.tileSize = 64;
    log.countdownFrame = 0;
    for (int f = 0; f < 100; ++f)
        AppendFrameInput(played.input, FrameInput{0, 32, 32, false});
    // The 100 resting frames are numbered 0 to 99, so `frame` starts at the last one recorded. A
    // first move of 18 frames then puts its press at 117 in the log and in the record alike.
    int frame = 99, x = 32;
    for (int i = 0; i < 40; ++i) {
        int to = x == 32 ? 480 : 32;
        // 18 to 24 frames, 300 to 400 ms: slower than the floors, and varied by a cycle of seven
        // against sets of five, so that neither the time rule nor the clock rule speaks up and
        // only the travel is judged.
        int frames = 18 + i % 7;
        for (int f = 1; f <= frames; ++f) {
            // Multiplying before dividing keeps the whole-number steps even and ends exactly on
            // `to`: from 32 to 480 in 18 frames, the first step lands on 32 + 448 / 18 = 56.
            // Without the glide, the whole 448 px fall on the frame of the press.
            int at = glide ? x + (to - x) * f / frames : (f == frames ? to : x);
            bool press = f == frames;
            AppendFrameInput(played.input, FrameInput{press ? 1 : 0, at, 32, press && finger});
        }
        frame += frames;
        // `frame` already stands at the press, so this is the first frame of the move: 117 - 18 +
        // 1 = 100. The shortest first hit thus comes 17 frames, or 283 ms, after its set shows,
        // still above the 270 ms floor.
        int setShown = i % 5 == 0 ? frame - frames + 1 : log.presses[log.pressCount - 1].setShown;
        log.presses[log.pressCount++] = PlayPress{frame, to, 32, to - 32, 0, setShown, 1};
        x = to;
    }
    return played;
}

TEST(HandModelTest, AMouseTravelsToItsTilesAndAFingerLands) {
    PlayedHits gliding = Played(true, false);
    HandJudgement judged = JudgeHand(gliding.log, gliding.input);
    EXPECT_EQ(judged.broken, "");
    EXPECT_EQ(judged.jumps, 0);
    PlayedHits jumping = Played(false, false);
    judged = JudgeHand(jumping.log, jumping.input);
    EXPECT_EQ(judged.jumps, 39) << "all but the first, whose way is unknown";
    EXPECT_NE(judged.broken.find("the pointer jumped to 39 of 40 hits (448 px in 1 frame"),
              std::string::npos)
        << judged.broken;
    // The pointer moves exactly as in the jumping case and only the finger flag differs, so it is
    // the flag that excuses the jumps.
    PlayedHits tapping = Played(false, true);
    judged = JudgeHand(tapping.log, tapping.input);
    EXPECT_EQ(judged.broken, "");
    EXPECT_EQ(judged.byFinger, 40);
}

TEST(TopWatchTest, TheTopWaitsForAModeratorUnlessTheKeyHasEarnedIt) {
    ServerLimits limits;  // normal's ceiling 146; tops of 10, 10 and 3
    const char* top = "a moderator looks at every game that enters the top";
    const char* watched =
        "a moderator looks at every game of a key whose game a moderator refused or removed";
    // `key` holds the key's best approved score and whether it is watched; `stand` the ranks the
    // game would take over all time, the week and the day. The board is the first of those three
    // whose top the game enters: ranks 11, 10 and 3 against tops of 10, 10 and 3 give the week.
    // When none is entered the board is empty and the rank is that of all time.
    struct Case {
        const char* what;
        int score;
        KeyRecord key;
        WouldStand stand;
        bool held;
        std::string reason, board;
        int rank;
    } cases[] = {
        {"an empty board's first game", 20, {}, {1, 1, 1}, true, top, "all", 1},
        {"tenth of all time", 90, {}, {10, 4, 2}, true, top, "all", 10},
        {"eleventh of all time, tenth of the week", 80, {}, {11, 10, 3}, true, top, "week", 10},
        {"only today's third", 70, {}, {11, 11, 3}, true, top, "day", 3},
        {"below every top", 60, {}, {11, 11, 4}, false, "", "", 11},
        {"trusted within a tenth of its best", 110, {100, false}, {1, 1, 1}, false, "", "all", 1},
        {"trusted, past a tenth of its best", 111, {100, false}, {1, 1, 1}, true, top, "all", 1},
        {"trusted, above the ceiling",
         150,
         {140, false},
         {1, 1, 1},
         true,
         "a moderator looks at it before it is ranked (above normal's ceiling of 146)",
         "all",
         1},
        {"a watched key, below every top", 10, {100, true}, {11, 11, 4}, true, watched, "", 11},
        {"a watched key at the top", 90, {-1, true}, {1, 1, 1}, true, watched, "all", 1},
    };
    // The rows also fix which reason wins. A best of 100 excuses scores up to 110 but not 111; a
    // best of 140 would excuse 150, yet the ceiling of 146 still holds it; and a watched key is
    // given as the reason even for a game at the top.
    for (const Case& c : cases) {
        HoldDecision decision = DecideHold(limits, "normal", c.score, c.key, c.stand);
        EXPECT_EQ(decision.held, c.held) << c.what;
        EXPECT_EQ(decision.reason, c.reason) << c.what;
        EXPECT_EQ(decision.board, c.board) << c.what;
        EXPECT_EQ(decision.rank, c.rank) << c.what;
    }
    ServerLimits open;  // a private server's: no top waits
    open.heldTopOfAllTime = open.heldTopOfWeek = open.heldTopOfDay = 0;
    // With every top at zero, the very game that opens the table as held goes through; 147 is the
    // first score past normal's ceiling.
    EXPECT_FALSE(DecideHold(open, "normal", 20, {}, {1, 1, 1}).held);
    EXPECT_TRUE(DecideHold(open, "normal", 147, {}, {1, 1, 1}).held) << "the ceiling stays";
}

// Runs through the store as the server makes them: ticket, queue, verdict.
class StoreTest : public DatabaseTest {
protected:
    // EXPECT and not ASSERT here and in Ranked: an ASSERT returns without a value, which a method
    // that gives a result cannot do. A `sinceMs` of 0 means all time.
    std::vector<RankingEntry> Top(const std::string& mode, int64_t sinceMs, int count) {
        std::vector<RankingEntry> entries;
        EXPECT_TRUE(TopGames(store_, mode, sinceMs, count, entries));
        return entries;
    }
    // The base class comes first, as the store opens the database it prepares; TearDown goes the
    // other way and closes the store before the base class cleans up.
    void SetUp() override {
        DatabaseTest::SetUp();
        std::string reason;
        ASSERT_TRUE(OpenRecords(store_, database_, reason)) << reason;
    }
    void TearDown() override {
        CloseStore(store_);
        DatabaseTest::TearDown();
    }
    // Queues a run and gives it its verdict at once. The run taken must be the one just queued, so
    // a test must not leave another one waiting when it calls this. The mode and score come from
    // the verdict, and the player's key hash is "hash-" and the name.
    int64_t Ranked(const std::string& name, const std::string& mode, int score, int64_t playedMs,
                   const char* status = "ranked") {
        // Tickets are named t1, t2 and on in the order of the calls; ReadsGoOnWhileAWriteWaits
        // relies on "t1" being the first.
        std::string ticket = "t" + std::to_string(++tickets_);
        EXPECT_TRUE(AddTicket(store_, ticket, 1, 0, 1000000));
        int64_t run = 0;
        EXPECT_EQ(QueueRun(store_, ticket, name, "hash-" + name, {1, 2, 3}, 10, {}, run),
                  Submission::Queued);
        QueuedRun taken;
        EXPECT_TRUE(TakeQueuedRun(store_, 20, 1000, taken));
        EXPECT_EQ(taken.id, run);
        Verdict verdict;
        verdict.status = status;
        verdict.mode = mode;
        verdict.score = score;
        verdict.playedMs = playedMs;
        EXPECT_TRUE(FinishRun(store_, run, verdict));
        return run;
    }
    Store store_;
    int tickets_ = 0;
};

TEST_P(StoreTest, RanksShareTiesCountOnlyTheirPeriodAndPercentilesCountLowerScores) {
    const int64_t day = 86400000;
    Ranked("a", "normal", 40, 10 * day);
    int64_t b = Ranked("b", "normal", 55, 10 * day + 5);
    Ranked("c", "normal", 40, 12 * day);
    Ranked("d", "hard", 70, 12 * day);
    Ranked("e", "normal", 99, 12 * day, "unranked");

    std::vector<RankingEntry> all = Top("normal", 0, 100);
    ASSERT_EQ(all.size(), 3u) << "an unranked game is not listed";
    EXPECT_EQ(all[0].name, "b");
    EXPECT_EQ(all[0].rank, 1);
    EXPECT_EQ(all[1].rank, 2);
    EXPECT_EQ(all[2].rank, 2) << "equal scores share a rank";
    EXPECT_EQ(all[1].name, "a") << "the earlier of equal scores first";

    // From day 11 only c's game is left, and its rank is counted anew among that period's games:
    // 1, where it shares rank 2 over all time.
    std::vector<RankingEntry> later = Top("normal", 11 * day, 100);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].name, "c");
    EXPECT_EQ(later[0].rank, 1);
    EXPECT_EQ(Top("normal", 0, 1).size(), 1u);

    RunState state;
    EXPECT_EQ(LookUpRun(store_, b, "hash-b", state), RunLookup::Found);
    EXPECT_EQ(state.status, "ranked");
    ASSERT_EQ(state.games.size(), 1u);
    EXPECT_EQ(state.games[0].rank, 1);
    // Two of the three ranked normal games score below 55, hence 66.7. The unranked 99 counts
    // neither above b nor in the total.
    EXPECT_NEAR(state.games[0].percentile, 100.0 * 2 / 3, 1e-9);
    // An existing run asked for with another key is told apart from a run that does not exist.
    EXPECT_EQ(LookUpRun(store_, b, "hash-a", state), RunLookup::WrongKey);
    EXPECT_EQ(LookUpRun(store_, 999, "hash-b", state), RunLookup::Unknown);
}

TEST_P(StoreTest, AFollowOnTicketServesOnceAndOnlyALaterGameOfTheSameRun) {
    ASSERT_TRUE(AddTicket(store_, "one", 7, 0, 100));
    int64_t run = 0;
    // The pair names the ticket that this game hands on and a number that the next game must pass:
    // a game sent on "one+" with 500 again is refused, with 501 it is accepted.
    EXPECT_EQ(QueueRun(store_, "one", "name", "key-1", {1}, 10, {"one+", 500}, run),
              Submission::Queued);
    EXPECT_EQ(QueueRun(store_, "one+", "name", "key-1", {1}, 10, {"y", 500}, run),
              Submission::TicketUsed)
        << "the game sent before, again";
    EXPECT_EQ(QueueRun(store_, "one+", "name", "key-1", {1}, 10, {"one++", 501}, run),
              Submission::Queued);
    // 900 would be late enough, but "one+" was spent by the game before: a follow-on ticket serves
    // once, like a first one.
    EXPECT_EQ(QueueRun(store_, "one+", "name", "key-1", {1}, 10, {"z", 900}, run),
              Submission::TicketUsed);
    uint32_t seed = 0;
    // Starts at -1 so that the 0 checked below must have been written by FindTicket.
    int64_t issued = -1;
    EXPECT_EQ(FindTicket(store_, "one++", 10, seed, issued), TicketState::Usable);
    EXPECT_EQ(seed, 7u) << "the run's seed, handed on";
    EXPECT_EQ(issued, 0) << "the run's issue time, handed on";
    // The expiry of 100 belongs to "one", two tickets back. Time 100 itself is already too late,
    // so a chain of games cannot outlive its first ticket.
    EXPECT_EQ(FindTicket(store_, "one++", 100, seed, issued), TicketState::Expired)
        << "the run's expiry, handed on";
    EXPECT_EQ(FindTicket(store_, "y", 10, seed, issued), TicketState::Unknown)
        << "a refused submission hands nothing on";
}

TEST_P(StoreTest, ATicketServesOneRunAndANameOneKey) {
    ASSERT_TRUE(AddTicket(store_, "one", 7, 0, 100));
    ASSERT_TRUE(AddTicket(store_, "two", 8, 0, 100));
    int64_t run = 0;
    EXPECT_EQ(QueueRun(store_, "one", "name", "key-1", {1}, 10, {}, run), Submission::Queued);
    EXPECT_EQ(QueueRun(store_, "one", "name", "key-1", {1}, 10, {}, run), Submission::TicketUsed);
    // A refused submission leaves its ticket unspent: "two" is turned down here for the name, and
    // on the next line it is found expired, not used.
    EXPECT_EQ(QueueRun(store_, "two", "name", "key-2", {1}, 10, {}, run), Submission::NameTaken);
    EXPECT_EQ(QueueRun(store_, "two", "name", "key-1", {1}, 200, {}, run),
              Submission::TicketExpired);
    EXPECT_EQ(QueueRun(store_, "three", "name", "key-1", {1}, 10, {}, run),
              Submission::TicketUnknown);
    // A verdict given twice counts once; a leased run waits for its lease.
    QueuedRun taken;
    // Taken at 20 with a lease of 1000, the only queued run is free again at 1020 exactly.
    // RenewLease is given the end of the lease, not its length, so after it the run comes free at
    // 4000.
    ASSERT_TRUE(TakeQueuedRun(store_, 20, 1000, taken));
    EXPECT_FALSE(TakeQueuedRun(store_, 500, 1000, taken)) << "leased until 1020";
    EXPECT_TRUE(TakeQueuedRun(store_, 1020, 1000, taken)) << "the lease ran out";
    EXPECT_TRUE(RenewLease(store_, taken.id, 4000)) << "renewed while it is verified";
    EXPECT_FALSE(TakeQueuedRun(store_, 3999, 1000, taken)) << "held by its renewal";
    EXPECT_TRUE(TakeQueuedRun(store_, 4000, 1000, taken)) << "its renewals stopped";
    EXPECT_TRUE(FinishRun(store_, taken.id, Verdict{"ranked", "", "normal", 5, 30, 0, "", "", ""}));
    // The second verdict is answered with success and changes nothing: the board below still has
    // one game.
    EXPECT_TRUE(FinishRun(store_, taken.id, Verdict{"ranked", "", "normal", 5, 30, 0, "", "", ""}));
    EXPECT_EQ(Top("normal", 0, 100).size(), 1u);
    // Reopened: the migrations are not applied again.
    CloseStore(store_);
    std::string reason;
    ASSERT_TRUE(OpenRecords(store_, database_, reason)) << reason;
    EXPECT_EQ(Top("normal", 0, 100).size(), 1u);
    // A name that looks like a taken one is the taken one's key's.
    ASSERT_TRUE(AddTicket(store_, "four", 8, 0, 100));
    ASSERT_TRUE(AddTicket(store_, "five", 8, 0, 100));
    // "NAME" differs by case and "narne" has r n for m, so both share the skeleton of "name",
    // which is key-1's. The refusals leave ticket "four" free for key-1's own submission two lines
    // on.
    EXPECT_EQ(QueueRun(store_, "four", "NAME", "key-2", {1}, 10, {}, run), Submission::NameTaken);
    EXPECT_EQ(QueueRun(store_, "four", "narne", "key-2", {1}, 10, {}, run), Submission::NameTaken);
    EXPECT_EQ(QueueRun(store_, "four", "Name", "key-1", {1}, 10, {}, run), Submission::Queued)
        << "its own key may write it so";
    EXPECT_EQ(QueueRun(store_, "five", "nome", "key-2", {1}, 10, {}, run), Submission::Queued);
    // A name taken before any game was sent is held as a sent game's.
    EXPECT_EQ(ClaimPlayerName(store_, "kana", "key-3"), NameClaim::Yours);
    EXPECT_EQ(ClaimPlayerName(store_, "kana", "key-3"), NameClaim::Yours) << "claimed again";
    // Claimed names and names of sent games exclude each other both ways: "KANA" meets a claim,
    // and "name" meets the name under which key-1 sent its game.
    EXPECT_EQ(ClaimPlayerName(store_, "KANA", "key-2"), NameClaim::Taken);
    EXPECT_EQ(ClaimPlayerName(store_, "name", "key-3"), NameClaim::Taken);
    ASSERT_TRUE(AddTicket(store_, "seven", 8, 0, 100));
    EXPECT_EQ(QueueRun(store_, "seven", "kana", "key-2", {1}, 10, {}, run), Submission::NameTaken);
    EXPECT_EQ(QueueRun(store_, "seven", "kana", "key-3", {1}, 10, {}, run), Submission::Queued);
    if (GetParam() == "sqlite") {
        // Names kept before names had skeletons are given theirs on opening.
        CloseStore(store_);
        sqlite3* db = nullptr;
        // The file is edited through a separate connection while the store is closed, so the
        // change is in place before OpenRecords looks at it.
        ASSERT_EQ(sqlite3_open(database_.substr(7).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE players SET skeleton = ''", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(OpenRecords(store_, database_, reason)) << reason;
        ASSERT_TRUE(AddTicket(store_, "six", 8, 0, 100));
        EXPECT_EQ(QueueRun(store_, "six", "nАme", "key-2", {1}, 10, {}, run),
                  Submission::NameTaken);
        EXPECT_EQ(QueueRun(store_, "six", "NAME", "key-2", {1}, 10, {}, run),
                  Submission::NameTaken);
    }
}

// What the top's rule asks of the store: the ranked games above a score,
// counted no further than asked, per period; and a key's record with the
// moderators (its best approved game, whether it is watched).
TEST_P(StoreTest, BoardsCountAboveAScoreAndKeysKeepTheirRecordWithTheModerators) {
    // Twenty games: the nine from 10 to 90 are played at 1000, the eleven from 100 to 200 at 5000.
    for (int score = 10; score <= 200; score += 10)
        Ranked("p" + std::to_string(score), "normal", score, score < 100 ? 1000 : 5000);
    // Above 150 lie 160 to 200, five games. Above 50 there are fifteen, cut to the 10 asked for.
    // From time 2000 on, only the eleven later games are left.
    EXPECT_EQ(RankedAbove(store_, "normal", 0, 150, 10), 5);
    EXPECT_EQ(RankedAbove(store_, "normal", 0, 50, 10), 10) << "counted no further";
    EXPECT_EQ(RankedAbove(store_, "normal", 2000, 50, 100), 11) << "only the period's";
    EXPECT_EQ(RankedAbove(store_, "hard", 0, 0, 10), 0);

    ASSERT_TRUE(AddModerator(store_, "mod", "token-hash", 1));
    int64_t moderator = 0;
    std::string name;
    ASSERT_EQ(FindModerator(store_, "token-hash", moderator, name), ModeratorLookup::Found);
    // The record is asked for by run and mode, and the store finds the key that sent the run.
    auto record = [&](int64_t run, const char* mode) {
        KeyRecord key;
        EXPECT_TRUE(KeyRecordOf(store_, run, mode, key));
        return key;
    };
    int64_t first = Ranked("alice", "normal", 120, 6000, "held");
    // -1 means that no game of this key has been approved in this mode; a held game does not count
    // until a moderator approves it.
    EXPECT_EQ(record(first, "normal").bestApproved, -1);
    EXPECT_FALSE(record(first, "normal").watched);
    EXPECT_EQ(ModerateRun(store_, first, moderator, "approve", "", 7000), Moderation::Done);
    int64_t second = Ranked("alice", "normal", 90, 8000);
    EXPECT_EQ(record(second, "normal").bestApproved, 120);
    EXPECT_EQ(record(second, "hard").bestApproved, -1) << "per mode";
    std::vector<ModeratedRun> approved;
    // The limit is 5, but only the approved game is found: the run asked about is itself ranked,
    // yet no moderator approved it.
    ASSERT_TRUE(ApprovedGamesBefore(store_, second, 5, approved));
    ASSERT_EQ(approved.size(), 1u);
    EXPECT_EQ(approved[0].run, first);
    EXPECT_EQ(ModerateRun(store_, second, moderator, "remove", "alt", 9000), Moderation::Done);
    EXPECT_TRUE(record(second, "normal").watched) << "a removal watches the key";
    int64_t third = Ranked("alice", "normal", 80, 10000, "held");
    // The approval at 11000 comes after the removal at 9000, and the later decision settles
    // whether the key is watched.
    EXPECT_EQ(ModerateRun(store_, third, moderator, "approve", "", 11000), Moderation::Done);
    EXPECT_FALSE(record(third, "normal").watched) << "cleared by a later approval";
    EXPECT_FALSE(record(Ranked("bob", "normal", 5, 12000), "normal").watched) << "per key";
}

// The standings and boards the store keeps by counting, against a count of
// every game: random games with many ties over a fortnight, some held and
// approved, some ranked and removed, some refused or removed while held.
TEST_P(StoreTest, StandingsAndBoardsAgreeWithACountOfEveryGame) {
    ASSERT_TRUE(AddModerator(store_, "mod", "token-hash", 1));
    int64_t moderator = 0;
    std::string name;
    ASSERT_EQ(FindModerator(store_, "token-hash", moderator, name), ModeratorLookup::Found);
    struct Game {
        int64_t run;
        const char* mode;
        int score;
        int64_t playedMs;
        bool ranked;
    };
    const int64_t day = 86400000;
    std::mt19937 random(20261218);
    std::vector<Game> games;
    const char* modes[] = {"normal", "hard"};
    for (int i = 0; i < 160; ++i) {
        const char* mode = modes[random() % 2];
        int score = static_cast<int>(random() % 12) * 5;  // few scores: many ties
        // Adding i makes every playing time different, so games with equal scores have one right
        // order and the boards can be compared run by run.
        int64_t played = static_cast<int64_t>(random() % 14) * day + static_cast<int64_t>(i);
        // 0 is held and then decided by a moderator, 1 is unranked, 2 to 4 are ranked and stay so,
        // 5 is ranked and then removed. `ranked` follows along as the answer expected of the
        // store.
        int fate = static_cast<int>(random() % 6);
        const char* status = fate == 0 ? "held" : fate == 1 ? "unranked" : "ranked";
        Game game{Ranked("p" + std::to_string(i), mode, score, played, status), mode, score, played,
                  fate >= 2};
        if (fate == 0) {
            int decision = static_cast<int>(random() % 3);
            const char* action = decision == 0 ? "approve" : decision == 1 ? "refuse" : "remove";
            ASSERT_EQ(ModerateRun(store_, game.run, moderator, action, "", 2), Moderation::Done);
            game.ranked = decision == 0;
        } else if (fate == 5) {
            ASSERT_EQ(ModerateRun(store_, game.run, moderator, "remove", "", 2), Moderation::Done);
            game.ranked = false;
        }
        // Tried on every game: whether approved, refused, removed, unranked or ranked from the
        // start, none can be approved now.
        EXPECT_EQ(ModerateRun(store_, game.run, moderator, "approve", "", 3),
                  Moderation::NotApplicable)
            << "approved once only";
        games.push_back(game);
    }
    for (const Game& game : games) {
        RunState state;
        // The game's place in the vector gives back the i of its player's name. This needs the
        // loop to go by reference, as a copy would have another address.
        ASSERT_EQ(
            LookUpRun(store_, game.run, "hash-p" + std::to_string(&game - games.data()), state),
            RunLookup::Found);
        // A game that is not ranked may be listed with rank 0 or not listed at all; the loop
        // accepts both.
        if (!game.ranked) {
            for (const GameStanding& standing : state.games)
                EXPECT_EQ(standing.rank, 0) << "run " << game.run << " is not ranked";
            continue;
        }
        // The plain count to check against: the game itself is in `all` but neither higher nor
        // lower. With three games above it, its rank is 4, and its ties change nothing but the
        // total.
        int64_t higher = 0, lower = 0, all = 0;
        for (const Game& other : games) {
            if (!other.ranked || std::string(other.mode) != game.mode)
                continue;
            ++all;
            higher += other.score > game.score;
            lower += other.score < game.score;
        }
        ASSERT_EQ(state.games.size(), 1u);
        EXPECT_EQ(state.games[0].rank, higher + 1) << "run " << game.run;
        EXPECT_NEAR(state.games[0].percentile, 100.0 * lower / all, 1e-9) << "run " << game.run;
    }
    for (const char* mode : modes) {
        // The games fall on days 0 to 13, so the starts cover everything, the second week, the
        // last day and, at 20, an empty period whose board must be empty too.
        for (int64_t since : {int64_t{0}, 7 * day, 13 * day, 20 * day}) {
            std::vector<Game> period;
            for (const Game& game : games) {
                if (game.ranked && game.mode == std::string(mode) && game.playedMs >= since)
                    period.push_back(game);
            }
            std::sort(period.begin(), period.end(), [](const Game& a, const Game& b) {
                return a.score != b.score ? a.score > b.score : a.playedMs < b.playedMs;
            });
            std::vector<RankingEntry> board = Top(mode, since, 10);
            // An ASSERT, because the loop below reads period[i] for each entry of the board and
            // the sizes must agree first.
            ASSERT_EQ(board.size(), std::min<size_t>(10, period.size())) << mode << " " << since;
            for (size_t i = 0; i < board.size(); ++i) {
                int better = 0;
                for (const Game& other : period)
                    better += other.score > period[i].score;
                EXPECT_EQ(board[i].run, period[i].run) << mode << " since " << since << " #" << i;
                EXPECT_EQ(board[i].rank, better + 1) << mode << " since " << since << " #" << i;
            }
            // -1 lets games with a score of 0 count as above it, and 55 is the highest score
            // dealt, so nothing lies above that.
            for (int score : {-1, 0, 25, 55}) {
                int64_t above = 0;
                for (const Game& other : period)
                    above += other.score > score;
                EXPECT_EQ(RankedAbove(store_, mode, since, score, 10), std::min<int64_t>(above, 10))
                    << mode << " since " << since << " above " << score;
            }
        }
    }
}

// Reads do not wait on a write: while another connection holds what a
// submission must write and the submission waits for it, boards, standings
// and tickets are read at once (SQLite: the file's write lock, beside the
// store's pool of readers; PostgreSQL: the tickets table's).
TEST_P(StoreTest, ReadsGoOnWhileAWriteWaits) {
    int64_t run = Ranked("reader", "normal", 40, 1000);
    sqlite3* other = nullptr;
    PGconn* otherPostgres = nullptr;
    // Speaks to whichever connection is open: the SQLite one as long as no PostgreSQL connection
    // has been made. Only one of the two is opened in a run.
    auto otherSays = [&](const char* sql) {
        if (otherPostgres == nullptr)
            return sqlite3_exec(other, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        PGresult* result = PQexec(otherPostgres, sql);
        bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    };
    if (GetParam() == "sqlite") {
        ASSERT_EQ(sqlite3_open(database_.substr(7).c_str(), &other), SQLITE_OK);
        // IMMEDIATE takes the write lock at once and not at the first write. The update sets each
        // value to itself, so no ticket changes.
        ASSERT_TRUE(otherSays("BEGIN IMMEDIATE; UPDATE tickets SET used = used"));
    } else {
        otherPostgres = PQconnectdb(database_.c_str());
        ASSERT_EQ(PQstatus(otherPostgres), CONNECTION_OK);
        // EXCLUSIVE keeps other connections from inserting into the table but lets plain SELECTs
        // through, which is just the situation wanted.
        ASSERT_TRUE(otherSays("BEGIN; LOCK TABLE tickets IN EXCLUSIVE MODE"));
    }
    std::atomic<bool> writing{false}, written{false}, added{false};
    std::thread writer([&] {
        writing = true;
        added = AddTicket(store_, "waits", 1, 0, 1000000);
        written = true;
    });
    while (!writing)
        std::this_thread::yield();
    // `writing` only says that the thread has started; the pause gives AddTicket the time to reach
    // the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the write is waiting
    EXPECT_FALSE(written) << "the write waits for the other connection's lock";
    // From here to the join the checks are EXPECTs: an ASSERT would leave the test with the writer
    // still running.
    EXPECT_EQ(Top("normal", 0, 10).size(), 1u);
    EXPECT_EQ(Top("normal", 500, 10).size(), 1u);
    RunState state;
    EXPECT_EQ(LookUpRun(store_, run, "hash-reader", state), RunLookup::Found);
    uint32_t seed = 0;
    int64_t issued = 0;
    // "t1" is the ticket on which Ranked sent the run above, so it is found spent.
    EXPECT_EQ(FindTicket(store_, "t1", 20, seed, issued), TicketState::Used);
    EXPECT_FALSE(written) << "every read answered while the write still waited";
    // The commit must come before the join: the writer waits for this lock, and joining first
    // would wait for ever.
    EXPECT_TRUE(otherSays("COMMIT"));
    writer.join();
    // Closing a null connection does nothing in either library, so both calls are made whichever
    // engine was used.
    sqlite3_close(other);
    PQfinish(otherPostgres);
    EXPECT_TRUE(added) << "the write went on once the lock was free";
}

// Every StoreTest runs once on each engine, so a query must give the same answers in both
// dialects.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
