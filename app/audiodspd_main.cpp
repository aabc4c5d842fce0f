// audiodspd: owns serial lines and shares each one with the window, audiodspctl and scripts through a
// unix socket per line. Runs in the foreground and logs to stderr.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/device_list.h"
#include "daemon/daemon_api.h"
#include "daemon/device_poller.h"
#include "daemon/device_state.h"
#include "daemon/line_lock.h"
#include "daemon/line_owner.h"
#include "daemon/line_socket.h"
#include "daemon/mqtt_bridge.h"
#include "daemon/runtime_dir.h"
#include "link/any_serial_device.h"
#include "link/daemon_lines.h"
#include "link/line_holder.h"
#include "link/network_address.h"
#include "link/port_list.h"
#include "platform/real_time_loop.h"
#include "platform/timer.h"
#include "protocol/traced_serial_device.h"

using namespace audiodsp;

namespace {

constexpr int kDone = 0, kUsage = 1, kNoLine = 2;
constexpr uint32_t kFirstRetryMs = 1000, kLastRetryMs = 30000;
constexpr uint32_t kApiQueueMs = 1500;

void say(const std::string& text) {
  std::fprintf(stderr, "audiodspd: %s\n", text.c_str());
}

// One line the daemon owns: the device, its owner and its socket, and the reopening once it is lost.
class SharedLine {
 public:
  SharedLine(RealTimeLoop& loop, std::string path, std::string com, std::string socketPath,
             unsigned socketMode, LineOwnerOptions options, PollerOptions polling, bool trace)
      : loop_(loop),
        path_(std::move(path)),
        com_(std::move(com)),
        socketPath_(std::move(socketPath)),
        socketMode_(socketMode),
        options_(options),
        polling_(std::move(polling)),
        state_(loop, path_, say),
        retry_(loop, "reopen " + path_, kFirstRetryMs) {
    if (trace)
      traced_ = std::make_unique<TracedSerialDevice>(
          any_, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    retry_.onTimer = [this] { reopen(); };
  }
  ~SharedLine() {
    socket_.reset();  // before the owner it serves
    poller_.reset();
    owner_.reset();
  }

  const std::string& path() const { return path_; }
  const std::string& com() const { return com_; }
  const std::string& socketPath() const { return socketPath_; }
  std::string title() const { return com_.empty() ? path_ : path_ + " (" + com_ + ")"; }
  // What the API shows of it.
  ApiLine api() const { return {com_.empty() ? path_ : com_, path_, up_}; }
  // Told when the line is lost and when it is back.
  std::function<void()> onOpenChanged;
  // What is known of the line's devices; it outlives the line going away and coming back.
  DeviceState& state() { return state_; }

  std::error_code open() { return device().open(path_); }

  // Serves the line opened by open().
  std::error_code serve() {
    owner_ = std::make_unique<LineOwner>(loop_, device(), path_, options_, say);
    owner_->onLineLost = [this] { lost(); };
    owner_->setObserver(&state_);
    if (!owner_->start()) return std::make_error_code(std::errc::io_error);
    if (polling_.pollMs > 0) {
      poller_ = std::make_unique<DevicePoller>(loop_, *owner_, state_, polling_);
      poller_->start();
    }
    socket_ = std::make_unique<LineSocket>(loop_, *owner_, socketPath_, socketMode_);
    if (const std::error_code error = socket_->listen()) return error;
    say(title() + ": line opened, shared on " + socketPath_);
    up_ = true;
    return {};
  }

 private:
  SerialDevice& device() { return traced_ ? static_cast<SerialDevice&>(*traced_) : any_; }

  // Refuses connections until the line is back, and tries it again after a growing pause.
  void lost() {
    socket_->close();
    say(title() + ": line lost; its socket refuses connections until it is back");
    up_ = false;
    if (onOpenChanged) onOpenChanged();
    retry_.setInterval(kFirstRetryMs);
    retry_.start();
  }

  void reopen() {
    socket_.reset();
    poller_.reset();
    owner_.reset();
    device().close();
    if (!open() && !serve()) {
      retry_.stop();
      say(title() + ": line back");
      if (onOpenChanged) onOpenChanged();
      return;
    }
    socket_.reset();
    poller_.reset();
    owner_.reset();
    device().close();
    retry_.setInterval(std::min(retry_.interval() * 2, kLastRetryMs));
  }

  RealTimeLoop& loop_;
  const std::string path_, com_, socketPath_;
  const unsigned socketMode_;
  const LineOwnerOptions options_;
  const PollerOptions polling_;
  DeviceState state_;
  AnySerialDevice any_;
  std::unique_ptr<TracedSerialDevice> traced_;
  std::unique_ptr<LineOwner> owner_;
  std::unique_ptr<DevicePoller> poller_;
  std::unique_ptr<LineSocket> socket_;
  Timer retry_;
  bool up_ = false;
};

// lines.json beside the sockets: what each socket carries, so clients can find their line, and this
// daemon's pid, so they can tell a file left by a daemon that died.
bool writeLinesJson(const std::string& dir, const std::vector<std::unique_ptr<SharedLine>>& lines) {
  std::vector<DaemonLine> entries;
  for (const auto& line : lines)
    entries.push_back({line->socketPath().substr(dir.size() + 1), line->path(), line->com(), ::getpid()});
  const std::string path = dir + "/" + kLinesFileName, fresh = path + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    out << encodeDaemonLines(entries);
    if (!out.flush()) return false;
  }
  return std::rename(fresh.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string runtimeDir;
  uint32_t replyGraceMs = LineOwnerOptions{}.replyGraceMs;
  bool trace = false, service = false;
  std::string ids = "1-10";
  double pollSeconds = 2;
  std::vector<std::string> given;
  ApiSetup apiSetup;
  // The installed page, else the source tree's (a build run where it stands).
  apiSetup.webRoot = ::access(AUDIODSP_WEB_ROOT, R_OK) == 0 ? AUDIODSP_WEB_ROOT : AUDIODSP_SOURCE_WEB_ROOT;
  CLI::App app{"audiodspd: shares serial lines of amplifiers with the window, audiodspctl and scripts.",
               "audiodspd"};
  // A config file takes the long options by name, e.g. `reply-timeout = 150`, and the lines as
  // `line = ["/dev/ttyUSB0", "rfc2217://rack:7001"]`; the command line wins over it.
  app.set_config("--config", "", "read options from FILE (TOML: name = value, the options' long names)")
      ->type_name("FILE");
  app.allow_config_extras(CLI::config_extras_mode::error);
  app.add_option("--runtime-dir", runtimeDir,
                 "folder of the line sockets (default $XDG_RUNTIME_DIR/audiodsp; as a service "
                 "$RUNTIME_DIRECTORY or /run/audiodsp)");
  app.add_flag("--service", service,
               "run as the system service: the service's runtime folder, and the sockets open to the "
               "daemon's group (0660)");
  app.add_option("--reply-timeout", replyGraceMs, "ms a reply may be late beyond its own time on the line")
      ->capture_default_str()
      ->check(CLI::Range(1u, 60000u));
  app.add_option("--ids", ids, "IDs searched at start, as for `audiodspctl search --ids` (1-10 or 1,3,5-7)")
      ->capture_default_str();
  app.add_option("--poll", pollSeconds,
                 "seconds between status reads of every known device; 0: the daemon sends nothing of its "
                 "own, not even the search, and learns from its clients' traffic only")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 3600.0));
  app.add_option("--http", apiSetup.http,
                 "serve the HTTP API on TCP too (it is always on the socket \"api\" in the runtime folder); "
                 "an address other than loopback needs --token-file")
      ->type_name("ADDRESS:PORT");
  app.add_option("--token-file", apiSetup.tokenFile,
                 "the token TCP clients of the API must show (first line; readable by its owner only); "
                 "without it the daemon makes one and leaves it in the runtime folder as api.token")
      ->type_name("FILE");
  app.add_option("--web-root", apiSetup.webRoot, "folder of the page served at /")
      ->capture_default_str()
      ->type_name("DIR");
  MqttSetup mqttSetup;
  app.add_option("--mqtt", mqttSetup.url, "publish the devices on an MQTT broker and take commands from it")
      ->type_name("mqtt://HOST:PORT|mqtts://HOST:PORT");
  app.add_option("--mqtt-ca", mqttSetup.caFile, "the CA of an mqtts:// broker (default: the system's)")
      ->type_name("FILE");
  app.add_option("--mqtt-user", mqttSetup.user, "the user name on the broker");
  app.add_option("--mqtt-password-file", mqttSetup.passwordFile,
                 "the password on the broker (first line; readable by its owner only)")
      ->type_name("FILE");
  app.add_option("--mqtt-prefix", mqttSetup.prefix, "the topics' first levels")->capture_default_str();
  app.add_option("--name", mqttSetup.name, "this daemon's name in the topics (default: the host name)");
  app.add_option("--mqtt-forget", mqttSetup.forgetSeconds,
                 "seconds a device may be away before its retained messages are cleared")
      ->capture_default_str()
      ->type_name("SECONDS");
  app.add_flag("--trace", trace, "print every frame sent and received (TX/RX) on stderr");
  app.add_option("line", given,
                 "device path, COM name (as `audiodspctl ports` lists them), rfc2217://host:port or "
                 "socket://host:port")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kDone : kUsage;
  }

  PollerOptions polling;
  if (const auto list = parseDeviceList(ids)) {
    polling.ids = *list;
  } else {
    say("--ids " + ids + ": a range or list of IDs 1..255, such as 1-10 or 1,3,5-7");
    return kUsage;
  }
  polling.pollMs = static_cast<uint32_t>(pollSeconds * 1000 + 0.5);

  const LineAccess access = service ? LineAccess::Group : LineAccess::User;
  if (runtimeDir.empty()) runtimeDir = service ? serviceRuntimeDir() : userRuntimeDir();
  if (runtimeDir.empty()) {
    say("no runtime folder: XDG_RUNTIME_DIR is not set; give --runtime-dir DIR");
    return kUsage;
  }
  if (const std::error_code error = makeRuntimeDir(runtimeDir, access)) {
    say("cannot use the runtime folder " + runtimeDir + ": " + error.message());
    return kUsage;
  }

  HttpServerOptions httpOptions;
  apiSetup.runtimeDir = runtimeDir;
  apiSetup.socketMode = socketMode(access);
  httpOptions.log = say;
  if (const std::string error = apiServerOptions(apiSetup, httpOptions); !error.empty()) {
    say(error);
    return kUsage;
  }

  MqttOptions mqttConfig;
  if (!mqttSetup.url.empty()) {
    if (const std::string error = mqttOptions(mqttSetup, mqttConfig); !error.empty()) {
      say(error);
      return kUsage;
    }
    mqttConfig.readNames = polling.pollMs > 0;
  }

  // Signals are taken by one thread that ends the loop; every other thread, made later, blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  RealTimeLoop loop;
  LineOwnerOptions options;
  options.replyGraceMs = replyGraceMs;

  std::vector<std::string> named;
  for (const std::string& g : given)
    if (g.rfind("COM", 0) != 0) named.push_back(g);
  SystemPortSource portSource(PortListOptions{named, {}, {}, {}});
  const std::vector<PortInfo> ports = portSource.ports();

  // A line held elsewhere is named with its holder: a daemon of this folder by the line's lock, one of
  // the other folders by its lines.json, any other program by its lock on the device or its open file.
  std::vector<std::string> daemonDirs = daemonRuntimeDirs();
  daemonDirs.insert(daemonDirs.begin(), runtimeDir);
  std::vector<std::unique_ptr<LineLock>> locks;
  std::vector<std::unique_ptr<SharedLine>> lines;
  std::set<std::string> names;
  for (const std::string& g : given) {
    std::string path = g, com;
    for (const PortInfo& p : ports) {
      if (p.name == g) path = p.path;
      if (p.path == path || p.name == g) com = p.name;
    }
    if (g.rfind("COM", 0) == 0 && com.empty()) {
      say("cannot open " + g + ": no such port");
      return kNoLine;
    }
    std::string name = socketName(path);
    for (int n = 2; names.count(name); ++n) name = socketName(path) + "-" + std::to_string(n);
    names.insert(name);
    auto line = std::make_unique<SharedLine>(loop, path, com, runtimeDir + "/" + name, socketMode(access),
                                             options, polling, trace);
    auto& lock = locks.emplace_back(std::make_unique<LineLock>());
    if (const std::error_code error = lock->take(runtimeDir, path)) {
      say("cannot open " + line->title() + ": " +
          (error == std::errc::device_or_resource_busy
               ? heldByText(lock->holder())
               : "cannot lock it in " + runtimeDir + ": " + error.message()));
      return kNoLine;
    }
    if (looksLikeNetworkLine(path) && sharedLineFor(findSharedLines(daemonDirs), path)) {
      say("cannot open " + line->title() + ": " + busyLineText(path, daemonDirs));
      return kNoLine;
    }
    if (const std::error_code error = line->open()) {
      const std::string why =
          error == std::errc::device_or_resource_busy ? busyLineText(path, daemonDirs) : error.message();
      say("cannot open " + line->title() + ": " + why);
      return kNoLine;
    }
    lines.push_back(std::move(line));
  }
  for (const auto& line : lines) {
    if (const std::error_code error = line->serve()) {
      say("cannot share " + line->title() + " on " + line->socketPath() + ": " + error.message());
      return kNoLine;
    }
  }
  if (!writeLinesJson(runtimeDir, lines)) say("cannot write " + runtimeDir + "/lines.json");

  // The device operations of the API and of the MQTT bridge run on a worker per line, a client of the
  // line's socket that waits its turn as audiodspctl does on a shared line.
  ClientOptions apiClient;
  apiClient.queueMs = kApiQueueMs;
  std::vector<std::unique_ptr<ApiWorker>> workers;
  std::vector<ApiLineAccess> apiLines;
  std::vector<MqttLine> mqttLines;
  for (const auto& line : lines) {
    ApiWorker* worker = workers.emplace_back(std::make_unique<ApiWorker>(line->socketPath(), apiClient)).get();
    apiLines.push_back({[l = line.get()] { return l->api(); }, &line->state(), worker});
    mqttLines.push_back({[l = line.get()] { return l->api(); }, &line->state(), worker});
  }
  const auto toLoop = [&loop](std::function<void()> fn) { loop.post(std::move(fn)); };
  auto api = std::make_unique<DaemonApi>(httpOptions, toLoop, std::move(apiLines));
  if (const std::string error = api->start(); !error.empty()) {
    say("cannot serve the API: " + error);
    return kUsage;
  }
  std::unique_ptr<MqttBridge> mqtt;
  if (!mqttSetup.url.empty()) {
    mqtt = std::make_unique<MqttBridge>(mqttConfig, loop, std::move(mqttLines), say);
    if (const std::string error = mqtt->start(); !error.empty()) {
      say(error);
      return kUsage;
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i]->onOpenChanged = [&api, &mqtt, i, l = lines[i].get()] {
      api->lineChanged(l->api());
      if (mqtt) mqtt->lineChanged(i);
    };
  }
  say("API on " + httpOptions.unixPath +
      (httpOptions.tcpAddress.empty() ? "" : " and on " + apiSetup.http + " (a token needed)"));

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    loop.quit();
  });
  loop.run();
  stopper.join();
  // The workers first: what they finish is answered through the API and the bridge.
  workers.clear();
  mqtt.reset();
  api.reset();
  lines.clear();
  ::unlink((runtimeDir + "/" + kLinesFileName).c_str());
  say("stopped");
  return kDone;
}
