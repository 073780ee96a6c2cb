// The drifting tiles of kusomuzu mode, step by step.
#include "play/drift.h"

#include "tests/support/game_fixture.h"

namespace {

// These tests set tile positions and drift values by hand, force the random draws, run DriftTiles
// once and compare the new state. A drift value v moves a tile by 9 - v pixels on its axis, so 9
// stands still, 0 gives +9 and 18 gives -9. Each tile makes one draw a step, and two more when it
// takes new values; Step checks the total, so a list of draws also states which tiles took new
// ones. The last test plays a whole game and checks the tiles in the recorded frames instead.
class DriftTest : public ::testing::Test {
protected:
    // Tiles far apart in the corners of a 3 x 2 grid, all drifting by (9, 9): still.
    void SetUp() override {
        // A fresh Game also drops the marks and positions of an earlier case, which is why the
        // tests that loop call SetUp again.
        game = Game{};
        game.mode = kKusomuzuMode;
        // Neighbours are 200 pixels apart, well over the 64 at which a step is undone, so tiles
        // meet only where a test moves them together.
        const int x[kSlots] = {100, 300, 500, 100, 300};
        const int y[kSlots] = {100, 100, 100, 300, 300};
        for (int i = 0; i < kSlots; ++i) {
            game.slotX[i] = x[i];
            game.slotY[i] = y[i];
            game.driftX[i] = 9;
            game.driftY[i] = 9;
        }
    }

    // Runs one step with these draws of RandomUpTo, in order.
    void Step(std::deque<int> draws) {
        Script script;
        script.forcedRandoms = draws;
        ResetScriptedPlatform(script);
        DriftTiles(game);
        // Too few or too many draws both fail here, even if the tiles end in the right place.
        EXPECT_EQ(Recorded().randoms.size(), draws.size()) << "draws made";
    }

