// The HTTP engine: bytes in and out on many connections at once, with every
// wait and size bounded. Event-driven (Boost.Beast on Asio): a connection
// that sends slowly holds a few hundred bytes and no thread; requests whose
// head and body have arrived whole are answered on a pool of workers (the
// rules may wait on the database there).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "server/http/http_message.h"

struct HttpEngineLimits {
    size_t headBytesMax = 16 * 1024;
    size_t bodyBytesMax = 256 * 1024;  // in every transfer encoding, chunked too
    // A request's head must arrive whole this long after the connection
    // opened or its previous answer went out; its body this long after.
    int headSeconds = 10;
    int bodySeconds = 20;
    int writeSeconds = 30;
    int connectionsMax = 4096;
    int connectionsPerAddressMax = 256;
    int workers = 16;
    // Threads that read and write the connections (parsing, answers from
    // memory, the log) beside the workers.
    int ioThreads = 4;
    // Reverse proxies (TLS terminators) whose X-Forwarded-For names the
    // client: the address the rules see, and no bound per address for them.
    std::vector<std::string> trustedProxies;
};

// Answers one request; runs on a worker.
using HttpHandler = std::function<void(HttpRequest& request, HttpResponse& response)>;
// Told of every answer, the engine's own refusals too, with the time from
// the head's arrival (or the connection's) to the answer.
using HttpLogger = std::function<void(const HttpRequest& request, const HttpResponse& response,
                                      double milliseconds)>;

struct HttpEngine;

// Listens on host:port (0: any free port); null with a one-line reason.
HttpEngine* OpenHttpEngine(const std::string& host, int port, const HttpEngineLimits& limits,
                           HttpHandler handler, HttpLogger logger, std::string& reason);
int HttpEnginePort(const HttpEngine* engine);
// Serves until StopHttpEngine (from any thread) is called.
void RunHttpEngine(HttpEngine* engine);
void StopHttpEngine(HttpEngine* engine);
// After RunHttpEngine has returned: waits for the workers' last answers.
void CloseHttpEngine(HttpEngine* engine);
