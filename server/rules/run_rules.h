// What the server asks of a submitted run before and after it plays it
// again: the limits, the real time its frames must fit, the player's name,
// and the checks that catch simple bots. Pure: tested without a server.
#pragma once

#include <cstdint>
#include <string>

#include "platform/logic/input_record.h"
#include "server/rules/hand_figures.h"

struct ServerLimits {
    int64_t ticketLifetimeMs = 30 * 60 * 1000;  // a ticket unused this long expires
    // A run of N frames takes N/60 s. One sent sooner than that, less this
    // slack for the two clocks' ticks, was not played in real time; one sent
    // later than that plus the late slack (start-up, the ticket's request,
    // saving, sending) was played slowed down or held back.
    int64_t earlySlackMs = 1000;
    int64_t lateSlackMs = 120 * 1000;
    size_t bodyBytesMax = 256 * 1024;
    size_t replayBytesMax = 160 * 1024;
    // Tickets and submissions per address: a steady rate and a burst.
    double requestsPerMinute = 60;  // 0: no limit
    double requestBurst = 20;
    // Reads of the interface (standings, boards, replays, the rankings
    // page) per address: what a player's page asks, many times over.
    double readsPerMinute = 1200;  // 0: no limit
    double readBurst = 200;
    // Runs waiting for their verification; more are refused for a while.
    int64_t queuedRunsMax = 10000;
    // A run taken for verification is another process's to take when its
    // lease runs out: renewed a third of this at a time while it is
    // verified, so a process that dies holds it this long at most.
    int64_t leaseMs = 10 * 1000;
    // A game's frames, from the start the server heard to its arrival, by the
    // server's clock: sooner than they play less this slack (the start's
    // message may come late) was not played in real time; later than they
    // play by more than this slack and share (saving and sending) was played
    // on a slowed clock, or sent late.
    int64_t startEarlySlackMs = 3000;
    int64_t startLateSlackMs = 2000;
    double startLateShare = 0.01;
    // A game that says it waited this long to be sent is late, not slowed.
    int64_t waitedLateMs = 1000;
    // Starts heard for one run at most.
    int startsPerRunMax = 200;
    // Per mode, the score above which a ranked game waits for a moderator.
    ModeScoreCeiling ceilings[3] = {kModeCeilings[0], kModeCeilings[1], kModeCeilings[2]};
    // A game that would enter a mode's top this many of all time, of this
    // week or of today waits for a moderator (0: no top waits; a private
    // server's choice).
    int heldTopOfAllTime = 10, heldTopOfWeek = 10, heldTopOfDay = 3;
};

// The score above which a ranked game of `mode` waits for a moderator.
int ModeCeiling(const ServerLimits& limits, const std::string& mode);

// Null when a run of `frames` fits the time between its ticket and its
// submission; otherwise why not.
const char* CheckRunTiming(uint64_t frames, int64_t issuedMs, int64_t submittedMs,
                           const ServerLimits& limits);

// A game held to the server's clock: its `frames` of the run from the one its
// countdown began on (`gameBegan`), heard beginning at `startMs` (-1: not
// heard), arrived at `submittedMs`, having waited `waitedMs` by its own word
// (-1: it did not say). Kept in time; or unranked (its start unheard, sent
// late, or sooner than its frames play) or refused (played on a slowed
// clock), with the reason.
enum class RealTime { Kept, Unranked, Refused };
RealTime CheckGameRealTime(uint64_t frames, int64_t gameBegan, int64_t startMs, int64_t submittedMs,
                           int64_t waitedMs, const ServerLimits& limits, std::string& reason);

// The frames a ranked run may hold at most: as many as its ticket's lifetime.
uint64_t RunFramesMax(const ServerLimits& limits);

// Whether a player's key looks like one the game makes: 32 to 128 letters,
// digits, '-' or '_'.
bool WellFormedKey(const std::string& key);

// Human plausibility: null, or why a person could not have played so (the
// run is then kept but not ranked). Re-running proves that the input makes
// the score, not that a person made the input: this and the model of the
// hand (server/rules/hand_model.h) catch bots.
// More presses within one second than a hand makes:
constexpr int kClicksPerSecondMax = 20;
const char* CheckHumanInput(const InputRecord& input);
