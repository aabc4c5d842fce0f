#include "daemon/daemon_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "daemon/runtime_dir.h"

namespace audiodsp {

namespace {

constexpr const char* kLinesPath = "/api/v1/lines";

nlohmann::json lineJson(const ApiLine& line) {
  return {{"name", line.name}, {"path", line.path}, {"open", line.open}};
}

nlohmann::json linesJson(const std::vector<ApiLine>& lines) {
  nlohmann::json list = nlohmann::json::array();
  for (const ApiLine& line : lines) list.push_back(lineJson(line));
  return list;
}

}  // namespace

std::string apiServerOptions(const ApiSetup& setup, HttpServerOptions& options) {
  options.unixPath = setup.runtimeDir + "/" + kApiSocketName;
  options.unixMode = setup.socketMode;
  options.webRoot = setup.webRoot;
  std::string error;
  if (!setup.tokenFile.empty() && !readTokenFile(setup.tokenFile, options.token, error)) return error;
  if (setup.http.empty()) return {};
  if (!splitHostPort(setup.http, options.tcpAddress, options.tcpPort, error)) return "--http " + error;
  if (setup.tokenFile.empty() && !isLoopbackAddress(options.tcpAddress))
    return "--http " + setup.http + ": an address other than loopback needs --token-file FILE";
  if (!options.token.empty()) return {};
  // A token of its own, in a file of the runtime folder made afresh with the sockets' mode.
  options.token = makeToken();
  const std::string path = setup.runtimeDir + "/" + kApiTokenName;
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, setup.socketMode & 0660);
  const std::string text = options.token + "\n";
  if (fd < 0 || ::fchmod(fd, setup.socketMode & 0660) < 0 ||
      ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return "cannot write the API's token to " + path + ": " + error;
  }
  ::close(fd);
  return {};
}

DaemonApi::DaemonApi(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop,
                     std::function<std::vector<ApiLine>()> lines)
    : lines_(std::move(lines)) {
  server_ = std::make_unique<HttpServer>(
      std::move(options), std::move(toLoop),
      [this](const HttpRequest& request, HttpReply reply) { route(request, reply); },
      [this] { return snapshot(); });
}

std::string DaemonApi::start() {
  return server_->start();
}

void DaemonApi::lineChanged(const ApiLine& line) {
  server_->publish(nlohmann::json{{"type", "line"}, {"line", line.name}, {"open", line.open}}.dump());
}

void DaemonApi::route(const HttpRequest& request, const HttpReply& reply) {
  if (request.path == kLinesPath) {
    if (request.method != "GET")
      return reply(jsonError(405, request.method + " " + request.path + ": only GET"));
    return reply({200, "application/json", linesJson(lines_()).dump()});
  }
  reply(jsonError(404, "no such resource: " + request.path));
}

std::string DaemonApi::snapshot() const {
  return nlohmann::json{{"type", "snapshot"}, {"lines", linesJson(lines_())}}.dump();
}

}  // namespace audiodsp
