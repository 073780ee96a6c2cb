// The outbox: games of ranked runs waiting to reach the ranking server, in
// the game directory, each a replay file written whole, so that no crash and
// no lost connection loses one. Named
// "<yyyymmdd-hhmmss>-<mode>-<score>-<run's first ticket>.replay" and sent in
// the order of their names; refused ones are moved to outbox/refused/ beside
// a ".reason" file with the server's words.
#pragma once

#include <string>
#include <vector>

constexpr const char* kOutboxFolder = "outbox";
constexpr const char* kRefusedFolder = "outbox/refused";

bool PutInOutbox(const std::string& runTicket, const std::string& replayName,
                 const std::vector<unsigned char>& replay, std::string& entry, std::string& reason);
// Removes an entry just put there, for a game whose score could not be saved.
void TakeOutOfOutbox(const std::string& entry);

// The entries waiting, the first to send first.
std::vector<std::string> WaitingEntries();
bool ReadEntry(const std::string& entry, std::vector<unsigned char>& replay, std::string& reason);
// The run's first ticket, from the entry's name ("" if it is not an entry's).
std::string RunTicketOfEntry(const std::string& entry);
// The name of the replay the entry was made from: the entry's name without
// its ticket ("" if it is not an entry's).
std::string ReplayNameOfEntry(const std::string& entry);
// The ticket to send the run's next game with: the one the server handed on
// last, else the run's first.
std::string TicketForNextGame(const std::string& runTicket);
bool HandOnTicket(const std::string& runTicket, const std::string& next, std::string& reason);

void RemoveSentEntry(const std::string& entry);
void MoveEntryAside(const std::string& entry, const std::string& why);

struct RefusedGame {
    std::string entry;
    std::string reason;
};
std::vector<RefusedGame> RefusedGames();

// At start: the follow-on tickets of runs with nothing left to send, and the
// temporary files of a crashed write.
void TidyOutbox();
