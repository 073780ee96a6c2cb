// What every route of the interface answers with: JSON bodies, refusals with
// their reason, the database away, and the run numbers and times they name.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/http/http_message.h"

void Answer(HttpResponse& response, int status, const nlohmann::json& body);
void Refuse(HttpResponse& response, int status, const std::string& reason);
// The database did not answer: the same request may be sent again.
void Unavailable(HttpResponse& response);

// A run's number in a path: 1 to 18 digits.
bool ParseRunId(const std::string& text, int64_t& id);
// Milliseconds since 1970 as 2026-12-17T07:13:52Z.
std::string IsoTime(int64_t ms);
