#include "server/rules/hand_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr double kFrameMs = 1000.0 / kStepsPerSecond;

double MovingMs(const HandFigures& hand, double distance, int size) {
    return 1000.0 * std::log2(distance / size + 1.0) / hand.throughputBitsPerSecond;
}

// The record's frames from `first` to `last`, one entry each.
std::vector<FrameInput> FramesBetween(const InputRecord& input, int first, int last) {
    std::vector<FrameInput> frames;
    InputCursor cursor;
    FrameInput frame;
    for (int index = 0; index <= last && NextFrameInput(input, cursor, frame); ++index) {
        if (index >= first)
            frames.push_back(frame);
    }
    return frames;
}

// The largest move of the pointer from one frame to the next in (from, to].
double LargestStep(const std::vector<FrameInput>& frames, int base, int from, int to) {
    double largest = 0.0;
    for (int f = std::max(from, base) + 1; f <= to && f - base < static_cast<int>(frames.size());
         ++f) {
        const FrameInput& a = frames[f - 1 - base];
        const FrameInput& b = frames[f - base];
        largest = std::max(largest, std::hypot(b.x - a.x, b.y - a.y));
    }
    return largest;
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
    int base = log.countdownFrame;
    std::vector<FrameInput> frames =
        FramesBetween(input, base, log.presses[log.pressCount - 1].frame);
    std::vector<double> ratios;
    const PlayPress* previous = nullptr;    // the hit before
    double worst = 1.0;                     // the smallest interval / floor
    double worstJump = 0.0, itsPeak = 1.0;  // the largest step for its peak, and that peak
    for (int i = 0; i < log.pressCount; ++i) {
        const PlayPress& press = log.presses[i];
        if (!press.hit)
            continue;
        size_t at = static_cast<size_t>(press.frame - base);
        bool finger = at < frames.size() && frames[at].touch;
        const HandFigures& hand = finger ? kTouchHand : kMouseHand;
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
        judged.hitsJudged += 1;
        judged.byFinger += finger ? 1 : 0;
        double ratio = intervalMs / floorMs;
        if (ratio < 1.0) {
            judged.belowFloor += 1;
            worst = std::min(worst, ratio);
        }
        if (wayKnown && intervalMs > 0)
            ratios.push_back(std::log(ratio));
        // The way there: no frame's step beyond the peak of a move at the floor.
        if (wayKnown && hand.peakStepFactor > 0) {
            double floorFrames = std::max(1.0, MovingMs(hand, distance, log.tileSize) / kFrameMs);
            double peak =
                std::max<double>(log.tileSize, hand.peakStepFactor * distance / floorFrames);
            double step = LargestStep(frames, base, previous->frame, press.frame);
            if (step > peak) {
                judged.jumps += 1;
                if (step / peak > worstJump / itsPeak) {
                    worstJump = step;
                    itsPeak = peak;
                }
            }
        }
        previous = &press;
    }
    char text[200];
    int allowed = HitsBelowFloorAllowed(kMouseHand, judged.hitsJudged);
    if (judged.belowFloor > allowed) {
        std::snprintf(text, sizeof text,
                      "%d of %d hits came sooner than a hand reaches its tile (the quickest in "
                      "%.0f %% of its floor; %d allowed)",
                      judged.belowFloor, judged.hitsJudged, 100.0 * worst, allowed);
        judged.broken = text;
        return judged;
    }
    if (judged.jumps > kMouseHand.jumpsAllowed) {
        std::snprintf(text, sizeof text,
                      "the pointer jumped to %d of %d hits (%.0f px in one frame where a hand "
                      "moves %.0f at most; %d allowed)",
                      judged.jumps, judged.hitsJudged, worstJump, itsPeak, kMouseHand.jumpsAllowed);
        judged.broken = text;
        return judged;
    }
    if (static_cast<int>(ratios.size()) >= kMouseHand.hitsForSpread) {
        judged.spread = Spread(ratios);
        if (judged.spread < kMouseHand.spreadMin) {
            std::snprintf(text, sizeof text,
                          "the hits keep time like a clock (a spread of %.3f; a person's is "
                          "above %.2f)",
                          judged.spread, kMouseHand.spreadMin);
            judged.broken = text;
        }
    }
    return judged;
}
