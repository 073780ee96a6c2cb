// What a player's name may be, and when two names are one: Unicode's
// security mechanisms for identifiers (UTS #39) through ICU's spoof checker,
// so that no look-alike of a taken name can stand beside it in the rankings.
// Pure: tested without a server.
#pragma once

#include <string>

// The name in its compatibility form (NFKC) when it is 1 to 16 characters
// drawn from one script (or Japanese's usual mix of Han, kana and Latin)
// plus the common ones; with no control, format, default-ignorable, blank or
// unassigned character; and with no space but U+0020, never two in a row nor
// at either end. False with the reason otherwise.
bool NormalisePlayerName(const std::string& raw, std::string& name, std::string& reason);

// What the name looks like, case aside (UTS #39's skeleton of its case
// folding): two names with the same skeleton are one name.
std::string NameSkeleton(const std::string& name);
