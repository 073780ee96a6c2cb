#include "core/sounds.h"

#include "platform/platform.h"

namespace {

constexpr int kInTheBackground = 1;  // the play type that returns at once
constexpr int kFromItsStart = 1;

}  // namespace

void PlayEffect(int sound) {
    PlaySoundHandle(sound, kInTheBackground, kFromItsStart);
}
