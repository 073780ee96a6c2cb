#include "online/joining.h"

#include <cstdio>
#include <string>

#include "online/online_run.h"
#include "online/server_reasons.h"
#include "online/world_exchanges.h"

namespace {

// How long joining waits for the server to say whether the name is free.
constexpr int kClaimWaitMs = 2000;

// The name asked of the server for the key before it is used: false (said
// why) when it is another's. Unchecked when no answer comes: the first game
// sent checks it then.
bool ClaimName(const OnlineSettings& settings, const std::string& key) {
    HttpAnswer answer;
    int id = StartHttpExchange(NameClaimRequest(settings.server, settings.name, key, kClaimWaitMs));
    bool answered = id >= 0 && WaitForAnswer(id, kClaimWaitMs + 200, answer);
    std::string reason = answered ? "" : "no answer within 2 s";
    switch (answered ? ReadNameClaim(answer, reason) : NameClaimOutcome::NoAnswer) {
        case NameClaimOutcome::Yours:
            return true;
        case NameClaimOutcome::Refused:
            std::fprintf(stderr, "ミルタフ: cannot join the world rankings as %s: %s\n",
                         settings.name.c_str(), WithJapanese(reason).c_str());
            return false;
        case NameClaimOutcome::NoAnswer:
            std::fprintf(stderr,
                         "ミルタフ: the name %s was not checked at %s (%s): the first game sent "
                         "checks it\n",
                         settings.name.c_str(), settings.server.c_str(), reason.c_str());
            return true;
    }
    return true;
}

}  // namespace

bool ApplyJoining(const JoinRequest& request) {
    std::string reason;
    if (request.joining == Joining::Leave) {
        if (!LeaveOnline(reason)) {
            std::fprintf(stderr, "ミルタフ: cannot leave the world rankings: %s: %s\n",
                         kOnlineSettingsFile, reason.c_str());
            return false;
        }
        std::fprintf(stderr, "ミルタフ: offline: no game is sent\n");
        return true;
    }
    if (request.joining != Joining::Join)
        return true;
    OnlineSettings settings = request.settings;
    OnlineSettings before;
    if (settings.server.empty()) {
        bool joinedBefore = ReadOnlineSettings(before, reason) == SettingsState::Online;
        settings.server = joinedBefore ? before.server : kDefaultServer;
    }
    std::string key;
    if (!LoadOrMakePlayerKey(key, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot join the world rankings: %s: %s\n", kPlayerKeyFile,
                     reason.c_str());
        return false;
    }
    // A launcher that takes the run's ticket (the browser's page) has
    // claimed the name already.
    if (request.ticket == nullptr && !ClaimName(settings, key))
        return false;
    if (!WriteOnlineSettings(settings, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot join the world rankings: %s: %s\n",
                     kOnlineSettingsFile, reason.c_str());
        return false;
    }
    std::fprintf(stderr, "ミルタフ: online as %s at %s\n", settings.name.c_str(),
                 settings.server.c_str());
    return true;
}
