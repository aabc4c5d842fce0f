#pragma once
// audiodspd's HTTP and WebSocket server: a unix socket in the runtime folder and, if asked, a TCP
// address. It has a thread of its own for the connections; the routes run on the daemon's loop, which
// it reaches through the function it is given. The server keeps the rules every route shares: time
// limits, the body's size, the token over TCP, the WebSocket's origin, and the static files.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/http_access.h"

namespace audiodsp {

struct HttpRequest {
  std::string method;                        // "GET", "PATCH", ...
  std::string path;                          // decoded, without the query: "/api/v1/lines"
  std::map<std::string, std::string> query;  // "?refresh=1" -> {"refresh": "1"}
  std::string contentType;
  std::string body;
};

struct HttpResponse {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
};

// {"error": text} with its status.
HttpResponse jsonError(unsigned status, const std::string& text);

// A route answers through reply, at once or later, from any thread; once.
using HttpReply = std::function<void(HttpResponse)>;
// The route table: runs on the daemon's loop for every request under /api/ that is not the events
// socket, and answers every one (jsonError(404, ...) for a path it does not know).
using HttpRoutes = std::function<void(const HttpRequest&, HttpReply)>;

struct HttpServerOptions {
  std::string unixPath;      // the API's socket; empty: none
  unsigned unixMode = 0600;  // as the line sockets'
  std::string tcpAddress;    // an IP address; empty: no TCP
  uint16_t tcpPort = 0;      // 0: any free port (tcpPort() tells which)
  std::string token;         // what TCP clients must show; the unix socket needs none
  std::string webRoot;       // the static files' folder; empty: none
  std::string eventsPath = "/api/v1/events";
  // From the connection, or a kept-alive connection's next first byte, to the request's last header.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds idleTimeout{60000};  // a kept-alive connection with no request
  std::chrono::milliseconds tokenTimeout{5000};  // a TCP WebSocket's token message
  size_t bodyLimit = 64 * 1024;
  size_t subscriberBytes = 1024 * 1024;  // what may wait for a subscriber before it is dropped
  size_t subscriberMessages = 1000;
  // Connections beyond this many are closed as they come, so a flood cannot take every descriptor.
  size_t maxConnections = 512;
  std::function<void(const std::string&)> log;  // what the daemon should log (a subscriber dropped)
};

class HttpServer {
 public:
  // toLoop runs a function on the daemon's loop. snapshot (on the loop) is a new subscriber's first
  // message; later ones come from publish().
  HttpServer(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop, HttpRoutes routes,
             std::function<std::string()> snapshot);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the sockets and starts the server's thread; an error leaves nothing listening.
  std::string start();
  // Closes every connection and ends the thread; the destructor does it too.
  void stop();
  // The TCP port listened on (the one chosen for port 0).
  uint16_t tcpPort() const;
  // Sends text to every subscriber of the events socket; from any thread.
  void publish(std::string text);
  // How many subscribers are connected (for tests and the log); from any thread.
  size_t subscribers() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace audiodsp
