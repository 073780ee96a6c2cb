/*
 * Runs the countdown one frame per call, borrowing `hits` as the frame number until StartPlay
 * zeroes it and switches the scene to play.
 */
#include "core/play_notes.h"
#include "core/scenes.h"
#include "core/sounds.h"
#include "online/online_run.h"
#include "platform/platform.h"
#include "play/drift.h"

namespace {

constexpr int kCountdownFrames = 86;
constexpr int kTwoFrom = 25;  // "3" shows for 25 frames, "2" for 30, "1" for 31
constexpr int kOneFrom = 55;

void StartPlay(Game& game) {
    PlayEffect(game.breakSound);
    game.hits = 0;
    game.scene = Play;
    game.clickState = 0;  // a button held through the countdown clicks on the first play frame
    game.misses = 0;
    game.sceneFrames = 0;
    game.newRank = 0;
    // Zero makes StepPlay lay out the first set before it reads the mouse.
    game.layoutPending = 0;
    // NoteHit takes a negative time as none yet, so the first hit fills it whatever its value.
    game.playTimes = Game::PlayTimes{0, -1, -1, 0, -1, -1};
    if (game.mode == kKusomuzuMode)
        DrawFirstDrift(game);
}

}  // namespace

// `hits` counts the countdown's frames.
void StepCountdown(Game& game) {
    int frame = game.hits;
    if (frame == 0 && game.notes != nullptr)
        game.notes->countdownBegan(game.notes->to, game.framesRun - 1);
    if (frame == 0 && game.online != nullptr)
        NoteGameBegins(*game.online, game.framesRun - 1);
    if (frame == 0 || frame == kTwoFrom || frame == kOneFrom) {
        PlayEffect(game.countSound);
    }
    const char* digit = frame < kTwoFrom ? "3" : frame < kOneFrom ? "2" : "1";
    DrawTextWithFont(250, 100, digit, MakeColor(0, 200, 0), game.bigFont, 0, 0);
    game.hits += 1;
    // Frame 85 draws the last "1"; the count then reaches 86 and StartPlay runs in the same call.
    if (game.hits == kCountdownFrames)
        StartPlay(game);
}
