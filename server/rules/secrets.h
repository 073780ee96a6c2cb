// Random tickets and seeds from the system's generator, and the one-way hash
// under which a player's key is kept (the key itself is never stored).
#pragma once

#include <cstdint>
#include <string>

// False when the system's generator fails.
bool RandomHex(size_t bytes, std::string& hex);
bool RandomSeed(uint32_t& seed);
std::string HashKey(const std::string& key);
