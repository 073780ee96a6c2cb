// The HTTP interface: JSON under /api/v1, the rankings page, and the browser
// build's files at / when a site folder is given.
#pragma once

#include "server/http/routes.h"
#include "server/rules/server_state.h"

// False (answered 429 with Retry-After) when the address has asked too often.
bool WithinRate(ServerState& state, RateLimiter& limiter, const HttpRequest& request,
                HttpResponse& response);

// The limits taken from state.limits, then the routes.
void AddRoutes(Routes& routes, ServerState& state);
