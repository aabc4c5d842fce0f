#pragma once
// What audiodspd serves over HTTP: the route table under /api/v1 and the events of the WebSocket, on
// top of the HTTP server. Lives on the daemon's loop, like the lines it reports.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "daemon/http_server.h"

namespace audiodsp {

// A line as the API shows it: its COM name (else its path or URL), its path, and whether it is open.
struct ApiLine {
  std::string name, path;
  bool open = false;
};

// The daemon's options for its API.
struct ApiSetup {
  std::string runtimeDir;      // the API's socket goes there, as "api"
  unsigned socketMode = 0600;  // the line sockets' mode
  std::string http;            // --http ADDRESS:PORT; empty: the unix socket only
  std::string tokenFile;       // --token-file
  std::string webRoot;         // --web-root
};

// The server's options for a setup, or why it cannot be served (an error text): an address that is not
// loopback without a token file, a token file others may read or that holds no token. Over TCP without
// a token file the daemon makes a token and leaves it in the runtime folder as api.token, for its user
// (and, as a service, its group) to read.
std::string apiServerOptions(const ApiSetup& setup, HttpServerOptions& options);

class DaemonApi {
 public:
  // lines() tells the daemon's lines now; called on the loop.
  DaemonApi(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop,
            std::function<std::vector<ApiLine>()> lines);

  // Listens; an error text when it cannot.
  std::string start();
  // A line lost or back, for the events' subscribers; loop thread.
  void lineChanged(const ApiLine& line);

 private:
  void route(const HttpRequest& request, const HttpReply& reply);
  std::string snapshot() const;

  std::function<std::vector<ApiLine>()> lines_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace audiodsp
