/*
 * Turns a replay into bytes and back. EncodeReplay builds the body first, since the header needs
 * its length, then appends a checksum over header and body. DecodeReplay goes from the outside in:
 * magic, version, lengths, checksum, and only then the fields, read through the bounds-checked
 * Reader in the order they were written. A field added or moved on one side has to change on the
 * other, along with the version.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <cstring>

namespace {

const char kMagic[16] = {'M', 'I', 'R', 'U', 'T', 'A', 'F', 'U',
                         '-', 'R', 'E', 'P', 'L', 'A', 'Y', 0};
// 2: a run's buttons byte holds 8 when a finger pressed; 1 has no fingers.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kOldestVersion = 1;
constexpr int kTouchBit = 8;
// 24 bytes, so the body starts at offset 24 and the checksum at 24 plus the body's length.
constexpr size_t kHeader = sizeof kMagic + 4 + 4;  // magic, version, body length
constexpr size_t kChecksum = 8;

uint64_t Fnv1a(const unsigned char* bytes, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads little-endian fields; any read past the end marks the reader bad.
struct Reader {
    // A failed read returns 0 and leaves `at` where it was, and `bad` is never cleared, so a
    // caller may read several fields and test once.
    const unsigned char* at;
    const unsigned char* end;
    bool bad = false;
    uint32_t U32() {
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

std::vector<unsigned char> EncodeReplay(const Replay& replay) {
    std::vector<unsigned char> body;
    Put32(body, replay.input.seed);
    for (int field : replay.input.date)
        Put32(body, static_cast<uint32_t>(field));
    Put32(body, static_cast<uint32_t>(replay.mode));
    Put32(body, static_cast<uint32_t>(replay.score));
    for (int i = 0; i < kModeCount; ++i) {
        // Capped because DecodeReplay refuses a size above the same limit.
        size_t size = std::min(replay.scoreFile[i].size(), kReplayScoreFileMax);
        // An absent file must come with no bytes: the decoder rejects a 0 flag followed by a
        // nonzero size.
        body.push_back(replay.scoreFilePresent[i] ? 1 : 0);
        Put32(body, static_cast<uint32_t>(size));
        body.insert(body.end(), replay.scoreFile[i].begin(),
                    replay.scoreFile[i].begin() + static_cast<long>(size));
    }
    Put32(body, static_cast<uint32_t>(replay.input.runs.size()));
    for (const InputRun& run : replay.input.runs) {
        Put32(body, run.frames);
        // Buttons 1 with a finger is stored as 9; the buttons must stay within the low three bits,
        // or they would run into the touch bit.
        body.push_back(
            static_cast<unsigned char>(run.input.buttons | (run.input.touch ? kTouchBit : 0)));
        Put32(body, static_cast<uint32_t>(run.input.x));
        Put32(body, static_cast<uint32_t>(run.input.y));
    }
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
    Put32(out, kVersion);
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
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
    if (version < kOldestVersion || version > kVersion) {
        reason = "a replay of version " + std::to_string(version) + ", this game reads versions " +
                 std::to_string(kOldestVersion) + " to " + std::to_string(kVersion);
        return false;
    }
    // The header read succeeded, so `count` is at least 24 and the first subtraction cannot wrap;
    // the first test keeps the second from wrapping.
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
    // Filled apart from `replay`, so the caller's copy stays unchanged when decoding fails.
    Replay decoded;
    Reader in{bytes + kHeader, bytes + kHeader + length};
    decoded.input.seed = in.U32();
    for (int& field : decoded.input.date)
        field = in.I32();
    decoded.mode = in.I32();
    decoded.score = in.I32();
    for (int i = 0; i < kModeCount && !in.bad; ++i) {
        uint8_t present = in.U8();
        uint32_t size = in.U32();
        // The size is held against the bytes left before they are copied, so a false length cannot
        // read past the body.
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
        InputRun run{};
        run.frames = in.U32();
        int buttons = in.U8();
        run.input.buttons = buttons & 7;
        run.input.touch = version >= 2 && (buttons & kTouchBit) != 0;
        run.input.x = in.I32();
        run.input.y = in.I32();
        // A byte of 9 is button 1 with a finger in version 2, but malformed in version 1, which
        // allows 7 at most.
        if (run.frames == 0 || buttons > (version >= 2 ? 15 : 7))
            in.bad = true;
        // The file does not store the total; it is summed here from the runs.
        decoded.input.frames += run.frames;
        decoded.input.runs.push_back(run);
        if (decoded.input.frames > kReplayFramesMax) {
            reason = "it claims more than " + std::to_string(kReplayFramesMax) +
                     " frames (six hours), more than any run is kept for";
            return false;
        }
    }
    // Bytes left over in the body are refused as well as a read past its end.
    if (in.bad || in.at != in.end) {
        reason = "malformed";
        return false;
    }
    replay = std::move(decoded);
    return true;
}
