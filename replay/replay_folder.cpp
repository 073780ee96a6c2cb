/*
 * Keeps replay files in one folder, using the file name as the index: date, mode and score are
 * read back from it, so a replay is chosen without being opened. KeepReplayOfGame encodes a run,
 * writes it and then prunes the folder; ForgetKeptReplay takes such a file away again by the name
 * returned. Pruning and lookup both go through ParseReplayFileName, so a file whose name does not
 * parse is neither counted nor chosen as a replay.
 */
#include "replay/replay_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/system/system_files.h"
#include "replay/replay_file.h"

// Zero padding gives the stamp a fixed width, so comparing names as text compares their times:
// 2024-1-5 9:30:07, hard, 42 gives "20240105-093007-hard-42.replay".
std::string ReplayFileName(const int date[6], const char* mode, int score) {
    char name[96];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%s-%d.replay", date[0], date[1],
                  date[2], date[3], date[4], date[5], mode, score);
    return name;
}

bool ParseReplayFileName(const std::string& name, std::string& mode, int& score) {
    char day[9] = {}, time[7] = {}, found[16] = {};
    int used = 0;
    // The widths are only upper limits, hence the length checks on both digit runs. `used` stays 0
    // unless the text matched through ".replay", and comparing it with the size refuses anything
    // after that. A negative score parses too, as in "-hard--3.replay". On false, `score` may
    // already be overwritten; `mode` is not.
    if (std::sscanf(name.c_str(), "%8[0-9]-%6[0-9]-%15[a-z]-%d.replay%n", day, time, found, &score,
                    &used) != 4 ||
        static_cast<size_t>(used) != name.size() || std::strlen(day) != 8 || std::strlen(time) != 6)
        return false;
    mode = found;
    return true;
}

bool ParseReplayFileDate(const std::string& name, int date[6]) {
    std::string mode;
    int score = 0;
    return ParseReplayFileName(name, mode, score) &&
           std::sscanf(name.c_str(), "%4d%2d%2d-%2d%2d%2d", &date[0], &date[1], &date[2], &date[3],
                       &date[4], &date[5]) == 6;
}

std::vector<std::string> ReplaysToPrune(const std::vector<std::string>& names, size_t keepOthers) {
    struct Kept {
        std::string name;
        std::string mode;
        int score;
    };
    std::vector<Kept> replays;
    for (const std::string& name : names) {
        Kept kept{name, "", 0};
        if (ParseReplayFileName(name, kept.mode, kept.score))
            replays.push_back(kept);
    }
    // Oldest first: the stamp leads the name.
    std::sort(replays.begin(), replays.end(),
              [](const Kept& a, const Kept& b) { return a.name < b.name; });
    // Points into `replays`, which must not grow or be reordered from here on.
    std::map<std::string, const Kept*> best;
    for (const Kept& replay : replays) {
        auto found = best.find(replay.mode);
        // Strictly greater, going from the oldest: of 30, 45, 45 the first 45 stays the best.
        if (found == best.end() || replay.score > found->second->score)
            best[replay.mode] = &replay;
    }
    std::vector<std::string> pruned;
    size_t others = 0;
    for (auto it = replays.rbegin(); it != replays.rend(); ++it) {
        // Compared by address, so an equal score in the same mode still counts among the others.
        if (best[it->mode] == &*it)
            continue;
        others += 1;
        if (others > keepOthers)
            pruned.push_back(it->name);
    }
    return pruned;
}

std::string KeepReplayOfGame(const Game& game, const LocalDate& date,
                             std::vector<unsigned char>* kept) {
    const InputRecord* input = RecordedInput();
    const ModeInfo* mode = FindMode(game.mode);
    if (input == nullptr || mode == nullptr)
        return "";
    if (input->frames > kReplayFramesMax) {
        std::fprintf(
            stderr,
            "ミルタフ: the game's replay was not kept: the run has lasted over six hours\n");
        return "";
    }
    Replay replay;
    replay.input = *input;
    // The bytes read at the start, not the present tables: StepFinish has already inserted this
    // game's score, and a playback loads these copies in place of the files.
    for (int i = 0; i < kModeCount; ++i) {
        const Game::ScoreFilesAtStart& files = game.scoreFilesAtStart;
        replay.scoreFilePresent[i] = true;  // the run could not have started without it
        replay.scoreFile[i].assign(files.bytes[i], files.bytes[i] + files.length[i]);
    }
    replay.mode = game.mode;
    replay.score = game.hits - game.misses;
    const int now[6] = {date.year, date.month, date.day, date.hour, date.minute, date.second};
    std::string file = ReplayFileName(now, mode->name, replay.score);
    std::string path = std::string(kReplayFolder) + "/" + file;
    std::vector<unsigned char> bytes = EncodeReplay(replay);
    // Stands if MakeDirectory fails, since ReplaceFileWhole is then not called to give its own
    // reason.
    std::string reason = "cannot make the folder";
    if (!MakeDirectory(kReplayFolder) ||
        !ReplaceFileWhole(path.c_str(), bytes.data(), bytes.size(), reason)) {
        std::fprintf(stderr, "ミルタフ: the game's replay was not kept: %s: %s\n", path.c_str(),
                     reason.c_str());
        return "";
    }
    PruneReplays();
    if (kept != nullptr)
        *kept = std::move(bytes);
    return file;
}

void ForgetKeptReplay(const std::string& name) {
    if (name.empty())
        return;
    RemoveFile((std::string(kReplayFolder) + "/" + name).c_str());
    RemoveEmptyDirectory(kReplayFolder);  // made for it alone: gone with it
}

int PruneReplays() {
    std::vector<std::string> names = ListDirectory(kReplayFolder);
    std::vector<std::string> doomed;
    // Left by a crash in the middle of a save.
    for (const std::string& name : names) {
        if (IsTemporaryName(name))
            doomed.push_back(name);
    }
    std::vector<std::string> pruned = ReplaysToPrune(names, kReplaysKept);
    doomed.insert(doomed.end(), pruned.rbegin(), pruned.rend());  // the oldest first
    // Cut after ordering: with 2 temporary files and 10 replays to go, both temporaries and the 6
    // oldest replays go now, and 4 replays wait for a later save.
    if (doomed.size() > kPrunedAtOnce)
        doomed.resize(kPrunedAtOnce);
    for (const std::string& name : doomed)
        RemoveFile((std::string(kReplayFolder) + "/" + name).c_str());
    return static_cast<int>(doomed.size());
}

std::string ResolveReplay(const std::string& which) {
    std::string mode;
    // "*" cannot clash with a mode read from a file name, which holds only a to z.
    if (which == "last")
        mode = "*";
    else if (which.rfind("best-", 0) == 0)
        mode = which.substr(5);
    else
        return which;
    std::string chosen;
    int best = 0;
    for (const std::string& name : ListDirectory(kReplayFolder)) {
        std::string found;
        int score = 0;
        if (!ParseReplayFileName(name, found, score))
            continue;
        // For "last", the greatest name is the newest. Otherwise ties go to the smaller name, so
        // the listing's order does not matter. The empty check lets a first score of 0 or below
        // win, although `best` starts at 0.
        bool better = mode == "*" ? name > chosen
                                  : found == mode && (chosen.empty() || score > best ||
                                                      (score == best && name < chosen));
        if (better) {
            chosen = name;
            best = score;
        }
    }
    return chosen.empty() ? "" : std::string(kReplayFolder) + "/" + chosen;
}
