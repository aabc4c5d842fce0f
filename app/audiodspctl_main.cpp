// audiodspctl: every device operation from the command line, for scripts and racks of amplifiers.
// Parses the command line, opens the line, picks the devices and prints what the client library did,
// as text or as JSON. The work itself is in src/client.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/client_line.h"
#include "client/device_client.h"
#include "client/device_list.h"
#include "client/operations.h"
#include "client/param_json.h"
#include "ctl_eq.h"
#include "ctl_group_commands.h"
#include "ctl_program.h"
#include "ctl_support.h"
#include "link/daemon_lines.h"
#include "link/network_address.h"
#include "link/port_access.h"
#include "link/port_list.h"
#include "model/display_format.h"
#include "model/group_file_format.h"

using namespace audiodsp;
using namespace audiodsp::ctl;

namespace {

// The file a device's backup goes to (or its restore comes from): the name given, with "-ID<n>" added
// when several devices were asked for.
std::string fileFor(const std::string& path, int device, bool several) {
  // With several devices each gets its own name, so "amps" for device 7 becomes "amps-ID7"; with
  // one device the name is used as given, so a backup and a restore with the same -d use the same
  // files.
  return several ? path + "-ID" + std::to_string(device) : path;
}

// The words that name a command, and the options that take a value, for telling a mistyped command.
const std::vector<std::string> kValueOptions = {"-p",        "--port", "-d",    "--device",   "--timeout",
                                                "--retries", "--from", "--ids", "--interval", "--file"};

// The first word of the command line that is no option, no option's value and no command of `app`'s
// tree where one was expected: "staus" in `audiodspctl -p amps staus`.
std::optional<std::string> unknownCommand(CLI::App& app, int argc, char** argv) {
  // Walks the words, going one level down the command tree for each command word, starting at the
  // top level.
  CLI::App* level = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option is skipped; when it is one of kValueOptions written without '=', its value word is
    // skipped too, so in "-p amps staus" the word "amps" is not taken for a command, while
    // "--port=amps" is a single word.
    if (arg.starts_with("-")) {
      if (arg.find('=') == std::string::npos &&
          std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end())
        ++i;
      continue;
    }
    // The always-true filter returns every subcommand of the current level.
    const auto subs = level->get_subcommands([](CLI::App*) { return true; });
    if (subs.empty()) return std::nullopt;  // an argument of the command, not a command
    CLI::App* next = nullptr;
    for (CLI::App* sub : subs)
      if (sub->get_name() == arg) next = sub;
    // No subcommand of this level has exactly this name.
    if (!next) {
      std::vector<std::string> names;
      for (CLI::App* sub : subs) names.push_back(sub->get_name());
      std::string text = "unknown command \"" + arg + "\"";
      // A close name from nearestName is offered on its own; otherwise every command of the level
      // is listed, e.g. under preset: unknown command "x"; the commands are list, recall, store.
      if (const auto near = nearestName(arg, names)) {
        text += "; did you mean \"" + *near + "\"?";
      } else {
        text += "; the commands are";
        for (size_t k = 0; k < names.size(); ++k) text += (k ? ", " : " ") + names[k];
      }
      return text;
    }
    level = next;
  }
  // Every word matched a command or was skipped, so the caller keeps CLI11's own message.
  return std::nullopt;
}

