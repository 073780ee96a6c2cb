#include "server/http/routes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

// Site files are the browser build's: a few megabytes at most.
constexpr off_t kSiteFileBytesMax = 64 * 1024 * 1024;

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

bool Matches(const Route& route, const std::vector<std::string>& segments,
             std::vector<std::string>& parameters) {
    if (route.segments.size() != segments.size())
        return false;
    parameters.clear();
    for (size_t i = 0; i < segments.size(); ++i) {
        if (route.segments[i] == "*") {
            if (segments[i].empty())
                return false;
            parameters.push_back(segments[i]);
        } else if (route.segments[i] != segments[i]) {
            return false;
        }
    }
    return true;
}

void RefuseJson(HttpResponse& response, int status, const std::string& reason) {
    response.status = status;
    SetContent(response, nlohmann::json{{"error", reason}}.dump(),
               "application/json; charset=utf-8");
}

const char* ContentTypeOf(const std::string& name) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".webmanifest", "application/manifest+json; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& each : kTypes) {
        size_t length = std::char_traits<char>::length(each.extension);
        if (name.size() > length && name.compare(name.size() - length, length, each.extension) == 0)
            return each.type;
    }
    return "application/octet-stream";
}

// A regular file of at most kSiteFileBytesMax, whole; false when there is none.
bool ReadSiteFile(const std::string& path, std::string& body) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kSiteFileBytesMax)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    body.assign(static_cast<size_t>(status.st_size), '\0');
    size_t read = std::fread(body.data(), 1, body.size(), file);
    std::fclose(file);
    return read == body.size();
}

// Whether the client takes `wanted` ("br", "gzip"): the coding named in
// Accept-Encoding, and not with a weight of 0.
bool TakesCoding(const HttpRequest& request, const char* wanted) {
    std::string accepted = HeaderValue(request, "Accept-Encoding");
    accepted.erase(std::remove_if(accepted.begin(), accepted.end(),
                                  [](char c) { return c == ' ' || c == '\t'; }),
                   accepted.end());
    for (char& c : accepted)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start <= accepted.size()) {
        size_t end = std::min(accepted.find(',', start), accepted.size());
        std::string coding = accepted.substr(start, end - start);
        start = end + 1;
        size_t semicolon = coding.find(';');
        if (coding.substr(0, semicolon) != wanted)
            continue;
        size_t weight = coding.find("q=", semicolon == std::string::npos ? 0 : semicolon);
        return weight == std::string::npos || std::strtod(coding.c_str() + weight + 2, nullptr) > 0;
    }
    return false;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A validator of the copy sent: its size, its change to the nanosecond and
// its coding (each coding is a representation of its own).
std::string EntityTag(const std::string& path, const char* coding) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "";
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%09ld%s%s\"",
                  static_cast<unsigned long long>(status.st_size),
                  static_cast<unsigned long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                  coding ? "-" : "", coding ? coding : "");
    return tag;
}

// A file of the site folder by the request's path; false when there is none
// (no segment may climb out of the folder or name a hidden file). Its
// compressed copies beside it (FILE.br and FILE.gz, made with the site) go
// to a client that takes them, brotli first (the smaller).
bool ServeSiteFile(const std::string& folder, const std::vector<std::string>& segments,
                   const HttpRequest& request, HttpResponse& response) {
    std::string path = folder;
    for (const std::string& segment : segments) {
        if (segment.empty() || segment[0] == '.' || segment.find('\0') != std::string::npos)
            return segments.size() == 1 && segment.empty() &&
                   ServeSiteFile(folder, {"index.html"}, request, response);
        path += "/" + segment;
    }
    // Only the copy that is sent is read; the file itself must be there.
    if (!IsRegularFile(path))
        return false;
    static const struct {
        const char* coding;
        const char* suffix;
    } kCopies[] = {{"br", ".br"}, {"gzip", ".gz"}};
    bool hasCompressed = false;
    const char* coding = nullptr;
    std::string sent = path;
    for (const auto& copy : kCopies) {
        if (!IsRegularFile(path + copy.suffix))
            continue;
        hasCompressed = true;
        if (coding == nullptr && TakesCoding(request, copy.coding)) {
            coding = copy.coding;
            sent = path + copy.suffix;
        }
    }
    // The site's names carry no hash: every use asks again, and a copy
    // the client holds is confirmed by a 304 without its bytes.
    std::string tag = EntityTag(sent, coding);
    if (hasCompressed)
        SetHeader(response, "Vary", "Accept-Encoding");
    SetHeader(response, "Cache-Control", "no-cache");
    if (!tag.empty())
        SetHeader(response, "ETag", tag);
    if (!tag.empty() && ClientHoldsTag(request, tag)) {
        response.status = 304;
        return true;
    }
    std::string body;
    if (!ReadSiteFile(sent, body))
        return false;
    response.status = 200;
    if (coding != nullptr)
        SetHeader(response, "Content-Encoding", coding);
    SetContent(response, std::move(body), ContentTypeOf(path));
    return true;
}

}  // namespace

void AddRoute(Routes& routes, const char* method, const char* pattern, RouteHandler handler) {
    routes.routes.push_back(Route{method, pattern, SplitPath(pattern), std::move(handler)});
}

void AnswerRequest(const Routes& routes, HttpRequest& request, HttpResponse& response) {
    std::string method = request.method == "HEAD" ? "GET" : request.method;
    std::vector<std::string> segments = SplitPath(request.path);
    std::string allowed;
    for (const Route& route : routes.routes) {
        if (!Matches(route, segments, request.pathParameters))
            continue;
        if (route.method == method) {
            request.route = route.pattern;
            response.status = 200;
            route.handler(request, response);
            return;
        }
        allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    request.pathParameters.clear();
    if (!allowed.empty()) {
        SetHeader(response, "Allow", allowed);
        return RefuseJson(response, 405, "this path takes " + allowed + " only");
    }
    if (method == "GET" && !routes.siteFolder.empty() &&
        ServeSiteFile(routes.siteFolder, segments, request, response)) {
        request.route = "site";
        return;
    }
    // A person's mistyped address is told so in a page; the interface's
    // clients keep their JSON.
    bool forPeople =
        method == "GET" && !routes.notFoundPage.empty() && request.path.rfind("/api/", 0) != 0;
    if (forPeople) {
        response.status = 404;
        SetHeader(response, "Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'");
        SetContent(response, routes.notFoundPage, "text/html; charset=utf-8");
        return;
    }
    RefuseJson(response, 404,
               "nothing here: the interface is under /api/v1/, the rankings at /rankings");
}
