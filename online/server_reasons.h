// The ranking server's reasons as a player reads them: the server speaks
// English (its logs and its interface keep it); a player is also told in
// Japanese what happened and what to do.
#pragma once

#include <string>

// The Japanese for a reason the server gives (matched on its start, so that
// the figures it adds are kept in the English), or null for one it does not
// know.
const char* ReasonInJapanese(const std::string& reason);

// `said` followed by its Japanese in 「」 where the reason is known.
std::string WithJapanese(const std::string& said);
