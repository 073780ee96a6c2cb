#include "server/http/http_engine.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_map>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct HttpEngine {
    // Declared before the I/O context, whose end drops the last connections
    // (and their counts). A connection ends on any I/O thread.
    std::mutex countsLock;
    int connections = 0;
    std::unordered_map<std::string, int> connectionsByAddress;
    HttpEngineLimits limits;
    HttpHandler handler;
    HttpLogger logger;
    // Run by limits.ioThreads threads; each connection's handlers run one at
    // a time on a strand of its own.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    std::unique_ptr<asio::thread_pool> workers;
};

namespace {

// What a refused connection may still send is read and dropped for this
// long, at most this much, so that the refusal reaches it (closing with
// unread bytes would reset the connection over the answer).
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr size_t kDrainBytesMax = 1024 * 1024;

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(HttpEngine& engine, tcp::socket socket, std::string address)
        : engine(engine),
          socket(std::move(socket)),
          deadline(this->socket.get_executor()),
          buffer(engine.limits.headBytesMax + 16 * 1024),
          address(std::move(address)) {}
    ~Connection() { Uncount(); }
    // Once closed, a connection no longer counts against its address (its
    // object may live on a moment in handlers that are ending).
    void Uncount() {
        if (!counted)
            return;
        counted = false;
        std::lock_guard<std::mutex> hold(engine.countsLock);
        --engine.connections;
        auto found = engine.connectionsByAddress.find(address);
        if (found != engine.connectionsByAddress.end() && --found->second == 0)
            engine.connectionsByAddress.erase(found);
    }

    HttpEngine& engine;
    tcp::socket socket;
    // Every wait on the peer has a deadline; when it passes, the wait is
    // cancelled and the connection may still be told why.
    asio::steady_timer deadline;
    bool timedOut = false;
    beast::flat_buffer buffer;
    std::string address;
    bool counted = false;
    bool fromProxy = false;  // a trusted proxy: the client is in X-Forwarded-For
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::empty_body> goOn{http::status::continue_, 11};
    http::response<http::string_body> answer;
    HttpRequest request;
    HttpResponse response;
    bool keepAlive = false;
    bool headOnly = false;
    Clock::time_point since = Clock::now();
    size_t drainedBytes = 0;
};
using ConnectionPtr = std::shared_ptr<Connection>;

void ReadHead(ConnectionPtr connection);

double MillisecondsSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

void Close(const ConnectionPtr& connection) {
    beast::error_code ignored;
    connection->deadline.cancel();
    connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
    connection->socket.close(ignored);
    connection->Uncount();
}

template <typename Duration>
void SetDeadline(const ConnectionPtr& connection, Duration duration) {
    connection->timedOut = false;
    connection->deadline.expires_after(duration);
    connection->deadline.async_wait(
        [weak = std::weak_ptr<Connection>(connection)](beast::error_code error) {
            ConnectionPtr connection = weak.lock();
            if (error || !connection)
                return;
            connection->timedOut = true;
            beast::error_code ignored;
            connection->socket.cancel(ignored);
        });
}

// Reads and drops what the peer still sends until it stops, then closes.
void Drain(ConnectionPtr connection) {
    connection->buffer.clear();
    connection->socket.async_read_some(connection->buffer.prepare(4096),
                                       [connection](beast::error_code error, size_t bytes) {
                                           connection->drainedBytes += bytes;
                                           if (error || connection->drainedBytes > kDrainBytesMax)
                                               return Close(connection);
                                           Drain(connection);
                                       });
}

