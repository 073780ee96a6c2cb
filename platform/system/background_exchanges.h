// The desktops' background exchanges: a few slots, each served by a thread of
// its own that makes the exchange blocking with the system's HTTP client.
#pragma once

#include "platform/system/system_network.h"

// The blocking exchange, one per desktop system (system_linux.cpp,
// system_windows.cpp); safe to call from several threads at once.
void PerformHttpExchange(const HttpRequest& request, HttpAnswer& answer);
