// Which code answers which request: routes by method and path (a "*"
// stands for one segment of the path, handed over in pathParameters), and
// the browser build's files for what no route takes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/http/http_message.h"

using RouteHandler = std::function<void(const HttpRequest& request, HttpResponse& response)>;

struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    RouteHandler handler;
};

struct Routes {
    std::vector<Route> routes;
    std::string siteFolder;    // empty: no files served
    std::string notFoundPage;  // HTML for a GET outside /api/ that nothing answers
};

void AddRoute(Routes& routes, const char* method, const char* pattern, RouteHandler handler);

// The first route that matches answers (HEAD as GET); else a file of the
// site folder; else 404, or 405 when the path has routes for other methods,
// each with its JSON reason (the 404 of a page, not of the interface, as
// notFoundPage).
void AnswerRequest(const Routes& routes, HttpRequest& request, HttpResponse& response);
