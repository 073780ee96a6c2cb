// The system layer on Windows, the network's part.
#define WIN32_LEAN_AND_MEAN
// clang-format off
#include <windows.h>  // first: the others need its types
#include <bcrypt.h>
#include <winhttp.h>
// clang-format on

#include <string>

#include "platform/system/background_exchanges.h"
#include "platform/system/system_network.h"
#include "platform/system/windows_strings.h"

// The network: WinHTTP, Windows' own HTTP client (its proxy settings and
// certificates), one session an exchange on the exchange's own thread
// (background_exchanges.cpp).
namespace {

// Puts the calling thread's last error number into the message, so call it straight after the step
// that failed.
std::string WinHttpError(const std::string& step) {
    return step + " failed (WinHTTP error " + std::to_string(GetLastError()) + ")";
}

// Owns the three handles of one exchange. Its destructor closes those that were opened, so
// PerformHttpExchange can return at any step without closing them itself.
struct WinHttpHandles {
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~WinHttpHandles() {
        // Children before parents: the request was opened from the connection, and the connection
        // from the session.
        for (HINTERNET handle : {request, connection, session}) {
            if (handle != nullptr)
                WinHttpCloseHandle(handle);
        }
    }
};

}  // namespace

// Runs one whole exchange and blocks until it ends, so it belongs on a background thread. A
// failure is told in `answer.error`, with the body left empty and `status` untouched.
void PerformHttpExchange(const HttpRequest& request, HttpAnswer& answer) {
    std::wstring url = Wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Room for the cracked parts: a host or path too long for its buffer makes WinHttpCrackUrl
    // fail, and the address is reported as unreadable.
    wchar_t host[256] = L"", path[2048] = L"";
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        answer.error = "the address " + request.url + " cannot be read";
        return;
    }
    WinHttpHandles handles;
    handles.session = WinHttpOpen(L"mirutafu", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    // Windows before 8.1 does not know the automatic proxy setting and refuses the session; the
    // older default setting is tried before giving up.
    if (handles.session == nullptr)
        handles.session = WinHttpOpen(L"mirutafu", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handles.session == nullptr) {
        answer.error = WinHttpError("WinHttpOpen");
        return;
    }
    int timeout = request.timeoutMs;
    WinHttpSetTimeouts(handles.session, timeout, timeout, timeout, timeout);
    handles.connection = WinHttpConnect(handles.session, host, parts.nPort, 0);
    std::wstring method = Wide(request.method);
    // A failed connection leaves the request null too, so one check below covers both steps.
    handles.request =
        handles.connection == nullptr
            ? nullptr
            : WinHttpOpenRequest(handles.connection, method.c_str(), path, nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (handles.request == nullptr) {
        answer.error = WinHttpError("connecting to " + request.url);
        return;
    }
    std::wstring headers;
    if (!request.contentType.empty())
        headers += L"Content-Type: " + Wide(request.contentType) + L"\r\n";
    if (!request.headerName.empty())
        headers += Wide(request.headerName) + L": " + Wide(request.headerValue) + L"\r\n";
    // The body goes out with the headers in one call, so its size is given twice: as the part sent
    // now and as the total.
    DWORD bodySize = static_cast<DWORD>(request.body.size());
    if (!WinHttpSendRequest(handles.request,
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(-1L), const_cast<char*>(request.body.data()),
                            bodySize, bodySize, 0) ||
        !WinHttpReceiveResponse(handles.request, nullptr)) {
        answer.error = WinHttpError("sending to " + request.url);
        return;
    }
    DWORD status = 0, statusSize = sizeof status;
    WinHttpQueryHeaders(handles.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(handles.request, buffer, sizeof buffer, &got)) {
            answer.error = WinHttpError("reading the answer of " + request.url);
            answer.body.clear();
            return;
        }
        if (got == 0)
            break;
        // Checked before appending, so the body never passes the limit of 1,048,576 bytes: with
        // 1,040,000 held, a piece of 16,384 would make 1,056,384 and ends the exchange.
        if (answer.body.size() + got > kHttpAnswerBytesMax) {
            answer.error = "the answer of " + request.url + " is too large";
            answer.body.clear();
            return;
        }
        answer.body.append(buffer, got);
    }
    // Set only once the whole body is in. A status such as 404 is still an answer, with `error`
    // left empty.
    answer.status = static_cast<int>(status);
}

bool SecureRandomBytes(unsigned char* bytes, size_t count) {
    // Without an algorithm handle, the flag is what selects the system's preferred generator. Zero
    // is success; on false the bytes must not be used.
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool ExchangesEndWhileWaiting() {
    return true;
}
