/*
 * Keeps replays on disk until they can be sent. The folder itself is the queue: nothing is held in
 * memory between calls, and an entry's name carries what the functions need to order it and to
 * match it to its run. PutInOutbox builds that name and RunTicketOfEntry parses it back, which
 * WaitingEntries, ReplayNameOfEntry and TidyOutbox rely on. A small file beside the entries, named
 * after the run's first ticket, holds the ticket to use next. An entry leaves by removal or by
 * being copied to the refused folder, after which TidyOutbox can drop a ticket file no entry
 * needs.
 */
#include "online/outbox.h"

#include <algorithm>

#include "online/world_exchanges.h"
#include "platform/system/system_files.h"

namespace {

constexpr const char* kReplaySuffix = ".replay";
constexpr const char* kTicketSuffix = ".ticket";
constexpr size_t kEntryBytesMax = 1 << 20;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string InOutbox(const std::string& name) {
    return std::string(kOutboxFolder) + "/" + name;
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& reason) {
    return ReplaceFileWhole(path.c_str(), text, reason);
}

}  // namespace

bool PutInOutbox(const std::string& runTicket, const std::string& replayName,
                 const std::vector<unsigned char>& replay, std::string& entry,
                 std::string& reason) {
    std::string base = replayName;
    // The suffix moves behind the ticket: "a.replay" with ticket T becomes "a-T.replay".
    // ReplayNameOfEntry undoes exactly this.
    if (EndsWith(base, kReplaySuffix))
        base.resize(base.size() - std::string(kReplaySuffix).size());
    entry = base + "-" + runTicket + kReplaySuffix;
    if (!MakeDirectory(kOutboxFolder)) {
        reason = "cannot make the folder";
        return false;
    }
    std::string path = InOutbox(entry);
    return ReplaceFileWhole(path.c_str(), replay.data(), replay.size(), reason);
}

void TakeOutOfOutbox(const std::string& entry) {
    // An empty name would make the path the outbox folder itself.
    if (!entry.empty())
        RemoveFile(InOutbox(entry).c_str());
}

std::vector<std::string> WaitingEntries() {
    std::vector<std::string> entries;
    for (const std::string& name : ListDirectory(kOutboxFolder)) {
        if (!RunTicketOfEntry(name).empty())
            entries.push_back(name);
    }
    // The names start with date and time at fixed widths, so byte order is also time order,
    // whatever order the directory was listed in.
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool ReadEntry(const std::string& entry, std::vector<unsigned char>& replay, std::string& reason) {
    std::string bytes;
    if (!ReadFileWhole(InOutbox(entry).c_str(), kEntryBytesMax, bytes, reason))
        return false;
    replay.assign(bytes.begin(), bytes.end());
    return true;
}

std::string RunTicketOfEntry(const std::string& entry) {
    size_t suffix = std::string(kReplaySuffix).size();
    // At least 7 + 32 + 1 = 40 characters: suffix, ticket and dash. Checked first, because the
    // unsigned subtractions below would wrap on a shorter name.
    if (!EndsWith(entry, kReplaySuffix) || entry.size() < suffix + kTicketDigits + 1)
        return "";
    std::string ticket = entry.substr(entry.size() - suffix - kTicketDigits, kTicketDigits);
    if (entry[entry.size() - suffix - kTicketDigits - 1] != '-' || !IsTicket(ticket))
        return "";
    return ticket;
}

std::string ReplayNameOfEntry(const std::string& entry) {
    if (RunTicketOfEntry(entry).empty())
        return "";
    size_t suffix = std::string(kReplaySuffix).size();
    return entry.substr(0, entry.size() - suffix - kTicketDigits - 1) + kReplaySuffix;
}

std::string TicketForNextGame(const std::string& runTicket) {
    std::string next, reason;
    // No file, an unreadable one and one that holds no ticket all fall back to the run's first
    // ticket, which is what a run's first game needs.
    if (ReadFileWhole(InOutbox(runTicket + kTicketSuffix).c_str(), 256, next, reason) &&
        IsTicket(next))
        return next;
    return runTicket;
}

// Filed under the run's first ticket, not the one just used, so each handing on replaces the last
// and waiting entries still find it.
bool HandOnTicket(const std::string& runTicket, const std::string& next, std::string& reason) {
    return MakeDirectory(kOutboxFolder) &&
           WriteWhole(InOutbox(runTicket + kTicketSuffix), next, reason);
}

void RemoveSentEntry(const std::string& entry) {
    RemoveFile(InOutbox(entry).c_str());
}

// The waiting copy is removed only after every step before it succeeded; on a failure the entry
// simply stays in the outbox, and the caller is not told.
void MoveEntryAside(const std::string& entry, const std::string& why) {
    std::vector<unsigned char> replay;
    std::string reason;
    std::string aside = std::string(kRefusedFolder) + "/" + entry;
    // The reason first: a crash between the two leaves the entry to be sent
    // (and refused) again, never a refused game without its reason.
    if (MakeDirectory(kRefusedFolder) && WriteWhole(aside + ".reason", why + "\n", reason) &&
        ReadEntry(entry, replay, reason) &&
        ReplaceFileWhole(aside.c_str(), replay.data(), replay.size(), reason))
        RemoveFile(InOutbox(entry).c_str());
}

std::vector<RefusedGame> RefusedGames() {
    std::vector<RefusedGame> refused;
    for (const std::string& name : ListDirectory(kRefusedFolder)) {
        if (!EndsWith(name, kReplaySuffix))
            continue;
        std::string why, reason;
        std::string path = std::string(kRefusedFolder) + "/" + name + ".reason";
        if (!ReadFileWhole(path.c_str(), 4096, why, reason))
            why = "(the reason cannot be read: " + reason + ")";
        // Drops the newline MoveEntryAside puts after the reason.
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        refused.push_back(RefusedGame{name, why});
    }
    std::sort(refused.begin(), refused.end(),
              [](const RefusedGame& a, const RefusedGame& b) { return a.entry < b.entry; });
    return refused;
}

void TidyOutbox() {
    std::vector<std::string> waiting = WaitingEntries();
    for (const std::string& name : ListDirectory(kOutboxFolder)) {
        if (IsTemporaryName(name)) {
            RemoveFile(InOutbox(name).c_str());
            continue;
        }
        if (!EndsWith(name, kTicketSuffix))
            continue;
        std::string run = name.substr(0, name.size() - std::string(kTicketSuffix).size());
        // While one entry of the run still waits, its ticket file must stay: without it
        // TicketForNextGame would go back to the first ticket.
        bool used = std::any_of(waiting.begin(), waiting.end(), [&](const std::string& entry) {
            return RunTicketOfEntry(entry) == run;
        });
        if (!used)
            RemoveFile(InOutbox(name).c_str());
    }
}
