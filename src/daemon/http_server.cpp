// The only file of the daemon that sees Boost.Beast and Asio: the connections, the WebSocket
// subscribers and the listening sockets, all on the server's own thread.
#include "daemon/http_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace audiodsp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Socket = asio::generic::stream_protocol::socket;
using ErrorCode = boost::system::error_code;

// The replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw; the other
// arguments keep the default compact output.
HttpResponse jsonError(unsigned status, const std::string& text) {
  // The text may quote what a client sent, which need not be UTF-8.
  return {status, "application/json",
          nlohmann::json{{"error", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

namespace {

// Headers past 16 KiB make the parser report header_limit, answered with 431 in failed.
constexpr size_t kHeaderLimit = 16 * 1024;

// Declared ahead because Impl keeps sets of both before their definitions.
class Connection;
class Subscriber;

// What a request's target says: the decoded path and query; false when an escape is bad.
bool splitTarget(std::string_view target, std::string& path, std::map<std::string, std::string>& query) {
  const size_t mark = target.find('?');
  if (!percentDecode(target.substr(0, mark), path) || path.empty() || path.front() != '/') return false;
  if (mark == std::string_view::npos) return true;
  std::string_view rest = target.substr(mark + 1);
  // "a=1&b&&c=%41" yields a="1", b="" and c="A"; empty keys are skipped and a repeated key keeps
  // its last value.
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    std::string key, value;
    if (!percentDecode(pair.substr(0, eq), key)) return false;
    if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), value)) return false;
    if (!key.empty()) query[key] = value;
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
  }
  return true;
}

// A browser's Origin ("http://host:port") names the same server as the Host header it sent.
bool sameOrigin(std::string_view origin, std::string_view host) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.substr(0, scheme.size()) != scheme) continue;
    const std::string_view rest = origin.substr(scheme.size());
    if (rest.size() != host.size() || host.empty()) return false;
    for (size_t i = 0; i < rest.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(rest[i])) !=
          std::tolower(static_cast<unsigned char>(host[i])))
        return false;
    return true;
  }
  return false;
}

}  // namespace

// Owned through a shared_ptr so the work posted to the loop holds weak references and does nothing
// once the server is gone.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(HttpServerOptions o, std::function<void(std::function<void()>)> l, HttpRoutes r,
       std::function<std::string()> s)
      : options(std::move(o)), toLoop(std::move(l)), routes(std::move(r)), snapshot(std::move(s)) {}
  // Stopping here joins the thread before any member it uses is destroyed.
  ~Impl() { stop(); }

  std::string start();
  void stop();
  void acceptUnix();
  void acceptTcp();
  void acceptLater(asio::steady_timer& pause, void (Impl::*accept)());
  void publish(std::shared_ptr<const std::string> text);

  const HttpServerOptions options;
  // routes and snapshot are called only from functions handed to toLoop, never on the server
  // thread.
  const std::function<void(std::function<void()>)> toLoop;
  const HttpRoutes routes;
  const std::function<std::string()> snapshot;

  asio::io_context io;  // first made, last gone: everything below lives on it
  // Keeps io.run() from returning while nothing is pending; stop resets it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::optional<asio::local::stream_protocol::acceptor> unixAcceptor;
  std::optional<asio::ip::tcp::acceptor> tcpAcceptor;
  asio::steady_timer unixPause{io}, tcpPause{io};     // before an accept that failed is tried again
  std::set<std::shared_ptr<Connection>> connections;  // server thread only
  std::set<std::shared_ptr<Subscriber>> subscribers;  // server thread only
  // Atomic because start writes them and tcpPort and subscribers read them from other threads;
  // joined counts subscribers that have passed the token and queued their first message.
  std::atomic<uint16_t> port{0};
  std::atomic<size_t> joined{0};
  std::thread thread;
  // Set only once bind has created the path, so stop unlinks a socket file only when this server
  // made it.
  bool unixBound = false;
};

