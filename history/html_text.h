// Text of anyone's (a player's name, a server's words) made safe to stand in
// an HTML page: the progress page, the ranking server's page.
#pragma once

#include <string>

std::string EscapeHtml(const std::string& text);
