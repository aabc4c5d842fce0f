// audiodspctl: every device operation from the command line, for scripts and racks of amplifiers.
// Parses the command line, opens the line, picks the devices and prints what the client library did,
// as text or as JSON. The work itself is in src/client.
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_line.h"
#include "client/device_client.h"
#include "client/operations.h"
#include "link/port_access.h"
#include "link/port_list.h"
#include "link/any_serial_device.h"
#include "model/display_format.h"
#include "model/group_file_format.h"
#include "platform/real_time_loop.h"
#include "protocol/traced_serial_device.h"

using namespace audiodsp;
using json = nlohmann::ordered_json;

namespace {

// Exit codes, as --help lists them.
enum Exit : int { kDone = 0, kUsage = 1, kNoPort = 2, kNoAnswer = 3, kFileProblem = 4, kSomeFailed = 5 };

constexpr const char* kExitCodes =
    "Exit codes: 0 done; 1 usage; 2 the port cannot be opened; 3 a device did not answer;\n"
    "4 a file is damaged or cannot be read or written; 5 some devices of several failed.";

volatile std::sig_atomic_t interrupted = 0;

struct Options {
  std::string port;
  std::string devices = "1";
  bool json = false;
  uint32_t timeoutMs = 100;
  int retries = 2;
  bool trace = false;
  bool yes = false;
};

int exitFor(Failure f) {
  switch (f) {
    case Failure::None:
      return kDone;
    case Failure::Device:
      return kNoAnswer;
    case Failure::File:
      return kFileProblem;
    case Failure::Line:
      return kNoPort;
    case Failure::Usage:
      return kUsage;
  }
  return kUsage;
}

// A progress bar on stderr, only when that is a terminal.
Progress progressBar(const std::string& what) {
  if (!::isatty(STDERR_FILENO)) return {};
  return [what](int done, int total) {
    constexpr int kWidth = 30;
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    std::fprintf(stderr, "\r%s [%s%s] %d/%d", what.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), done, total);
    if (done >= total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

// "3", "1,2,7", "1-10", "1-3,9"; "all" and "broadcast" are handled by the caller.
std::optional<std::vector<int>> parseDeviceList(const std::string& text) {
  std::vector<int> out;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t dash = item.find('-');
    try {
      size_t used = 0;
      const int first = std::stoi(item.substr(0, dash), &used);
      if (used != item.substr(0, dash).size()) return std::nullopt;
      int last = first;
      if (dash != std::string::npos) {
        last = std::stoi(item.substr(dash + 1), &used);
        if (used != item.size() - dash - 1) return std::nullopt;
      }
      if (first < 1 || last > 255 || first > last) return std::nullopt;
      for (int d = first; d <= last; ++d) out.push_back(d);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

json paramJson(const ParamValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return std::get<std::string>(v);
}

class Program {
 public:
  explicit Program(Options& o) : o_(o) {}

  // The port: a COM name of the port list, a device path, or the URL of a line on a serial server.
  int open() {
    std::string path = o_.port;
    if (path.empty()) return fail(kUsage, "no port: give one with -p (audiodspctl ports lists them)");
    if (path.rfind("COM", 0) == 0) {
      SystemPortSource ports(PortListOptions{});
      std::string found;
      for (const PortInfo& p : ports.ports())
        if (p.name == path) found = p.path;
      if (found.empty()) return fail(kNoPort, "cannot open " + path + ": no such port");
      path = found;
    }
    if (o_.trace) {
      traced_ = std::make_unique<TracedSerialDevice>(
          lines_, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    line_ = std::make_unique<ClientLine>(loop_, traced_ ? static_cast<SerialDevice&>(*traced_) : lines_);
    path_ = path;
    if (const std::error_code error = line_->open(path)) {
      std::string why = "cannot open " + path + ": " + error.message();
      if (error == std::errc::permission_denied)
        if (const std::string fix = portAccessFix(path); !fix.empty()) why += "; " + fix;
      return fail(kNoPort, why);
    }
    client_ = std::make_unique<DeviceClient>(*line_, ClientOptions{o_.timeoutMs, o_.retries});
    return kDone;
  }

  // The devices -d names; `all` searches the line first.
  std::optional<std::vector<int>> devices(bool broadcastAllowed) {
    if (o_.devices == "broadcast") {
      if (!broadcastAllowed) {
        fail(kUsage, "broadcast: only set and restore group write to every device at once");
        return std::nullopt;
      }
      return std::vector<int>{kBroadcastDevice};
    }
    if (o_.devices == "all") {
      std::vector<int> ids;
      for (const Found& f : searchDevices(*client_, 1, 255, progressBar("search"))) ids.push_back(f.device);
      if (ids.empty()) {
        fail(kNoAnswer, "no device answers on " + o_.port);
        return std::nullopt;
      }
      return ids;
    }
    auto ids = parseDeviceList(o_.devices);
    if (!ids)
      fail(kUsage, "-d " + o_.devices + ": an ID 1..255, a list 1,2,7, a range 1-10, all or broadcast");
    return ids;
  }

  // Runs `op` on every device; each is reported on its own. `done` says in a line what a write did.
  int each(bool broadcastAllowed, const std::function<Outcome(int device, json& out)>& op,
           const std::function<std::string(const json& out)>& done = {}) {
    if (const int rc = open(); rc != kDone) return rc;
    const auto ids = devices(broadcastAllowed);
    if (!ids) return rc_;
    several_ = ids->size() > 1;
    int failed = 0;
    int lastExit = kDone;
    json all = json::array();
    for (int device : *ids) {
      json out;
      out["device"] = device == kBroadcastDevice ? json("broadcast") : json(device);
      const Outcome o = op(device, out);
      for (const std::string& w : o.warnings) {
        std::fprintf(stderr, "audiodspctl: warning: %s\n", w.c_str());
        out["warnings"].push_back(w);
      }
      out["ok"] = o.ok();
      if (o.ok() && done && !o_.json)
        std::printf("%s: %s\n",
                    device == kBroadcastDevice ? "broadcast" : ("ID " + std::to_string(device)).c_str(),
                    done(out).c_str());
      if (!o.ok()) {
        ++failed;
        lastExit = exitFor(o.failure);
        out["error"] = o.message;
        std::fprintf(stderr, "audiodspctl: %s\n", o.message.c_str());
      }
      all.push_back(out);
      if (!o.ok() && o.failure == Failure::Line) break;
    }
    if (o_.json) std::cout << (all.size() == 1 ? all[0] : all).dump(2) << "\n";
    if (failed == 0) return kDone;
    return ids->size() > 1 && failed < static_cast<int>(ids->size()) ? kSomeFailed : lastExit;
  }

  int fail(int code, const std::string& message) {
    std::fprintf(stderr, "audiodspctl: %s\n", message.c_str());
    rc_ = code;
    return code;
  }

  // A restore goes ahead once its file is whole and the operator has agreed (or gave --yes).
  int readyToRestore(const Outcome& checked, const std::string& question) {
    if (!checked.ok()) return fail(exitFor(checked.failure), checked.message);
    return confirm(question) ? kDone : kUsage;
  }

  // Asks before a restore overwrites what a device holds.
  bool confirm(const std::string& what) {
    if (o_.yes) return true;
    if (!::isatty(STDIN_FILENO)) {
      fail(kUsage, what + ": give --yes to overwrite without asking");
      return false;
    }
    std::fprintf(stderr, "%s? [y/N] ", what.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    fail(kUsage, "not confirmed; nothing was sent");
    return false;
  }

  // Opens the line again after it was lost (a serial server that closed the connection, an adapter
  // pulled out and put back); true when it is open.
  bool reopen() { return !line_->open(path_); }

  DeviceClient& client() { return *client_; }
  // The run does more than one device (each then gets a file of its own).
  bool several() const { return several_; }
  ClientLine& line() { return *line_; }
  Options& options() { return o_; }

 private:
  Options& o_;
  RealTimeLoop loop_;
  AnySerialDevice lines_;
  std::unique_ptr<TracedSerialDevice> traced_;
  std::unique_ptr<ClientLine> line_;
  std::unique_ptr<DeviceClient> client_;
  std::string path_;  // what -p named, resolved to a device path or URL
  int rc_ = kUsage;
  bool several_ = false;
};

// The file a device's backup goes to: the name given, with "-ID<n>" added when several devices share it.
std::string fileFor(const std::string& path, int device, bool several) {
  return several ? path + "-ID" + std::to_string(device) : path;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  CLI::App app{"audiodspctl: the amplifiers on a serial line, from the command line.", "audiodspctl"};
  app.footer(kExitCodes);
  app.require_subcommand(1);
  // The options of every command may stand before or after it.
  app.fallthrough();
  app.set_version_flag("--version", std::string("audiodspctl ") + AUDIODSP_VERSION);
  app.add_option("-p,--port", o.port,
                 "COM name (as `audiodspctl ports` lists them), device path, or a line on a serial server: "
                 "rfc2217://host:port or socket://host:port");
  app.add_option("-d,--device", o.devices,
                 "device ID, list 1,2,7, range 1-10, all (every device a search finds), or broadcast")
      ->capture_default_str();
  app.add_flag("--json", o.json, "one JSON document per run (JSON Lines for monitor)");
  app.add_option("--timeout", o.timeoutMs, "ms a reply may be late; a silent search address waits this long")
      ->capture_default_str();
  app.add_option("--retries", o.retries, "further tries after a damaged or missing reply")
      ->capture_default_str();
  app.add_flag("--trace", o.trace, "print every frame sent and received (TX/RX) on stderr");
  app.add_flag("-y,--yes", o.yes, "restore without asking");

  Program program(o);
  int rc = kDone;

  auto* ports = app.add_subcommand("ports", "every port with its COM name, path, description and access");
  ports->callback([&] {
    // A path or URL given with -p is listed too, as the window lists its --port lines.
    SystemPortSource source(PortListOptions{o.port.empty() || o.port.starts_with("COM")
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{o.port},
                                            {},
                                            {}});
    std::vector<PortInfo> list = source.ports();
    if (!o.json) {
      for (const std::string& line : portListLines(source, portAccessAdvice))
        std::printf("%s\n", line.c_str());
      return;
    }
    json out = json::array();
    for (const PortInfo& p : list) {
      const std::string advice = portAccessAdvice(p.path);
      out.push_back({{"name", p.name},
                     {"path", p.path},
                     {"description", p.description},
                     {"access", advice.empty()},
                     {"fix", advice}});
    }
    std::cout << out.dump(2) << "\n";
  });

  std::string ids = "1-255";
  auto* search = app.add_subcommand("search", "probe addresses on the port and list the devices found");
  search->add_option("--ids", ids, "range of IDs to probe")->capture_default_str();
  search->callback([&] {
    if ((rc = program.open()) != kDone) return;
    const auto range = parseDeviceList(ids);
    if (!range) {
      rc = program.fail(kUsage, "--ids " + ids + ": a range such as 1-255");
      return;
    }
    const auto found = searchDevices(program.client(), range->front(), range->back(), progressBar("search"));
    json out = json::array();
    for (const Found& f : found) {
      out.push_back({{"device", f.device},
                     {"temperature", formatTemperature(f.status.temperatureReading)},
                     {"attenuation_db", f.status.attenuationDb}});
      if (!o.json)
        std::printf("%s  ID %d  %s  %d dB\n", o.port.c_str(), f.device,
                    formatTemperature(f.status.temperatureReading).c_str(), f.status.attenuationDb);
    }
    if (o.json) std::cout << out.dump(2) << "\n";
    if (found.empty() && !o.json) std::printf("no device found\n");
  });

  auto* status =
      app.add_subcommand("status", "ID, temperature, attenuation, last preset and temperature threshold");
  status->callback([&] {
    rc = program.each(false, [&](int device, json& out) {
      StatusReport r;
      const Outcome oc = readStatus(program.client(), device, r);
      if (!oc.ok()) return oc;
      out["temperature"] = r.temperature;
      out["attenuation_db"] = r.attenuationDb;
      out["last_preset"] = r.lastPreset;
      out["threshold"] = r.threshold;
      if (!o.json)
        std::printf("ID %d  temperature %s  attenuation %d dB  last preset %d  threshold %s\n", device,
                    r.temperature.c_str(), r.attenuationDb, r.lastPreset, r.threshold.c_str());
      return oc;
    });
  });

  std::vector<std::string> keys;
  auto* get = app.add_subcommand("get", "the current group as named parameters (all of them without KEY)");
  get->add_option("KEY", keys, "parameter keys, e.g. high.gain main.eq3.freq device.threshold");
  get->callback([&] {
    for (const std::string& k : keys)
      if (const std::string why = keyError(k); !why.empty()) {
        rc = program.fail(kUsage, why);
        return;
      }
    rc = program.each(false, [&](int device, json& out) {
      DeviceParams params;
      const Outcome oc = readParams(program.client(), device, params);
      if (!oc.ok()) return oc;
      json values;
      for (const std::string& k : keys.empty() ? paramKeys() : keys) {
        const ParamValue v = *getParam(params, k);
        values[k] = paramJson(v);
        if (o.json) continue;
        if (program.several()) std::printf("ID %d: ", device);
        std::printf("%s=%s\n", k.c_str(), paramText(v).c_str());
      }
      out["values"] = values;
      return oc;
    });
  });

  std::vector<std::string> assignments;
  int reference = 1;
  auto* set = app.add_subcommand("set", "set KEY=VALUE on the device, then read the group back and check it");
  set->add_option("KEY=VALUE", assignments, "e.g. high.gain=-3 main.volume=mute low.eq2.type=LS")->required();
  set->add_option("--from", reference, "in broadcast: the device whose group the change starts from")
      ->capture_default_str();
  set->callback([&] {
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& a : assignments) {
      const size_t eq = a.find('=');
      if (eq == std::string::npos) {
        rc = program.fail(kUsage, a + ": KEY=VALUE expected");
        return;
      }
      values.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    }
    rc = program.each(
        true, [&](int device, json&) { return setParams(program.client(), device, values, reference); },
        [&](const json& out) {
          return std::to_string(values.size()) + (out["device"].is_string()
                                                      ? " value(s) written twice to every device"
                                                      : " value(s) set and read back");
        });
  });

  auto* preset = app.add_subcommand("preset", "the device's presets");
  preset->require_subcommand(1);
  preset->fallthrough();
  auto* presetList = preset->add_subcommand("list", "the eight presets and their names");
  presetList->callback([&] {
    rc = program.each(false, [&](int device, json& out) {
      std::vector<PresetEntry> entries;
      const Outcome oc = listPresets(program.client(), device, entries);
      for (const PresetEntry& e : entries) {
        out["presets"].push_back({{"slot", e.slot}, {"name", e.name}});
        if (o.json) continue;
        if (program.several()) std::printf("ID %d: ", device);
        std::printf("%d  %s\n", e.slot, e.text.c_str());
      }
      return oc;
    });
  });
  int presetNumber = 0;
  std::string presetName;
  auto* presetRecall = preset->add_subcommand("recall", "load preset N (1..8) as the current group");
  presetRecall->add_option("N", presetNumber, "preset 1..8")->required();
  presetRecall->callback([&] {
    rc = program.each(
        false, [&](int device, json&) { return recallPreset(program.client(), device, presetNumber); },
        [&](const json&) { return "preset " + std::to_string(presetNumber) + " recalled"; });
  });
  auto* presetStore = preset->add_subcommand("store", "store the current group as preset N under NAME");
  presetStore->add_option("N", presetNumber, "preset 1..8")->required();
  presetStore->add_option("NAME", presetName, "up to 20 bytes in the device's code page")->required();
  presetStore->callback([&] {
    rc = program.each(
        false,
        [&](int device, json&) { return storePreset(program.client(), device, presetNumber, presetName); },
        [&](const json&) { return "stored as preset " + std::to_string(presetNumber); });
  });

  std::string file;
  auto* backup = app.add_subcommand("backup", "save the device's groups to a file (the window's formats)");
  backup->require_subcommand(1);
  backup->fallthrough();
  auto* backupGroupCmd = backup->add_subcommand("group", "the current group, as \"save one group to PC\"");
  backupGroupCmd->add_option("FILE", file, "default K_7146");
  backupGroupCmd->callback([&] {
    const std::string path = file.empty() ? kGroupFileName : file;
    rc = program.each(
        false,
        [&](int device, json& out) {
          out["file"] = fileFor(path, device, program.several());
          return backupGroup(program.client(), device, out["file"].get<std::string>());
        },
        [](const json& out) { return "current group saved to " + out["file"].get<std::string>(); });
  });
  auto* backupBankCmd = backup->add_subcommand("bank", "the 20 stored groups, as \"save 8-group to PC\"");
  backupBankCmd->add_option("FILE", file, "default 8K_7146");
  backupBankCmd->callback([&] {
    const std::string path = file.empty() ? kBankFileName : file;
    rc = program.each(
        false,
        [&](int device, json& out) {
          out["file"] = fileFor(path, device, program.several());
          return backupBank(program.client(), device, out["file"].get<std::string>(), progressBar("backup"));
        },
        [](const json& out) { return "20 stored groups saved to " + out["file"].get<std::string>(); });
  });

  auto* restore = app.add_subcommand("restore", "load a file's groups into the device (checked first)");
  restore->require_subcommand(1);
  restore->fallthrough();
  auto* restoreGroupCmd = restore->add_subcommand("group", "a group file as the current group");
  restoreGroupCmd->add_option("FILE", file, "default K_7146");
  restoreGroupCmd->callback([&] {
    std::string text;
    const Outcome checked = checkGroupFile(file.empty() ? kGroupFileName : file, text);
    if ((rc = program.readyToRestore(checked, "Overwrite the current group of device " + o.devices)) != kDone)
      return;
    rc = program.each(
        true, [&](int device, json&) { return restoreGroup(program.client(), device, text); },
        [](const json& out) {
          return std::string(out["device"].is_string() ? "current group written twice to every device"
                                                       : "current group written and read back");
        });
  });
  auto* restoreBankCmd = restore->add_subcommand("bank", "a bank file into the stored groups 1..20");
  restoreBankCmd->add_option("FILE", file, "default 8K_7146");
  restoreBankCmd->callback([&] {
    std::vector<std::string> lines;
    const Outcome checked = checkBankFile(file.empty() ? kBankFileName : file, lines);
    if ((rc = program.readyToRestore(checked, "Overwrite the 20 stored groups of device " + o.devices)) !=
        kDone)
      return;
    rc = program.each(
        false,
        [&](int device, json&) {
          return restoreBank(program.client(), device, lines, progressBar("restore"));
        },
        [](const json&) { return std::string("20 stored groups written and read back"); });
  });

  int newId = 0;
  auto* setId = app.add_subcommand("set-id", "give the device a new ID");
  setId->add_option("NEW", newId, "the new ID, 1..255")->required();
  setId->callback([&] {
    rc = program.each(
        false, [&](int device, json&) { return setDeviceId(program.client(), device, newId); },
        [&](const json&) { return "now answers as ID " + std::to_string(newId); });
  });

  double interval = 60;
  auto* monitor = app.add_subcommand("monitor", "a status line per interval until interrupted");
  monitor->add_option("--interval", interval, "seconds between lines")->capture_default_str();
  monitor->callback([&] {
    if ((rc = program.open()) != kDone) return;
    const auto ids = program.devices(false);
    if (!ids) {
      rc = kUsage;
      return;
    }
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });
    // A lost line is opened again before each round until it is back; meanwhile every device says so.
    bool lineLost = false;
    while (!interrupted) {
      if (lineLost) lineLost = !program.reopen();
      for (int device : *ids) {
        StatusReport r;
        const Outcome oc = readStatus(program.client(), device, r);
        if (!oc.ok() && program.client().lastError() == ClientError::Line) lineLost = true;
        json line{{"device", device}, {"ok", oc.ok()}};
        if (oc.ok()) {
          line.update({{"temperature", r.temperature},
                       {"attenuation_db", r.attenuationDb},
                       {"last_preset", r.lastPreset},
                       {"threshold", r.threshold}});
        } else {
          line["error"] = oc.message;
        }
        if (o.json) {
          std::cout << line.dump() << std::endl;
        } else if (oc.ok()) {
          std::printf("ID %d  temperature %s  attenuation %d dB  last preset %d  threshold %s\n", device,
                      r.temperature.c_str(), r.attenuationDb, r.lastPreset, r.threshold.c_str());
          std::fflush(stdout);
        } else {
          std::printf("ID %d  %s\n", device, oc.message.c_str());
          std::fflush(stdout);
        }
      }
      // Waits in short steps, so an interrupt ends the run within a tenth of a second.
      for (int waited = 0; waited < interval * 1000 && !interrupted; waited += 100) program.line().pause(100);
    }
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kDone : kUsage;
  }
  return rc;
}
