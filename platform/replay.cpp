/*
 * Gathers a run's input frame by frame, packs it with its seed, date, score and score files into
 * one checksummed block of bytes, and unpacks such a block again. Decoding checks the magic,
 * version, length and checksum in that order before it reads the body, and hands over a replay
 * only when all of it is well formed. The file names carry the date, mode and score, and pruning
 * works from those names alone, without opening a file.
 */
#include "platform/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

const char kMagic[16] = {'M', 'I', 'R', 'U', 'T', 'A', 'F', 'U',
                         '-', 'R', 'E', 'P', 'L', 'A', 'Y', 0};
constexpr uint32_t kVersion = 1;
// 24 bytes; with the checksum, no valid file is shorter than 32.
constexpr size_t kHeader = sizeof kMagic + 4 + 4;  // magic, version, body length
constexpr size_t kChecksum = 8;

// FNV-1a, 64 bits: the byte goes in before the multiplication. Changing the order or a constant
// would make every stored replay fail its checksum.
uint64_t Fnv1a(const unsigned char* bytes, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Lowest byte first whatever the machine, as Reader::U32 expects: 0x0102 is written 02 01 00 00.
void Put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads little-endian fields; any read past the end marks the reader bad.
struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool bad = false;
    uint32_t U32() {
        // A failed read returns 0 and does not advance, so callers may read several fields in a
        // row and test `bad` once afterwards.
        if (end - at < 4) {
            bad = true;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(at[i]) << (8 * i);
        at += 4;
        return value;
    }
    int I32() { return static_cast<int32_t>(U32()); }
    uint8_t U8() {
        if (at == end) {
            bad = true;
            return 0;
        }
        return *at++;
    }
};

}  // namespace

void AppendReplayFrame(Replay& replay, const ReplayInput& input) {
    replay.frames += 1;
    if (!replay.runs.empty()) {
        ReplayRun& last = replay.runs.back();
        // Equal neighbours share a run until its count is full; a new run then follows, since a
        // count wrapped to 0 would be skipped on reading and refused by DecodeReplay.
        if (last.input.buttons == input.buttons && last.input.x == input.x &&
            last.input.y == input.y && last.frames < UINT32_MAX) {
            last.frames += 1;
            return;
        }
    }
    replay.runs.push_back(ReplayRun{1, input});
}

bool NextReplayFrame(const Replay& replay, ReplayCursor& cursor, ReplayInput& input) {
    // A loop rather than a single step, so that runs of no frames are passed over too.
    while (cursor.run < replay.runs.size() && cursor.within >= replay.runs[cursor.run].frames) {
        cursor.run += 1;
        cursor.within = 0;
    }
    if (cursor.run >= replay.runs.size())
        return false;
    input = replay.runs[cursor.run].input;
    cursor.within += 1;
    return true;
}

// The order and width of the fields are the file format: DecodeReplay reads them back in the same
// order, so a change here needs one there and a new kVersion.
std::vector<unsigned char> EncodeReplay(const Replay& replay) {
    std::vector<unsigned char> body;
    Put32(body, replay.seed);
    for (int field : replay.date)
        Put32(body, static_cast<uint32_t>(field));
    Put32(body, static_cast<uint32_t>(replay.mode));
    Put32(body, static_cast<uint32_t>(replay.score));
    for (int i = 0; i < 3; ++i) {
        // A longer score file is cut to the limit, because the decoder refuses any size above it.
        size_t size = std::min(replay.scoreFile[i].size(), kReplayScoreFileMax);
        body.push_back(replay.scoreFilePresent[i] ? 1 : 0);
        Put32(body, static_cast<uint32_t>(size));
        body.insert(body.end(), replay.scoreFile[i].begin(),
                    replay.scoreFile[i].begin() + static_cast<long>(size));
    }
    Put32(body, static_cast<uint32_t>(replay.runs.size()));
    for (const ReplayRun& run : replay.runs) {
        Put32(body, run.frames);
        // Buttons take one byte, and the decoder accepts only 0 to 7.
        body.push_back(static_cast<unsigned char>(run.input.buttons));
        Put32(body, static_cast<uint32_t>(run.input.x));
        Put32(body, static_cast<uint32_t>(run.input.y));
    }
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
    Put32(out, kVersion);
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // Taken over the header as well as the body, so a damaged length or version is noticed too.
    uint64_t checksum = Fnv1a(out.data(), out.size());
    Put32(out, static_cast<uint32_t>(checksum));
    Put32(out, static_cast<uint32_t>(checksum >> 32));
    return out;
}