namespace {

// A WebSocket client of the events: its token (over TCP), its first message, then what is published,
// queued up to a bound; one that does not keep up is dropped.
class Subscriber : public std::enable_shared_from_this<Subscriber> {
 public:
  // needToken comes from the connection being TCP, so Unix-socket subscribers join without a
  // token.
  Subscriber(HttpServer::Impl& server, Socket socket, bool needToken)
      : server_(server), ws_(std::move(socket)), timer_(server.io), needToken_(needToken) {}

  // Incoming messages are capped at bodyLimit.
  void accept(http::request<http::string_body> request) {
    ws_.read_message_max(server_.options.bodyLimit);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "audiodspd"); }));
    // Reading starts in both branches, so close frames are seen and a TCP client's token message
    // arrives.
    ws_.async_accept(request, [self = shared_from_this()](ErrorCode ec) {
      if (ec) return self->gone();
      if (self->needToken_) {
        self->timer_.expires_after(self->server_.options.tokenTimeout);
        self->timer_.async_wait([self](ErrorCode ec) {
          // needToken_ is checked again because the wait can complete just as the token is
          // accepted, when cancel no longer takes effect.
          if (!ec && self->needToken_) self->refuse("no token in time");
        });
      } else {
        self->join();
      }
      self->read();
    });
  }

  // A message for this subscriber, or its end when too much is waiting already.
  void send(std::shared_ptr<const std::string> text) {
    if (closed_) return;
    // Hitting either bound drops the client rather than the message: with subscriberBytes 1000 and
    // 900 queued, a 200-byte message ends the subscriber.
    if (queue_.size() >= server_.options.subscriberMessages ||
        queuedBytes_ + text->size() > server_.options.subscriberBytes) {
      if (server_.options.log) server_.options.log("an events client does not keep up; dropped");
      return gone();
    }
    queuedBytes_ += text->size();
    queue_.push_back(std::move(text));
    // Only the first queued message starts a write and writeNext chains the rest, so one
    // async_write is outstanding at a time.
    if (queue_.size() == 1) writeNext();
  }

  bool joined() const { return joined_; }

  // Idempotent. joined is decremented only for a subscriber that was counted, and erasing from the
  // set may drop the last owner apart from the handler's captured self.
  void gone() {
    if (closed_) return;
    closed_ = true;
    if (joined_) --server_.joined;
    joined_ = false;
    timer_.cancel();
    ErrorCode ignored;
    beast::get_lowest_layer(ws_).shutdown(Socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
    server_.subscribers.erase(shared_from_this());
  }

 private:
  void read() {
    ws_.async_read(in_, [self = shared_from_this()](ErrorCode ec, size_t) {
      if (ec) return self->gone();
      // The buffer is emptied after each message, and messages after a valid token are read and
      // ignored.
      const std::string text = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      if (self->needToken_) self->checkToken(text);
      self->read();
    });
  }

  void checkToken(const std::string& text) {
    // Parsing without exceptions gives a discarded value on bad JSON, which fails is_object and is
    // refused.
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("token") || !message["token"].is_string())
      return refuse("the first message must be {\"token\": ...}");
    if (!sameSecret(message["token"].get<std::string>(), server_.options.token)) return refuse("wrong token");
    needToken_ = false;
    timer_.cancel();
    join();
  }

  void refuse(const std::string& why) {
    // refused_ keeps a second refusal from starting another close; gone follows when the close
    // handshake ends, whether it succeeds or fails.
    if (closed_ || refused_) return;
    refused_ = true;
    ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, why),
                    [self = shared_from_this()](ErrorCode) { self->gone(); });
  }

  // The first message comes from the loop; what is published after it was made follows it, since the
  // loop posts both here in that order.
  void join() {
    std::weak_ptr<Subscriber> weak = weak_from_this();
    std::weak_ptr<HttpServer::Impl> server = server_.weak_from_this();
    server_.toLoop([weak, server] {
      auto impl = server.lock();
      if (!impl) return;
      // The snapshot is built on the loop thread; an empty one sends nothing but still counts the
      // subscriber as joined.
      auto first = std::make_shared<const std::string>(impl->snapshot ? impl->snapshot() : std::string());
      asio::post(impl->io, [weak, first] {
        auto self = weak.lock();
        // The subscriber may have been dropped while the loop built the snapshot.
        if (!self || self->closed_) return;
        self->joined_ = true;
        ++self->server_.joined;
        if (!first->empty()) self->send(first);
      });
    });
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](ErrorCode ec, size_t) {
      if (ec || self->closed_) return self->gone();
      // front is still the message just written, since send only appends and writes never overlap.
      self->queuedBytes_ -= self->queue_.front()->size();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->writeNext();
    });
  }

  HttpServer::Impl& server_;
  websocket::stream<Socket> ws_;
  asio::steady_timer timer_;
  beast::flat_buffer in_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  size_t queuedBytes_ = 0;
  bool needToken_, joined_ = false, closed_ = false, refused_ = false;
};

