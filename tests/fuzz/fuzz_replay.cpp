// libFuzzer target: any bytes as a replay file. Refused with a reason, or
// read into a replay that writes back to the very same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "replay/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replay replay;
    std::string reason;
    if (!DecodeReplay(data, size, replay, reason)) {
        if (reason.empty())
            std::abort();
        return 0;
    }
    std::vector<unsigned char> again = EncodeReplay(replay);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    InputCursor cursor;
    FrameInput input;
    uint64_t frames = 0;
    while (frames <= replay.input.frames && NextFrameInput(replay.input, cursor, input))
        frames += 1;
    if (frames != replay.input.frames)
        std::abort();
    return 0;
}
