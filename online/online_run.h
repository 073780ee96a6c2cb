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
    bool daily = false;       // asked: the day's daily run, whose ticket says its day
    std::string dailyDay;     // the day the daily ticket serves ("YYYY-MM-DD")
    bool dailyNoted = false;  // the daily run's first game is in kDailiesFile
    OnlineSettings settings;
    std::string key;
    std::string runTicket;       // the run's first ticket; "" when the run is unranked
    int exchange = -1;           // the send under way, or -1
    std::string sending;         // its outbox entry
    int64_t retryAtNs = 0;       // no send before this
    int begun[2] = {-1, -1};     // words that a game began, under way (-1: none)
    std::string lastQueued;      // the outbox entry of this start's latest game
    int64_t lastQueuedAtNs = 0;  // when it was put there
    // The latest sent game's verdict, asked for until it comes: its rank is
    // told on stdout.
    int64_t awaitedRun = 0;   // 0: none awaited
    std::string awaitedGame;  // "the normal game of 47"
    std::string awaitedMode;  // "normal"
    int awaitedScore = 0;
    int awaitedExchange = -1;
    int awaitedTries = 0;
    int64_t awaitedAtNs = 0;  // the next ask, not before
};

// Start-up, before the platform starts: with the game directory's settings
// online, takes a ticket and gives its seed to the platform; prints one line
// when the run plays unranked (or the settings are broken, then offline).
// `given`: a ticket the program's launcher took ("ID:SEED", or "none" when
// it had none), as the browser's page does while the game downloads.
void StartOnlineRun(OnlineRun& run, const char* given = nullptr);
// As a game's countdown begins on the run's `frame`: for a ranked run, the
// server is told at once (it holds the game's frames to its own clock from
// then); the game does not wait for its answer.
void NoteGameBegins(OnlineRun& run, int64_t frame);
// At a game's save, for a ranked run: the run so far into the outbox. The
// entry's name ("" when none was put there: it says why on stderr).
std::string QueueGameForWorld(OnlineRun& run, const std::string& replayName,
                              const std::vector<unsigned char>& replay);
// Once a frame: looks at the send under way, or starts the next.
void PumpOutbox(OnlineRun& run);
// At the end: lets a send under way finish for up to `waitMs`.
void EndOnlineRun(OnlineRun& run, int waitMs);

// The file where sent games are noted (run number, mode, score), for the
// player's standing (world_view.h).
constexpr const char* kSentGamesFile = "world-runs.csv";
