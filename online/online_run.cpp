/*
 * Carries a run's games to the ranking server without holding up the frames. StartOnlineRun comes
 * first and may wait for a ticket; then QueueGameForWorld puts saved games into the outbox, and
 * PumpOutbox, called each frame, sends them one by one, takes the answers and asks for the latest
 * game's verdict. EndOnlineRun comes last. The state they share is in OnlineRun: `joined` opens
 * the sending, a non-empty `runTicket` makes the run's own games ranked, and an exchange number of
 * -1 means none is under way.
 */
#include "online/online_run.h"

#include <cstdio>

#include "online/dailies.h"
#include "online/outbox.h"
#include "online/server_reasons.h"
#include "online/world_exchanges.h"
#include "platform/platform.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "replay/replay_folder.h"

namespace {

// A daily is nothing without its ticket: the program says so and ends.
void Unranked(const OnlineRun& run, const std::string& why) {
    // Only prints. The run is unranked because `runTicket` stays empty, which NoteGameBegins and
    // QueueGameForWorld test.
    if (run.daily)
        std::fprintf(stderr, "ミルタフ: the daily cannot be played: %s\n", why.c_str());
    else
        std::fprintf(stderr, "ミルタフ: this run plays unranked: %s\n", why.c_str());
}

// How often, and how many times, a sent game's verdict is asked for.
constexpr int64_t kVerdictAskNs = 2'000'000'000;
// Fifteen asks at least 2 s apart: after some 30 s the verdict is left to --stats.
constexpr int kVerdictAsksMax = 15;

void NoteSentGame(OnlineRun& run, const std::string& entry, int64_t runNumber) {
    std::string mode, reason;
    int score = 0;
    if (!ParseReplayFileName(ReplayNameOfEntry(entry), mode, score))
        return;
    std::string line = std::to_string(runNumber) + "," + mode + "," + std::to_string(score) + "\n";
    if (!AppendLineWhole(kSentGamesFile, "run,mode,score\n", line, reason))
        std::fprintf(stderr, "ミルタフ: the sent game was not noted in %s: %s\n", kSentGamesFile,
                     reason.c_str());
    // The player's word that the game reached the world (the page refreshes
    // its ranks on it); its rank follows its verification (--stats).
    std::printf(
        "ミルタフ: the %s game of %d went to the world rankings as run %lld; "
        "mirutafu --stats tells its rank\n",
        mode.c_str(), score, static_cast<long long>(runNumber));
    std::fflush(stdout);
    run.awaitedRun = runNumber;
    run.awaitedGame = "the " + mode + " game of " + std::to_string(score);
    run.awaitedMode = mode;
    run.awaitedScore = score;
    run.awaitedTries = 0;
    run.awaitedAtNs = MonotonicNs() + kVerdictAskNs;
}

// A daily game's place on its day's board, and the line to share it with
// (the run's watch linked).
void TellDaily(const OnlineRun& run, const RunStanding& standing) {
    if (standing.dailyRank > 0)
        std::printf("ミルタフ: the daily of %s: %s is rank %d of %d, a streak of %d days\n",
                    standing.dailyDay.c_str(), run.awaitedGame.c_str(), standing.dailyRank,
                    standing.dailyOf, standing.dailyStreak);
    std::printf(
        "%s\n",
        DailyShareLine(standing, run.awaitedMode, run.settings.server, run.awaitedRun).c_str());
}

// The awaited game's verdict: its world rank said once it is ranked, its
// reason once it is not; asked again while it waits.
void PumpVerdict(OnlineRun& run) {
    // Three states: an ask under way, none awaited (`awaitedRun` 0), or the next ask due at
    // `awaitedAtNs`. While one is under way no second starts.
    if (run.awaitedExchange >= 0) {
        HttpAnswer answer;
        if (!TakeHttpAnswer(run.awaitedExchange, answer))
            return;
        run.awaitedExchange = -1;
        RunStanding standing;
        std::string reason;
        // A failed answer counts as a try just as "queued" does. On the 15th, `awaitedRun` becomes
        // 0 and the asking ends.
        if (!ReadRunStanding(answer, standing, reason) || standing.status == "queued") {
            if (++run.awaitedTries >= kVerdictAsksMax)
                run.awaitedRun = 0;  // --stats tells it later
            run.awaitedAtNs = MonotonicNs() + kVerdictAskNs;
            return;
        }
        if (standing.status == "ranked" && standing.rank > 0)
            std::printf("ミルタフ: %s is world rank %d, better than %.1f%% of the ranked games\n",
                        run.awaitedGame.c_str(), standing.rank, standing.percentile);
        if (!standing.dailyDay.empty())
            TellDaily(run, standing);
        else
            std::printf("ミルタフ: %s is %s%s\n", run.awaitedGame.c_str(), standing.status.c_str(),
                        standing.reason.empty()
                            ? ""
                            : (" (" + WithJapanese(standing.reason) + ")").c_str());
        std::fflush(stdout);
        run.awaitedRun = 0;
        return;
    }
    if (run.awaitedRun == 0 || MonotonicNs() < run.awaitedAtNs)
        return;
    run.awaitedExchange =
        StartHttpExchange(RunRequest(run.settings.server, run.awaitedRun, run.key));
    if (run.awaitedExchange < 0)
        run.awaitedAtNs = MonotonicNs() + kVerdictAskNs;
}

// "ID:SEED" as a launcher writes it.
bool ReadGivenTicket(const std::string& given, std::string& ticket, uint32_t& seed) {
    size_t colon = given.find(':');
    // The text from the colon on may be 11 long, so 10 digits at most: enough for 4294967295, and
    // too few to overflow the 64-bit `value`. "none" has no colon and fails here.
    if (colon == std::string::npos || colon + 1 >= given.size() || given.size() - colon > 11)
        return false;
    ticket = given.substr(0, colon);
    uint64_t value = 0;
    for (size_t i = colon + 1; i < given.size(); ++i) {
        if (given[i] < '0' || given[i] > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(given[i] - '0');
    }
    // The cast cuts a larger number, such as 4294967296 to 0, but the next line then returns
    // false; `seed` counts only on true.
    seed = static_cast<uint32_t>(value);
    return IsTicket(ticket) && value <= 0xffffffffull;
}

// Closes the send under way; `run.sending` must still name its entry. Whatever the outcome,
// `exchange` and `sending` are cleared at the end, so PumpOutbox can start the next.
void Answered(OnlineRun& run, const HttpAnswer& answer) {
    int64_t runNumber = 0;
    std::string next, reason;
    std::string runTicket = RunTicketOfEntry(run.sending);
    switch (ReadSubmission(answer, runNumber, next, reason)) {
        case SubmissionOutcome::Accepted:
            // Done before the next send, for which TicketForNextGame is asked with the same run
            // ticket. A failure is told, but the game still counts as sent.
            if (!HandOnTicket(runTicket, next, reason))
                std::fprintf(stderr, "ミルタフ: the run's next ticket was not kept: %s\n",
                             reason.c_str());
            NoteSentGame(run, run.sending, runNumber);
            // Only the first accepted game of this start's run is noted; an entry left from an
            // earlier run has another ticket. NoteSentGame has to come before, as the mode and
            // score are taken from the fields it sets.
            if (!run.dailyDay.empty() && !run.dailyNoted && runTicket == run.runTicket) {
                NoteDailyGame({run.dailyDay, runNumber, run.awaitedMode, run.awaitedScore});
                run.dailyNoted = true;
            }
            // Last, so a crash during the steps above leaves the entry in the outbox.
            RemoveSentEntry(run.sending);
            break;
        case SubmissionOutcome::Refused:
            std::fprintf(stderr, "ミルタフ: the ranking server refused %s: %s\n",
                         run.sending.c_str(), WithJapanese(reason).c_str());
            // Out of the way, or PumpOutbox would take the same entry from the front again and
            // hold up those behind it.
            MoveEntryAside(run.sending, reason);
            break;
        case SubmissionOutcome::TryLater:
            std::fprintf(stderr, "ミルタフ: %s stays in the outbox: %s\n", run.sending.c_str(),
                         reason.c_str());
            run.retryAtNs = MonotonicNs() + kRetryDelayNs;
            break;
    }
    run.exchange = -1;
    run.sending.clear();
}

}  // namespace

void StartOnlineRun(OnlineRun& run, const char* given) {
    std::string reason;
    switch (ReadOnlineSettings(run.settings, reason)) {
        case SettingsState::Offline:
            return;
        case SettingsState::Broken:
            std::fprintf(stderr, "ミルタフ: %s: %s; playing offline\n", kOnlineSettingsFile,
                         reason.c_str());
            return;
        case SettingsState::Online:
            break;
    }
    if (!LoadOrMakePlayerKey(run.key, reason)) {
        std::fprintf(stderr, "ミルタフ: %s: %s; playing offline\n", kPlayerKeyFile, reason.c_str());
        return;
    }
    // Set before the ticket is sought: even when the run ends up unranked, PumpOutbox still sends
    // games left by earlier runs.
    run.joined = true;
    TidyOutbox();
    uint32_t seed = 0;
    std::string ticket;
    if (given != nullptr) {
        if (!ReadGivenTicket(given, ticket, seed))
            return Unranked(run, std::string("no ticket from ") + run.settings.server);
        run.runTicket = ticket;
        GiveSeed(seed);
        return;
    }
    int id = StartHttpExchange(TicketRequest(run.settings.server, kTicketWaitMs, run.daily));
    HttpAnswer answer;
    if (id < 0)
        return Unranked(run, "no exchange could be started");
    // The request is given 1000 ms and the wait 200 ms more, so this holds up start-up for about
    // 1.2 s at most.
    if (!WaitForAnswer(id, kTicketWaitMs + 200, answer))
        return Unranked(run, "no ticket from " + run.settings.server + " in time");
    if (!ReadTicket(answer, ticket, seed, reason, &run.dailyDay))
        return Unranked(run, "no ticket from " + run.settings.server + ": " + reason);
    run.runTicket = ticket;
    GiveSeed(seed);
}

void NoteGameBegins(OnlineRun& run, int64_t frame) {
    if (!run.joined || run.runTicket.empty())
        return;
    // A word takes 5 s at most, a game over 30: the other slot is free.
    int* slot = run.begun[0] < 0 ? &run.begun[0] : run.begun[1] < 0 ? &run.begun[1] : nullptr;
    // A start that fails leaves a negative number in the slot, so it stays free; the message below
    // covers that case as well as two busy slots.
    if (slot != nullptr)
        *slot = StartHttpExchange(GameBegunRequest(run.settings.server, run.runTicket, frame));
    if (slot == nullptr || *slot < 0)
        std::fprintf(stderr,
                     "ミルタフ: the server could not be told the game began; it will "
                     "not be ranked\n");
}

std::string QueueGameForWorld(OnlineRun& run, const std::string& replayName,
                              const std::vector<unsigned char>& replay) {
    if (!run.joined || run.runTicket.empty() || replayName.empty())
        return "";
    std::string entry, reason;
    if (!PutInOutbox(run.runTicket, replayName, replay, entry, reason)) {
        std::fprintf(stderr, "ミルタフ: the game was not put in the outbox: %s/%s: %s\n",
                     kOutboxFolder, entry.c_str(), reason.c_str());
        return "";
    }
    run.lastQueued = entry;
    run.lastQueuedAtNs = MonotonicNs();
    return entry;
}

void PumpOutbox(OnlineRun& run) {
    if (!run.joined)
        return;
    // Before the returns below, so verdicts are asked for even while a send is under way or put
    // off.
    PumpVerdict(run);
    for (int& slot : run.begun) {
        HttpAnswer begun;
        if (slot < 0 || !TakeHttpAnswer(slot, begun))
            continue;
        slot = -1;
        if (begun.status != 202)
            std::fprintf(stderr,
                         "ミルタフ: the server did not hear the game begin (%s); it will not be "
                         "ranked\n",
                         DescribeFailure(begun).c_str());
    }
    // One send at a time: its answer may bring the ticket the same run's next game needs.
    if (run.exchange >= 0) {
        HttpAnswer answer;
        if (TakeHttpAnswer(run.exchange, answer))
            Answered(run, answer);
        return;
    }
    if (MonotonicNs() < run.retryAtNs)
        return;
    std::vector<std::string> waiting = WaitingEntries();
    if (waiting.empty()) {
        // Spares looking through the outbox every frame. A game queued meanwhile may wait up to a
        // second.
        run.retryAtNs = MonotonicNs() + 1'000'000'000;  // looked at again each second
        return;
    }
    const std::string& entry = waiting.front();
    std::vector<unsigned char> replay;
    std::string reason;
    if (!ReadEntry(entry, replay, reason)) {
        MoveEntryAside(entry, "it cannot be read: " + reason);
        return;
    }
    // How long the game waited here, when this start put it here.
    int64_t waitedMs =
        entry == run.lastQueued ? (MonotonicNs() - run.lastQueuedAtNs) / 1'000'000 : -1;
    // `waitedMs` is -1 for an entry of an earlier start and for one that a newer game followed, as
    // only the latest entry's time is kept.
    HttpRequest request =
        SubmissionRequest(run.settings.server, TicketForNextGame(RunTicketOfEntry(entry)),
                          run.settings.name, run.key, replay, waitedMs);
    run.exchange = StartHttpExchange(request);
    if (run.exchange >= 0)
        run.sending = entry;
    else
        run.retryAtNs = MonotonicNs() + 1'000'000'000;
}

void EndOnlineRun(OnlineRun& run, int waitMs) {
    if (run.exchange < 0)
        return;
    HttpAnswer answer;
    // Without an answer in time the entry is not touched and stays in the outbox. Verdicts and
    // begin words under way are not waited for.
    if (WaitForAnswer(run.exchange, waitMs, answer))
        Answered(run, answer);
}
