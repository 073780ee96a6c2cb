// The replay file: what goes in comes out, and a file that is cut short,
// damaged, foreign or from another version is refused with its reason.
#include <gtest/gtest.h>

#include <string>

#include "replay/replay_file.h"
#include "replay/replay_folder.h"

namespace {

// Covers the replay encoding and the pruning of the replay folder in memory, without running a
// game. Sample builds one replay whose fields hold unusual values, such as a seed with its top bit
// set, a negative score, and score files that are full, absent and empty. The tests encode it,
// then either read it back or spoil the bytes or runs and expect a refusal, in places with the
// exact reason. Those reasons also fix the order of the decoder's checks, so reordering them can
// fail tests here though every bad file is still refused.
Replay Sample() {
    Replay replay;
    replay.input.seed = 0xdeadbeef;
    int date[6] = {2026, 12, 16, 21, 4, 59};
    std::copy(date, date + 6, replay.input.date);
    replay.scoreFilePresent[0] = true;
    replay.scoreFile[0].assign(48, 7);
    replay.scoreFilePresent[2] = true;  // h.dat absent, k.dat empty
    replay.mode = 4;
    replay.score = -3;
    // The second half pressed by a finger.
    for (int frame = 0; frame < 300; ++frame)
        AppendFrameInput(replay.input, FrameInput{frame % 40 < 3 ? 1 : 0, frame / 10,
                                                  -5 - frame / 50, frame >= 150 && frame % 40 < 3});
    AppendFrameInput(replay.input, FrameInput{4, 700, 9999});  // outside the field
    return replay;
}

TEST(ReplayFile, WhatIsWrittenIsReadBackFrameForFrame) {
    Replay written = Sample();
    // The 301 frames fall into 39 stretches of equal input: x changes every 10 frames (30), eight
    // presses end between those changes (8), and the last frame stands alone (1). The bound leaves
    // room above that.
    EXPECT_LT(written.input.runs.size(), 120u) << "runs of equal frames kept as one";
    std::vector<unsigned char> bytes = EncodeReplay(written);
    Replay read;
    std::string reason;
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_EQ(read.input.seed, written.input.seed);
    EXPECT_EQ(std::vector<int>(read.input.date, read.input.date + 6),
              std::vector<int>(written.input.date, written.input.date + 6));
    // The flag is compared apart from the bytes, because an absent file and an empty one both hold
    // no bytes.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.scoreFilePresent[i], written.scoreFilePresent[i]);
        EXPECT_EQ(read.scoreFile[i], written.scoreFile[i]);
    }
    EXPECT_EQ(read.mode, 4);
    EXPECT_EQ(read.score, -3);
    EXPECT_EQ(read.input.frames, 301u);
    InputCursor a, b;
    FrameInput x, y;
    int frames = 0;
    while (NextFrameInput(written.input, a, x)) {
        ASSERT_TRUE(NextFrameInput(read.input, b, y));
        EXPECT_EQ(x.buttons, y.buttons);
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.touch, y.touch) << frames;
        frames += 1;
    }
    // The loop ends with the written frames, so this is what catches extra frames in the copy.
    EXPECT_FALSE(NextFrameInput(read.input, b, y));
    EXPECT_EQ(frames, 301);
    // y still holds the last frame read, so a NextFrameInput that returns false must leave its
    // output as it was.
    EXPECT_EQ(y.x, 700);
    EXPECT_EQ(y.y, 9999);
}

TEST(ReplayFile, EveryCutAndEveryChangedByteIsRefused) {
    std::vector<unsigned char> bytes = EncodeReplay(Sample());
    // Starts at no bytes at all and stops one byte short of the whole file.
    for (size_t length = 0; length < bytes.size(); ++length) {
        Replay read;
        std::string reason;
        EXPECT_FALSE(DecodeReplay(bytes.data(), length, read, reason)) << length;
        EXPECT_FALSE(reason.empty());
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<unsigned char> changed = bytes;
        // Flipping one bit makes the byte differ whatever it held. The loop reaches the checksum's
        // own bytes too.
        changed[at] ^= 0x20;
        Replay read;
        std::string reason;
        EXPECT_FALSE(DecodeReplay(changed.data(), changed.size(), read, reason)) << at;
    }
}