// One HTTP connection: a request at a time, kept alive while the client wants it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // tcp decides whether the API needs a bearer token and is passed on to a subscriber after an
  // upgrade.
  Connection(HttpServer::Impl& server, Socket socket, bool tcp)
      : server_(server), socket_(std::move(socket)), timer_(server.io), tcp_(tcp) {}

  void start() { readHeader(); }

  // Idempotent; erasing from the set may drop the last owner apart from a handler's captured self.
  void close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    ErrorCode ignored;
    socket_.shutdown(Socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.connections.erase(shared_from_this());
  }

 private:
  // The connection ends when the timer runs out first.
  void arm(std::chrono::milliseconds limit) {
    // Re-arming cancels the previous wait, whose handler then sees operation_aborted and leaves
    // the connection open. The weak pointer keeps the timer from holding the connection alive.
    timer_.expires_after(limit);
    timer_.async_wait([weak = weak_from_this()](ErrorCode ec) {
      if (auto self = weak.lock(); self && !ec) self->close();
    });
  }

  // A kept-alive connection waits for the next request's first byte, then gives its headers their time.
  void awaitRequest() {
    // Bytes of a pipelined next request may already sit in the buffer and are parsed at once.
    if (buffer_.size() > 0) return readHeader();
    arm(server_.options.idleTimeout);
    // Waits for readability without consuming, so the idle limit applies until the first byte and
    // the header limit after it.
    socket_.async_wait(Socket::wait_read, [self = shared_from_this()](ErrorCode ec) {
      if (ec || self->closed_) return self->close();
      self->readHeader();
    });
  }

  void readHeader() {
    arm(server_.options.headerTimeout);
    // A fresh parser per request, since a parser holds only one message.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(server_.options.bodyLimit);
    http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->failed(ec);
      // A client sending Expect: 100-continue gets the interim 100 before its body is read; go is
      // captured so it outlives the write.
      if (!beast::iequals(self->parser_->get()[http::field::expect], "100-continue")) return self->readBody();
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      http::async_write(self->socket_, *go, [self, go](ErrorCode ec, size_t) {
        if (ec || self->closed_) return self->close();
        self->readBody();
      });
    });
  }

  void readBody() {
    // The body gets the idle time: a client that stops halfway is not kept forever.
    arm(server_.options.idleTimeout);
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->failed(ec);
      // The timer is stopped while the route works on the loop, however long it takes; reply arms
      // it again.
      self->timer_.cancel();
      self->handle(self->parser_->release());
    });
  }

  void failed(ErrorCode ec) {
    // Each answer here closes afterwards: 413 for the body limit, 431 for headers, 400 for other
    // parse errors. end_of_stream (the client closed between requests), partial_message and socket
    // or timer errors just close.
    if (ec == http::error::body_limit)
      return reply(jsonError(413, "the body is over " + std::to_string(server_.options.bodyLimit) + " bytes"),
                   false);
    if (ec == http::error::header_limit) return reply(jsonError(431, "the headers are too long"), false);
    const bool parse = ec.category() == http::make_error_code(http::error::bad_target).category();
    if (parse && ec != http::error::end_of_stream && ec != http::error::partial_message)
      return reply(jsonError(400, "not an HTTP request: " + ec.message()), false);
    close();
  }

  void handle(http::request<http::string_body> request) {
    // Follows the request's version and Connection header.
    keepAlive_ = request.keep_alive();
    HttpRequest r;
    r.method = std::string(request.method_string());
    if (!splitTarget(request.target(), r.path, r.query))
      return reply(jsonError(400, "a bad path or query"), false);
    const bool api = r.path.rfind("/api/", 0) == 0;
    // Only a WebSocket upgrade of the events path becomes a subscriber; any other method there
    // goes to the routes.
    if (api && r.path == server_.options.eventsPath && websocket::is_upgrade(request))
      return upgrade(std::move(request));
    if (!api) return serveFile(r);
    // Unix-socket requests skip the token check.
    if (tcp_) {
      const std::string_view auth = request[http::field::authorization];
      constexpr std::string_view bearer = "Bearer ";
      if (auth.substr(0, bearer.size()) != bearer)
        return reply(jsonError(401, "this API needs Authorization: Bearer TOKEN"), keepAlive_, true);
      if (!sameSecret(auth.substr(bearer.size()), server_.options.token))
        return reply(jsonError(403, "wrong token"), keepAlive_);
    }
    r.contentType = std::string(request[http::field::content_type]);
    r.body = std::move(request.body());
    route(std::move(r));
  }

  // To the loop and back: the connection waits, kept by the server, until the route answers.
  void route(HttpRequest request) {
    auto self = shared_from_this();
    std::weak_ptr<Connection> weak = self;
    std::weak_ptr<HttpServer::Impl> server = server_.weak_from_this();
    // Only the first call to answer is sent, whichever thread makes it; later calls return at
    // once.
    auto once = std::make_shared<std::atomic<bool>>(false);
    HttpReply answer = [weak, server, once](HttpResponse response) {
      if (once->exchange(true)) return;
      // The reply is posted back so the connection's state is touched only on the server thread.
      if (auto impl = server.lock())
        asio::post(impl->io, [weak, response = std::move(response)]() mutable {
          if (auto c = weak.lock(); c && !c->closed_) c->reply(std::move(response), c->keepAlive_);
        });
    };
    server_.toLoop([server, request = std::move(request), answer] {
      if (auto impl = server.lock()) impl->routes(request, answer);
    });
  }

  void serveFile(const HttpRequest& request) {
    if (request.method != "GET") return reply(jsonError(405, "only GET outside /api/"), keepAlive_);
    const std::string file = staticFile(server_.options.webRoot, request.path);
    std::ifstream in(file, std::ios::binary);
    // staticFile gives "" for anything it refuses, so opening it fails and the client gets 404.
    if (file.empty() || !in) return reply(jsonError(404, "no such file: " + request.path), keepAlive_);
    std::ostringstream content;
    content << in.rdbuf();
    // The type comes from the requested path with "/" mapped to index.html, as in staticFile.
    reply({200, staticContentType(request.path == "/" ? "/index.html" : request.path), content.str()},
          keepAlive_);
  }

  void upgrade(http::request<http::string_body> request) {
    const std::string_view origin = request[http::field::origin];
    // A request without Origin, as sent by non-browser clients, passes.
    if (!origin.empty() && !sameOrigin(origin, request[http::field::host]))
      return reply(jsonError(403, "a WebSocket from another origin"), false);
    timer_.cancel();
    // Marking it closed stops this connection's pending handlers and makes close a no-op, so the
    // moved socket is not shut.
    closed_ = true;  // the socket goes to the subscriber
    auto subscriber = std::make_shared<Subscriber>(server_, std::move(socket_), tcp_);
    server_.subscribers.insert(subscriber);
    server_.connections.erase(shared_from_this());
    subscriber->accept(std::move(request));
  }

  void reply(HttpResponse response, bool keepAlive, bool askToken = false) {
    auto res =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), 11);
    res->set(http::field::server, "audiodspd");
    res->set(http::field::content_type, response.contentType);
    res->set(http::field::cache_control, "no-store");
    if (askToken) res->set(http::field::www_authenticate, "Bearer");
    res->keep_alive(keepAlive);
    res->body() = std::move(response.body);
    // Sets Content-Length from the body.
    res->prepare_payload();
    arm(server_.options.idleTimeout);
    http::async_write(socket_, *res, [self = shared_from_this(), res](ErrorCode ec, size_t) {
      if (ec || self->closed_) return self->close();
      // A response without keep-alive ends through finish, a half-close with draining, not an
      // abrupt close.
      if (!res->keep_alive()) return self->finish();
      self->awaitRequest();
    });
  }

  // Ends a connection whose request may not have been read whole (a body too large): the client first
  // reads the answer, then what it still sends is read and thrown away, for a second at most.
  void finish() {
    ErrorCode ignored;
    // Closing the sending side tells the client the response is complete while its remaining input
    // is still read, until the 1-second timer closes the socket.
    socket_.shutdown(Socket::shutdown_send, ignored);
    arm(std::chrono::milliseconds(1000));
    drain();
  }

  void drain() {
    // drain_ is only a scratch area; each chunk is overwritten by the next, and the loop ends on
    // EOF, an error or the timer.
    socket_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](ErrorCode ec, size_t) {
      if (ec || self->closed_) return self->close();
      self->drain();
    });
  }

  HttpServer::Impl& server_;
  Socket socket_;
  std::array<char, 4096> drain_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const bool tcp_;
  bool keepAlive_ = false, closed_ = false;
};

}  // namespace