// Sends connection->response; then the next request, or the end.
void Write(ConnectionPtr connection) {
    Connection& c = *connection;
    if (c.engine.logger)
        c.engine.logger(c.request, c.response, MillisecondsSince(c.since));
    c.answer = {};
    c.answer.version(11);
    c.answer.result(static_cast<unsigned>(c.response.status));
    if (!c.response.contentType.empty())
        c.answer.set(http::field::content_type, c.response.contentType);
    for (const auto& [name, value] : c.response.headers)
        c.answer.set(name, value);
    c.answer.keep_alive(c.keepAlive);
    if (c.headOnly) {
        c.answer.content_length(c.response.body.size());
    } else {
        c.answer.body() = std::move(c.response.body);
        c.answer.prepare_payload();
    }
    SetDeadline(connection, std::chrono::seconds(c.engine.limits.writeSeconds));
    http::async_write(c.socket, c.answer, [connection](beast::error_code error, size_t) {
        if (error)
            return Close(connection);
        if (!connection->keepAlive) {
            // Its last answer sent, it counts no more against its address:
            // before the peer can see the end (a drain lasts a second at
            // most), so that its next connection finds it gone.
            connection->Uncount();
            // The peer may still be sending (a body refused as too large).
            beast::error_code ignored;
            connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
            SetDeadline(connection, kDrainTime);
            return Drain(connection);
        }
        connection->since = Clock::now();
        ReadHead(connection);
    });
}

// The engine's own refusal: a JSON reason, and the connection closed after.
void Refuse(ConnectionPtr connection, int status, const std::string& reason) {
    Connection& c = *connection;
    c.keepAlive = false;
    c.headOnly = false;
    c.response = {};
    c.response.status = status;
    c.response.contentType = "application/json; charset=utf-8";
    c.response.body = nlohmann::json{{"error", reason}}.dump();
    if (status == 503)
        c.response.headers.emplace_back("Retry-After", "5");
    Write(std::move(connection));
}

// What the request's head told, for the log of a refusal before a request
// was whole.
void NoteHead(Connection& c) {
    c.request = {};
    c.request.remoteAddress = c.address;
    if (!c.parser || !c.parser->is_header_done())
        return;
    const auto& head = c.parser->get();
    c.request.method = std::string(head.method_string());
    beast::string_view target = head.target();
    c.request.path = std::string(target.substr(0, target.find('?')));
}

// A failed read: the peer went, waited too long, or sent what is not HTTP.
void ReadFailed(ConnectionPtr connection, beast::error_code error, bool inBody) {
    Connection& c = *connection;
    bool started = inBody || (c.parser && c.parser->got_some()) || c.buffer.size() > 0;
    NoteHead(c);
    if (c.timedOut) {
        if (!started)
            return Close(connection);  // an idle connection, let go
        return Refuse(std::move(connection), 408,
                      inBody ? "the request's body did not arrive in " +
                                   std::to_string(c.engine.limits.bodySeconds) + " s"
                             : "the request's head did not arrive in " +
                                   std::to_string(c.engine.limits.headSeconds) + " s");
    }
    if (error == http::error::body_limit)
        return Refuse(
            std::move(connection), 413,
            "the body is larger than " + std::to_string(c.engine.limits.bodyBytesMax) + " bytes");
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return Refuse(std::move(connection), 431,
                      "the request's head is larger than " +
                          std::to_string(c.engine.limits.headBytesMax) + " bytes");
    if (error == http::error::end_of_stream || error == asio::error::eof ||
        error == http::error::partial_message || error == asio::error::connection_reset ||
        error == asio::error::operation_aborted)
        return Close(connection);
    Refuse(std::move(connection), 400, "the request is not HTTP/1.1 as it should be");
}

// The client a trusted proxy names. Every X-Forwarded-For line counts, in
// order (a proxy that adds its own line leaves the client's forged one
// first); read from the right, each trusted proxy's entry is passed over
// and the first other address is the client: what stands left of it is
// the client's own word. An entry that is not an address ends the reading
// at the hop that wrote it.
std::string ForwardedClient(const HttpRequest& request, const std::string& proxy,
                            const std::vector<std::string>& trusted) {
    std::string forwarded;
    for (const auto& [name, value] : request.headers) {
        if (beast::iequals(name, "X-Forwarded-For"))
            forwarded += (forwarded.empty() ? "" : ",") + value;
    }
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= forwarded.size() && !forwarded.empty()) {
        size_t comma = std::min(forwarded.find(',', start), forwarded.size());
        entries.push_back(forwarded.substr(start, comma - start));
        start = comma + 1;
    }
    std::string client = proxy;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        size_t first = entry->find_first_not_of(" \t");
        size_t last = entry->find_last_not_of(" \t");
        beast::error_code error;
        asio::ip::address address = asio::ip::make_address(
            first == std::string::npos ? "" : entry->substr(first, last - first + 1), error);
        if (error)
            return client;
        client = address.to_string();
        if (std::find(trusted.begin(), trusted.end(), client) == trusted.end())
            return client;
    }
    return client;
}

