// Replays: every run records what the game reads (replay.h) and keeps it in
// replays/ when a game's score is saved; a replay runs the game again on
// copies of the score files as they were, in a temporary folder, so the
// player's own files are never touched.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "platform/system.h"

namespace {

// Records a run, stores it with a game's score, and sets up and judges its playback.
// BeginRunRecord starts the record in gSdl.replay, and KeepReplay encodes it to a file when a
// score is handed over. For a playback StartReplay fills the same gSdl.replay from a file and
// switches gSdl.run, after which KeepReplay just notes the score reached; FinishReplay clears the
// copies away and, when verifying, compares that score with the recorded one. StartReplay has to
// run before SDL starts its video and sound, as it picks their drivers through the environment.
constexpr const char* kReplayFolder = "replays";
constexpr size_t kReplaysKept = 50;  // besides each mode's best
// Watching shows the last 35 s (a game's countdown, play and banner, and the
// moment before); earlier frames (the title, earlier games) run unseen.
constexpr uint64_t kFramesShown = 35 * 60;
constexpr size_t kLargestReplay = 64u << 20;
const char* const kScoreFiles[3] = {"n.dat", "h.dat", "k.dat"};

// Appends the file to bytes in blocks and stops once the size has passed the limit, so a result
// larger than the limit means the file was too large. That still returns true: BeginRunRecord cuts
// the excess off, while StartReplay refuses the file.
bool ReadWhole(const std::string& name, std::vector<unsigned char>& bytes, size_t limit) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr)
        return false;
    unsigned char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= limit)
        bytes.insert(bytes.end(), buffer, buffer + count);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// A name for "best-normal" (that mode's highest score, the earliest of
// equals), "last" (the newest), or the file named.
std::string ResolveReplay(const std::string& which) {
    std::string mode;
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
        // For "last" the greatest name in string order wins. For a mode, the empty check lets a
        // first score of 0 be chosen although best starts at 0; of two names with 300 points, the
        // smaller one stays.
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

}  // namespace

// Replaces the whole record, so it must not run during a playback, whose loaded replay lives in
// the same place; SeedRandom calls it only when Playing. A score file that cannot be read is
// marked absent, and StartReplay then makes no copy of it.
void BeginRunRecord(uint32_t seed) {
    gSdl.replay = Replay{};
    gSdl.replay.seed = seed;
    LocalDateTimeNow(gSdl.replay.date);
    for (int i = 0; i < 3; ++i) {
        gSdl.replay.scoreFilePresent[i] =
            ReadWhole(kScoreFiles[i], gSdl.replay.scoreFile[i], kReplayScoreFileMax);
        if (gSdl.replay.scoreFile[i].size() > kReplayScoreFileMax)
            gSdl.replay.scoreFile[i].resize(kReplayScoreFileMax);
    }
    gSdl.framesTaken = 0;
}

bool FrameUnseen() {
    return gSdl.run == SdlPlatform::Verifying ||
           (gSdl.run == SdlPlatform::Watching && gSdl.framesTaken < gSdl.shownFrom);
}

int KeepReplay(int mode, const char* modeName, int score, char* name, int nameSize) {
    if (name != nullptr && nameSize > 0)
        name[0] = '\0';
    if (!PlatformUsable() || modeName == nullptr)
        return -1;
    // A playback writes no file: the score is left for FinishReplay, a later score replacing an
    // earlier one, and -1 tells the caller that no replay was kept.
    if (gSdl.run != SdlPlatform::Playing) {
        gSdl.scored = true;  // what a replay is verified by
        gSdl.scoreReached = score;
        return -1;
    }
    gSdl.replay.mode = mode;
    gSdl.replay.score = score;
    int now[6];
    // Without a clock reading, the file is named after the date in the run's record.
    if (!LocalDateTimeNow(now))
        std::copy(gSdl.replay.date, gSdl.replay.date + 6, now);
    std::string file = ReplayFileName(now, modeName, score);
    std::string path = std::string(kReplayFolder) + "/" + file;
    std::vector<unsigned char> bytes = EncodeReplay(gSdl.replay);
    std::string reason = "cannot make the folder";
    if (!MakeDirectory(kReplayFolder) || !ReplaceFileWhole(path.c_str(), (path + ".tmp").c_str(),
                                                           bytes.data(), bytes.size(), reason)) {
        std::fprintf(stderr, "ミルタフ: the game's replay was not kept: %s: %s\n", path.c_str(),
                     reason.c_str());
        return -1;
    }
    // Pruned after the new file is written, so the listing includes it.
    for (const std::string& old : ReplaysToPrune(ListDirectory(kReplayFolder), kReplaysKept))
        RemoveFile((std::string(kReplayFolder) + "/" + old).c_str());
    if (name != nullptr && nameSize > 0)
        std::snprintf(name, static_cast<size_t>(nameSize), "%s", file.c_str());
    return 0;
}

