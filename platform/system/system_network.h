// The network, as each system reaches it: HTTP through libcurl on Linux,
// WinHTTP on Windows and fetch in the browser; random bytes fit for a secret.
// Exchanges run in the background: the caller starts one and looks for its
// answer later, never waiting. Built from system_linux.cpp and
// system_windows.cpp (with background_exchanges.cpp) and system_browser.cpp.
#pragma once

#include <cstddef>
#include <string>

struct HttpRequest {
    std::string method = "GET";  // or "POST"
    std::string url;
    std::string contentType;  // of `body`, for a POST
    std::string body;
    std::string headerName;  // one header of the caller's, or none
    std::string headerValue;
    int timeoutMs = 10000;  // for the whole exchange
};

struct HttpAnswer {
    int status = 0;  // the HTTP status; 0 when no answer came (`error` says why)
    std::string body;
    std::string error;
};

// An answer's body is cut off beyond this many bytes (and the exchange
// failed): no server of ours sends more.
constexpr size_t kHttpAnswerBytesMax = 1 << 20;

// Starts an exchange in the background: its number, or -1 when too many are
// under way (the caller tries again later).
int StartHttpExchange(const HttpRequest& request);
// True, once, when the exchange `id` has ended, with its answer; false while
// it is under way.
bool TakeHttpAnswer(int id, HttpAnswer& answer);

// Whether an exchange can end while the program waits for it: on the
// desktops (their exchanges have threads of their own); not in the browser,
// whose fetch answers only once the program yields to the page.
bool ExchangesEndWhileWaiting();

// Random bytes from the system's source for secrets. False if it gave none.
bool SecureRandomBytes(unsigned char* bytes, size_t count);
