// The replays as the journal of a game's records. At the end of a game its
// replay is kept first, then its score file, then its history line
// (records/game_records.h); a crash between them leaves a replay that the
// history lacks, and the next start completes that game from it through the
// same path: its score saved where the table still lacks it, its history
// line appended. Temporary files a crash left are removed.
#pragma once

#include "replay/replay_commands.h"

// Runs the newest replay again on the platform in use (the headless one) if
// the history lacks it. Says on stderr what it completed or could not; never
// a reason not to start.
void CompleteInterruptedGame(GameRunner runGame);
