#include "server/rules/hand_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/logic/steps.h"

namespace {

constexpr double kFrameMs = 1000.0 / kStepsPerSecond;
// A position held this many frames or more is a pointer at rest, not one
// sampled while it moves (a pointer that reaches the game six times a
// second or more: a remote desktop, a busy browser).
constexpr int kRestFrames = 10;

double MovingMs(const HandFigures& hand, double distance, int size) {
    return 1000.0 * std::log2(distance / size + 1.0) / hand.throughputBitsPerSecond;
}

// The record's frames from `base` to `last`, one entry each.
struct Pointer {
    std::vector<FrameInput> frames;
    int base = 0;
    const FrameInput& At(int frame) const {
        size_t at = static_cast<size_t>(std::max(frame - base, 0));
        return frames[std::min(at, frames.size() - 1)];
    }
};

Pointer PointerBetween(const InputRecord& input, int base, int last) {
    Pointer pointer;
    pointer.base = base;
    InputCursor cursor;
    FrameInput frame;
    for (int index = 0; index <= last && NextFrameInput(input, cursor, frame); ++index) {
        if (index >= base)
            pointer.frames.push_back(frame);
    }
    if (pointer.frames.empty())
        pointer.frames.push_back(FrameInput{});
    return pointer;
}

bool SamePlace(const FrameInput& a, const FrameInput& b) {
    return a.x == b.x && a.y == b.y;
}

// How many frames the pointer's position was held, typically, before it
// changed: 1 for a mouse read every frame, about 7 for one that reaches the
// game 9 times a second; 1 too when most changes come after a rest (a
// pointer that leaps from tile to tile shows no sampling, only leaps).
int SamplePeriodFrames(const Pointer& pointer) {
    std::vector<int> spans;
    int lastChange = 0;
    for (size_t i = 1; i < pointer.frames.size(); ++i) {
        if (SamePlace(pointer.frames[i], pointer.frames[i - 1]))
            continue;
        spans.push_back(std::min(static_cast<int>(i) - lastChange, kRestFrames));
        lastChange = static_cast<int>(i);
    }
    if (spans.empty())
        return 1;
    std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
    int typical = spans[spans.size() / 2];
    return typical < kRestFrames ? typical : 1;
}

// Where the tile whose turn it was stood on the first frame of play at or
// after `frame`; `x` and `y` left as they are when the log has none.
void TurnAt(const PlayLog& log, int frame, int& x, int& y) {
    const PlayTurn* end = log.turns + log.turnCount;
    const PlayTurn* found = std::lower_bound(
        log.turns, end, frame, [](const PlayTurn& turn, int f) { return turn.frame < f; });
    if (found != end) {
        x = found->tileX;
        y = found->tileY;
    }
}

double Spread(const std::vector<double>& values) {
    double mean = 0.0, squares = 0.0;
    for (double v : values)
        mean += v;
    mean /= values.size();
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / values.size());
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The way from the hit before to this one: its largest step over what a
// hand moves in the time that step had (a held sample had all the frames its
// position was held, up to `holdMax`), for a bound from the farthest the hand
// had to go.
struct Way {
    double worst = 0.0;  // step / allowed
    double step = 0.0, allowed = 1.0;
    int frames = 1;
};

Way JudgeWay(const PlayLog& log, const Pointer& pointer, const PlayPress& previous,
             const PlayPress& press, const HandFigures& hand, int holdMax) {
    // The hand set off from where the hit before left the pointer, towards
    // where the tile stood then; a drifting tile may have come nearer since.
    int start = previous.frame;
    while (start < press.frame && SamePlace(pointer.At(start + 1), pointer.At(previous.frame)))
        ++start;
    const FrameInput& from = pointer.At(start);
    int thenX = press.tileX, thenY = press.tileY;
    TurnAt(log, start + 1, thenX, thenY);
    double half = log.tileSize / 2.0;
    double distance =
        std::max(std::hypot(thenX + half - from.x, thenY + half - from.y),
                 std::hypot(press.tileX + half - from.x, press.tileY + half - from.y));
    double floorFrames = std::max(1.0, MovingMs(hand, distance, log.tileSize) / kFrameMs);
    double peak = std::max<double>(log.tileSize, hand.peakStepFactor * distance / floorFrames);
    Way way;
    int lastChange = previous.frame;
    for (int f = previous.frame + 1; f <= press.frame; ++f) {
        const FrameInput& a = pointer.At(f - 1);
        const FrameInput& b = pointer.At(f);
        if (SamePlace(a, b))
            continue;
        int frames = std::min(f - lastChange, holdMax);
        lastChange = f;
        double step = std::hypot(b.x - a.x, b.y - a.y);
        double allowed = peak * frames;
        if (step / allowed > way.worst)
            way = Way{step / allowed, step, allowed, frames};
    }
    return way;
}

}  // namespace

