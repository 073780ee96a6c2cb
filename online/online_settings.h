// Joining the world rankings: the player's name and server, kept in the game
// directory, and the player's secret key beside the scores. A game directory
// without the settings file plays offline and sends nothing.
#pragma once

#include <string>

constexpr const char* kOnlineSettingsFile = "online.cfg";
constexpr const char* kPlayerKeyFile = "player.key";
// The ranking server ./run-server starts on this machine.
constexpr const char* kDefaultServer = "http://127.0.0.1:8787";

struct OnlineSettings {
    std::string name;
    std::string server;  // "http://HOST[:PORT]" or https, without a trailing slash
};

// Null when `name` can be a player's name (1 to 16 characters of UTF-8, no
// control characters), else why not; the same for a server's address.
const char* CheckPlayerName(const std::string& name);
const char* CheckServerAddress(const std::string& server);

enum class SettingsState { Offline, Online, Broken };
// Broken (with `reason`) when the file is there but cannot be read or is
// not the game's.
SettingsState ReadOnlineSettings(OnlineSettings& settings, std::string& reason);
// Written whole; LeaveOnline removes the file (the key stays: the name is
// still the player's when they come back).
bool WriteOnlineSettings(const OnlineSettings& settings, std::string& reason);
bool LeaveOnline(std::string& reason);

// The player's key, made from the system's secret random bytes on the first
// online run and kept, readable by the player alone where that can be said.
bool LoadOrMakePlayerKey(std::string& key, std::string& reason);