// True when the command line itself names a port (-p, --port); one from $AUDIODSP_PORT does not count.
bool portGiven(int argc, char** argv) {
  // Only argv is read, because CLI11 also fills o.port from $AUDIODSP_PORT; words after "--" end
  // the scan. "-p" alone or joined to its value, as in "-pCOM3", both count.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--port" || arg.starts_with("--port=") || arg.starts_with("-p")) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  installSignals();
  Options o;
  Output output;
  CLI::App app{"audiodspctl: the amplifiers on a serial line, from the command line.", "audiodspctl"};
  app.footer(kExitCodes);
  // Exactly one top-level command per run; a run with none fails in parse and ends as a usage
  // error.
  app.require_subcommand(1);
  // The options of every command may stand before or after it.
  app.fallthrough();
  app.set_version_flag("--version", std::string("audiodspctl ") + AUDIODSP_VERSION);
  // A port taken from $AUDIODSP_PORT fills o.port just as -p would.
  app.add_option("-p,--port", o.port,
                 "COM name (as `audiodspctl ports` lists them), device path, or a line on a serial server: "
                 "rfc2217://host:port or socket://host:port")
      ->envname("AUDIODSP_PORT");
  // capture_default_str lets the help show the default held in o.devices.
  app.add_option("-d,--device", o.devices,
                 "device ID, list 1,2,7, range 1-10, all (every device a search finds), or broadcast")
      ->capture_default_str();
  app.add_flag("--json", o.json, "one JSON document per run, errors included (JSON Lines for monitor)");
  // The range check refuses 0 and anything over a minute (60000 ms).
  app.add_option("--timeout", o.timeoutMs, "ms a reply may be late; a silent search address waits this long")
      ->capture_default_str()
      ->check(CLI::Range(1u, 60000u));
  app.add_option("--retries", o.retries, "further tries after a damaged or missing reply")
      ->capture_default_str()
      ->check(CLI::Range(0, 10));
  app.add_flag("--trace", o.trace, "print every frame sent and received (TX/RX) on stderr");
  app.add_flag("-y,--yes", o.yes, "restore without asking");
  app.add_flag("--direct", o.direct,
               "open the port itself even when audiodspd shares it (which then fails as busy)");

  // Program is built from the options and the output that every command's callback uses; each
  // callback stores its exit code in rc, which finish turns into the run's result after parse.
  Program program(o, output);
  int rc = kDone;
  // A file name on the command line: "-" is the standard output or input; an empty one is a mistake.
  std::string file;
  // One string, file, serves the FILE argument of all four backup and restore commands, and only
  // one of them runs per parse. No FILE means the command's default name. An explicit empty name,
  // or "-" with several devices (which would all share one stream), sets rc to kUsage and returns
  // nullopt, so the callback returns at once.
  auto fileGiven = [&](CLI::App* command, const char* fallback) -> std::optional<std::string> {
    if (command->get_option("FILE")->count() == 0) return std::string(fallback);
    if (file.empty()) {
      rc = program.fail(kUsage, "an empty file name; give a name, or - for the standard output or input");
      return std::nullopt;
    }
    if (file == "-" && asksSeveral(o.devices)) {
      rc = program.fail(kUsage, "-: one device at a time; with several each gets a file of its own");
      return std::nullopt;
    }
    return file;
  };

  auto* ports = app.add_subcommand("ports", "every port with its COM name, path, description and access");
  ports->callback([&] {
    // A path or URL given with -p is listed too, as the window lists its --port lines.
    SystemPortSource source(PortListOptions{o.port.empty() || o.port.starts_with("COM")
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{o.port},
                                            {},
                                            {},
                                            daemonRuntimeDirs()});
    std::vector<PortInfo> list = source.ports();
    // The text form is built by portListLines from source; list feeds only the JSON array.
    if (!o.json) {
      for (const std::string& line : portListLines(source, portAccessAdvice)) output.print(line + "\n");
      return;
    }
    json out = json::array();
    for (const PortInfo& p : list) {
      // A port whose description is kSharedLineDescription gets no advice; "access" is true
      // exactly when the advice text is empty.
      const std::string advice = p.description == kSharedLineDescription ? "" : portAccessAdvice(p.path);
      out.push_back({{"name", p.name},
                     {"path", p.path},
                     {"description", p.description},
                     {"access", advice.empty()},
                     {"fix", advice}});
    }
    program.document(out);
  });

  std::string ids = "1-255";
  auto* search = app.add_subcommand("search", "probe addresses on the port and list the devices found");
  search->add_option("--ids", ids, "range of IDs to probe")->capture_default_str();
  search->callback([&] {
    // Only the first and last IDs of the parsed list go to searchDevices as bounds, so "1-10"
    // probes 1 to 10.
    const auto range = parseDeviceList(ids);
    if (!range) {
      rc = program.fail(kUsage, "--ids " + ids + ": a range such as 1-255");
      return;
    }
    // The line is opened only after --ids is accepted, so a bad range never touches the port.
    if ((rc = program.open()) != kDone) return;
    const auto found = searchDevices(program.client(), range->front(), range->back(), progressBar("search"));
    json out = json::array();
    for (const Found& f : found) {
      // Formatted for every device, but used only when its status is known.
      const std::string temperature = formatTemperature(f.status.temperatureReading);
      // The port is reported as o.port holds it, a COM name or a path.
      json entry{{"port", o.port}, {"device", f.device}};
      if (f.statusKnown) {
        entry.update({{"temperature", temperature},
                      {"temperature_c", celsiusOfIndex(temperatureIndex(f.status.temperatureReading))},
                      {"attenuation_db", f.status.attenuationDb}});
      }
      if (!f.warning.empty()) {
        entry["warning"] = f.warning;
        program.warn(f.warning);
      }
      out.push_back(entry);
      // Text lines are printed as each device is listed, so after an interrupt the devices found
      // so far are already shown.
      if (!o.json)
        output.print(o.port + "  ID " + std::to_string(f.device) + "  " +
                     (f.statusKnown ? temperature + "  " + std::to_string(f.status.attenuationDb) + " dB"
                                    : std::string("replies damaged")) +
                     "\n");
    }
    // Checked in this order: an interrupt, then a lost line, then an empty result; when none
    // applies, rc keeps the kDone that open returned.
    if (stopRequested()) {
      rc = program.fail(stoppedExit(), "interrupted: the search ended early; the devices above were found");
    } else if (program.lineLost()) {
      rc = program.fail(kNoPort, program.lineGoneText());
    } else if (found.empty()) {
      rc = program.fail(kNoAnswer, "no device answered on " + o.port + " (IDs " +
                                       std::to_string(range->front()) + "-" + std::to_string(range->back()) +
                                       ")");
    }
    // With --json the array is written only when something was found.
    if (o.json && !found.empty()) program.document(out);
  });

  // update merges these keys into out and keeps the keys already there, such as the time and
  // device of a monitor line.
  auto statusJson = [](const StatusReport& r, json& out) {
    out.update({{"temperature", r.temperature},
                {"temperature_c", r.temperatureC},
                {"attenuation_db", r.attenuationDb},
                {"last_preset", r.lastPreset},
                {"threshold", r.threshold},
                {"threshold_c", r.thresholdC}});
  };
  auto statusText = [](const StatusReport& r) {
    return "ID " + std::to_string(r.device) + "  temperature " + r.temperature + "  attenuation " +
           std::to_string(r.attenuationDb) + " dB  last preset " + std::to_string(r.lastPreset) +
           "  threshold " + r.threshold;
  };

  auto* status =
      app.add_subcommand("status", "ID, temperature, attenuation, last preset and temperature threshold");
  status->callback([&] {
    const auto ask = program.devices(false);
    // Stores the failure's exit code and leaves the void callback in a single statement.
    if (!ask) return void(rc = program.lastFailure());
    // each calls the lambda for every asked device with a JSON object of its own; the lambda
    // returns at the first failed read, before anything is printed for that device.
    rc = program.each(*ask, [&](int device, json& out) {
      StatusReport r;
      const Outcome oc = readStatus(program.client(), device, r);
      if (!oc.ok()) return oc;
      statusJson(r, out);
      if (!o.json) output.print(statusText(r) + "\n");
      return oc;
    });
  });

  std::vector<std::string> keys;
  auto* get = app.add_subcommand("get", "the current group as named parameters (all of them without KEY)");
  get->add_option("KEY", keys, "parameter keys, e.g. high.gain main.eq3.freq device.threshold");
  get->callback([&] {
    // Every key is checked before program.devices is called, so a mistyped key ends with kUsage
    // and no device is asked.
    for (const std::string& k : keys)
      if (const std::string why = keyError(k); !why.empty()) {
        rc = program.fail(kUsage, why);
        return;
      }
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(*ask, [&](int device, json& out) {
      DeviceParams params;
      const Outcome oc = readParams(program.client(), device, params);
      if (!oc.ok()) return oc;
      const json values = paramValuesJson(params, keys);
      // With no KEY, every key of paramKeys is printed; with several devices each line gets a
      // prefix, e.g. "ID 2: high.gain=-3".
      for (const std::string& k : keys.empty() ? paramKeys() : keys) {
        if (o.json) continue;
        output.print((ask->several ? "ID " + std::to_string(device) + ": " : std::string()) + k + "=" +
                     paramText(*getParam(params, k)) + "\n");
      }
      // The values object is stored for the JSON document whether or not text was printed.
      out["values"] = values;
      return oc;
    });
  });

  std::vector<std::string> assignments;
  int reference = 1;
  auto* set = app.add_subcommand("set", "set KEY=VALUE on the device, then read the group back and check it");
  set->add_option("KEY=VALUE", assignments, "e.g. high.gain=-3 main.volume=mute low.eq2.type=LS")->required();
  // --from accepts 1..255, defaults to device 1 and is passed to setParams for every device.
  set->add_option("--from", reference, "in broadcast: the device whose group the change starts from")
      ->capture_default_str()
      ->check(CLI::Range(1, 255));
  std::string setFile;
  bool setForce = false;
  set->add_option("--file", setFile, "set in a group file, or FILE#N of a bank file, instead of a device");
  set->add_flag("--force", setForce, "with --file: save a file that has no write permission");
  set->callback([&] {
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& a : assignments) {
      // Splits at the first '=', so the value keeps any later '=': "a=b=c" gives the key "a" and
      // the value "b=c".
      const size_t eq = a.find('=');
      if (eq == std::string::npos) {
        rc = program.fail(kUsage, a + ": KEY=VALUE expected");
        return;
      }
      values.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    }
    // A file is edited with no device: a port or device named with it is a mistake.
    if (set->get_option("--file")->count() > 0) {
      if (portGiven(argc, argv) || app.get_option("--device")->count() > 0 ||
          set->get_option("--from")->count() > 0)
        return void(rc = program.fail(
                        kUsage, "set --file: no -p, -d or --from; the file is edited without a device"));
      return void(rc = setInFile(program, setFile, values, setForce));
    }
    // --force only has a meaning together with --file.
    if (setForce) return void(rc = program.fail(kUsage, "set: --force goes with --file"));
    // set and restore group are the only commands here that pass true to devices.
    const auto ask = program.devices(true);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask, [&](int device, json&) { return setParams(program.client(), device, values, reference); },
        [&](const json& out) {
          // A device field holding a string rather than a numeric ID selects the "written twice to
          // every device" summary.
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
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(*ask, [&](int device, json& out) {
      std::vector<PresetEntry> entries;
      const Outcome oc = listPresets(program.client(), device, entries);
      // Entries read so far are recorded and printed even when oc reports a failure, which is
      // returned after them.
      for (const PresetEntry& e : entries) {
        out["presets"].push_back({{"slot", e.slot}, {"name", e.name}});
        if (o.json) continue;
        output.print((ask->several ? "ID " + std::to_string(device) + ": " : std::string()) +
                     std::to_string(e.slot) + "  " + e.text + "\n");
      }
      return oc;
    });
  });
  // presetNumber is shared by recall and store, of which only one runs; N is not range-checked
  // here.
  int presetNumber = 0;
  std::string presetName;
  auto* presetRecall = preset->add_subcommand("recall", "load preset N (1..8) as the current group");
  presetRecall->add_option("N", presetNumber, "preset 1..8")->required();
  presetRecall->callback([&] {
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask, [&](int device, json&) { return recallPreset(program.client(), device, presetNumber); },
        [&](const json&) { return "preset " + std::to_string(presetNumber) + " recalled"; });
  });
  auto* presetStore = preset->add_subcommand("store", "store the current group as preset N under NAME");
  presetStore->add_option("N", presetNumber, "preset 1..8")->required();
  presetStore
      ->add_option("NAME", presetName,
                   "up to 20 bytes in the device's code page (GBK), no control characters")
      ->required();
  presetStore->callback([&] {
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask,
        [&](int device, json&) { return storePreset(program.client(), device, presetNumber, presetName); },
        [&](const json&) { return "stored as preset " + std::to_string(presetNumber); });
  });

  // A backup prints its line only when the file is not the standard output.
  auto savedTo = [](const std::string& what) {
    // The summary is built from the name that the device lambda stored in out["file"].
    return [what](const json& out) {
      const std::string f = out["file"].get<std::string>();
      return what + " saved to " + (f == "-" ? std::string("the standard output") : f);
    };
  };
  auto* backup = app.add_subcommand("backup", "save the device's groups to a file (the window's formats)");
  backup->require_subcommand(1);
  backup->fallthrough();
  auto* backupGroupCmd = backup->add_subcommand("group", "the current group, as \"save one group to PC\"");
  backupGroupCmd->add_option("FILE", file, "default K_7146; - for the standard output");
  backupGroupCmd->callback([&] {
    const auto path = fileGiven(backupGroupCmd, kGroupFileName);
    if (!path) return;
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask,
        [&](int device, json& out) {
          // The per-device name is stored in out before the backup, so the summary and the JSON
          // show the file actually written.
          out["file"] = fileFor(*path, device, ask->several);
          return backupGroup(program.client(), device, out["file"].get<std::string>());
        },
        *path == "-" ? std::function<std::string(const json&)>{} : savedTo("current group"));
  });
  auto* backupBankCmd = backup->add_subcommand("bank", "the 20 stored groups, as \"save 8-group to PC\"");
  backupBankCmd->add_option("FILE", file, "default 8K_7146; - for the standard output");
  backupBankCmd->callback([&] {
    const auto path = fileGiven(backupBankCmd, kBankFileName);
    if (!path) return;
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask,
        [&](int device, json& out) {
          out["file"] = fileFor(*path, device, ask->several);
          return backupBank(program.client(), device, out["file"].get<std::string>(), progressBar("backup"));
        },
        *path == "-" ? std::function<std::string(const json&)>{} : savedTo("20 stored groups"));
  });

  // A restore reads and checks every file it will send (one per device when several were asked for)
  // before anything is sent, then asks.
  auto* restore = app.add_subcommand("restore", "load a file's groups into the device (checked first)");
  restore->require_subcommand(1);
  restore->fallthrough();
  auto* restoreGroupCmd = restore->add_subcommand("group", "a group file as the current group");
  restoreGroupCmd->add_option("FILE", file,
                              "default K_7146; - for the standard input; FILE-ID<n> per device with several");
  bool dryRun = false;
  restoreGroupCmd->add_flag("--dry-run", dryRun,
                            "read the device and tell what the restore would change and send; write nothing");
  // A dry run reads every device it would write: broadcast reaches devices that do not answer.
  auto dryRunDevices = [&]() -> std::optional<Ask> {
    if (o.devices == "broadcast") {
      program.fail(kUsage, "--dry-run: not with broadcast, whose devices cannot be read; give their IDs");
      return std::nullopt;
    }
    return program.devices(false);
  };
  restoreGroupCmd->callback([&] {
    const auto path = fileGiven(restoreGroupCmd, kGroupFileName);
    if (!path) return;
    // A dry run asks for devices with false, as the read commands do; a real restore group passes
    // true.
    const auto ask = dryRun ? dryRunDevices() : program.devices(true);
    if (!ask) return void(rc = program.lastFailure());
    // Every file is read and checked into texts before anything is sent; the first file that fails
    // ends the command with its exit code, and no device has been written.
    std::map<int, std::string> texts;
    for (int device : ask->ids) {
      const Outcome checked = checkGroupFile(fileFor(*path, device, ask->several), texts[device]);
      if (!checked.ok()) return void(rc = program.fail(exitFor(checked.failure), checked.message));
    }
    if (dryRun) {
      std::map<int, std::vector<std::string>> lines;
      // Each group text becomes a one-element list so that previewRestore takes the same shape as
      // banks; the false here and the true for the bank restore tell the two apart.
      for (const auto& [device, text] : texts) lines[device] = {text};
      return void(rc = previewRestore(program, *ask, lines, false));
    }
    // One confirmation covers all asked devices; its text names them as typed, e.g. "Overwrite the
    // current group of device 1,2,7".
    if (!program.confirm("Overwrite the current group of device " + o.devices))
      return void(rc = program.lastFailure());
    rc = program.each(
        *ask, [&](int device, json&) { return restoreGroup(program.client(), device, texts[device]); },
        [](const json& out) {
          return std::string(out["device"].is_string() ? "current group written twice to every device"
                                                       : "current group written and read back");
        });
  });
  auto* restoreBankCmd = restore->add_subcommand("bank", "a bank file into the stored groups 1..20");
  restoreBankCmd->add_option("FILE", file,
                             "default 8K_7146; - for the standard input; FILE-ID<n> per device with several");
  restoreBankCmd->add_flag("--dry-run", dryRun,
                           "read the device and tell what the restore would change and send; write nothing");
  restoreBankCmd->callback([&] {
    const auto path = fileGiven(restoreBankCmd, kBankFileName);
    if (!path) return;
    // Unlike restore group, restore bank passes false to devices even without --dry-run.
    const auto ask = dryRun ? dryRunDevices() : program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    std::map<int, std::vector<std::string>> banks;
    for (int device : ask->ids) {
      // As with groups, every bank file is checked before any device is written.
      const Outcome checked = checkBankFile(fileFor(*path, device, ask->several), banks[device]);
      if (!checked.ok()) return void(rc = program.fail(exitFor(checked.failure), checked.message));
    }
    if (dryRun) return void(rc = previewRestore(program, *ask, banks, true));
    if (!program.confirm("Overwrite the 20 stored groups of device " + o.devices))
      return void(rc = program.lastFailure());
    rc = program.each(
        *ask,
        [&](int device, json&) {
          return restoreBank(program.client(), device, banks[device], progressBar("restore"));
        },
        [](const json&) { return std::string("20 stored groups written and read back"); });
  });

  // The diff command and, further down, the EQ commands are added by helpers onto the same app,
  // sharing program and rc.
  addDiffCommand(app, program, rc);

  int newId = 0;
  bool force = false;
  auto* setId = app.add_subcommand("set-id", "give the device a new ID");
  // NEW is required; its range 1..255 is stated only in the help here.
  setId->add_option("NEW", newId, "the new ID, 1..255")->required();
  setId->add_flag("--force", force, "give the ID even when another unit answers to it");
  setId->callback([&] {
    // A list and broadcast are both refused, since every unit they reach would get the same new
    // ID.
    if (asksSeveral(o.devices) || o.devices == "broadcast") {
      rc = program.fail(kUsage, "set-id: one device at a time (-d ID); every unit of -d " + o.devices +
                                    " would get the same ID");
      return;
    }
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    rc = program.each(
        *ask, [&](int device, json&) { return setDeviceId(program.client(), device, newId, force); },
        [&](const json&) { return "now answers as ID " + std::to_string(newId); });
  });

  double interval = 60;
  auto* monitor = app.add_subcommand("monitor", "a status line per interval until interrupted");
  monitor->add_option("--interval", interval, "seconds between lines, 0.1 .. 86400")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& text) {
            // Read here, not by a range check: NaN passes every comparison of one.
            const double s = std::strtod(text.c_str(), nullptr);
            // "0.05" and "nan" are refused while "0.1" and "86400" pass; text that strtod cannot
            // read gives 0 and is refused as well.
            return std::isfinite(s) && s >= 0.1 && s <= 86400 ? std::string() : "seconds 0.1 .. 86400";
          },
          "SECONDS"));
  monitor->callback([&] {
    const auto ask = program.devices(false);
    if (!ask) return void(rc = program.lastFailure());
    // A lost line is opened again before each round until it is back; meanwhile every device says so.
    // The run ends at Ctrl-C or SIGTERM, and as soon as nobody reads what it prints.
    bool lineLost = false;
    auto ended = [&] { return stopRequested() || !output.readerThere(); };
    // Each round reads every device, then waits in 100 ms steps counted in milliseconds: an
    // interval of 60 gives 600 pauses, and 0.15 gives two (at 0 and 100 ms), so 200 ms.
    while (!ended()) {
      // A lost line is reopened at the start of a round; while reopen fails, lineLost stays true
      // and each device's read reports the failure.
      if (lineLost) lineLost = !program.reopen();
      for (int device : ask->ids) {
        StatusReport r;
        const Outcome oc = readStatus(program.client(), device, r);
        // Only a failure of kind ClientError::Line marks the line lost; a device that does not
        // answer does not.
        if (!oc.ok() && program.client().lastError() == ClientError::Line) lineLost = true;
        const std::string time = isoTimeNow();
        // One JSON object per device per round, carrying either the status keys or the error text.
        json line{{"time", time}, {"device", device}, {"ok", oc.ok()}};
        if (oc.ok()) {
          statusJson(r, line);
        } else {
          line["error"] = oc.message;
        }
        output.print(
            o.json
                ? dump(line, -1)
                : time + "  " +
                      (oc.ok() ? statusText(r) : "ID " + std::to_string(device) + "  " + oc.message) + "\n");
        // A failed flush ends the current round early.
        if (!output.flush()) break;
      }
      // Waits in short steps, so an interrupt or a closed pipe ends the run within a tenth of a second.
      for (int waited = 0; waited < interval * 1000 && !ended(); waited += 100) program.line().pause(100);
    }
    // Ctrl-C or SIGTERM is how a monitor is meant to end.
    rc = kDone;
  });

  addEqCommands(app, program, rc);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 signals --help and --version with an exit code of 0; app.exit prints them and returns
    // that code.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // unknownCommand's message replaces CLI11's when a word names a command that does not exist.
    const std::string why = unknownCommand(app, argc, argv).value_or(e.what());
    program.fail(kUsage, why);
    std::fprintf(stderr, "Run with --help for more information.\n");
    // After a failed parse o.json cannot be relied on, so --json is looked for in argv directly
    // and finish reports the usage error in the form asked for.
    o.json = std::find_if(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--json"; }) !=
             argv + argc;
    return program.finish(kUsage);
  }
  // finish turns rc into the exit status of the process.
  return program.finish(rc);
}