int StartReplay(const char* which, int verify) {
    if (which == nullptr || !PrepareGameDirectory())
        return -1;
    std::string name = ResolveReplay(which);
    if (name.empty()) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: no such replay in %s/\n", which,
                     kReplayFolder);
        return -1;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWhole(name, bytes, kLargestReplay)) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return -1;
    }
    Replay replay;
    std::string reason = "larger than any replay";
    if (bytes.size() > kLargestReplay ||
        !DecodeReplay(bytes.data(), bytes.size(), replay, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: %s\n", name.c_str(), reason.c_str());
        return -1;
    }
    // The score files as they were, in a folder of their own.
    std::string folder = MakeTemporaryDirectory();
    bool ready = !folder.empty();
    for (int i = 0; i < 3 && ready; ++i) {
        // A file that was missing in the recorded run stays missing here, so the game starts from
        // the same state.
        if (!replay.scoreFilePresent[i])
            continue;
        std::string copy = folder + "/" + kScoreFiles[i];
        ready = ReplaceFileWhole(copy.c_str(), (copy + ".tmp").c_str(), replay.scoreFile[i].data(),
                                 replay.scoreFile[i].size(), reason);
    }
    if (!ready || !EnterDirectory(folder)) {
        std::fprintf(stderr, "ミルタフ: cannot replay %s: no temporary folder for its files\n",
                     name.c_str());
        RemoveDirectoryTree(folder);
        return -1;
    }
    // The playback state is set only once the file is decoded and the folder entered, so the
    // failures above return without switching the run.
    gSdl.run = verify ? SdlPlatform::Verifying : SdlPlatform::Watching;
    gSdl.replay = std::move(replay);
    gSdl.replayCursor = ReplayCursor{};
    gSdl.replayName = name;
    gSdl.replayFolder = folder;
    gSdl.framesTaken = 0;
    // At 60 frames a second 2100 are shown: of 5000 frames the first 2900 run unseen. With 1000
    // frames the result is 0, where the bare unsigned subtraction would wrap round.
    gSdl.shownFrom = gSdl.replay.frames > kFramesShown ? gSdl.replay.frames - kFramesShown : 0;
    gSdl.scored = false;
    if (verify) {
        // As fast as it goes, with no window and no sound.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    return 0;
}

int FinishReplay(int gameExitCode) {
    // The temporary folder is the working directory until here, so it is left before it is
    // deleted.
    ReturnToPreviousDirectory();
    RemoveDirectoryTree(gSdl.replayFolder);
    // A failure of the game itself outranks the score check, and a watched replay is not judged.
    if (gSdl.run != SdlPlatform::Verifying || gameExitCode != 0)
        return gameExitCode;
    if (!gSdl.scored) {
        std::fprintf(stderr, "ミルタフ: %s: the replay ended before its game was scored\n",
                     gSdl.replayName.c_str());
        return 1;
    }
    // Printed even when it differs from the record; the exit code tells the two cases apart.
    std::printf("%d\n", gSdl.scoreReached);
    std::fflush(stdout);
    if (gSdl.scoreReached != gSdl.replay.score) {
        std::fprintf(stderr, "ミルタフ: %s: the replay reached %d, its record says %d\n",
                     gSdl.replayName.c_str(), gSdl.scoreReached, gSdl.replay.score);
        return 1;
    }
    return 0;
}
