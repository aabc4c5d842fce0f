#pragma once
// audiodspctl's run: the options every command shares, the line it opens (through audiodspd when a
// daemon holds it), the devices -d names, and how each device's outcome is reported, as text or JSON.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/client_line.h"
#include "client/device_client.h"
#include "client/operations.h"
#include "ctl_support.h"
#include "link/any_serial_device.h"
#include "model/param_table.h"
#include "platform/real_time_loop.h"
#include "protocol/traced_serial_device.h"

namespace audiodsp::ctl {

using json = nlohmann::ordered_json;

struct Options {
  std::string port;
  std::string devices = "1";
  bool json = false;
  uint32_t timeoutMs = 100;
  int retries = 2;
  bool trace = false;
  bool yes = false;
  bool direct = false;
};

// What -d asked for: one device, several (a list, a range, all: each gets its own line of output and
// file), or broadcast. The shape of the output follows what was asked, never how many answered.
struct Ask {
  std::vector<int> ids;
  bool several = false;
};

// True when -d asked for several devices (a list, a range, all): each then gets its own output.
bool asksSeveral(const std::string& devices);
// A JSON document as printed, with a newline; bytes that are not UTF-8 are replaced.
std::string dump(const json& doc, int indent);
// "ID 3", or "broadcast".
std::string who(int device);

class Program {
 public:
  Program(Options& o, Output& out) : o_(o), out_(out) {}

  // The port: a COM name of the port list, a device path, or the URL of a line on a serial server.
  int open();

  // The devices -d names; `all` searches the line first. Opens the line when it is not open yet.
  std::optional<Ask> devices(bool broadcastAllowed);

  // Runs `op` on every device; each is reported on its own. `done` says in a line what a write did.
  int each(const Ask& ask, const std::function<Outcome(int device, json& out)>& op,
           const std::function<std::string(const json& out)>& done = {});

  int fail(int code, const std::string& message);
  int lastFailure() const { return rc_; }

  // Asks before a restore overwrites what a device holds.
  bool confirm(const std::string& what);

  // Opens the line again after it was lost (a serial server that closed the connection, an adapter
  // pulled out and put back); true when it is open.
  bool reopen() { return !line_->open(path_); }
  bool lineLost() const { return client_ && client_->lastError() == ClientError::Line; }
  std::string lineGoneText() const { return o_.port + ": " + errorText(ClientError::Line); }

  // One JSON document on the standard output (with --json, every run prints exactly one).
  void document(const json& doc);
  void say(const std::string& message) const { std::fprintf(stderr, "audiodspctl: %s\n", message.c_str()); }
  void warn(const std::string& message) const { say("warning: " + message); }

  // The end of a run: the error document when nothing else was printed, and the output's own failure.
  int finish(int rc);

  // The line is open (open() was called and succeeded).
  bool opened() const { return client_ != nullptr; }
  DeviceClient& client() { return *client_; }
  ClientLine& line() { return *line_; }
  Options& options() { return o_; }
  Output& out() { return out_; }

 private:
  Options& o_;
  Output& out_;
  RealTimeLoop loop_;
  std::unique_ptr<AnySerialDevice> lines_;
  std::unique_ptr<TracedSerialDevice> traced_;
  std::unique_ptr<ClientLine> line_;
  std::unique_ptr<DeviceClient> client_;
  std::string path_;  // what -p named, resolved to a device path or URL
  std::string error_;
  int rc_ = kUsage;
  bool documented_ = false;
};

}  // namespace audiodsp::ctl