    Game game;
};

// One draw for each tile, none of them 0, so tiles that are neither bumped nor in a corner keep
// their values.
const std::deque<int> kNoNewValues = {5, 5, 5, 5, 5};

// The first step adds 9 - 3 = 6 to x and 9 - 15 = -6 to y; with the values swapped, the second
// step leads back to the start.
TEST_F(DriftTest, WorkedExample) {
    game.slotX[0] = 100;
    game.slotY[0] = 200;
    game.slotX[3] = 100;
    game.slotY[3] = 400;
    game.driftX[0] = 3;
    game.driftY[0] = 15;
    Step(kNoNewValues);
    EXPECT_EQ(game.slotX[0], 106);
    EXPECT_EQ(game.slotY[0], 194);
    game.driftX[0] = 15;
    game.driftY[0] = 3;
    Step(kNoNewValues);
    EXPECT_EQ(game.slotX[0], 100);
    EXPECT_EQ(game.slotY[0], 200);
    EXPECT_EQ(Recorded().randoms[0].n, 20);
}

// The field runs from 0 to 608 on x and from 0 to 448 on y. From 602 a value of 1 leads to 610,
// held at 608; from y 3 a value of 18 leads to -6, held at 0.
TEST_F(DriftTest, HoldsTilesInsideTheField) {
    struct Case {
        int x, y, driftX, driftY, newX, newY;
    } cases[] = {
        {602, 200, 1, 9, 608, 200}, {608, 200, 9, 9, 608, 200}, {5, 200, 17, 9, 0, 200},
        {200, 442, 9, 1, 200, 448}, {200, 3, 9, 18, 200, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        // Tile 2 alone on the field, the others far outside it and apart.
        game.slotX[2] = c.x;
        game.slotY[2] = c.y;
        for (int i : {0, 1, 3, 4}) {
            game.slotX[i] = 1000;
            game.slotY[i] = 1000 * (i + 1);
        }
        game.driftX[2] = c.driftX;
        game.driftY[2] = c.driftY;
        Step(kNoNewValues);
        EXPECT_EQ(game.slotX[2], c.newX) << "from (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(game.slotY[2], c.newY) << "from (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(DriftTest, StepTooCloseToAnotherTileIsUndoneAtSixtyFourNotAtSixtyFive) {
    for (int gap : {64, 65}) {
        SetUp();
        // Tile 1 steps 1 pixel left, to `gap` pixels from tile 0 on x, 0 on y.
        game.slotX[1] = 100 + gap + 1;
        game.slotY[1] = 100;
        game.driftX[1] = 10;
        Step(kNoNewValues);
        // Both cases end at 165: with a gap of 64 the tile goes from 165 to 164 and back, with 65
        // it goes from 166 to 165 and stays. Only the bumped mark tells them apart.
        if (gap == 64) {
            EXPECT_EQ(game.slotX[1], 165) << "undone";
            EXPECT_EQ(game.slotBumped[1], 1);
        } else {
            EXPECT_EQ(game.slotX[1], 165) << "moved";
            EXPECT_EQ(game.slotBumped[1], 0);
        }
    }
}

TEST_F(DriftTest, BumpedOrCorneredTilesOrAZeroDrawTakeNewValues) {
    game.slotBumped[1] = 1;
    game.slotX[2] = 608;  // an exact corner
    game.slotY[2] = 0;
    game.slotX[4] = 0;  // an edge, not a corner: keeps its values
    game.slotY[4] = 300;
    // Read by tile: 0 then 4, 6; 7 then 5, 3; 1 then 8, 2; and a single 5 for each of tiles 3 and
    // 4. The bumped and the cornered tile take new values although their own draw is not 0.
    Step({0, 4, 6, 7, 5, 3, 1, 8, 2, 5, 5});
    EXPECT_EQ(game.driftX[0], 4);  // a draw of 0
    EXPECT_EQ(game.driftY[0], 6);
    EXPECT_EQ(game.driftX[1], 5);  // bumped
    EXPECT_EQ(game.driftY[1], 3);
    EXPECT_EQ(game.slotBumped[1], 0);
    EXPECT_EQ(game.driftX[2], 8);  // cornered
    EXPECT_EQ(game.driftY[2], 2);
    EXPECT_EQ(game.driftX[4], 9);
    std::vector<int> limits;
    for (const RandomDraw& draw : Recorded().randoms)
        limits.push_back(draw.n);
    // The draw that decides has the limit 20, the new values 18, so a new step lies between +9 and
    // -9.
    EXPECT_EQ(limits, (std::vector<int>{20, 18, 18, 20, 18, 18, 20, 18, 18, 20, 20}));
}

TEST_F(DriftTest, ParkedTilesDrawButDoNotMove) {
    game.hits = 8;  // 3 of this set hit: tiles 0, 1, 2 parked
    for (int i = 0; i < 3; ++i)
        game.slotX[i] = game.slotY[i] = -200;
    // A parked tile that did move would show it, since its x would no longer be -200.
    for (int i = 0; i < kSlots; ++i)
        game.driftX[i] = 0;  // step +9 on x
    Step(kNoNewValues);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(game.slotX[i], -200) << i;
    EXPECT_EQ(game.slotX[3], 109);
    EXPECT_EQ(game.slotX[4], 309);
}

// With 5 hits, 5 % 5 = 0 tiles of the set count as hit, so none is treated as parked. Tile 0 goes
// first and is held at (0, 0), 200 pixels from the rest. Each later tile would land on that same
// corner, so its step is undone and it is marked as bumped.
TEST_F(DriftTest, FrameOfTheFifthHitMovesEveryTileFromTheParkingPlace) {
    game.hits = 5;
    for (int i = 0; i < kSlots; ++i)
        game.slotX[i] = game.slotY[i] = -200;
    Step(kNoNewValues);
    EXPECT_EQ(game.slotX[0], 0);
    EXPECT_EQ(game.slotY[0], 0);
    EXPECT_EQ(game.slotBumped[0], 0);
    for (int i = 1; i < kSlots; ++i) {
        EXPECT_EQ(game.slotX[i], -200) << i;
        EXPECT_EQ(game.slotY[i], -200) << i;
        EXPECT_EQ(game.slotBumped[i], 1) << i;
    }
}

// Draws go x, y for tile 0, then x, y for tile 1 and so on, so the ninth and tenth belong to tile
// 4. The limit here is 20 for both axes, not the 18 of later values.
TEST_F(DriftTest, FirstDriftValuesAlternateXAndY) {
    Script script;
    script.forcedRandoms = {0, 1, 2, 3, 4, 5, 6, 7, 19, 20};
    ResetScriptedPlatform(script);
    DrawFirstDrift(game);
    EXPECT_EQ(game.driftX[0], 0);
    EXPECT_EQ(game.driftY[0], 1);
    EXPECT_EQ(game.driftX[4], 19);
    EXPECT_EQ(game.driftY[4], 20);
    for (const RandomDraw& draw : Recorded().randoms)
        EXPECT_EQ(draw.n, 20);
}

class KusomuzuGameTest : public GameTest {};

TEST_F(KusomuzuGameTest, TilesDriftApartAndKeepDrawingInAWholeGame) {
    WriteEmptyScoreFiles();
    Script script;
    script.seed = 7;
    script.mouse =
        MouseTimeline().Click(kModeClickFrame, kKusomuzuButtonX, kKusomuzuButtonY).Function();
    script.closeAfterFrame = 2100;
    EXPECT_EQ(RunGame(script), 0);
    int playFrames = 0;
    int moved = 0;
    std::vector<int> lastX(kSlots, 0);
    for (int f = 0; f < static_cast<int>(Recorded().frames.size()); ++f) {
        std::vector<const DrawCall*> tiles;
        for (int i = 0; i < kSlots; ++i) {
            const DrawCall* tile = FindImage(f, "画像/ミルタフ/s" + std::to_string(i + 1) + ".jpg");
            if (tile != nullptr)
                tiles.push_back(tile);
        }
        // Only frames that show the full set are play frames. With fewer pictures found, an index
        // into tiles would no longer be the tile's number.
        if (tiles.size() != kSlots)
            continue;
        playFrames += 1;
        for (int i = 0; i < kSlots; ++i) {
            EXPECT_GE(tiles[i]->x, 0);
            EXPECT_LE(tiles[i]->x, 608);
            EXPECT_GE(tiles[i]->y, 0);
            EXPECT_LE(tiles[i]->y, 448);
            // Counts changes of x over the five tiles together, so one play frame can add up to 5.
            moved += tiles[i]->x != lastX[i];
            lastX[i] = tiles[i]->x;
            for (int j = i + 1; j < kSlots; ++j) {
                // The rule of the single steps: more than 64 pixels apart on one axis is enough,
                // even if the tiles line up on the other.
                bool apart = std::abs(tiles[i]->x - tiles[j]->x) > 64 ||
                             std::abs(tiles[i]->y - tiles[j]->y) > 64;
                EXPECT_TRUE(apart) << "tiles " << i << " and " << j << " on frame " << f;
            }
        }
    }
    EXPECT_EQ(playFrames, 1801);
    EXPECT_GT(moved, 1000);
}

}  // namespace
