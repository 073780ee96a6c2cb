// What runs beside the interface until the server stops.
#pragma once

#include "server/rules/server_state.h"

// Plays queued runs again until stopping: one at a time (the game's platform
// is one per process). Each verdict logged and counted.
void VerifyQueuedRuns(ServerState& state);

// Until stopping, once a second: the queue's depth and age for the metrics,
// and a log line when the database stops answering and when it answers
// again; once a minute, the shared rate limits' idle buckets dropped.
void WatchDatabase(ServerState& state);
