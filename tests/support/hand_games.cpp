/*
 * Plays one seeded game with an aiming hand, encodes the replay it kept and has the verifier run
 * that again, folding the verdict into a status, a reason and a score.
 */
#include "tests/support/hand_games.h"

#include "platform/platform_implementation.h"
#include "server/rules/verification.h"
#include "tests/support/button_centres.h"

const HandMode kHandModes[3] = {{"normal", kNormalButtonX, kNormalButtonY, 64},
                                {"hard", kHardButtonX, kHardButtonY, 32},
                                {"kusomuzu", kKusomuzuButtonX, kKusomuzuButtonY, 32}};

JudgedGame PlayAndJudge(const HandMode& mode, uint32_t seed, const HandPace& pace,
                        const std::string& folder) {
    JudgedGame judged;
    Replay replay;
    if (!RecordHandGame(AimingHand(mode.buttonX, mode.buttonY, mode.tileSize, seed, pace), seed,
                        folder, replay)) {
        judged.status = "refused";
        judged.reason = "the game kept no replay";
        return judged;
    }
    UsePlatform(kHeadlessPlatform);  // as the server plays it again
    VerifiedRun run = VerifyRun(EncodeReplay(replay), seed, UINT64_MAX);
    judged.score = run.score;
    // Validity is tested first: `unranked` counts only for a valid run, where its text also
    // becomes the reason, empty for a rankable game.
    judged.status = !run.valid ? "refused" : !run.unranked.empty() ? "unranked" : "rankable";
    judged.reason = run.valid ? run.unranked : run.reason;
    return judged;
}
