#pragma once
// What audiodspd serves over HTTP: the routes under /api/v1 and the events of the WebSocket, on top of
// the HTTP server. Reads answer from what the daemon knows of each device; everything that asks or
// writes a device runs on a worker per line, as a client of that line's socket. Lives on the daemon's
// loop, like the lines it reports.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "daemon/api_request.h"
#include "daemon/api_worker.h"
#include "daemon/device_state.h"
#include "daemon/http_server.h"

namespace audiodsp {

// A line as the API shows it: its COM name (else its path or URL), its path, and whether it is open.
struct ApiLine {
  std::string name, path;
  bool open = false;
};

// A line the daemon owns, as the API reaches it.
struct ApiLineAccess {
  std::function<ApiLine()> info;  // on the loop
  DeviceState* state = nullptr;   // outlives the API
  // Where the line's device operations run, a client of its socket. The daemon makes it, shares it with
  // whatever else operates devices (the MQTT bridge), and ends it before the API: its jobs answer
  // through the API.
  ApiWorker* worker = nullptr;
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
  // toLoop runs a function on the daemon's loop.
  DaemonApi(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop,
            std::vector<ApiLineAccess> lines);
  ~DaemonApi();

  // Listens; an error text when it cannot.
  std::string start();
  // A line lost or back, for the events' subscribers; loop thread.
  void lineChanged(const ApiLine& line);

 private:
  struct Line {
    ApiLineAccess access;
    int listening = 0;
  };

  void route(const HttpRequest& request, const HttpReply& reply);
  void deviceRoute(Line& line, ApiCall call, const HttpReply& reply);
  // Runs the job on the line's worker; `then` answers on the loop once it went well.
  void onDevice(Line& line, int id, ApiWorker::Job job, std::function<HttpResponse()> then,
                const HttpReply& reply, const std::string& busyWith = {});
  HttpResponse deviceValues(const Line& line, int id, const std::vector<std::string>& warnings = {});
  void changed(const Line& line, const DeviceChange& change);
  std::string snapshot() const;
  Line* findLine(const std::string& name);

  std::function<void(std::function<void()>)> toLoop_;
  std::vector<std::unique_ptr<Line>> lines_;
  // What runs on a device that refuses other operations until it ends, by line and ID.
  std::map<std::pair<const Line*, int>, std::string> busy_;
  // GET's answer for a device as last made, until a change of the device drops it.
  std::map<std::pair<const Line*, int>, std::string> valuesText_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace audiodsp