// A whole request: to a worker, and its answer back to the I/O thread.
void Answer(ConnectionPtr connection) {
    Connection& c = *connection;
    auto message = c.parser->release();
    c.parser.reset();
    c.request = {};
    c.request.remoteAddress = c.address;
    c.request.method = std::string(message.method_string());
    beast::string_view target = message.target();
    size_t question = target.find('?');
    if (question != beast::string_view::npos)
        c.request.query = std::string(target.substr(question + 1));
    for (const auto& field : message)
        c.request.headers.emplace_back(std::string(field.name_string()),
                                       std::string(field.value()));
    c.request.body = std::move(message.body());
    if (c.fromProxy)
        c.request.remoteAddress =
            ForwardedClient(c.request, c.address, c.engine.limits.trustedProxies);
    c.keepAlive = message.keep_alive();
    c.headOnly = message.method() == http::verb::head;
    if (!PercentDecode(std::string(target.substr(0, question)), false, c.request.path) ||
        c.request.path.empty() || c.request.path[0] != '/')
        return Refuse(std::move(connection), 400, "the request's path is not well formed");
    c.response = {};
    c.deadline.cancel();  // the worker's time is not the peer's
    asio::post(*c.engine.workers, [connection = std::move(connection)]() mutable {
        connection->engine.handler(connection->request, connection->response);
        auto executor = connection->socket.get_executor();
        asio::post(executor, [connection = std::move(connection)]() mutable {
            Write(std::move(connection));
        });
    });
}

void ReadBody(ConnectionPtr connection) {
    Connection& c = *connection;
    if (c.parser->is_done())
        return Answer(std::move(connection));
    SetDeadline(connection, std::chrono::seconds(c.engine.limits.bodySeconds));
    http::async_read(c.socket, c.buffer, *c.parser, [connection](beast::error_code error, size_t) {
        if (error)
            return ReadFailed(connection, error, true);
        Answer(connection);
    });
}

void HeadRead(ConnectionPtr connection, beast::error_code error) {
    if (error)
        return ReadFailed(std::move(connection), error, false);
    Connection& c = *connection;
    c.since = Clock::now();
    auto length = c.parser->content_length();
    if (length && *length > c.engine.limits.bodyBytesMax) {
        NoteHead(c);
        return Refuse(
            std::move(connection), 413,
            "the body is larger than " + std::to_string(c.engine.limits.bodyBytesMax) + " bytes");
    }
    // A client that waits for leave to send its body (curl does, for large
    // ones) is given it at once rather than after its own wait.
    if (beast::iequals(c.parser->get()[http::field::expect], "100-continue") &&
        !c.parser->is_done()) {
        SetDeadline(connection, std::chrono::seconds(c.engine.limits.writeSeconds));
        http::async_write(c.socket, c.goOn, [connection](beast::error_code error, size_t) {
            if (error)
                return Close(connection);
            ReadBody(connection);
        });
        return;
    }
    ReadBody(std::move(connection));
}

void ReadHead(ConnectionPtr connection) {
    Connection& c = *connection;
    c.parser.emplace();
    c.parser->header_limit(static_cast<std::uint32_t>(c.engine.limits.headBytesMax));
    c.parser->body_limit(c.engine.limits.bodyBytesMax);
    SetDeadline(connection, std::chrono::seconds(c.engine.limits.headSeconds));
    http::async_read_header(
        c.socket, c.buffer, *c.parser,
        [connection](beast::error_code error, size_t) { HeadRead(connection, error); });
}

