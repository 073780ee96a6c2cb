// Joining the world rankings under a name (the server asked first whether
// the name is free for the player's key), or leaving them: before a run,
// as the command line asks.
#pragma once

#include "online/online_settings.h"

enum class Joining { AsBefore, Join, Leave };
struct JoinRequest {
    Joining joining = Joining::AsBefore;
    OnlineSettings settings;
    const char* ticket = nullptr;  // taken by the launcher (the browser's page)
};

// Writes the settings as asked; false (said why on stderr in one line) when
// the name is another's or a file cannot be written.
bool ApplyJoining(const JoinRequest& request);
