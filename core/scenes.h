// The frame steps of the scenes, one per inner loop of the scene loop. Each
// draws one frame into the freshly cleared back buffer and may change `scene`.
#pragma once

#include "core/game.h"

void StepTitle(Game& game);      // app/title.cpp
void StepSetup(Game& game);      // play/setup.cpp
void StepCountdown(Game& game);  // play/countdown.cpp
void StepPlay(Game& game);       // play/tapping.cpp
void StepFinish(Game& game);     // records/finish.cpp
void StepResults(Game& game);    // scores/results.cpp
void StepRanking(Game& game);    // scores/ranking.cpp

// Runs the scenes until the program ends; returns the exit code.
int RunSceneLoop(Game& game);
