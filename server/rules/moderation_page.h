// The moderators' page and its script, served as they stand: the held
// games read through the moderation interface with the moderator's token.
#pragma once

extern const char kModerationPage[];
extern const char kModerationScript[];
