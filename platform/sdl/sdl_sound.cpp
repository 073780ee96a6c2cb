// Sounds: Ogg Vorbis chunks on a short mixing buffer, each sound with its own
// channels used in turn. Like pictures, a sound is decoded when first played
// or earlier in a frame's spare time; so is the audio device opened (a
// browser's audio takes up to a quarter of a second to start).
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/system/system_files.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"

namespace {

constexpr int kMixBufferFrames = 512;  // about 12 ms at 44.1 kHz: short effects start at once

bool OpenAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, kMixBufferFrames) == 0)
        return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// Without /dev/snd no driver that opens the hardware can work, and probing
// them (ALSA above all) takes a tenth of a second at every start. Sound
// servers are still tried; the dummy driver is the last resort. A driver the
// user asked for (SDL_AUDIODRIVER) is left alone.
void SkipHardwareDriversWithoutSoundCards() {
    if (SDL_getenv("SDL_AUDIODRIVER") == nullptr && NoSoundHardware())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire,dummy");
}

void Decode(Sound& sound) {
    sound.decoded = true;
    if (!StartSound())
        return;
    sound.chunk = Mix_LoadWAV(AssetPath(sound.path.c_str()).c_str());
}

}  // namespace

bool DecodeOnePendingSound() {
    if (!gSdl.audioStarted) {
        StartSound();
        return true;
    }
    return ReadyFirstPending(
        gSdl.sounds, [](const Sound& sound) { return sound.decoded; }, Decode);
}

bool StartSound() {
    if (gSdl.audioStarted)
        return gSdl.audioOpen;
    gSdl.audioStarted = true;
    // ALSA reports a missing sound card on stderr itself; a game without sound
    // plays on silently, so that noise is kept off the terminal.
    QuietStderr quiet;
    SkipHardwareDriversWithoutSoundCards();
    Mix_Init(MIX_INIT_OGG);
    gSdl.audioOpen = OpenAudio();
    if (!gSdl.audioOpen) {
        // No sound device: the dummy driver keeps every sound operation working.
        // A hint, not the environment, which other threads may be reading.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        gSdl.audioOpen = OpenAudio();
    }
    if (gSdl.audioOpen)
        Mix_AllocateChannels(gSdl.channelsInUse);
    return gSdl.audioOpen;
}

void StopSound() {
    if (gSdl.audioOpen)
        Mix_HaltChannel(-1);
    for (Sound& sound : gSdl.sounds) {
        if (sound.chunk != nullptr)
            Mix_FreeChunk(sound.chunk);
    }
    gSdl.sounds.clear();
    gSdl.channelsInUse = 0;
    if (gSdl.audioOpen)
        Mix_CloseAudio();
    gSdl.audioOpen = false;
    if (gSdl.audioStarted)
        Mix_Quit();
    gSdl.audioStarted = false;
}

namespace sdl {

int LoadSoundFile(const char* path, int bufferCount, int) {
    if (!PlatformUsable() || (gSdl.audioStarted && !gSdl.audioOpen) || path == nullptr)
        return -1;
    SDL_RWops* file = SDL_RWFromFile(AssetPath(path).c_str(), "rb");
    if (file == nullptr)
        return -1;
    SDL_RWclose(file);
    int channels = SDL_clamp(bufferCount, 1, 8);
    if (gSdl.audioOpen)
        Mix_AllocateChannels(gSdl.channelsInUse + channels);
    gSdl.sounds.push_back(Sound{path, false, nullptr, gSdl.channelsInUse, channels, 0});
    gSdl.channelsInUse += channels;
    return static_cast<int>(gSdl.sounds.size() - 1);
}

// Each start takes the sound's next channel; one still playing restarts.
int PlaySoundHandle(int sound, int, int, bool unseen) {
    if (!PlatformUsable() || sound < 0 || sound >= static_cast<int>(gSdl.sounds.size()))
        return -1;
    if (unseen)
        return 0;  // a replay running through what is not shown is not heard either
    // The first sound of a run (choosing a mode, the title seen only a
    // moment) readies all that is left at once: later sounds, pictures and
    // fonts then come without a pause in the game.
    while (DecodeOnePendingAsset()) {
    }
    Sound& played = gSdl.sounds[static_cast<size_t>(sound)];
    if (played.chunk == nullptr)
        return -1;
    int channel = played.firstChannel + played.nextChannel;
    played.nextChannel = (played.nextChannel + 1) % played.channels;
    return Mix_PlayChannel(channel, played.chunk, 0) == channel ? 0 : -1;
}

}  // namespace sdl
