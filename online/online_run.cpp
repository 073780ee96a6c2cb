#include "online/online_run.h"

#include <cstdio>

#include "online/outbox.h"
#include "online/world_exchanges.h"
#include "platform/platform.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "replay/replay_folder.h"

namespace {

void Unranked(const std::string& why) {
    std::fprintf(stderr, "ミルタフ: this run plays unranked: %s\n", why.c_str());
}

void NoteSentGame(const std::string& entry, int64_t runNumber) {
    std::string mode, reason;
    int score = 0;
    std::string base = entry.substr(0, entry.size() - kTicketDigits - 1 - 7) + ".replay";
    if (!ParseReplayFileName(base, mode, score))
        return;
    std::string line = std::to_string(runNumber) + "," + mode + "," + std::to_string(score) + "\n";
    if (!AppendLineWhole(kSentGamesFile, "run,mode,score\n", line, reason))
        std::fprintf(stderr, "ミルタフ: the sent game was not noted in %s: %s\n", kSentGamesFile,
                     reason.c_str());
}

void Answered(OnlineRun& run, const HttpAnswer& answer) {
    int64_t runNumber = 0;
    std::string next, reason;
    std::string runTicket = RunTicketOfEntry(run.sending);
    switch (ReadSubmission(answer, runNumber, next, reason)) {
        case SubmissionOutcome::Accepted:
            if (!HandOnTicket(runTicket, next, reason))
                std::fprintf(stderr, "ミルタフ: the run's next ticket was not kept: %s\n",
                             reason.c_str());
            NoteSentGame(run.sending, runNumber);
            RemoveSentEntry(run.sending);
            break;
        case SubmissionOutcome::Refused:
            std::fprintf(stderr, "ミルタフ: the ranking server refused %s: %s\n",
                         run.sending.c_str(), reason.c_str());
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

void StartOnlineRun(OnlineRun& run) {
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
    run.joined = true;
    TidyOutbox();
    int id = StartHttpExchange(TicketRequest(run.settings.server, kTicketWaitMs));
    HttpAnswer answer;
    uint32_t seed = 0;
    std::string ticket;
    if (id < 0)
        return Unranked("no exchange could be started");
    if (!WaitForAnswer(id, kTicketWaitMs + 200, answer))
        return Unranked("no ticket from " + run.settings.server + " in time");
    if (!ReadTicket(answer, ticket, seed, reason))
        return Unranked("no ticket from " + run.settings.server + ": " + reason);
    run.runTicket = ticket;
    GiveSeed(seed);
}

std::string QueueGameForWorld(const OnlineRun& run, const std::string& replayName,
                              const std::vector<unsigned char>& replay) {
    if (!run.joined || run.runTicket.empty() || replayName.empty())
        return "";
    std::string entry, reason;
    if (!PutInOutbox(run.runTicket, replayName, replay, entry, reason)) {
        std::fprintf(stderr, "ミルタフ: the game was not put in the outbox: %s/%s: %s\n",
                     kOutboxFolder, entry.c_str(), reason.c_str());
        return "";
    }
    return entry;
}

void PumpOutbox(OnlineRun& run) {
    if (!run.joined)
        return;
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
    HttpRequest request =
        SubmissionRequest(run.settings.server, TicketForNextGame(RunTicketOfEntry(entry)),
                          run.settings.name, run.key, replay);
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
    if (WaitForAnswer(run.exchange, waitMs, answer))
        Answered(run, answer);
}
