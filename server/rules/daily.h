// The daily's seed, made from a secret of the server's own and the date, so
// nobody knows it before the day begins and everyone gets the same one on
// that day (the days themselves: platform/logic/japan_days.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/logic/japan_days.h"

// HMAC-SHA-256 of the day under the secret, its first four bytes.
uint32_t DailySeed(const std::string& secret, const std::string& day);
