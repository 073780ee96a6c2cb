/*
 * The rules for a run's timing, a player's name, a key's form and the pace of its input, each
 * worked out from its arguments with no state kept between calls. The checks that return text give
 * null when the rule is met and otherwise the reason; the name's check gives its reason through a
 * parameter.
 */
#include "server/run_rules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <deque>

#include "platform/platform.h"

const char* CheckRunTiming(uint64_t frames, int64_t issuedMs, int64_t submittedMs,
                           const ServerLimits& limits) {
    int64_t playedMs = static_cast<int64_t>(frames * 1000 / kStepsPerSecond);
    int64_t elapsedMs = submittedMs - issuedMs;
    // Both slacks widen what is allowed, and their limits still pass. For 60000 ms of frames and
    // an early slack of 5000, a run sent after 55000 ms is accepted and one after 54999 is not.
    if (elapsedMs + limits.earlySlackMs < playedMs)
        return "the run was sent sooner than its frames can be played";
    if (elapsedMs > playedMs + limits.lateSlackMs)
        return "the run was sent much later than its frames take to play";
    return nullptr;
}

uint64_t RunFramesMax(const ServerLimits& limits) {
    // Multiplied before it is divided, to keep part seconds: at 60 steps a second, 1500 ms would
    // give 90 frames, not 60.
    return static_cast<uint64_t>(limits.ticketLifetimeMs) * kStepsPerSecond / 1000;
}

bool NormalisePlayerName(const std::string& raw, std::string& name, std::string& reason) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(raw);
    // fromUTF8 turns malformed bytes into U+FFFD: compare round trips.
    std::string back;
    text.toUTF8String(back);
    if (back != raw) {
        reason = "the name is not valid UTF-8";
        return false;
    }
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        reason = "the name cannot be normalised";
        return false;
    }
    // Composed before it is counted, so an "e" followed by a combining acute is one character, and
    // both spellings of the name end as the same bytes.
    icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) {
        reason = "the name cannot be normalised";
        return false;
    }
    // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair is one of the 16.
    // Refusing an empty name here also lets the space check below read a first and a last
    // character.
    int32_t characters = normal.countChar32();
    if (characters < 1 || characters > 16) {
        reason = "the name must be 1 to 16 characters";
        return false;
    }
    // Steps by whole code points, so a proper pair is not taken for two surrogates; only a lone
    // one is refused.
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        UChar32 c = normal.char32At(i);
        switch (u_charType(c)) {
            case U_CONTROL_CHAR:
            case U_FORMAT_CHAR:
            case U_LINE_SEPARATOR:
            case U_PARAGRAPH_SEPARATOR:
            case U_SURROGATE:
            case U_PRIVATE_USE_CHAR:
            case U_UNASSIGNED:
                reason = "the name holds a control, format or unassigned character";
                return false;
            default:
                break;
        }
    }
    if (u_isUWhiteSpace(normal.char32At(0)) ||
        u_isUWhiteSpace(normal.char32At(normal.length() - 1))) {
        reason = "the name begins or ends with a space";
        return false;
    }
    // toUTF8String appends, so the old text must go first. Until here the caller's name is
    // untouched.
    name.clear();
    normal.toUTF8String(name);
    return true;
}

bool WellFormedKey(const std::string& key) {
    if (key.size() < 32 || key.size() > 128)
        return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

const char* CheckHumanReaction(int fastestFirstHitFrames) {
    if (fastestFirstHitFrames >= 0 && fastestFirstHitFrames < kFirstHitFramesMin)
        return "a set's first tile was hit sooner after it appeared than a person can react";
    return nullptr;
}

const char* CheckHumanInput(const InputRecord& input) {
    // Presses (a button going down) within any second of frames.
    std::deque<uint64_t> presses;
    InputCursor cursor;
    FrameInput frame;
    int held = 0;
    uint64_t index = 0;
    while (NextFrameInput(input, cursor, frame)) {
        // Only buttons newly down count: from 1 held to 3, the new bit is 2. A button kept down
        // adds nothing, and two going down on one frame are one press.
        if ((frame.buttons & ~held) != 0) {
            presses.push_back(index);
            // Drops presses a full second old or more. The press just added is never that old, so
            // the loop stops before the queue is empty.
            while (presses.front() + kStepsPerSecond <= index)
                presses.pop_front();
            if (presses.size() > static_cast<size_t>(kClicksPerSecondMax))
                return "more clicks in one second than a hand makes";
        }
        held = frame.buttons;
        ++index;
    }
    return nullptr;
}
