/*
 * Serves the daemon's HTTP API. route answers the line and device listings from each line's
 * DeviceState at once, and hands device operations through onDevice to the line's ApiWorker; the
 * worker's result is posted back with toLoop_, so every answer is built on the loop. DaemonApi
 * listens to each line's DeviceState, turns each change into a published event, and drops the kept
 * values text of the device that changed. busy_ marks a device during a long operation so that any
 * other operation on it gets 409 until that one ends. apiServerOptions prepares the server's
 * sockets and token before start.
 */
#include "daemon/daemon_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "client/param_json.h"
#include "daemon/api_json.h"
#include "daemon/openapi.h"
#include "daemon/runtime_dir.h"

namespace audiodsp {

namespace {

using json = nlohmann::json;
using Kind = ApiCall::Kind;

HttpResponse jsonAnswer(const json& doc) {
  return {200, "application/json", jsonText(doc)};
}

// How a device operation that failed is answered.
HttpResponse failureAnswer(const ApiWorker::Done& done) {
  const std::string& text = done.outcome.message;
  // A line that is down or a worker being stopped answers 503; usage and file failures, and an
  // unset failure, fall through to 422.
  switch (done.outcome.failure) {
    case Failure::Line:
    case Failure::Stopped:
      return jsonError(503, text);
    case Failure::Device:
      // No answer, or only damaged ones, is the gateway's timeout; an answer that contradicts the
      // write (a value that reads back changed) is a bad one.
      return jsonError(done.error == ClientError::None ? 502 : 504, text);
    case Failure::Usage:
    case Failure::File:
    case Failure::None:
      break;
  }
  return jsonError(422, text);
}

std::string fileText(const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends in CRLF, the last one included: "a" and "b" give "a\r\nb\r\n".
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

nlohmann::json lineJson(const ApiLine& line) {
  return {{"name", line.name}, {"path", line.path}, {"open", line.open}};
}

}  // namespace

// Returns an empty text on success or the error to show. Order: read the token file if one is
// given; with no --http stop there with the Unix socket only; read HOST:PORT; refuse a
// non-loopback address without a token file; and, with no token yet, make one and write it to the
// runtime folder.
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
  // A token read from the file is used as it is, and no file is written.
  if (!options.token.empty()) return {};
  // A token of its own, in a file of the runtime folder made afresh with the sockets' mode.
  options.token = makeToken();
  const std::string path = setup.runtimeDir + "/" + kApiTokenName;
  ::unlink(path.c_str());
  // The mask drops execute and others' bits, so 0666 becomes 0660 and 0600 stays 0600. fchmod sets
  // the mode again because the umask may have cleared bits at open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, setup.socketMode & 0660);
  const std::string text = options.token + "\n";
  if (fd < 0 || ::fchmod(fd, setup.socketMode & 0660) < 0 ||
      ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    // errno is read before close, which could change it.
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return "cannot write the API's token to " + path + ": " + error;
  }
  ::close(fd);
  return {};
}

DaemonApi::DaemonApi(HttpServerOptions options, std::function<void(std::function<void()>)> toLoop,
                     std::vector<ApiLineAccess> lines)
    : toLoop_(std::move(toLoop)) {
  for (ApiLineAccess& access : lines) {
    // Each line lives on the heap, so the pointer captured by its listener stays valid while
    // lines_ grows.
    auto line = std::make_unique<Line>();
    line->access = std::move(access);
    Line* l = line.get();
    line->listening = l->access.state->listen([this, l](const DeviceChange& change) { changed(*l, change); });
    lines_.push_back(std::move(line));
  }
  // The server is built after all lines, so route and snapshot see every one of them.
  server_ = std::make_unique<HttpServer>(
      std::move(options), toLoop_, [this](const HttpRequest& request, HttpReply reply) { route(request, reply); },
      [this] { return snapshot(); });
}

DaemonApi::~DaemonApi() {
  // The server stops first, so no request reaches route while the listeners are being removed;
  // after unlisten, changed no longer runs for these lines.
  server_->stop();
  for (auto& line : lines_) line->access.state->unlisten(line->listening);
}

std::string DaemonApi::start() {
  return server_->start();
}

void DaemonApi::lineChanged(const ApiLine& line) {
  server_->publish(jsonText({{"type", "line"}, {"line", line.name}, {"open", line.open}}));
}

DaemonApi::Line* DaemonApi::findLine(const std::string& name) {
  for (auto& line : lines_) {
    const ApiLine info = line->access.info();
    // A line is found by its name or its path; the first match wins.
    if (info.name == name || info.path == name) return line.get();
  }
  return nullptr;
}

void DaemonApi::route(const HttpRequest& request, const HttpReply& reply) {
  // A request that does not read is answered here, before any line is looked at.
  auto read = readApiRequest(request);
  if (const auto* error = std::get_if<HttpResponse>(&read)) return reply(*error);
  ApiCall call = std::get<ApiCall>(std::move(read));
  switch (call.kind) {
    case Kind::Lines: {
      json list = json::array();
      for (const auto& line : lines_) list.push_back(lineJson(line->access.info()));
      return reply(jsonAnswer(list));
    }
    case Kind::Devices: {
      json list = json::array();
      for (const auto& line : lines_) {
        const std::string name = line->access.info().name;
        const DeviceState& state = *line->access.state;
        for (const auto& [id, device] : state.devices())
          list.push_back(deviceJson(name, device, state.statusReport(id)));
      }
      return reply(jsonAnswer(list));
    }
    case Kind::OpenApi:
      return reply({200, "application/json", kOpenApiJson});
    // Every other kind names a line and a device.
    default:
      break;
  }
  Line* line = findLine(call.line);
  if (line == nullptr) return reply(jsonError(404, "no line " + call.line + " (GET /api/v1/lines lists them)"));
  deviceRoute(*line, std::move(call), reply);
}

void DaemonApi::deviceRoute(Line& line, ApiCall call, const HttpReply& reply) {
  const int id = call.id;
  DeviceState& state = *line.access.state;
  // May be null: a device the state has not seen.
  const KnownDevice* known = state.device(id);
  switch (call.kind) {
    case Kind::Device: {
      if (known == nullptr && !call.refresh)
        return reply(jsonError(404, "no device " + std::to_string(id) + " is known on " + call.line +
                                        "; ?refresh=1 asks it"));
      // known cannot be null here, since an unknown device without refresh has already returned.
      // Kept values are served when neither the group nor the settings are stale.
      if (!call.refresh && state.params(id) && !known->groupStale && !known->settingsStale)
        return reply(deviceValues(line, id));
      DeviceParams params;
      // The job fills its own copy of params; the answer is built afterwards from the line's state
      // by deviceValues.
      return onDevice(
          line, id, [id, params](DeviceClient& c) mutable { return readParams(c, id, params); },
          [this, &line, id] { return deviceValues(line, id); }, reply);
    }
    case Kind::SetValues: {
      // Shared between the job on the worker thread and the answer on the loop; the job has
      // finished before the answer is built, because the answer is posted only from the finished
      // callback.
      auto warnings = std::make_shared<std::vector<std::string>>();
      return onDevice(
          line, id,
          [id, values = std::move(call.values), warnings](DeviceClient& c) {
            Outcome o = setParams(c, id, values);
            *warnings = o.warnings;
            return o;
          },
          [this, &line, id, warnings] { return deviceValues(line, id, *warnings); }, reply);
    }
    case Kind::Presets: {
      // Kept names answer at once unless ?refresh=1.
      if (known != nullptr && known->names && !call.refresh)
        return reply(jsonAnswer(presetsJson(presetEntries(*known->names))));
      auto presets = std::make_shared<std::vector<PresetEntry>>();
      return onDevice(
          line, id, [id, presets](DeviceClient& c) { return listPresets(c, id, *presets); },
          [presets] { return jsonAnswer(presetsJson(*presets)); }, reply);
    }
    case Kind::Recall:
      return onDevice(
          line, id, [id, n = call.preset](DeviceClient& c) { return recallPreset(c, id, n); },
          [this, &line, id] { return deviceValues(line, id); }, reply);
    case Kind::StorePreset: {
      auto presets = std::make_shared<std::vector<PresetEntry>>();
      return onDevice(
          line, id,
          [id, n = call.preset, name = std::move(call.name), presets](DeviceClient& c) {
            // Stores, then lists the presets again, so the answer shows the new name; a failed
            // store returns before the list.
            Outcome o = storePreset(c, id, n, name);
            if (!o.ok()) return o;
            return listPresets(c, id, *presets);
          },
          [presets] { return jsonAnswer(presetsJson(*presets)); }, reply,
          "storing preset " + std::to_string(call.preset));
    }
    case Kind::BackupGroup:
    case Kind::BackupBank: {
      auto lines = std::make_shared<std::vector<std::string>>();
      const bool bank = call.kind == Kind::BackupBank;
      return onDevice(
          line, id,
          [id, lines, bank](DeviceClient& c) {
            // A bank backup passes an empty Progress.
            return bank ? readBankLines(c, id, *lines, {}) : readGroupLines(c, id, *lines);
          },
          [lines] { return HttpResponse{200, "text/plain; charset=us-ascii", fileText(*lines)}; }, reply);
    }
    case Kind::RestoreGroup: {
      std::string text;
      // A malformed file is answered 422 before any job is queued, so nothing goes to the device;
      // only the checked text goes to restoreGroup.
      if (Outcome o = checkGroupLines("the group file", fileLinesOf(call.body), text); !o.ok())
        return reply(jsonError(422, o.message));
      return onDevice(
          line, id, [id, text](DeviceClient& c) { return restoreGroup(c, id, text); },
          [this, &line, id] { return deviceValues(line, id); }, reply);
    }
    case Kind::RestoreBank: {
      std::vector<std::string> lines;
      if (Outcome o = checkBankLines("the bank file", fileLinesOf(call.body), lines); !o.ok())
        return reply(jsonError(422, o.message));
      return onDevice(
          line, id, [id, lines](DeviceClient& c) { return restoreBank(c, id, lines, {}); },
          [] { return jsonAnswer({{"ok", true}, {"groups", kBankGroups}}); }, reply, "restoring a bank");
    }
    default:
      // Lines, Devices and OpenApi are answered in route and never reach this switch.
      return reply(jsonError(404, "no such resource"));
  }
}

void DaemonApi::onDevice(Line& line, int id, ApiWorker::Job job, std::function<HttpResponse()> then,
                         const HttpReply& reply, const std::string& busyWith) {
  const ApiLine info = line.access.info();
  // A closed line is answered 503 at once rather than queued.
  if (!info.open) return reply(jsonError(503, "line " + info.name + " is not open"));
  const auto key = std::make_pair(static_cast<const Line*>(&line), id);
  // The check applies to every operation, while only calls given busyWith (storing a preset,
  // restoring a bank) set the mark.
  if (const auto running = busy_.find(key); running != busy_.end())
    return reply(jsonError(409, info.name + " ID " + std::to_string(id) + " is busy " + running->second +
                                    "; try again when it is done"));
  if (!busyWith.empty()) busy_[key] = busyWith;
  // `finished` runs on the worker's thread, so it only posts to the loop; each capture is by
  // value, since the request's frame is gone by then.
  line.access.worker->run(std::move(job), [this, key, busy = !busyWith.empty(), then = std::move(then),
                                    reply](ApiWorker::Done done) {
    // The answer is made on the loop, from the state the replies have just brought up to date.
    toLoop_([this, key, busy, then, reply, done = std::move(done)] {
      // Only the job that set the mark clears it.
      if (busy) busy_.erase(key);
      // then() runs only on success; a failure is answered from the outcome and the client's last
      // error.
      reply(done.outcome.ok() ? then() : failureAnswer(done));
    });
  });
}

HttpResponse DaemonApi::deviceValues(const Line& line, int id, const std::vector<std::string>& warnings) {
  // The answer is kept as text until the device's state changes: a control system polling a device
  // costs a copy, not two hundred keys read, shown and encoded again.
  const auto key = std::make_pair(&line, id);
  // Warnings belong to one request, so an answer with them is neither served from nor stored in
  // the kept text.
  if (warnings.empty())
    if (const auto kept = valuesText_.find(key); kept != valuesText_.end()) return {200, "application/json", kept->second};
  const std::string name = line.access.info().name;
  const auto params = line.access.state->params(id);
  // With no values known, even after a read, the answer is 504.
  if (!params) return jsonError(504, name + " ID " + std::to_string(id) + ": its values are not known");
  json doc{{"line", name}, {"id", id}, {"values", paramValuesJson(*params)}};
  if (!warnings.empty()) {
    doc["warnings"] = warnings;
    return jsonAnswer(doc);
  }
  // The assignment stores the text and returns it in one step.
  return {200, "application/json", valuesText_[key] = jsonText(doc)};
}

void DaemonApi::changed(const Line& line, const DeviceChange& change) {
  // Every change, of any kind, drops the device's kept values text, GroupStale included.
  valuesText_.erase(std::make_pair(&line, change.id));
  const std::string name = line.access.info().name;
  const DeviceState& state = *line.access.state;
  const KnownDevice* device = state.device(change.id);
  json event{{"line", name}, {"id", change.id}};
  switch (change.kind) {
    case DeviceChange::Online:
    case DeviceChange::Absent:
      event["type"] = "device";
      // Online is true only for an Online change of a known device that is marked online.
      event["online"] = change.kind == DeviceChange::Online && device != nullptr && device->online;
      break;
    case DeviceChange::Status:
      // A status change for a device the state does not hold publishes nothing.
      if (device == nullptr) return;
      event["type"] = "status";
      event.update(statusJson(*device, state.statusReport(change.id)));
      break;
    case DeviceChange::Values: {
      const auto params = state.params(change.id);
      if (!params) return;
      event["type"] = "values";
      // Only the changed keys are sent.
      event["values"] = paramValuesJson(*params, change.keys);
      break;
    }
    case DeviceChange::Names:
      if (device == nullptr || !device->names) return;
      event["type"] = "presets";
      event["presets"] = presetsJson(presetEntries(*device->names));
      break;
    case DeviceChange::GroupStale:
      // GroupStale publishes no event; the kept text has already been dropped above.
      return;
  }
  server_->publish(jsonText(event));
}

// The whole state as one "snapshot" document: every line, and every known device with its status
// and its values, or null values when they are not known.
std::string DaemonApi::snapshot() const {
  json lines = json::array(), devices = json::array();
  for (const auto& line : lines_) {
    const ApiLine info = line->access.info();
    lines.push_back(lineJson(info));
    const DeviceState& state = *line->access.state;
    for (const auto& [id, device] : state.devices()) {
      json entry = deviceJson(info.name, device, state.statusReport(id));
      const auto params = state.params(id);
      entry["values"] = params ? paramValuesJson(*params) : json(nullptr);
      devices.push_back(std::move(entry));
    }
  }
  return jsonText({{"type", "snapshot"}, {"lines", lines}, {"devices", devices}});
}

}  // namespace audiodsp
