// A run's part in the world rankings. Offline (no settings file) nothing here
// opens a connection. Online, start-up takes a ticket, whose seed the run's
// random numbers use, and every saved game of the run goes to the outbox and
// from there to the server, in the background: the game never waits on the
// network once it shows its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/online_settings.h"

// How long start-up waits for a ticket before the run plays unranked.
constexpr int kTicketWaitMs = 1000;
// After a failed send, the outbox waits this long before the next try.
constexpr int64_t kRetryDelayNs = 30'000'000'000;

struct OnlineRun {
    bool joined = false;
    OnlineSettings settings;
    std::string key;
    std::string runTicket;  // the run's first ticket; "" when the run is unranked
    int exchange = -1;      // the send under way, or -1
    std::string sending;    // its outbox entry
    int64_t retryAtNs = 0;  // no send before this
};

// Start-up, before the platform starts: with the game directory's settings
// online, takes a ticket and gives its seed to the platform; prints one line
// when the run plays unranked (or the settings are broken, then offline).
// `given`: a ticket the program's launcher took ("ID:SEED", or "none" when
// it had none), as the browser's page does while the game downloads.
void StartOnlineRun(OnlineRun& run, const char* given = nullptr);
// At a game's save, for a ranked run: the run so far into the outbox. The
// entry's name ("" when none was put there: it says why on stderr).
std::string QueueGameForWorld(const OnlineRun& run, const std::string& replayName,
                              const std::vector<unsigned char>& replay);
// Once a frame: looks at the send under way, or starts the next.
void PumpOutbox(OnlineRun& run);
// At the end: lets a send under way finish for up to `waitMs`.
void EndOnlineRun(OnlineRun& run, int waitMs);

// The file where sent games are noted (run number, mode, score), for the
// player's standing (world_view.h).
constexpr const char* kSentGamesFile = "world-runs.csv";
