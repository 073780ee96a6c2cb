// The system layer for programs with files and the clock but no desktop and
// no network: the ranking server, which plays games again on the headless
// platform. No window system, font library or HTTP client is linked; the
// files, the clock and the lock are every Linux program's (linux_machine.cpp).
#include <string>

#include "platform/system/system_fonts.h"
#include "platform/system/system_network.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"
#include "platform/system/system_window.h"

void PrepareDesktopSession() {}

void StartFontLookup() {}

std::string FindJapaneseFont() {
    return "";
}

void ReleaseFontLookup() {}

WindowSizedBy WhoSizesTheWindow() {
    return WindowSizedBy::Player;
}

WindowDrawnBy WhoDrawsTheWindow() {
    return WindowDrawnBy::GraphicsCard;
}

double DesktopScaleToApply() {
    return 1.0;
}

void MarkFirstPicture() {}

bool NoSoundHardware() {
    return true;
}

QuietStderr::QuietStderr() {}
QuietStderr::~QuietStderr() {}

// No network: no exchange ever starts, and none is waited for.
int StartHttpExchange(const HttpRequest&) {
    return -1;
}

bool TakeHttpAnswer(int, HttpAnswer&) {
    return false;
}

bool ExchangesEndWhileWaiting() {
    return false;
}