// Returns "" on success or a message; each failure calls stop, which undoes what was set up so
// far.
std::string HttpServer::Impl::start() {
  ErrorCode ec;
  if (!options.unixPath.empty()) {
    const std::string& path = options.unixPath;
    // A socket left by a daemon that died is taken over; one that answers belongs to a running daemon.
    {
      asio::local::stream_protocol::socket probe(io);
      // A successful connect means a live listener owns the path; a refused connect or a missing
      // file lets this daemon take it.
      if (!probe.connect(asio::local::stream_protocol::endpoint(path), ec))
        return path + " is served by another running daemon";
      ec.clear();
    }
    ::unlink(path.c_str());
    unixAcceptor.emplace(io);
    unixAcceptor->open(asio::local::stream_protocol(), ec);
    if (!ec) unixAcceptor->bind(asio::local::stream_protocol::endpoint(path), ec);
    // Set right after bind so a later chmod or listen failure still unlinks the file.
    if (!ec) unixBound = true;
    // The mode is applied before listen, so no client can connect before it takes effect.
    if (!ec && ::chmod(path.c_str(), options.unixMode) < 0)
      ec.assign(errno, boost::system::system_category());
    if (!ec) unixAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      stop();
      return "cannot listen on " + path + ": " + ec.message();
    }
  }
  if (!options.tcpAddress.empty()) {
    const std::string where = options.tcpAddress + ":" + std::to_string(options.tcpPort);
    const auto address = asio::ip::make_address(options.tcpAddress, ec);
    if (ec) {
      stop();
      return where + ": not an IP address";
    }
    const asio::ip::tcp::endpoint endpoint(address, options.tcpPort);
    tcpAcceptor.emplace(io);
    tcpAcceptor->open(endpoint.protocol(), ec);
    // reuse_address lets a restarted daemon bind a port whose old connections linger.
    if (!ec) tcpAcceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) tcpAcceptor->bind(endpoint, ec);
    if (!ec) tcpAcceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      stop();
      return "cannot listen on " + where + ": " + ec.message();
    }
    // Read back from the socket, so a configured port 0 reports the port the system picked.
    port = tcpAcceptor->local_endpoint().port();
  }
  // The first accepts are queued before the thread starts, and io.run then carries them out.
  if (unixAcceptor) acceptUnix();
  if (tcpAcceptor) acceptTcp();
  work.emplace(io.get_executor());
  thread = std::thread([this] { io.run(); });
  return {};
}

