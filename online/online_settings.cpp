/*
 * Keeps the player's name, server and key in small files. ReadOnlineSettings turns the settings
 * file into one of three states, using the two checks that callers can also run on typed input.
 * The file's absence is what makes the game offline, so LeaveOnline just removes it. The key has
 * its own file, which leaving does not touch, so joining again finds the same one.
 */
#include "online/online_settings.h"

#include <cstring>

#include "platform/system/system_files.h"
#include "platform/system/system_network.h"

namespace {

constexpr size_t kSettingsBytesMax = 4096;
constexpr size_t kKeyBytes = 32;  // 256 bits, written as 64 hexadecimal digits

// The code points of valid UTF-8 without control characters, or -1.
int CountCharacters(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The first byte gives the length: 0xe3 >> 4 is 14, so 3 bytes. A continuation byte in
        // first place matches nothing, gets 0 and is turned down.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is held against the end of the text before the loop below reads on. Refusing
        // newlines also keeps a name to its one line of the settings file.
        if (length == 0 || i + length > text.size() || (length == 1 && (c < 0x20 || c == 0x7f)))
            return -1;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return -1;
        }
        i += length;
        count += 1;
    }
    return count;
}

bool IsHexKey(const std::string& key) {
    if (key.size() != kKeyBytes * 2)
        return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

const char* CheckPlayerName(const std::string& name) {
    int characters = CountCharacters(name);
    if (characters < 0)
        return "the name holds a control character or is not UTF-8";
    // Counted in code points, not bytes: 16 kana pass though they take 48 bytes.
    if (characters == 0 || characters > 16)
        return "the name must be 1 to 16 characters";
    if (name.front() == ' ' || name.back() == ' ')
        return "the name must not begin or end with a space";
    return nullptr;
}

const char* CheckServerAddress(const std::string& server) {
    if (server.rfind("http://", 0) != 0 && server.rfind("https://", 0) != 0)
        return "the server's address must begin with http:// or https://";
    if (server.size() > 200)
        return "the server's address is longer than 200 characters";
    for (char c : server) {
        // Without the cast, a byte above 0x7f would be negative where char is signed and be
        // refused as a control character.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"' || c == '\\')
            return "the server's address holds a space, a quote or a control character";
    }
    return nullptr;
}

SettingsState ReadOnlineSettings(OnlineSettings& settings, std::string& reason) {
    std::string text;
    bool missing = false;
    if (!ReadFileWhole(kOnlineSettingsFile, kSettingsBytesMax, text, reason, &missing))
        return missing ? SettingsState::Offline : SettingsState::Broken;
    // From here on `settings` is overwritten, so its content counts only when Online is returned.
    // A repeated line replaces the earlier one.
    settings = OnlineSettings{};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // edited by hand on Windows
        if (line.empty())
            continue;
        if (line.rfind("name ", 0) == 0)
            settings.name = line.substr(5);
        else if (line.rfind("server ", 0) == 0)
            settings.server = line.substr(7);
        else {
            reason = "a line is neither \"name\" nor \"server\"";
            return SettingsState::Broken;
        }
    }
    const char* wrong = CheckPlayerName(settings.name);
    if (wrong == nullptr)
        wrong = CheckServerAddress(settings.server);
    if (wrong != nullptr) {
        reason = wrong;
        return SettingsState::Broken;
    }
    return SettingsState::Online;
}

bool WriteOnlineSettings(const OnlineSettings& settings, std::string& reason) {
    std::string text = "name " + settings.name + "\nserver " + settings.server + "\n";
    return ReplaceFileWhole(kOnlineSettingsFile, text, reason);
}

bool LeaveOnline(std::string& reason) {
    if (RemoveFile(kOnlineSettingsFile))
        return true;
    // Only when removal fails is the file read, to tell a missing file from one that will not go.
    std::string text;
    bool missing = false;
    if (!ReadFileWhole(kOnlineSettingsFile, kSettingsBytesMax, text, reason, &missing) && missing)
        return true;  // not joined: nothing to leave
    reason = "cannot remove it";
    return false;
}

bool LoadOrMakePlayerKey(std::string& key, std::string& reason) {
    bool missing = false;
    if (ReadFileWhole(kPlayerKeyFile, 256, key, reason, &missing)) {
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
            key.pop_back();
        if (IsHexKey(key))
            return true;
        reason = "it is not a key of the game's";
        return false;
    }
    // A new key is made only when the file is missing. One that is unreadable or malformed is left
    // alone, since the server ties the player's name to the key.
    if (!missing)
        return false;
    unsigned char bytes[kKeyBytes];
    if (!SecureRandomBytes(bytes, sizeof bytes)) {
        reason = "the system gave no random bytes for it";
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    key.clear();
    for (unsigned char byte : bytes) {
        key += kHex[byte >> 4];
        key += kHex[byte & 15];
    }
    std::string text = key + "\n";
    // `key` is already filled if the write fails, so callers must go by the result.
    return ReplacePrivateFileWhole(kPlayerKeyFile, text, reason);
}
