// Where a player clicks the buttons of each screen, in window coordinates.
#pragma once

// Button centres in window coordinates.
constexpr int kNormalButtonX = 165, kNormalButtonY = 200;
constexpr int kHardButtonX = 475, kHardButtonY = 200;
constexpr int kRankingButtonX = 165, kRankingButtonY = 350;
constexpr int kQuitButtonX = 475, kQuitButtonY = 350;
constexpr int kKusomuzuButtonX = 545, kKusomuzuButtonY = 445;
constexpr int kRetryButtonX = 525, kRetryButtonY = 435;
constexpr int kResultsToTitleX = 525, kResultsToTitleY = 350;
constexpr int kRankingToTitleX = 555, kRankingToTitleY = 35;