void HttpServer::Impl::acceptUnix() {
  // Closing the acceptor in stop aborts the pending accept, which ends the chain.
  unixAcceptor->async_accept([this](ErrorCode ec, asio::local::stream_protocol::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) return acceptLater(unixPause, &Impl::acceptUnix);
    // Past maxConnections the accepted socket is dropped and closes as it goes out of scope;
    // accepting goes on, and upgraded subscribers no longer count.
    if (connections.size() < options.maxConnections) {
      auto c = std::make_shared<Connection>(*this, Socket(std::move(socket)), false);
      connections.insert(c);
      c->start();
    }
    acceptUnix();
  });
}

void HttpServer::Impl::acceptTcp() {
  tcpAcceptor->async_accept([this](ErrorCode ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) return acceptLater(tcpPause, &Impl::acceptTcp);
    if (connections.size() < options.maxConnections) {
      auto c = std::make_shared<Connection>(*this, Socket(std::move(socket)), true);
      connections.insert(c);
      c->start();
    }
    acceptTcp();
  });
}

// An accept that failed (out of file descriptors) is tried again after a pause, not at once in a
// loop that would spin while the condition lasts.
void HttpServer::Impl::acceptLater(asio::steady_timer& pause, void (Impl::*accept)()) {
  // 100 ms between retries.
  pause.expires_after(std::chrono::milliseconds(100));
  pause.async_wait([this, accept](ErrorCode ec) {
    if (ec != asio::error::operation_aborted) (this->*accept)();
  });
}

