// mirutafu-server: world rankings of games it has played again itself.
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/api.h"
#include "server/moderation.h"
#include "server/server_options.h"

namespace {

// One JSON line per request on stderr: no body, no query, no header (the
// player's key travels in those).
void LogRequest(const httplib::Request& request, const httplib::Response& response) {
    nlohmann::json line{{"time_ms", NowMs()},        {"remote", request.remote_addr},
                        {"method", request.method},  {"path", request.path},
                        {"status", response.status}, {"bytes", response.body.size()}};
    std::fprintf(stderr, "%s\n",
                 line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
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

    httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(8); };
    http.set_payload_max_length(options.limits.bodyBytesMax);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    // A client that sends nothing holds a worker 5 s at most, one that
    // stalls within a request 5 s and then 2 s more for its next.
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(100);
    http.set_logger(LogRequest);
    AddRoutes(http, state);
    if (!options.site.empty() && !http.set_mount_point("/", options.site)) {
        std::fprintf(stderr, "mirutafu-server: --site %s: no such folder\n", options.site.c_str());
        return 1;
    }
    int port = options.port;
    bool bound = port == 0 ? (port = http.bind_to_any_port(options.host)) > 0
                           : http.bind_to_port(options.host, port);
    if (!bound) {
        std::fprintf(stderr, "mirutafu-server: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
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
        http.stop();
    });
    std::printf("mirutafu-server: listening on http://%s:%d/\n", options.host.c_str(), port);
    std::fflush(stdout);
    http.listen_after_bind();
    state.stopping = true;
    if (verifier.joinable())
        verifier.join();
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper's wait
    stopper.join();
    CloseStore(state.store);
    return 0;
}
