/*
 * Run-length codes one input per frame onto a record's end and gives them back in order through a
 * cursor the caller keeps, so reading leaves the record itself unchanged.
 */
#include "platform/logic/input_record.h"

void AppendFrameInput(InputRecord& record, const FrameInput& input) {
    record.frames += 1;
    if (!record.runs.empty()) {
        InputRun& last = record.runs.back();
        // A full run is followed by a second, equal one, so its count never wraps to 0.
        if (last.input.buttons == input.buttons && last.input.x == input.x &&
            last.input.y == input.y && last.input.touch == input.touch &&
            last.frames < UINT32_MAX) {
            last.frames += 1;
            return;
        }
    }
    record.runs.push_back(InputRun{1, input});
}

bool NextFrameInput(const InputRecord& record, InputCursor& cursor, FrameInput& input) {
    while (cursor.run < record.runs.size() && cursor.within >= record.runs[cursor.run].frames) {
        cursor.run += 1;
        cursor.within = 0;
    }
    if (cursor.run >= record.runs.size())
        return false;
    input = record.runs[cursor.run].input;
    cursor.within += 1;
    return true;
}