bool DecodeReplay(const unsigned char* bytes, size_t count, Replay& replay, std::string& reason) {
    if (count < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        reason = "not a replay file of this game";
        return false;
    }
    Reader header{bytes + sizeof kMagic, bytes + count};
    uint32_t version = header.U32();
    uint32_t length = header.U32();
    if (header.bad) {
        reason = "cut short";
        return false;
    }
    if (version != kVersion) {
        reason = "a replay of version " + std::to_string(version) + ", this game reads version " +
                 std::to_string(kVersion);
        return false;
    }
    // The header was read whole, so count is at least kHeader and the subtractions cannot wrap;
    // adding to an untested length could.
    if (count - kHeader < kChecksum || count - kHeader - kChecksum < length) {
        reason = "cut short";
        return false;
    }
    if (count != kHeader + length + kChecksum) {
        reason = "damaged (bytes after its end)";
        return false;
    }
    Reader sum{bytes + kHeader + length, bytes + count};
    uint64_t stored = sum.U32();
    stored |= static_cast<uint64_t>(sum.U32()) << 32;
    if (stored != Fnv1a(bytes, kHeader + length)) {
        reason = "damaged (its checksum does not match)";
        return false;
    }
    Replay decoded;
    Reader in{bytes + kHeader, bytes + kHeader + length};
    decoded.seed = in.U32();
    for (int& field : decoded.date)
        field = in.I32();
    decoded.mode = in.I32();
    decoded.score = in.I32();
    for (int i = 0; i < 3 && !in.bad; ++i) {
        uint8_t present = in.U8();
        uint32_t size = in.U32();
        // An absent file must have size 0, and the size is held against the bytes left before
        // anything is copied.
        if (present > 1 || size > kReplayScoreFileMax || (!present && size != 0) ||
            static_cast<size_t>(in.end - in.at) < size) {
            in.bad = true;
            break;
        }
        decoded.scoreFilePresent[i] = present == 1;
        decoded.scoreFile[i].assign(in.at, in.at + size);
        in.at += size;
    }
    uint32_t runs = in.U32();
    // Each run takes 13 bytes: a count beyond what is left is malformed.
    if (!in.bad && static_cast<size_t>(in.end - in.at) / 13 < runs)
        in.bad = true;
    for (uint32_t r = 0; r < runs && !in.bad; ++r) {
        ReplayRun run{};
        run.frames = in.U32();
        run.input.buttons = in.U8();
        run.input.x = in.I32();
        run.input.y = in.I32();
        // AppendReplayFrame never makes an empty run, so a zero count means a malformed file.
        if (run.frames == 0 || run.input.buttons > 7)
            in.bad = true;
        // The total is not stored in the file; it is rebuilt here from the runs.
        decoded.frames += run.frames;
        decoded.runs.push_back(run);
    }
    // The body must be used up exactly: two runs in 30 bytes take 26, and the 4 left over make it
    // malformed.
    if (in.bad || in.at != in.end) {
        reason = "malformed";
        return false;
    }
    // The caller's replay is touched only here, so after a failure it is unchanged and only
    // `reason` is set.
    replay = std::move(decoded);
    return true;
}

std::string ReplayFileName(const int date[6], const char* mode, int score) {
    char name[96];
    // Zero padding makes names sort by time. The mode has to be 1 to 15 lower-case letters for
    // ParseReplayFileName to read it back.
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%s-%d.replay", date[0], date[1],
                  date[2], date[3], date[4], date[5], mode, score);
    return name;
}

bool ParseReplayFileName(const std::string& name, std::string& mode, int& score) {
    char day[9] = {}, time[7] = {}, found[16] = {};
    int used = 0;
    // A wrong ending still yields four fields but leaves `used` at 0. The scanset widths are only
    // upper limits, hence the length checks. `score` may be overwritten even when the name is
    // refused; `mode` is not.
    if (std::sscanf(name.c_str(), "%8[0-9]-%6[0-9]-%15[a-z]-%d.replay%n", day, time, found, &score,
                    &used) != 4 ||
        static_cast<size_t>(used) != name.size() || std::strlen(day) != 8 || std::strlen(time) != 6)
        return false;
    mode = found;
    return true;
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
        // Names of another form are left out, so they are never offered for deletion.
        if (ParseReplayFileName(name, kept.mode, kept.score))
            replays.push_back(kept);
    }
    // Oldest first: the stamp leads the name.
    std::sort(replays.begin(), replays.end(),
              [](const Kept& a, const Kept& b) { return a.name < b.name; });
    // Points into `replays`, which must not be sorted or grown from here on.
    std::map<std::string, const Kept*> best;
    for (const Kept& replay : replays) {
        auto found = best.find(replay.mode);
        // Strictly greater, so of equal scores the oldest stays the best.
        if (found == best.end() || replay.score > found->second->score)
            best[replay.mode] = &replay;
    }
    std::vector<std::string> pruned;
    size_t others = 0;
    // From the newest back, each mode's best is passed over uncounted and the first keepOthers of
    // the rest survive, all modes together. With scores 500, 800, 800 of one mode, oldest first,
    // and keepOthers 1, the first 800 is the best, the newest is kept and the 500 is pruned.
    for (auto it = replays.rbegin(); it != replays.rend(); ++it) {
        if (best[it->mode] == &*it)
            continue;
        others += 1;
        if (others > keepOthers)
            pruned.push_back(it->name);
    }
    return pruned;
}
