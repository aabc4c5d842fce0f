#pragma once
// What audiodspctl does with one device: each operation takes the device's number (1..255), asks and
// writes through the client, and says how it went. The command line, the choice of devices and the
// output forms are the program's; the work is here, so tests drive it on the simulated line.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/device_client.h"
#include "model/group_file_format.h"
#include "model/param_table.h"

namespace audiodsp {

// How an operation failed, in the terms of the program's exit codes.
enum class Failure {
  None,
  Device,   // the device did not answer, or only with damaged replies
  File,     // a file is damaged, or cannot be read or written
  Line,     // the line went away
  Usage,    // what was asked makes no sense (a bad key or value, a preset outside 1..8)
  Stopped,  // interrupted; what was under way was finished first
};

struct Outcome {
  Failure failure = Failure::None;
  std::string message;
  std::vector<std::string> warnings;
  bool ok() const { return failure == Failure::None; }
};

// Called with the steps done and the steps in all, for a progress bar.
using Progress = std::function<void(int done, int total)>;

// The address of a device number; broadcast is the number 0 here.
inline constexpr int kBroadcastDevice = 0;
uint8_t addressOf(int device);

// Set from a signal handler (Ctrl-C, SIGTERM): an operation that writes several groups or slots ends
// the frame it is writing, then stops and says how far it came.
bool stopRequested();
void requestStop();
void clearStopRequest();

// ---- search
struct Found {
  int device;
  DeviceStatus status;
  bool statusKnown = true;  // false when only damaged replies came back
  std::string warning;      // units that share the ID, a reply that came late
};
std::vector<Found> searchDevices(DeviceClient& client, int first, int last, const Progress& progress);

// ---- status
struct StatusReport {
  int device = 0;
  uint16_t temperatureReading = 0;
  std::string temperature;  // the window's text, e.g. "32 °C"
  int attenuationDb = 0;
  int lastPreset = 0;     // 1..8, 0 when none was loaded
  std::string threshold;  // e.g. "68 °C"
  int temperatureC = 0;   // the reading on the window's scale (70 for ">=70 °C", 10 for "<=10 °C")
  int thresholdC = 0;
};
Outcome readStatus(DeviceClient& client, int device, StatusReport& report);
// The report of a device's status reply and settings block, as readStatus gives it.
StatusReport statusReport(int device, const DeviceStatus& status, const SystemBlock& settings);

// ---- parameters
Outcome readParams(DeviceClient& client, int device, DeviceParams& params);
// Sets every KEY=VALUE of the list on the device's current group through the window's edit path:
// snapped, clamped with a warning, the changed blocks written with the bytes the window would send, then
// the group read back and every value checked.
// In broadcast the group of `reference` is the starting point and nothing is read back.
Outcome setParams(DeviceClient& client, int device,
                  const std::vector<std::pair<std::string, std::string>>& values, int reference = 1);

// ---- presets
struct PresetEntry {
  int slot;          // 1..8
  std::string text;  // "Usr0:" .. "Pre7:" and the name, as the window lists it, control characters escaped
  std::string name;  // the name alone, as the device holds it
};
// A name from a device as a terminal may show it: control characters and the backslash escaped
// ("\n", "\t", "\x1B", "\\"), so a name cannot split a list or steer the terminal.
std::string printableName(const std::string& name);
Outcome listPresets(DeviceClient& client, int device, std::vector<PresetEntry>& presets);
// The eight presets of a names reply.
std::vector<PresetEntry> presetEntries(const PresetNameList& names);
Outcome recallPreset(DeviceClient& client, int device, int preset);
Outcome storePreset(DeviceClient& client, int device, int preset, const std::string& name);

// ---- files: the same files as the window's, saved whole or not at all
// The path "-" is the standard output (and the standard input for a restore).
Outcome backupGroup(DeviceClient& client, int device, const std::string& path);
Outcome backupBank(DeviceClient& client, int device, const std::string& path, const Progress& progress);
// The lines of those files, as read from the device.
Outcome readGroupLines(DeviceClient& client, int device, std::vector<std::string>& lines);
Outcome readBankLines(DeviceClient& client, int device, std::vector<std::string>& lines,
                      const Progress& progress);
// The file is checked completely before anything is sent.
Outcome checkGroupFile(const std::string& path, std::string& text);
Outcome checkBankFile(const std::string& path, std::vector<std::string>& lines);
// The same checks of lines already read (a request's body); `name` stands for the file in messages.
Outcome checkGroupLines(const std::string& name, const FileLines& file, std::string& text);
Outcome checkBankLines(const std::string& name, const FileLines& file, std::vector<std::string>& lines);
Outcome restoreGroup(DeviceClient& client, int device, const std::string& text);
Outcome restoreBank(DeviceClient& client, int device, const std::vector<std::string>& lines,
                    const Progress& progress);

// ---- ID
// Refuses a number another unit already answers to (a later search would show the two as one),
// unless `force`.
Outcome setDeviceId(DeviceClient& client, int device, int newNumber, bool force = false);

}  // namespace audiodsp
