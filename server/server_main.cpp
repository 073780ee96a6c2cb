// mirutafu-server: world rankings of games it has played again itself.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/platform_implementation.h"
#include "server/http/http_engine.h"
#include "server/rules/api.h"
#include "server/rules/moderation.h"
#include "server/rules/records.h"
#include "server/rules/secrets.h"
#include "server/rules/server_log.h"
#include "server/rules/verifier.h"
#include "server/server_options.h"

namespace {

// One line per request, with its time in milliseconds: no body, no query, no
// header (the player's key travels in those). Counted for the metrics.
void LogRequest(ServerState& state, const HttpRequest& request, const HttpResponse& response,
                double milliseconds) {
    LogLine(nlohmann::json{{"remote", request.remoteAddress},
                           {"method", request.method},
                           {"path", request.path},
                           {"status", response.status},
                           {"bytes", response.body.size()},
                           {"ms", static_cast<int64_t>(milliseconds * 1000) / 1000.0}});
    CountRequest(state.metrics, request.route.empty() ? "none" : request.route, response.status,
                 milliseconds / 1000);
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

// The settings at the start, for the log: the database by its kind and file
// only (a postgresql:// address may hold a password).
nlohmann::json Settings(const ServerOptions& options, int port) {
    bool sqlite = options.database.rfind("sqlite:", 0) == 0;
    nlohmann::json ceilings;
    for (const ModeScoreCeiling& ceiling : options.limits.ceilings)
        ceilings[ceiling.mode] = ceiling.score;
    return nlohmann::json{
        {"event", "start"},
        {"version", MIRUTAFU_VERSION},
        {"listen", options.host + ":" + std::to_string(port)},
        {"database", sqlite ? options.database : "postgresql"},
        {"site", options.site},
        {"metrics", options.metricsHost.empty()
                        ? ""
                        : options.metricsHost + ":" + std::to_string(options.metricsPort)},
        {"trusted_proxies", options.http.trustedProxies},
        {"verifies", options.verifies},
        {"ticket_lifetime_s", options.limits.ticketLifetimeMs / 1000},
        {"late_slack_s", options.limits.lateSlackMs / 1000},
        {"rate_limit_per_minute", options.limits.requestsPerMinute},
        {"read_limit_per_minute", options.limits.readsPerMinute},
        {"queue_limit", options.limits.queuedRunsMax},
        {"lease_s", options.limits.leaseMs / 1000},
        {"ceilings", ceilings},
        {"held_top",
         {{"all", options.limits.heldTopOfAllTime},
          {"week", options.limits.heldTopOfWeek},
          {"day", options.limits.heldTopOfDay}}},
        {"connections", options.http.connectionsMax},
        {"connections_per_address", options.http.connectionsPerAddressMax},
        {"head_timeout_s", options.http.headSeconds},
        {"body_timeout_s", options.http.bodySeconds}};
}

// The one-shot commands: a moderator added, a backup made.
int RunCommand(ServerState& state, const ServerOptions& options) {
    std::string reason;
    if (!options.backupFile.empty()) {
        if (!BackUpStore(state.store, options.backupFile, reason)) {
            std::fprintf(stderr, "mirutafu-server: --backup %s\n", reason.c_str());
            return 1;
        }
        std::fprintf(stderr, "mirutafu-server: backed up to %s\n", options.backupFile.c_str());
        return 0;
    }
    std::string token;
    if (!MakeModerator(state.store, options.newModerator, token, reason)) {
        std::fprintf(stderr, "mirutafu-server: %s\n", reason.c_str());
        return 1;
    }
    // The only time the token is seen: the database keeps its hash.
    std::printf("%s\n", token.c_str());
    std::fprintf(stderr,
                 "mirutafu-server: moderator %s added; keep the token above, it is not shown "
                 "again\n",
                 options.newModerator.c_str());
    return 0;
}

// Serves until SIGTERM or SIGINT: 0, or 1 with the reason said when an
// address cannot be listened on.
int Serve(ServerState& state, ServerOptions& options) {
    std::string reason;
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
    AddRoutes(routes, state);
    options.http.bodyBytesMax = options.limits.bodyBytesMax;
    HttpLogger logger = [&state](const HttpRequest& request, const HttpResponse& response,
                                 double milliseconds) {
        LogRequest(state, request, response, milliseconds);
    };
    HttpEngine* http = OpenHttpEngine(
        options.host, options.port, options.http,
        [&routes](HttpRequest& request, HttpResponse& response) {
            AnswerRequest(routes, request, response);
        },
        logger, reason);
    if (http == nullptr) {
        std::fprintf(stderr, "mirutafu-server: %s\n", reason.c_str());
        return 1;
    }
    // The metrics on an address of their own, which the operator keeps from
    // the world; nothing else is served there.
    state.metrics.listen = options.host + ":" + std::to_string(HttpEnginePort(http));
    state.metrics.pid = static_cast<long>(getpid());
    Routes metricsRoutes;
    AddRoute(metricsRoutes, "GET", "/metrics",
             [&state](const HttpRequest&, HttpResponse& response) {
                 SetContent(response, MetricsText(state.metrics, state.store.failures),
                            "text/plain; version=0.0.4; charset=utf-8");
             });
    HttpEngine* metrics = nullptr;
    if (!options.metricsHost.empty()) {
        HttpEngineLimits metricsLimits;
        metricsLimits.workers = 1;
        metricsLimits.ioThreads = 1;
        metrics = OpenHttpEngine(
            options.metricsHost, options.metricsPort, metricsLimits,
            [&metricsRoutes](HttpRequest& request, HttpResponse& response) {
                AnswerRequest(metricsRoutes, request, response);
            },
            nullptr, reason);
        if (metrics == nullptr) {
            std::fprintf(stderr, "mirutafu-server: --metrics-listen: %s\n", reason.c_str());
            CloseHttpEngine(http);
            return 1;
        }
    }
    std::thread verifier;
    if (options.verifies)
        verifier = std::thread(VerifyQueuedRuns, std::ref(state));
    std::thread watcher(WatchDatabase, std::ref(state));
    std::thread metricsServer;
    if (metrics != nullptr)
        metricsServer = std::thread(RunHttpEngine, metrics);
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        LogLine(
            nlohmann::json{{"event", "stop"}, {"signal", signal == SIGINT ? "SIGINT" : "SIGTERM"}});
        state.stopping = true;
        StopHttpEngine(http);
        if (metrics != nullptr)
            StopHttpEngine(metrics);
    });
    if (metrics != nullptr)
        options.metricsPort = HttpEnginePort(metrics);
    LogLine(Settings(options, HttpEnginePort(http)));
    std::printf("mirutafu-server: listening on http://%s:%d/\n", options.host.c_str(),
                HttpEnginePort(http));
    if (metrics != nullptr)
        std::printf("mirutafu-server: metrics on http://%s:%d/metrics\n",
                    options.metricsHost.c_str(), HttpEnginePort(metrics));
    std::fflush(stdout);
    RunHttpEngine(http);
    state.stopping = true;
    CloseHttpEngine(http);
    if (verifier.joinable())
        verifier.join();
    watcher.join();
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper's wait
    stopper.join();
    if (metrics != nullptr) {
        metricsServer.join();
        CloseHttpEngine(metrics);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string reason;
    if (!ParseServerOptions(argc, argv, options, reason)) {
        std::fprintf(stderr, "mirutafu-server: %s (mirutafu-server --help lists the options)\n",
                     reason.c_str());
        return 2;
    }
    if (options.showsHelp) {
        std::fputs(ServerHelp().c_str(), stdout);
        return 0;
    }
    if (options.showsVersion) {
        std::printf("mirutafu-server %s\n", MIRUTAFU_VERSION);
        return 0;
    }
    struct stat site {};
    if (!options.site.empty() &&
        (stat(options.site.c_str(), &site) != 0 || !S_ISDIR(site.st_mode))) {
        std::fprintf(stderr, "mirutafu-server: --site %s: no such folder\n", options.site.c_str());
        return 1;
    }
    // Every replay is played again without a window.
    UsePlatform(kHeadlessPlatform);
    ServerState state;
    state.limits = options.limits;
    if (!OpenRecords(state.store, options.database, reason)) {
        // The reason, not the address: a postgresql:// address may hold a password.
        std::fprintf(stderr, "mirutafu-server: cannot open the database: %s\n", reason.c_str());
        return 1;
    }
    bool command = !options.newModerator.empty() || !options.backupFile.empty();
    // The daily's secret: made by the first process to start on the
    // database, kept there, read by every other; never printed.
    std::string made;
    if (!command && (!RandomHex(32, made) || !DailySecret(state.store, made, state.dailySecret))) {
        std::fprintf(stderr, "mirutafu-server: cannot keep the daily's secret in the database\n");
        CloseStore(state.store);
        return 1;
    }
    int code = command ? RunCommand(state, options) : Serve(state, options);
    CloseStore(state.store);
    return code;
}
