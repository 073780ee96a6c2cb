// One HTTP request as the server's rules see it, and their answer: plain
// data, nothing of the engine that carried them.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // percent-decoded, without the query
    std::string query;   // as sent, after '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    // The path's segments that a route's "*" matched, in order.
    std::vector<std::string> pathParameters;
    // The route that answered, by its pattern ("site" for a site file,
    // empty for none): what the metrics count by.
    std::string route;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The value of a header (names compared without case); empty when absent.
std::string HeaderValue(const HttpRequest& request, const char* name);
// The decoded value of a query parameter; false when absent.
bool QueryValue(const HttpRequest& request, const char* name, std::string& value);
// The decoded value of a query parameter, or `fallback` when absent.
std::string QueryValueOr(const HttpRequest& request, const char* name, const char* fallback);
// `+` and %XX decoded (the query's form); false for a broken %XX.
bool PercentDecode(const std::string& text, bool plusIsSpace, std::string& decoded);

// Whether If-None-Match names `tag` (or is "*"): the copy the client holds
// is the one it would be sent.
bool ClientHoldsTag(const HttpRequest& request, const std::string& tag);

void SetHeader(HttpResponse& response, const char* name, const std::string& value);
void SetContent(HttpResponse& response, std::string body, const char* contentType);
