#include "server/http/routes.h"

#include <sys/stat.h>

#include <cstdio>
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

// A file of the site folder by the request's path; false when there is none
// (no segment may climb out of the folder or name a hidden file).
bool ServeSiteFile(const std::string& folder, const std::vector<std::string>& segments,
                   HttpResponse& response) {
    std::string path = folder;
    for (const std::string& segment : segments) {
        if (segment.empty() || segment[0] == '.' || segment.find('\0') != std::string::npos)
            return segments.size() == 1 && segment.empty() &&
                   ServeSiteFile(folder, {"index.html"}, response);
        path += "/" + segment;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kSiteFileBytesMax)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string body(static_cast<size_t>(status.st_size), '\0');
    size_t read = std::fread(body.data(), 1, body.size(), file);
    std::fclose(file);
    if (read != body.size())
        return false;
    response.status = 200;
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
        ServeSiteFile(routes.siteFolder, segments, response)) {
        request.route = "site";
        return;
    }
    RefuseJson(response, 404,
               "nothing here: the interface is under /api/v1/, the rankings at /rankings");
}
