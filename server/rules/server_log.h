// The server's log: one JSON line on stderr per request and per event (the
// start and its settings, each verdict, the database going away and coming
// back, each moderator's decision, the stop). Never a key, token or
// password: the callers put none in.
#pragma once

#include <nlohmann/json.hpp>

// `line` with "time_ms" (milliseconds since 1970, UTC) added, written whole.
void LogLine(nlohmann::json line);
