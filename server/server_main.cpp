// mirutafu-server: world rankings of games it has played again itself.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/api.h"
#include "server/http/http_engine.h"
#include "server/moderation.h"
#include "server/server_options.h"

namespace {

// One JSON line per request on stderr, with its time in milliseconds: no
// body, no query, no header (the player's key travels in those).
void LogRequest(const HttpRequest& request, const HttpResponse& response, double milliseconds) {
    nlohmann::json line{{"time_ms", NowMs()},
                        {"remote", request.remoteAddress},
                        {"method", request.method},
                        {"path", request.path},
                        {"status", response.status},
                        {"bytes", response.body.size()},
                        {"ms", static_cast<int64_t>(milliseconds * 1000) / 1000.0}};
    std::fprintf(stderr, "%s\n",
                 line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Each connection holds a descriptor: as many as the system lets this
// process have.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string reason;
    if (!ParseServerOptions(argc, argv, options, reason)) {
        if (reason == "help") {
            std::fputs(kServerUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "mirutafu-server: %s\n%s", reason.c_str(), kServerUsage);
        return 2;
    }
    ServerState state;
    state.limits = options.limits;
    if (!OpenStore(state.store, options.database, reason)) {
        // The reason, not the address: a postgresql:// address may hold a password.
        std::fprintf(stderr, "mirutafu-server: cannot open the database: %s\n", reason.c_str());
        return 1;
    }
    if (!options.newModerator.empty()) {
        std::string token;
        bool made = MakeModerator(state.store, options.newModerator, token, reason);
        CloseStore(state.store);
        if (!made) {
            std::fprintf(stderr, "mirutafu-server: %s\n", reason.c_str());
            return 1;
        }
        // The only time the token is seen: the database keeps its hash.
        std::printf("%s\n", token.c_str());
        std::fprintf(stderr,
                     "mirutafu-server: moderator %s added; keep the token above, it is not "
                     "shown again\n",
                     options.newModerator.c_str());
        return 0;
    }
    // SIGTERM and SIGINT are taken by one thread of their own, which stops
    // the server; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    RaiseDescriptorLimit();
    Routes routes;
    routes.siteFolder = options.site;
    struct stat site {};
    if (!options.site.empty() &&
        (stat(options.site.c_str(), &site) != 0 || !S_ISDIR(site.st_mode))) {
        std::fprintf(stderr, "mirutafu-server: --site %s: no such folder\n", options.site.c_str());
        return 1;
    }
    AddRoutes(routes, state);
    options.http.bodyBytesMax = options.limits.bodyBytesMax;
    HttpEngine* http = OpenHttpEngine(
        options.host, options.port, options.http,
        [&routes](HttpRequest& request, HttpResponse& response) {
            AnswerRequest(routes, request, response);
        },
        LogRequest, reason);
    if (http == nullptr) {
        std::fprintf(stderr, "mirutafu-server: %s\n", reason.c_str());
        return 1;
    }
    std::thread verifier;
    if (options.verifies)
        verifier = std::thread(VerifyQueuedRuns, std::ref(state));
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        state.stopping = true;
        StopHttpEngine(http);
    });
    std::printf("mirutafu-server: listening on http://%s:%d/\n", options.host.c_str(),
                HttpEnginePort(http));
    std::fflush(stdout);
    RunHttpEngine(http);
    state.stopping = true;
    CloseHttpEngine(http);
    if (verifier.joinable())
        verifier.join();
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper's wait
    stopper.join();
    CloseStore(state.store);
    return 0;
}
