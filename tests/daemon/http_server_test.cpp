// audiodspd's HTTP and WebSocket server in this process, on a real unix socket and a real TCP socket,
// with a client made of Boost.Beast; the routes run on a RealTimeLoop of their own, as in the daemon.
#include "daemon/http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/real_time_loop.h"

namespace audiodsp {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Socket = asio::generic::stream_protocol::socket;
using Endpoint = asio::generic::stream_protocol::endpoint;
using Response = http::response<http::string_body>;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kToken = "right-token-0123";

// True when the socket has something to read, or its end, within the time.
bool readable(Socket& socket, int ms) {
  // poll with POLLIN returns 1 when data is waiting and also when the peer has closed, since end
  // of stream reads as readable.
  pollfd p{socket.native_handle(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// True when the server closed the connection (within 5 s) without sending anything.
bool closedQuietly(Socket& socket) {
  if (!readable(socket, 5000)) return false;
  char byte;
  boost::system::error_code ec;
  // Reading one byte tells the two apart: 0 bytes with an error means end of stream, while a byte
  // the server sent would make n equal 1.
  const size_t n = socket.read_some(asio::buffer(&byte, 1), ec);
  return n == 0 && ec;
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Each test gets its own folder for the unix socket and the web root. The loop thread starts
  // here, before any server exists, so routes posted to it can run.
  void SetUp() override {
    char name[] = "/tmp/audiodspd-httpXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    options_.unixPath = dir_ + "/api";
    options_.tcpAddress = "127.0.0.1";
    options_.token = kToken;
    options_.webRoot = dir_ + "/web";
    loopThread_ = std::thread([this] { loop_.run(); });
  }

  // The server is destroyed while its loop still runs; only then is the loop stopped and joined,
  // and the folder removed.
  void TearDown() override {
    server_.reset();
    loop_.quit();
    loopThread_.join();
    std::filesystem::remove_all(dir_);
  }

  // The routes: /api/v1/echo answers at once with what it was given, /api/v1/later from another thread,
  // anything else is not found. Each checks that it runs on the loop.
  void start() {
    // The server gets three callables: one that posts work onto the loop thread, the route handler
    // it runs there, and one that gives the snapshot each events subscriber receives first.
    server_ = std::make_unique<HttpServer>(
        options_, [this](std::function<void()> fn) { loop_.post(std::move(fn)); },
        [this](const HttpRequest& request, HttpReply reply) {
          // The flag latches false as soon as any route runs off the loop thread. It is atomic
          // because the loop thread writes it and the test thread reads it.
          onLoop_ = onLoop_ && std::this_thread::get_id() == loopThread_.get_id();
          if (request.path == "/api/v1/echo") {
            Json query = Json::object();
            for (const auto& [k, v] : request.query) query[k] = v;
            reply({200, "application/json",
                   Json{{"method", request.method},
                        {"query", query},
                        {"size", request.body.size()},
                        {"type", request.contentType}}
                       .dump()});
          } else if (request.path == "/api/v1/later") {
            // The reply callable is copied into a detached thread and called 50 ms later from
            // outside the loop, to show a reply may come from any thread and after the handler has
            // returned.
            std::thread([reply] {
              std::this_thread::sleep_for(50ms);
              reply({202, "text/plain", "done"});
            }).detach();
          } else {
            reply(jsonError(404, "no route " + request.path));
          }
        },
        [] { return std::string(R"({"type":"snapshot"})"); });
    const std::string error = server_->start();
    ASSERT_EQ(error, "");
    // The TCP port is read back from the server, so the tests connect to whatever port it bound.
    ASSERT_NE(server_->tcpPort(), 0);
  }

  Endpoint unixEndpoint() const { return asio::local::stream_protocol::endpoint(options_.unixPath); }
  Endpoint tcpEndpoint() const {
    return asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_->tcpPort());
  }
  std::string tcpHost() const { return "127.0.0.1:" + std::to_string(server_->tcpPort()); }

  Socket connect(const Endpoint& endpoint) {
    Socket socket(io_);
    socket.connect(endpoint);
    return socket;
  }

  Response exchange(Socket& socket, http::verb method, const std::string& target,
                    const std::string& body = "", const std::string& auth = "") {
    // The 11 makes it an HTTP/1.1 request, on which a connection stays open by default;
    // prepare_payload sets Content-Length from the body.
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "localhost");
    if (!auth.empty()) request.set(http::field::authorization, auth);
    if (!body.empty()) request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request);
    Response response;
    // The read buffer is a member, so bytes read past one response stay for the next response on
    // the same connection.
    http::read(socket, buffer_, response);
    return response;
  }

  // Opens a new connection for every request.
  Response get(const Endpoint& endpoint, const std::string& target, const std::string& auth = "") {
    Socket socket = connect(endpoint);
    return exchange(socket, http::verb::get, target, "", auth);
  }

  std::string dir_;
  HttpServerOptions options_;
  RealTimeLoop loop_;
  std::thread loopThread_;
  std::unique_ptr<HttpServer> server_;
  std::atomic<bool> onLoop_{true};
  asio::io_context io_;
  beast::flat_buffer buffer_;
};

// Over TCP, a missing header, another scheme or an empty Bearer token gets 401 with
// WWW-Authenticate: Bearer. A wrong token gets 403, even one a single byte shorter or longer than
// the right one. The unix socket needs no header, and its file gets mode 0600 when no mode is set.
TEST_F(HttpServerTest, TcpNeedsTheBearerTokenAndTheUnixSocketNone) {
  start();
  const struct {
    const char* auth;
    unsigned status;
    const char* error;
  } cases[] = {
      {"", 401, "this API needs Authorization: Bearer TOKEN"},
      {"Basic cmlnaHQ6dG9rZW4=", 401, "this API needs Authorization: Bearer TOKEN"},
      {"Bearer wrong-token-0123", 403, "wrong token"},
      {"Bearer right-token-012", 403, "wrong token"},
      {"Bearer right-token-01234", 403, "wrong token"},
      {"Bearer ", 401, "this API needs Authorization: Bearer TOKEN"},  // an empty token is none
      {"Bearer right-token-0123", 200, nullptr},
  };
  for (const auto& c : cases) {
    const Response r = get(tcpEndpoint(), "/api/v1/echo?a=1", c.auth);
    EXPECT_EQ(r.result_int(), c.status) << c.auth;
    EXPECT_EQ(r[http::field::content_type], "application/json");
    if (c.error) {
      EXPECT_EQ(Json::parse(r.body()), (Json{{"error", c.error}})) << c.auth;
    } else {
      EXPECT_EQ(Json::parse(r.body())["query"], (Json{{"a", "1"}}));
    }
    if (c.status == 401) {
      EXPECT_EQ(r[http::field::www_authenticate], "Bearer");
    }
  }
  const Response r = get(unixEndpoint(), "/api/v1/echo?refresh=1&x=%41b");
  EXPECT_EQ(r.result_int(), 200);
  // The query values are percent-decoded before the route sees them: %41b becomes "Ab".
  EXPECT_EQ(Json::parse(r.body())["query"], (Json{{"refresh", "1"}, {"x", "Ab"}}));
  struct stat st {};
  ASSERT_EQ(::stat(options_.unixPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(onLoop_);
}

TEST_F(HttpServerTest, RoutesAnswerLaterFromAnyThreadAndUnknownOnesAre404) {
  // A mode that is set is given to the socket file as it is, checked below.
  options_.unixMode = 0660;
  start();
  Socket socket = connect(unixEndpoint());
  // One connection kept alive through all of them.
  Response r = exchange(socket, http::verb::get, "/api/v1/later");
  EXPECT_EQ(r.result_int(), 202);
  EXPECT_EQ(r.body(), "done");
  EXPECT_EQ(r[http::field::content_type], "text/plain");
  r = exchange(socket, http::verb::get, "/api/v1/nothing");
  EXPECT_EQ(r.result_int(), 404);
  EXPECT_EQ(Json::parse(r.body()), (Json{{"error", "no route /api/v1/nothing"}}));
  // The JSON body's 17 bytes arrive with their content type, and PATCH reaches the route under its
  // own method name.
  r = exchange(socket, http::verb::patch, "/api/v1/echo", R"({"high.gain": -3})");
  EXPECT_EQ(
      Json::parse(r.body()),
      (Json{{"method", "PATCH"}, {"query", Json::object()}, {"size", 17}, {"type", "application/json"}}));
  struct stat st {};
  ASSERT_EQ(::stat(options_.unixPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_TRUE(onLoop_);
}

TEST_F(HttpServerTest, ABodyOver64KiBIs413AndOneOfThatSizeIsTaken) {
  start();
  Socket socket = connect(unixEndpoint());
  // Exactly 64 KiB is accepted on a connection that stays open for the next request.
  Response r = exchange(socket, http::verb::put, "/api/v1/echo", std::string(64 * 1024, 'x'));
  EXPECT_EQ(r.result_int(), 200);
  EXPECT_EQ(Json::parse(r.body())["size"], 64 * 1024);
  r = exchange(socket, http::verb::put, "/api/v1/echo", std::string(64 * 1024 + 1, 'x'));
  EXPECT_EQ(r.result_int(), 413);
  EXPECT_EQ(Json::parse(r.body()), (Json{{"error", "the body is over 65536 bytes"}}));
  // After a 413 the server does not keep the connection.
  EXPECT_FALSE(r.keep_alive());

  // A chunked body has no length to judge beforehand; it is stopped where it passes the limit.
  Socket chunked = connect(tcpEndpoint());
  const std::string head = "PUT /api/v1/echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                           std::string(kToken) + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  asio::write(chunked, asio::buffer(head));
  // 8000 is the chunk size in hex, 32768 bytes. Two chunks reach exactly 65536, and the third
  // passes the limit. No final chunk is ever sent, so the 413 comes while the body is still
  // incomplete.
  const std::string chunk = "8000\r\n" + std::string(0x8000, 'y') + "\r\n";
  for (int i = 0; i < 3; ++i) asio::write(chunked, asio::buffer(chunk));
  Response c;
  http::read(chunked, buffer_, c);
  EXPECT_EQ(c.result_int(), 413);
}

TEST_F(HttpServerTest, HeadersLateOrAConnectionIdleIsClosed) {
  // Headers must arrive within 200 ms of a connection or request starting; a kept connection may
  // stay idle for up to 3000 ms.
  options_.headerTimeout = 200ms;
  options_.idleTimeout = 3000ms;
  start();
  // Half a request, then nothing: closed with no answer.
  Socket slow = connect(tcpEndpoint());
  asio::write(slow, asio::buffer(std::string("GET /api/v1/echo HTTP/1.1\r\nHost: x\r\n")));
  EXPECT_TRUE(closedQuietly(slow));
  // Nothing at all after connecting: the same.
  Socket silent = connect(unixEndpoint());
  EXPECT_TRUE(closedQuietly(silent));

  // Kept alive for longer than the header time between requests: the idle time is what counts then.
  Socket kept = connect(unixEndpoint());
  EXPECT_EQ(exchange(kept, http::verb::get, "/api/v1/echo").result_int(), 200);
  // The 600 ms pause is three times the header time but well below the idle time, and the
  // connection survives it.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(exchange(kept, http::verb::get, "/api/v1/echo").result_int(), 200);
  // ... and once it is over, the connection is closed.
  EXPECT_TRUE(closedQuietly(kept));
}

TEST_F(HttpServerTest, ConnectionsBeyondTheLimitAreClosedAndTheOthersServed) {
  // Only two connections at a time, counted over both sockets together.
  options_.maxConnections = 2;
  start();
  Socket first = connect(unixEndpoint());
  Socket second = connect(tcpEndpoint());
  EXPECT_EQ(exchange(first, http::verb::get, "/api/v1/echo").result_int(), 200);
  Socket third = connect(unixEndpoint());
  // The third is closed without any answer, while the first two stay usable.
  EXPECT_TRUE(closedQuietly(third));
  EXPECT_EQ(exchange(second, http::verb::get, "/api/v1/echo", "", "Bearer " + std::string(kToken)).result_int(), 200);
  // One gone, a new one is taken.
  first.close();
  Socket fourth = connect(unixEndpoint());
  Response answer;
  // Up to 50 tries, 20 ms apart. The server may still count the closed first connection when the
  // fourth arrives, and then closes the fourth too.
  for (int i = 0; i < 50 && answer.result_int() != 200; ++i) {
    try {
      answer = exchange(fourth, http::verb::get, "/api/v1/echo");
    } catch (const std::exception&) {
      // Taken before the server had seen the first go: try with a new one.
      std::this_thread::sleep_for(20ms);
      fourth = connect(unixEndpoint());
    }
  }
  EXPECT_EQ(answer.result_int(), 200);
}

// Only the listed file types are served, and only from inside the web folder. A link is followed
// while its target stays inside; hidden files, folders, and dot segments, whether written plainly
// or percent-encoded, get 404. A NUL or a bad escape gets 400.
TEST_F(HttpServerTest, StaticFilesComeFromTheFolderOnly) {
  namespace fs = std::filesystem;
  const std::string web = options_.webRoot;
  fs::create_directories(web + "/sub");
  auto put = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
  put(web + "/index.html", "<p>index</p>");
  put(web + "/app.js", "let a;");
  put(web + "/style.css", "p{}");
  put(web + "/logo.svg", "<svg/>");
  put(web + "/data.json", "{}");
  put(web + "/img.png", "PNG");
  put(web + "/notes.txt", "text");
  put(web + "/.hidden.html", "hidden");
  put(web + "/sub/page.html", "<p>page</p>");
  put(dir_ + "/secret.html", "secret");
  fs::create_symlink(dir_ + "/secret.html", web + "/out.html");
  fs::create_symlink(dir_, web + "/up");
  fs::create_symlink(web + "/index.html", web + "/again.html");
  start();
  const struct {
    const char* target;
    unsigned status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<p>index</p>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<p>index</p>"},
      {"/app.js", 200, "text/javascript; charset=utf-8", "let a;"},
      {"/style.css", 200, "text/css; charset=utf-8", "p{}"},
      {"/logo.svg", 200, "image/svg+xml", "<svg/>"},
      {"/data.json", 200, "application/json", "{}"},
      {"/img.png", 200, "image/png", "PNG"},
      {"/sub/page.html", 200, "text/html; charset=utf-8", "<p>page</p>"},
      {"/again.html", 200, "text/html; charset=utf-8", "<p>index</p>"},  // a link inside
      {"/sub/page.html?v=2", 200, "text/html; charset=utf-8", "<p>page</p>"},
      {"/notes.txt", 404, nullptr, nullptr},
      {"/.hidden.html", 404, nullptr, nullptr},
      {"/missing.html", 404, nullptr, nullptr},
      {"/sub", 404, nullptr, nullptr},
      {"/../secret.html", 404, nullptr, nullptr},
      {"/sub/../../secret.html", 404, nullptr, nullptr},
      {"/sub/../index.html", 404, nullptr, nullptr},
      {"/%2e%2e/secret.html", 404, nullptr, nullptr},
      {"/%2E%2E%2fsecret.html", 404, nullptr, nullptr},
      {"/sub/%2e%2e/%2e%2e/secret.html", 404, nullptr, nullptr},
      {"/..%5csecret.html", 404, nullptr, nullptr},
      {"//secret.html", 404, nullptr, nullptr},
      {"/out.html", 404, nullptr, nullptr},        // a link out of the folder
      {"/up/secret.html", 404, nullptr, nullptr},  // a folder link out of it
      {"/./index.html", 404, nullptr, nullptr},
      {"/index.html%00.png", 400, nullptr, nullptr},
      {"/%zz", 400, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Over TCP without a token: the page has to load before it can ask for one.
    const Response r = get(tcpEndpoint(), c.target);
    EXPECT_EQ(r.result_int(), c.status) << c.target;
    if (c.type) {
      EXPECT_EQ(r[http::field::content_type], c.type) << c.target;
      EXPECT_EQ(r.body(), c.body) << c.target;
    } else {
      EXPECT_TRUE(Json::parse(r.body()).contains("error")) << c.target << ": " << r.body();
      // An error body may name the requested path, but the secret file's own text must never
      // appear in it as a quoted JSON value.
      EXPECT_EQ(r.body().find("secret\""), std::string::npos);
    }
  }
  Socket socket = connect(unixEndpoint());
  // Only reads are allowed on static files: a POST to one gets 405.
  EXPECT_EQ(exchange(socket, http::verb::post, "/index.html", "{}").result_int(), 405);
}

class Events : public HttpServerTest {
 protected:
  using Ws = websocket::stream<Socket>;

  // A WebSocket to the events path; origin "" sends none.
  std::unique_ptr<Ws> open(const Endpoint& endpoint, const std::string& host, const std::string& origin,
                           unsigned* status = nullptr) {
    // The WebSocket stream takes over the socket that is already connected.
    auto ws = std::make_unique<Ws>(connect(endpoint));
    // The Origin header is added only when the case gives one, so the empty case sends a request
    // with no Origin at all.
    ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    websocket::response_type response;
    boost::system::error_code ec;
    // The error-code form of the handshake returns instead of throwing on a refusal, and the
    // status still comes from the response.
    ws->handshake(response, host, "/api/v1/events", ec);
    if (status) *status = response.result_int();
    if (ec) return nullptr;
    return ws;
  }

  static std::string read(Ws& ws) {
    beast::flat_buffer in;
    ws.read(in);
    return beast::buffers_to_string(in.data());
  }

  void waitForSubscribers(size_t n) {
    // Subscribers are registered on the server's side after the handshake, so the test waits up to
    // 5 s, 500 × 10 ms, for the count to settle.
    for (int i = 0; i < 500 && server_->subscribers() != n; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server_->subscribers(), n);
  }
};

// An upgrade is accepted with no Origin, or with an http or https origin whose host and port equal
// the Host header exactly. Another host, a longer name that starts with the right one, a missing
// port and "null" all get 403.
TEST_F(Events, AnUpgradeFromAnotherOriginIsRefused) {
  start();
  const struct {
    std::string origin;
    unsigned status;
  } cases[] = {
      {"", 101},
      {"http://" + tcpHost(), 101},
      {"https://" + tcpHost(), 101},
      {"http://evil.example", 403},
      {"http://" + tcpHost() + ".evil.example", 403},
      {"http://127.0.0.1", 403},
      {"null", 403},
  };
  for (const auto& c : cases) {
    unsigned status = 0;
    auto ws = open(tcpEndpoint(), tcpHost(), c.origin, &status);
    EXPECT_EQ(status, c.status) << c.origin;
    EXPECT_EQ(ws != nullptr, c.status == 101) << c.origin;
  }
}

TEST_F(Events, OverTcpTheFirstMessageIsTheTokenAndOnTheUnixSocketNone) {
  // A TCP subscriber has 300 ms to send its token.
  options_.tokenTimeout = 300ms;
  start();
  auto unix = open(unixEndpoint(), "localhost", "");
  ASSERT_TRUE(unix);
  // On the unix socket the snapshot comes at once, with no token.
  EXPECT_EQ(read(*unix), R"({"type":"snapshot"})");

  auto good = open(tcpEndpoint(), tcpHost(), "");
  ASSERT_TRUE(good);
  // Over TCP the snapshot comes only after the first message, a JSON object holding the right
  // token.
  good->write(asio::buffer(Json{{"token", kToken}}.dump()));
  EXPECT_EQ(read(*good), R"({"type":"snapshot"})");
  waitForSubscribers(2);
  server_->publish(R"({"type":"line","line":"COM3","open":false})");
  EXPECT_EQ(read(*good), R"({"type":"line","line":"COM3","open":false})");
  EXPECT_EQ(read(*unix), R"({"type":"line","line":"COM3","open":false})");

  // A wrong token, a message that is not one, and none at all within the time: closed as a policy fault.
  const std::string refusals[] = {Json{{"token", "wrong"}}.dump(), R"({"tok":1})", "not json", ""};
  // The empty entry sends nothing, so the 300 ms run out; every one of the four ends in a close
  // with the policy code.
  for (const std::string& first : refusals) {
    auto ws = open(tcpEndpoint(), tcpHost(), "");
    ASSERT_TRUE(ws);
    if (!first.empty()) ws->write(asio::buffer(first));
    beast::flat_buffer in;
    boost::system::error_code ec;
    ws->read(in, ec);
    EXPECT_EQ(ec, websocket::error::closed) << first;
    EXPECT_EQ(ws->reason().code, websocket::close_code::policy_error) << first;
  }
  // The refused sockets never became subscribers: the count is still the two accepted ones.
  waitForSubscribers(2);
}

TEST_F(Events, ASubscriberThatDoesNotReadIsDroppedAndTheOthersGetEverything) {
  // A subscriber may fall at most 64 KiB behind. Log lines come from the server's threads, hence
  // the mutex.
  options_.subscriberBytes = 64 * 1024;
  std::mutex logged;
  std::vector<std::string> log;
  options_.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(logged);
    log.push_back(line);
  };
  start();
  auto reader = open(unixEndpoint(), "localhost", "");
  auto stuck = open(unixEndpoint(), "localhost", "");
  ASSERT_TRUE(reader && stuck);
  EXPECT_EQ(read(*reader), R"({"type":"snapshot"})");
  waitForSubscribers(2);
  constexpr int kMessages = 2000;
  std::vector<std::string> got;
  std::atomic<int> count{0};
  // The reader thread counts each message it reads in an atomic, which the publishing loop
  // watches.
  std::thread readerThread([&] {
    for (int i = 0; i < kMessages; ++i) {
      got.push_back(read(*reader));
      ++count;
    }
  });
  // The reader keeps up: never more than 8 messages (32 kB) behind, while the other one falls ever
  // further behind.
  const std::string padding(4000, '.');
  for (int i = 0; i < kMessages; ++i) {
    while (i - count > 8) std::this_thread::sleep_for(1ms);
    server_->publish(Json{{"n", i}, {"pad", padding}}.dump());
  }
  readerThread.join();
  ASSERT_EQ(got.size(), size_t(kMessages));
  // Every message reached the reader once, in order.
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(Json::parse(got[i])["n"], i);
  waitForSubscribers(1);
  // The stuck one finds its stream cut short: the snapshot and far fewer than all the messages.
  int received = 0;
  beast::flat_buffer in;
  boost::system::error_code ec;
  // Reads until the stream fails, counting what reached the stuck socket before it was dropped.
  while (!ec) {
    in.consume(in.size());
    stuck->read(in, ec);
    if (!ec) ++received;
  }
  // At least the snapshot arrived, and fewer than half of the 2000 messages did.
  EXPECT_GE(received, 1);
  EXPECT_LT(received, kMessages / 2);
  server_.reset();  // before the log it writes to goes
  std::lock_guard<std::mutex> lock(logged);
  // The drop is logged exactly once, word for word.
  EXPECT_EQ(log, std::vector<std::string>{"an events client does not keep up; dropped"});
}

TEST_F(HttpServerTest, ASecondServerOnTheSocketIsRefusedAndALeftOverSocketTakenOver) {
  start();
  // A second server on the same options, whose callables do nothing; its start is refused because
  // the first is still listening on the socket.
  HttpServer second(
      options_, [](std::function<void()>) {}, [](const HttpRequest&, HttpReply) {}, nullptr);
  EXPECT_EQ(second.start(), options_.unixPath + " is served by another running daemon");
  EXPECT_EQ(get(unixEndpoint(), "/api/v1/echo").result_int(), 200);
  server_.reset();
  // A socket file no one listens on, as a daemon that was killed leaves it.
  {
    // The acceptor binds the path and then closes, leaving a socket file that nobody listens on.
    asio::local::stream_protocol::acceptor left(io_,
                                                asio::local::stream_protocol::endpoint(options_.unixPath));
  }
  ASSERT_TRUE(std::filesystem::exists(options_.unixPath));
  // Start takes over the leftover file and serves on it.
  start();
  EXPECT_EQ(get(unixEndpoint(), "/api/v1/echo").result_int(), 200);
  server_.reset();
  // Destroying the server removes its socket file.
  EXPECT_FALSE(std::filesystem::exists(options_.unixPath));
}

}  // namespace
}  // namespace audiodsp
