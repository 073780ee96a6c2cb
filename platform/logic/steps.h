// The game's clock: it steps this many times a second on every display and
// counts steps. Known to the seam, the pacing and the replay format alike.
#pragma once

constexpr int kStepsPerSecond = 60;
