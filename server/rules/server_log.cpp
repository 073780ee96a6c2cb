#include "server/rules/server_log.h"

#include <cstdio>

#include "server/rules/server_state.h"

void LogLine(nlohmann::json line) {
    line["time_ms"] = NowMs();
    // One fputs a line: stdio's lock keeps lines from threads whole.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fputs(text.c_str(), stderr);
}