void HttpServer::Impl::publish(std::shared_ptr<const std::string> text) {
  asio::post(io, [this, text] {
    // Iterating over a copy, because send may call gone, which erases from the set.
    const auto all = subscribers;  // a subscriber dropped on the way leaves the set
    for (const auto& s : all)
      if (s->joined()) s->send(text);
  });
}

void HttpServer::Impl::stop() {
  work.reset();
  io.stop();
  // No join when stop runs on the server thread itself, which would wait on itself.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  // The thread is gone: what it owned is closed from here.
  ErrorCode ignored;
  if (unixAcceptor) unixAcceptor->close(ignored);
  if (tcpAcceptor) tcpAcceptor->close(ignored);
  // Copies again, since close and gone erase from the sets being walked.
  for (const auto& c : std::set<std::shared_ptr<Connection>>(connections)) c->close();
  for (const auto& s : std::set<std::shared_ptr<Subscriber>>(subscribers)) s->gone();
  if (unixBound) ::unlink(options.unixPath.c_str());
  unixBound = false;
}

// Nothing runs until start; toLoop, routes and snapshot are kept as given.
HttpServer::HttpServer(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop,
                       HttpRoutes routes, std::function<std::string()> snapshot)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(toLoop), std::move(routes),
                                   std::move(snapshot))) {}

HttpServer::~HttpServer() {
  impl_->stop();
}

std::string HttpServer::start() {
  return impl_->start();
}
void HttpServer::stop() {
  impl_->stop();
}
// 0 until a TCP listener has been bound.
uint16_t HttpServer::tcpPort() const {
  return impl_->port;
}
// Counts only subscribers that have joined, not those still owing a token.
size_t HttpServer::subscribers() const {
  return impl_->joined;
}

// Posts to the server thread, so it may be called from the loop.
void HttpServer::publish(std::string text) {
  impl_->publish(std::make_shared<const std::string>(std::move(text)));
}

}  // namespace audiodsp
