// The records an ended game leaves, kept in one order by one function: its
// replay first (the journal from which a game a crash cut short is completed
// at the next start), its entry in the outbox for the world rankings, its
// mode's score table, its history line, and the progress page beside the
// game. The finish of a game and the crash recovery both keep them here.
#pragma once

#include <string>

#include "core/game.h"
#include "platform/platform.h"

struct KeptAlready {
    // The game's replay, kept before a crash cut the rest short ("": none).
    std::string replay;
    // Its score table's file already holds the game.
    bool table = false;
};

// Keeps what `already` does not hold, dated `date`. The game's table in
// `game` already holds its score. False when the table could not be saved:
// then a replay kept here is taken back with the outbox entry (the game is
// in none of the records; a replay kept before stays, the journal to try
// again from), and the game's exit code says so.
bool KeepGameRecords(Game& game, const LocalDate& date, const KeptAlready& already = {});
