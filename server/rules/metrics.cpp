/*
 * Counts requests and verifications as they finish and writes the totals out as text when asked.
 * CountRequest and CountVerification take the metrics' lock, bump a counter and pass the duration
 * to Observe, which files it in a histogram. MetricsText takes the same lock for its whole run, so
 * the maps and histograms it prints belong to one moment. Buckets are stored separately and summed
 * only while writing.
 */
#include "server/rules/metrics.h"

#include <cstdio>

namespace {

// Files a duration under the first bound it does not exceed: 0.003 s goes to the third bucket
// (0.005) alone. A duration above 10 s fits no bucket and shows only in count and sum, which is
// why both are updated outside the loop.
void Observe(Histogram& histogram, double seconds) {
    for (size_t i = 0; i < kLatencyBuckets.size(); ++i) {
        if (seconds <= kLatencyBuckets[i]) {
            ++histogram.counts[i];
            break;
        }
    }
    ++histogram.count;
    histogram.sum += seconds;
}

// A bucket's bound as written in its label: 0.0025, not 0.0025000000000000001.
std::string Bound(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Number(double value) {
    char text[32];
    // Seventeen significant digits are enough to read back exactly the same double, so a growing
    // sum loses nothing in the text.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A label's value, escaped as the format asks.
std::string Label(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        // A raw line break would end the sample's line early, so it becomes a backslash and an n;
        // a quote or backslash has already had its backslash added above.
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return escaped;
}

void Describe(std::string& text, const char* name, const char* type, const char* help) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// `labels`: `route="..."` or empty.
void WriteHistogram(std::string& text, const char* name, const std::string& labels,
                    const Histogram& histogram) {
    std::string prefix = labels.empty() ? "" : labels + ",";
    uint64_t cumulative = 0;
    for (size_t i = 0; i < kLatencyBuckets.size(); ++i) {
        // The format wants each bucket to include the smaller ones: stored counts of 2, 0 and 3
        // are written as 2, 2 and 5.
        cumulative += histogram.counts[i];
        text += std::string(name) + "_bucket{" + prefix + "le=\"" + Bound(kLatencyBuckets[i]) +
                "\"} " + std::to_string(cumulative) + "\n";
    }
    // The last bucket takes the total rather than the running sum, which lacks the observations
    // above the largest bound.
    text += std::string(name) + "_bucket{" + prefix + "le=\"+Inf\"} " +
            std::to_string(histogram.count) + "\n";
    std::string braces = labels.empty() ? "" : "{" + labels + "}";
    text += std::string(name) + "_sum" + braces + " " + Number(histogram.sum) + "\n";
    text += std::string(name) + "_count" + braces + " " + std::to_string(histogram.count) + "\n";
}

}  // namespace

void CountRequest(ServerMetrics& metrics, const std::string& route, int status, double seconds) {
    std::lock_guard<std::mutex> hold(metrics.lock);
    // A pair seen for the first time starts from zero, since operator[] creates the entry; the
    // same holds for the route's histogram below.
    ++metrics.requests[{route, status}];
    Observe(metrics.latency[route], seconds);
}

void CountVerification(ServerMetrics& metrics, const std::string& status, double seconds) {
    std::lock_guard<std::mutex> hold(metrics.lock);
    ++metrics.verdicts[status];
    Observe(metrics.verificationTime, seconds);
}

std::string MetricsText(ServerMetrics& metrics, uint64_t databaseFailures) {
    std::lock_guard<std::mutex> hold(metrics.lock);
    std::string text;
    Describe(text, "mirutafu_process_info", "gauge",
             "This process: the address it serves and its process id (1 while it runs).");
    text += "mirutafu_process_info{listen=\"" + Label(metrics.listen) + "\",pid=\"" +
            std::to_string(metrics.pid) + "\"} 1\n";
    Describe(text, "mirutafu_http_requests_total", "counter",
             "Requests answered, by route (none: no route took it) and status.");
    for (const auto& [key, count] : metrics.requests) {
        text += "mirutafu_http_requests_total{route=\"" + Label(key.first) + "\",status=\"" +
                std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    Describe(text, "mirutafu_http_request_duration_seconds", "histogram",
             "From a request's head to its answer, by route.");
    for (const auto& [route, histogram] : metrics.latency)
        WriteHistogram(text, "mirutafu_http_request_duration_seconds",
                       "route=\"" + Label(route) + "\"", histogram);
    Describe(text, "mirutafu_queued_runs", "gauge",
             "Runs waiting for their verification, in the whole database (every process's).");
    text += "mirutafu_queued_runs " + std::to_string(metrics.queuedRuns.load()) + "\n";
    Describe(text, "mirutafu_oldest_queued_run_age_seconds", "gauge",
             "How long the oldest waiting run has waited.");
    // Kept in milliseconds, written in seconds: 1500 becomes 1.5.
    text += "mirutafu_oldest_queued_run_age_seconds " +
            Number(metrics.oldestQueuedAgeMs.load() / 1000.0) + "\n";
    Describe(text, "mirutafu_ranked_games", "gauge",
             "Ranked games of each mode in the whole database (every process's verdicts).");
    for (const auto& [mode, count] : metrics.rankedGames)
        text +=
            "mirutafu_ranked_games{mode=\"" + Label(mode) + "\"} " + std::to_string(count) + "\n";
    Describe(text, "mirutafu_verification_duration_seconds", "histogram",
             "Playing a run again and judging it, in this process.");
    // With no labels the bucket lines carry only le, and the sum and count lines have no braces at
    // all.
    WriteHistogram(text, "mirutafu_verification_duration_seconds", "", metrics.verificationTime);
    Describe(text, "mirutafu_verdicts_total", "counter",
             "Runs verified in this process, by verdict (ranked, unranked, held, refused).");
    for (const auto& [status, count] : metrics.verdicts)
        text += "mirutafu_verdicts_total{status=\"" + Label(status) + "\"} " +
                std::to_string(count) + "\n";
    Describe(text, "mirutafu_database_errors_total", "counter",
             "Calls on the database that it did not answer.");
    text += "mirutafu_database_errors_total " + std::to_string(databaseFailures) + "\n";
    return text;
}