double HitFloorMs(const HandFigures& hand, double distance, int size, bool firstOfSet) {
    double movingMs = MovingMs(hand, distance, size);
    if (firstOfSet)
        return hand.reactionMs + movingMs;
    return std::max(hand.pressIntervalMinMs, movingMs);
}

HandJudgement JudgeHand(const PlayLog& log, const InputRecord& input) {
    HandJudgement judged;
    if (log.pressCount == 0)
        return judged;
    Pointer pointer =
        PointerBetween(input, log.countdownFrame, log.presses[log.pressCount - 1].frame);
    // One hand for the whole game: a finger's figures only when a finger made
    // every hit, so that no press picks the figures it likes.
    for (int i = 0; i < log.pressCount; ++i) {
        const PlayPress& press = log.presses[i];
        if (!press.hit)
            continue;
        judged.hitsJudged += 1;
        judged.byFinger += pointer.At(press.frame).touch ? 1 : 0;
    }
    bool finger = judged.hitsJudged > 0 && judged.byFinger == judged.hitsJudged;
    judged.hand = finger ? "finger" : judged.byFinger > 0 ? "mixed" : "mouse";
    const HandFigures& hand = finger ? kTouchHand : kMouseHand;
    judged.samplePeriodFrames = SamplePeriodFrames(pointer);
    // A held span counts for as long as such a pointer holds a sample, and
    // half as long again for its jitter; no longer: a pointer at rest that
    // leaps onto its tile is no sample.
    int holdMax = judged.samplePeriodFrames + judged.samplePeriodFrames / 2;

    std::vector<double> logRatios, ratios;
    const PlayPress* previous = nullptr;  // the hit before
    double worst = 1.0;                   // the smallest interval / floor
    Way worstWay;
    for (int i = 0; i < log.pressCount; ++i) {
        const PlayPress& press = log.presses[i];
        if (!press.hit)
            continue;
        // A set's first tile is timed from the set's showing; the others from
        // the hit before, which also began the hand's way here.
        bool firstOfSet = previous == nullptr || previous->frame < press.setShown;
        double fromX = previous != nullptr ? previous->x : press.x;
        double fromY = previous != nullptr ? previous->y : press.y;
        double half = log.tileSize / 2.0;
        double distance = std::hypot(press.tileX + half - fromX, press.tileY + half - fromY);
        double floorMs = HitFloorMs(hand, distance, log.tileSize, firstOfSet);
        int since = firstOfSet ? press.setShown : previous->frame;
        double intervalMs = kFrameMs * (press.frame - since);
        bool wayKnown = previous != nullptr;  // the game's first hit came from who knows where
        double ratio = intervalMs / floorMs;
        if (ratio < 1.0) {
            judged.belowFloor += 1;
            worst = std::min(worst, ratio);
        }
        if (wayKnown && intervalMs > 0) {
            logRatios.push_back(std::log(ratio));
            ratios.push_back(ratio);
        }
        if (wayKnown && hand.peakStepFactor > 0) {
            Way way = JudgeWay(log, pointer, *previous, press, hand, holdMax);
            judged.jumps += way.worst > 1.0 ? 1 : 0;
            if (way.worst > worstWay.worst)
                worstWay = way;
        }
        previous = &press;
    }
    judged.pace = Median(ratios);
    judged.quickest = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
    judged.steepest = worstWay.worst;
    char text[240];
    int allowed = HitsBelowFloorAllowed(hand, judged.hitsJudged);
    if (judged.belowFloor > allowed) {
        std::snprintf(text, sizeof text,
                      "%d of %d hits came sooner than a hand reaches its tile (the quickest in "
                      "%.0f %% of its floor; %d allowed)",
                      judged.belowFloor, judged.hitsJudged, 100.0 * worst, allowed);
        judged.broken = text;
        return judged;
    }
    if (judged.jumps > hand.jumpsAllowed) {
        std::snprintf(text, sizeof text,
                      "the pointer jumped to %d of %d hits (%.0f px in %d frame%s where a hand "
                      "moves %.0f at most; %d allowed)",
                      judged.jumps, judged.hitsJudged, worstWay.step, worstWay.frames,
                      worstWay.frames == 1 ? "" : "s", worstWay.allowed, hand.jumpsAllowed);
        judged.broken = text;
        return judged;
    }
    if (static_cast<int>(logRatios.size()) >= hand.hitsForSpread) {
        judged.spread = Spread(logRatios);
        if (judged.spread < hand.spreadMin) {
            std::snprintf(text, sizeof text,
                          "the hits keep time like a clock (a spread of %.3f; a person's is "
                          "above %.2f)",
                          judged.spread, hand.spreadMin);
            judged.broken = text;
        }
    }
    return judged;
}