std::string AddressOf(const tcp::endpoint& endpoint) {
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

void Accept(HttpEngine& engine) {
    engine.acceptor.async_accept(asio::make_strand(engine.io), [&engine](beast::error_code error,
                                                                         tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;  // stopped
        if (error) {
            // Out of descriptors, say: the connections that hold them end
            // within their deadlines.
            engine.acceptPause.expires_after(std::chrono::milliseconds(50));
            engine.acceptPause.async_wait([&engine](beast::error_code waitError) {
                if (!waitError)
                    Accept(engine);
            });
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        tcp::endpoint peer = socket.remote_endpoint(ignored);
        auto connection = std::make_shared<Connection>(engine, std::move(socket), AddressOf(peer));
        const auto& proxies = engine.limits.trustedProxies;
        connection->fromProxy =
            std::find(proxies.begin(), proxies.end(), connection->address) != proxies.end();
        bool full = false, fullForAddress = false;
        {
            std::lock_guard<std::mutex> hold(engine.countsLock);
            int& fromAddress = engine.connectionsByAddress[connection->address];
            full = engine.connections >= engine.limits.connectionsMax;
            fullForAddress =
                !connection->fromProxy && fromAddress >= engine.limits.connectionsPerAddressMax;
            if (full || fullForAddress) {
                if (fromAddress == 0)
                    engine.connectionsByAddress.erase(connection->address);
            } else {
                ++engine.connections;
                ++fromAddress;
                connection->counted = true;
            }
        }
        // On the connection's own strand, as every later step of it.
        asio::dispatch(connection->socket.get_executor(), [connection, full, fullForAddress] {
            if (full || fullForAddress) {
                connection->request.remoteAddress = connection->address;
                Refuse(connection, 503,
                       full ? "the server has as many connections as it takes; try again shortly"
                            : "this address has as many connections open as it may; try again "
                              "shortly");
            } else {
                ReadHead(connection);
            }
        });
        Accept(engine);
    });
}

}  // namespace

HttpEngine* OpenHttpEngine(const std::string& host, int port, const HttpEngineLimits& limits,
                           HttpHandler handler, HttpLogger logger, std::string& reason) {
    auto engine = std::make_unique<HttpEngine>();
    engine->limits = limits;
    engine->handler = std::move(handler);
    engine->logger = std::move(logger);
    beast::error_code error;
    asio::ip::address address = asio::ip::make_address(host, error);
    if (error) {
        reason = "cannot listen on " + host + ": not an IP address";
        return nullptr;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    std::string where = host + ":" + std::to_string(port);
    if (engine->acceptor.open(endpoint.protocol(), error) ||
        engine->acceptor.set_option(asio::socket_base::reuse_address(true), error) ||
        engine->acceptor.bind(endpoint, error) ||
        engine->acceptor.listen(asio::socket_base::max_listen_connections, error)) {
        reason = "cannot listen on " + where + ": " + error.message();
        return nullptr;
    }
    for (std::string& proxy : engine->limits.trustedProxies) {
        asio::ip::address parsed = asio::ip::make_address(proxy, error);
        if (error) {
            reason = "--trusted-proxy " + proxy + ": not an IP address";
            return nullptr;
        }
        proxy = parsed.to_string();
    }
    engine->workers = std::make_unique<asio::thread_pool>(limits.workers);
    Accept(*engine);
    return engine.release();
}

int HttpEnginePort(const HttpEngine* engine) {
    beast::error_code ignored;
    return engine->acceptor.local_endpoint(ignored).port();
}

void RunHttpEngine(HttpEngine* engine) {
    std::vector<std::thread> more;
    for (int i = 1; i < engine->limits.ioThreads; ++i)
        more.emplace_back([engine] { engine->io.run(); });
    engine->io.run();
    for (std::thread& thread : more)
        thread.join();
}

void StopHttpEngine(HttpEngine* engine) {
    engine->io.stop();
}

void CloseHttpEngine(HttpEngine* engine) {
    engine->workers->join();
    delete engine;
}
