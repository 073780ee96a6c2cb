// Moderators: the games a hand's model cannot judge (ranked above their
// mode's ceiling) wait for one to approve or refuse them, and any ranked
// game may be removed with a reason. A page at /moderation and JSON under
// /api/v1/moderation, both behind a moderator's token (Authorization:
// Bearer), whose hash alone is stored; every decision kept and logged.
#pragma once

#include <string>

#include "server/rules/api.h"

void AddModerationRoutes(Routes& routes, ServerState& state);

// Whether the request carries a moderator's token (a wrong one is No, and
// counted against the address's rate as any moderator's request is).
enum class ModeratorCheck { Yes, No, Unavailable };
ModeratorCheck ModeratorAsking(ServerState& state, const HttpRequest& request);

// mirutafu-server --add-moderator NAME: the token, made and shown once, in
// `token`; false with the reason.
bool MakeModerator(Store& store, const std::string& name, std::string& token, std::string& reason);
