// The committed sounds as the game's mixer gets them (decoded by SDL_mixer at
// the game's output format): loud enough alone, and the most the game can
// play at once stays under full scale.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const std::string kSounds = std::string(MIRUTAFU_SOURCE_DIR) + "/assets/音源/ミルタフ/";

class SoundLevelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        SDL_Quit();
    }

    // The largest sample of the decoded sound, as a fraction of full scale.
    static double Peak(const std::string& name) {
        Mix_Chunk* chunk = Mix_LoadWAV((kSounds + name).c_str());
        EXPECT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
        if (chunk == nullptr)
            return 0;
        const Sint16* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
        int peak = 0;
        for (Uint32 i = 0; i < chunk->alen / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        Mix_FreeChunk(chunk);
        return peak / 32768.0;
    }
};

TEST_F(SoundLevelsTest, TheWorstOverlapStaysUnderFullScaleAndEachSoundIsHeard) {
    double select = Peak("選択音.ogg"), miss = Peak("失敗音.ogg");
    double count = Peak("カウント.ogg"), gong = Peak("区切り.ogg");
    // No quieter than -20 dBFS at its peak: levelled, not muted.
    for (double peak : {select, miss, count, gong})
        EXPECT_GT(peak, 0.1);
    // Three select sounds (three fast hits), a miss, a count and the break
    // sound, all peaking together: still a decibel under full scale.
    double worst = 3 * select + miss + count + gong;
    EXPECT_LT(worst, 0.891) << "select " << select << ", miss " << miss << ", count " << count
                            << ", break " << gong;
}

}  // namespace