TEST(ReplayFile, TheReasonSaysWhatIsWrong) {
    std::vector<unsigned char> bytes = EncodeReplay(Sample());
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    std::vector<unsigned char> newer = bytes;
    // Byte 16 holds the version. The checksum is left stale, yet the reason expected is the
    // version, so the version has to be checked first.
    newer[16] = 3;
    std::vector<unsigned char> longer = bytes;
    // The checksum is no longer the last 8 bytes, and still the expected reason is the extra byte:
    // the end of the content must be found before the checksum is judged.
    longer.push_back(0);
    std::vector<unsigned char> flipped = bytes;
    flipped[40] ^= 1;
    const std::string png = "\x89PNG\r\n\x1a\n and more bytes of a picture";
    // 244 bytes with a true checksum that claim 4,294,967,295 frames: refused
    // before anything is run; one frame past six hours too, six hours not.
    Replay endless = Sample();
    // The runs are set directly, since appending four billion frames one by one would take far too
    // long.
    endless.input.runs = {InputRun{UINT32_MAX, FrameInput{}}};
    Replay justOver = Sample();
    // Neither run is over the limit alone; together they make 1,296,001 frames, so the decoder has
    // to add the runs up.
    justOver.input.runs = {InputRun{static_cast<uint32_t>(kReplayFramesMax), FrameInput{}},
                           InputRun{1, FrameInput{1, 0, 0}}};
    Replay sixHours = Sample();
    sixHours.input.runs = {InputRun{static_cast<uint32_t>(kReplayFramesMax), FrameInput{}}};
    std::vector<unsigned char> bytesOfSixHours = EncodeReplay(sixHours);
    Replay read;
    std::string reason;
    EXPECT_TRUE(DecodeReplay(bytesOfSixHours.data(), bytesOfSixHours.size(), read, reason))
        << reason;
    // The limit itself is allowed. sixHours.input.frames still says 301 from Sample, so this count
    // can only have come from the runs.
    EXPECT_EQ(read.input.frames, kReplayFramesMax);
    const char* tooLong =
        "it claims more than 1296000 frames (six hours), more than any run is kept for";
    const Case kCases[] = {
        {"empty", {}, "not a replay file of this game"},
        {"a picture", std::vector<unsigned char>(png.begin(), png.end()),
         "not a replay file of this game"},
        {"cut short", std::vector<unsigned char>(bytes.begin(), bytes.end() - 9), "cut short"},
        {"a newer version", newer, "a replay of version 3, this game reads versions 1 to 2"},
        {"bytes after the end", longer, "damaged (bytes after its end)"},
        {"a changed byte", flipped, "damaged (its checksum does not match)"},
        {"four billion frames", EncodeReplay(endless), tooLong},
        {"a frame over six hours", EncodeReplay(justOver), tooLong},
    };
    for (const Case& c : kCases) {
        Replay read;
        std::string reason;
        EXPECT_FALSE(DecodeReplay(c.bytes.data(), c.bytes.size(), read, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

// The file marked as of version 1, its checksum made anew (FNV-1a over all
// but the checksum's own 8 bytes).
void AsVersionOne(std::vector<unsigned char>& bytes) {
    // Set before hashing, because the checksum covers the version byte. The vector must already
    // hold a whole encoded replay, as neither this index nor the last 8 bytes are checked.
    bytes[16] = 1;
    uint64_t hash = 14695981039346656037ull;
    // Written as i + 8 < size because size() - 8 would wrap round to a huge number for a vector
    // shorter than 8 bytes.
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    // Lowest byte first: i = 0 stores bits 0 to 7 of the hash, i = 7 stores bits 56 to 63.
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + i] = static_cast<unsigned char>(hash >> (8 * i));
}

// Replays kept before fingers were told apart (version 1) still play.
TEST(ReplayFile, AReplayOfTheFirstVersionIsReadWithEveryPressAMouses) {
    Replay written = Sample();
    for (InputRun& run : written.input.runs)
        run.input.touch = false;
    std::vector<unsigned char> bytes = EncodeReplay(written);
    AsVersionOne(bytes);
    Replay read;
    std::string reason;
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_EQ(read.input.frames, 301u);
    // Comparing encoded bytes covers every stored field at once. Both sides are written in the
    // current version, so the old version number does not show.
    EXPECT_EQ(EncodeReplay(read), EncodeReplay(written)) << "the same run, written anew";
    // A version 1 file knows no fingers: the bit is malformed there.
    bytes = EncodeReplay(Sample());
    // With the checksum made good again, only the touch bit is left to refuse, and the reason
    // shows that.
    AsVersionOne(bytes);
    EXPECT_FALSE(DecodeReplay(bytes.data(), bytes.size(), read, reason));
    EXPECT_EQ(reason, "malformed");
}

TEST(ReplayFolder, KeepsEachModesBestForGoodAndTheNewestOthers) {
    std::vector<std::string> names = {
        "20261201-100000-normal-30.replay",  // normal's best
        "20261202-100000-normal-12.replay",    "20261203-100000-hard-9.replay",
        "20261204-100000-hard-9.replay",      // as good as the earlier: not the best
        "20261205-100000-normal-30.replay",   // ties the best, later
        "20261206-100000-kusomuzu-2.replay",  // kusomuzu's only one
        "20261207-100000-normal-14.replay",    "20261208-100000-normal-15.replay", "notes.txt",
        "20261209-100000-normal-1.replay.tmp",
    };
    // The 2 counts replays kept besides the bests. Eight of the ten names are replays: three are
    // bests, two of the other five stay, and three are returned, newest first. The text file and
    // the .tmp name are neither counted nor returned.
    std::vector<std::string> pruned = ReplaysToPrune(names, 2);
    // Bests: normal-30 (12-01), hard-9 (12-03), kusomuzu-2. Others, newest
    // first: 12-08, 12-07 kept; 12-05, 12-04, 12-02 go.
    EXPECT_EQ(pruned, (std::vector<std::string>{"20261205-100000-normal-30.replay",
                                                "20261204-100000-hard-9.replay",
                                                "20261202-100000-normal-12.replay"}));
    // Only five replays are not bests, so a limit of 50 prunes nothing.
    EXPECT_TRUE(ReplaysToPrune(names, 50).empty());
}

}  // namespace
