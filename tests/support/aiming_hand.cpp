#include "tests/support/aiming_hand.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kFrameMs = 1000.0 / 60;

struct Aim {
    std::mt19937 random;
    HandPace pace;
    bool chosen = false;
    int decidedFrame = -1;
    MouseState decided{0, 320, 240};
    int digit = 0;  // the tile aimed at, 0 for none
    double fromX = 320, fromY = 240;
    int startFrame = 0;  // the move's first frame
    int moveFrames = 1;
    double bend = 0;                       // the path's bow, in pixels
    double reach = 1, primaryShare = 0.7;  // a corrected movement's primary part
    int pressedFrame = -1;                 // the press on the tile aimed at
    double nextSampleMs = 0;               // when the pointer next reaches the game (sampleHz > 0)
    int seenX = 320, seenY = 240;          // where the game last saw it
    MouseState shown{0, 320, 240};         // what the game was given on decidedFrame
};

double MoveMs(Aim& a, double distance, int size) {
    std::lognormal_distribution<double> jitter(0.0, a.pace.spread);
    double ms = a.pace.baseMs + a.pace.msPerBit * std::log2(distance / size + 1.0);
    return std::max(a.pace.minMoveMs, ms * jitter(a.random));
}

// A minimum-jerk profile: how far along the way at `t` of its time.
double Along(double t) {
    return t * t * t * (10 - 15 * t + 6 * t * t);
}

// With a corrective movement: the primary one takes `primaryShare` of the
// time to `reach` of the way (short of it, or past it), the rest corrects.
double AlongCorrected(double t, double reach, double primaryShare) {
    if (t < primaryShare)
        return reach * Along(t / primaryShare);
    return reach + (1 - reach) * Along((t - primaryShare) / (1 - primaryShare));
}

// What the game sees of the hand on `frame`: where it is, or, for a pointer
// sampled slowly, where it was at its last sample; a press brings its own.
MouseState Seen(Aim& a, int frame, bool pressing) {
    if (a.pace.sampleHz <= 0)
        return a.decided;
    double nowMs = frame * kFrameMs;
    if (pressing || nowMs >= a.nextSampleMs) {
        a.seenX = a.decided.x;
        a.seenY = a.decided.y;
        while (a.nextSampleMs <= nowMs)
            a.nextSampleMs += 1000 / a.pace.sampleHz;
    }
    MouseState seen = a.decided;
    seen.x = a.seenX;
    seen.y = a.seenY;
    return seen;
}

}  // namespace

HandPace OrdinaryPerson(double times, double sampleHz) {
    HandPace pace{
        400 / std::pow(times, 0.4), 180 / times, 220 / times, 0.22, 300 / times, true, false};
    pace.sampleHz = sampleHz;
    pace.corrective = true;
    return pace;
}

std::function<MouseState(int frame)> AimingHand(int buttonX, int buttonY, int tileSize,
                                                uint32_t seed, HandPace pace) {
    auto aim = std::make_shared<Aim>();
    aim->random.seed(seed);
    aim->pace = pace;
    if (pace.sampleHz > 0)
        aim->nextSampleMs =
            std::uniform_real_distribution<double>(0, 1000 / pace.sampleHz)(aim->random);
    auto decide = [=](int frame) {
        Aim& a = *aim;
        a.decidedFrame = frame;
        a.decided.buttons = 0;
        if (Recorded().frames.empty())
            return a.decided;
        const PresentedFrame& last = Recorded().frames.back();
        if (!a.chosen) {
            if (DrawsPicture(last, "ノーマルモード")) {
                a.chosen = true;
                a.decided = MouseState{1, buttonX, buttonY};
            }
            return a.decided;
        }
        MouseState tile{};
        int digit = 10;
        if (!NextTileToClick(last, tile, &digit))
            return a.decided;  // nothing to aim at: still
        if (digit != a.digit) {
            // A new tile: from where the pointer is, after the reaction when
            // it begins a set.
            a.digit = digit;
            a.fromX = a.decided.x;
            a.fromY = a.decided.y;
            double distance = std::hypot(tile.x - a.fromX, tile.y - a.fromY);
            double waitMs = digit == 1 ? a.pace.reactionMs : 0;
            a.startFrame = frame + static_cast<int>(std::ceil(waitMs / kFrameMs));
            a.moveFrames =
                std::max(1, static_cast<int>(std::ceil(MoveMs(a, distance, tileSize) / kFrameMs)));
            std::normal_distribution<double> bow(0.0, pace.curved ? 0.12 * distance : 0.0);
            a.bend = bow(a.random);
            std::normal_distribution<double> reach(0.93, 0.06);
            std::uniform_real_distribution<double> share(0.6, 0.8);
            a.reach = std::clamp(reach(a.random), 0.8, 1.08);
            a.primaryShare = share(a.random);
            a.pressedFrame = -1;
        }
        if (frame < a.startFrame)
            return a.decided;
        double t = std::min(1.0, static_cast<double>(frame - a.startFrame) / a.moveFrames);
        double s = pace.corrective ? AlongCorrected(t, a.reach, a.primaryShare) : Along(t);
        double dx = tile.x - a.fromX, dy = tile.y - a.fromY;
        double length = std::max(1.0, std::hypot(dx, dy));
        double off = a.bend * std::sin(M_PI * t);
        double x = a.fromX + dx * s - dy / length * off;
        double y = a.fromY + dy * s + dx / length * off;
        if (pace.curved && t < 1.0) {
            std::normal_distribution<double> tremor(0.0, 1.0);
            x += tremor(a.random);
            y += tremor(a.random);
        }
        if (pace.finger && t < 1.0)
            return a.decided;  // the finger is in the air: the pointer stays where it landed
        a.decided.x = static_cast<int>(std::lround(x));
        a.decided.y = static_cast<int>(std::lround(y));
        a.decided.touch = pace.finger;
        // On the tile: press once; press again if it is still there a while
        // later (the press came on a frame that did not count it).
        if (t >= 1.0 && (a.pressedFrame < 0 || frame - a.pressedFrame > 20)) {
            a.decided.buttons = 1;
            a.pressedFrame = frame;
        }
        return a.decided;
    };
    return [=](int frame) {
        Aim& a = *aim;
        if (frame == a.decidedFrame)
            return a.shown;  // asked twice a frame: decided once
        MouseState hand = decide(frame);
        a.shown = Seen(a, frame, hand.buttons != 0);
        return a.shown;
    };
}
