// The system layer on the Linux desktop (X11): fontconfig finds the font,
// Xft.dpi gives the desktop's scale, libcurl reaches the network. The files,
// the clock and the lock are every Linux program's (linux_machine.cpp).
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/system/background_exchanges.h"
#include "platform/system/posix_files.h"
#include "platform/system/system_clock.h"
#include "platform/system/system_files.h"
#include "platform/system/system_fonts.h"
#include "platform/system/system_network.h"
#include "platform/system/system_session.h"
#include "platform/system/system_sound.h"
#include "platform/system/system_window.h"

namespace {

// D-Bus addresses keep letters, digits and -_/.\* as they are and %-escape
// other bytes.
std::string EscapeBusAddressValue(const std::string& value) {
    std::string escaped;
    for (unsigned char c : value) {
        if (std::isalnum(c) || std::strchr("-_/.\\*", c) != nullptr) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            escaped += hex;
        }
    }
    return escaped;
}

}  // namespace

// The per-user bus where the session has one; otherwise an address no
// transport accepts, so the bus is simply absent (no screen-saver inhibition,
// no input method over D-Bus: a bus started for the game would offer neither).
void PrepareDesktopSession() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    std::string address = "disabled:";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/') {
        std::string bus = std::string(runtime) + "/bus";
        if (stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid())
            address = "unix:path=" + EscapeBusAddressValue(bus);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

namespace {

std::future<std::string> gFontLookup;
std::string gFoundFont;

std::string LookUpJapaneseFont() {
    // IPA Gothic first; any Japanese monospace face otherwise.
    const char* const kPatterns[] = {"IPAGothic:lang=ja", "monospace:lang=ja"};
    std::string found;
    if (!FcInit())
        return found;
    for (const char* text : kPatterns) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(text));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        FcBool hasJapanese = FcFalse;
        FcCharSet* charset = nullptr;
        if (match != nullptr &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) {
            hasJapanese = FcCharSetHasChar(charset, 0x30DF);  // ミ
        }
        if (match != nullptr && hasJapanese &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            found = reinterpret_cast<const char*>(file);
        }
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        if (!found.empty())
            break;
    }
    return found;
}

}  // namespace

// fontconfig reads its configuration and caches (tens of ms) while the
// window and its renderer are made; without a thread, at the first need.
void StartFontLookup() {
    if (gFontLookup.valid())
        return;
    try {
        gFontLookup = std::async(std::launch::async, LookUpJapaneseFont);
    } catch (const std::system_error&) {
        // No thread to be had: FindJapaneseFont looks it up itself.
    }
}

std::string FindJapaneseFont() {
    if (gFontLookup.valid())
        gFoundFont = gFontLookup.get();
    else if (gFoundFont.empty())
        gFoundFont = LookUpJapaneseFont();
    return gFoundFont;
}

void ReleaseFontLookup() {
    FcFini();  // frees the configuration FcInit read
}

void MarkFirstPicture() {}

WindowSizedBy WhoSizesTheWindow() {
    return WindowSizedBy::Player;
}

WindowDrawnBy WhoDrawsTheWindow() {
    return WindowDrawnBy::GraphicsCard;
}

// X11 leaves scaling to the programs; the desktops (GNOME, KDE, Xfce) publish
// their scale as the Xft.dpi resource, 96 meaning 100 %.
double DesktopScaleToApply() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1.0;
    double scale = 1.0;
    if (const char* dpi = XGetDefault(display, "Xft", "dpi")) {
        double value = std::strtod(dpi, nullptr);
        if (value > 96.0) {
            // In quarters, at most 4: the window's size is a round figure.
            scale = std::min(4.0, std::round(value / 96.0 * 4.0) / 4.0);
        }
    }
    XCloseDisplay(display);
    return scale;
}

bool NoSoundHardware() {
    return access("/dev/snd", F_OK) != 0;
}

QuietStderr::QuietStderr() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    saved = dup(2);
    dup2(null, 2);
    close(null);
}

QuietStderr::~QuietStderr() {
    if (saved < 0)
        return;
    dup2(saved, 2);
    close(saved);
}

// The network: libcurl, one easy handle an exchange (on the exchange's own
// thread; background_exchanges.cpp), the system's certificates for https.
namespace {

std::once_flag gCurlReady;

size_t KeepAnswerBytes(char* bytes, size_t size, size_t count, void* answer) {
    std::string& body = static_cast<HttpAnswer*>(answer)->body;
    size_t total = size * count;
    if (body.size() + total > kHttpAnswerBytesMax)
        return 0;  // curl then fails the exchange
    body.append(bytes, total);
    return total;
}

}  // namespace

void PerformHttpExchange(const HttpRequest& request, HttpAnswer& answer) {
    std::call_once(gCurlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        answer.error = "libcurl could not start an exchange";
        return;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    if (!request.contentType.empty())
        headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    if (!request.headerName.empty())
        headers =
            curl_slist_append(headers, (request.headerName + ": " + request.headerValue).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for time-outs
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepAnswerBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.status = static_cast<int>(status);
    } else {
        answer.status = 0;
        answer.body.clear();
        answer.error = error[0] != '\0' ? error : curl_easy_strerror(result);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

bool ExchangesEndWhileWaiting() {
    return true;
}
