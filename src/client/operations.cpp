/*
 * Runs each command's work on devices through a DeviceClient and reports it as an Outcome: a
 * failure kind, a message and warnings. A failed client call becomes an Outcome built from the
 * client's lastError, with line errors kept apart from device ones. Edits, restores and ID changes
 * confirm their writes by reading back. Long loops check a shared stop flag between steps and end
 * at a step boundary with a Stopped outcome that tells how far they got.
 */
#include "client/operations.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "model/display_format.h"
#include "model/gbk_text.h"
#include "model/group_file_format.h"
#include "model/param_edit.h"
#include "model/value_tables.h"

namespace audiodsp {
namespace {

std::string deviceName(int device) {
  return device == kBroadcastDevice ? std::string("broadcast") : "device " + std::to_string(device);
}

// Reads lastError when called, so it must follow the client call that failed; a Line error becomes
// Failure::Line, any other error Failure::Device.
Outcome deviceFailure(const DeviceClient& client, int device) {
  const Failure f = client.lastError() == ClientError::Line ? Failure::Line : Failure::Device;
  return {f, deviceName(device) + ": " + errorText(client.lastError()), {}};
}

Outcome usage(std::string message) {
  return {Failure::Usage, std::move(message), {}};
}

// A volatile sig_atomic_t, the type a signal handler may set, read by stopRequested between the
// steps below.
volatile std::sig_atomic_t stopFlag = 0;

Outcome stopped(std::string message) {
  return {Failure::Stopped, "interrupted: " + std::move(message), {}};
}

// The next multiple of 50 ms above a reply's lateness: the --timeout that would have caught it.
uint32_t timeoutFor(uint32_t lateMs) {
  // A lateness on a multiple still goes up one step: 120 ms gives 120 / 50 + 1 = 3 steps, or 150
  // ms, and 100 ms gives 150 ms too.
  return (lateMs / 50 + 1) * 50;
}

// Writes the lines as a file does (each followed by CR LF), to a file saved whole or not at all, or to
// the standard output for "-".
std::string saveLines(const std::string& path, const std::vector<std::string>& lines) {
  // Returns an empty string on success and the reason otherwise.
  if (path != "-") return writeFileLines(path, lines);
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0)
    return std::strerror(errno);
  return {};
}

FileLines readLines(const std::string& path) {
  return path == "-" ? readFileLines(STDIN_FILENO) : readFileLines(path);
}

// Why a file cannot be restored, as one message naming the file and, for a damaged one, the line and
// what is wrong with it.
Outcome fileFailure(const std::string& path, const FileLines& file, const std::string& problem) {
  if (file.status == FileLines::Status::Unreadable)
    return {Failure::File, readFailedText(path, file.reason), {}};
  // A file read as damaged gives its own reason; otherwise the caller's problem text is used.
  const std::string why = file.status == FileLines::Status::Damaged ? file.reason : problem;
  // A directory or a non-regular file is told as a read failure, not as a damaged file.
  if (why == kIsDirectory || why == kNotRegularFile) return {Failure::File, readFailedText(path, why), {}};
  std::string sentence = why;
  // The reason's first letter is raised so it reads as a sentence after kFileDamaged.
  if (!sentence.empty())
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  return {Failure::File, path + ": " + kFileDamaged + " " + sentence + ".", {}};
}

// Copies the first Block-size bytes of the reply's data; the reply must carry at least that many.
Block blockOfReply(const Reply& reply) {
  Block b{};
  const auto d = reply.data();
  std::copy(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(b.size()), b.begin());
  return b;
}

std::optional<GroupImage> imageOf(const Reply& reply) {
  GroupImage image{};
  const auto d = reply.data();
  if (d.size() != image.size()) return std::nullopt;
  std::copy(d.begin(), d.end(), image.begin());
  return image;
}

}  // namespace

bool stopRequested() {
  return stopFlag != 0;
}

void requestStop() {
  stopFlag = 1;
}

void clearStopRequest() {
  stopFlag = 0;
}

uint8_t addressOf(int device) {
  // The broadcast ID maps to the broadcast address; an ID that wireAddress refuses gives 0.
  return device == kBroadcastDevice ? kBroadcastAddress : wireAddress(device).value_or(0);
}

std::vector<Found> searchDevices(DeviceClient& client, int first, int last, const Progress& progress) {
  std::vector<Found> found;
  // A reply that came after its probe's wait: the device is there, and the wait was too short.
  auto late = [&](const LateReply& r) {
    const int device = r.address + 1;
    found.push_back({device, r.status, true,
                     "ID " + std::to_string(device) + " answered after " + std::to_string(r.ms) +
                         " ms; try --timeout " + std::to_string(timeoutFor(r.ms))});
  };
  // A stop request ends the probing between IDs; the late-reply wait and the sort below still run.
  for (int device = first; device <= last && !stopRequested(); ++device) {
    const ProbeResult probe = client.probe(addressOf(device));
    for (const LateReply& r : probe.late) late(r);
    // More than one whole reply to a single probe means several units share the ID.
    if (probe.status && probe.replies > 1) {
      found.push_back({device, *probe.status, true,
                       "ID " + std::to_string(device) + ": " + std::to_string(probe.replies) +
                           " units answered; they share this ID (give one another ID while the others are "
                           "disconnected)"});
    } else if (probe.status) {
      found.push_back({device, *probe.status, true, {}});
    } else if (probe.damaged && client.lastError() == ClientError::Damaged) {
      found.push_back(
          {device,
           {},
           false,
           "ID " + std::to_string(device) +
               ": its replies came back damaged twice; more than one unit may answer to this ID"});
    }
    // A line failure ends the search at once, returning what was found unsorted and without the
    // last wait for late replies.
    if (client.lastError() == ClientError::Line) return found;
    // Progress counts IDs done out of the range: for 10..20, ID 10 reports 1 of 11.
    if (progress) progress(device - first + 1, last - first + 1);
  }
  // One more allowance catches replies to the last probes; stable_sort keeps the entries of one ID
  // in the order they came.
  for (const LateReply& r : client.lateAfterProbes()) late(r);
  // Late replies are told when they come; the list goes in ID order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.device < b.device; });
  return found;
}

Outcome readStatus(DeviceClient& client, int device, StatusReport& report) {
  // Two requests, status then the settings block; if either fails, the read stops.
  const auto status = client.status(addressOf(device));
  if (!status) return deviceFailure(client, device);
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  report = statusReport(device, *status, SystemBlock::of(system->data()));
  return {};
}

StatusReport statusReport(int device, const DeviceStatus& status, const SystemBlock& settings) {
  // Only the threshold is set, so getParam formats it exactly as the device.threshold key shows
  // it.
  DeviceParams threshold;
  threshold.threshold = settings.threshold;
  return StatusReport{device,
                      status.temperatureReading,
                      formatTemperature(status.temperatureReading),
                      status.attenuationDb,
                      settings.lastPreset,
                      paramText(*getParam(threshold, "device.threshold")),
                      celsiusOfIndex(temperatureIndex(status.temperatureReading)),
                      celsiusOfIndex(settings.threshold)};
}

Outcome readParams(DeviceClient& client, int device, DeviceParams& params) {
  const auto group = client.currentGroup(addressOf(device));
  if (!group) return deviceFailure(client, device);
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  // imageOf is dereferenced here, so the current-group reply is taken to be image-sized.
  params.group = decodeImage(*imageOf(*group));
  params.threshold = SystemBlock::of(system->data()).threshold;
  return {};
}

Outcome setParams(DeviceClient& client, int device,
                  const std::vector<std::pair<std::string, std::string>>& values, int reference) {
  const bool broadcast = device == kBroadcastDevice;
  // In broadcast the starting state is read from the `reference` device instead.
  const int source = broadcast ? reference : device;
  // The group as the device holds it, byte for byte: blocks that do not change are not written.
  const auto group = client.currentGroup(addressOf(source));
  if (!group) return deviceFailure(client, source);
  const auto system = client.systemBlock(addressOf(source));
  if (!system) return deviceFailure(client, source);
  ParamModel model = decodeImage(*imageOf(*group));
  SystemBlock settings = SystemBlock::of(system->data());
  const int readThreshold = settings.threshold;

  // A broadcast writes every block a key lives in, changed or not: the device the change starts from
  // is not the others.
  const EditBatch batch = editParams(model, settings, values, device, broadcast);
  if (!batch.error.empty()) return usage(batch.error);
  Outcome outcome;
  outcome.warnings = batch.warnings;
  // Checked before any write, so a refused broadcast threshold change leaves every device
  // untouched.
  if (settings.threshold != readThreshold && broadcast)
    return usage("device.threshold: not in broadcast, whose settings block would give every device one ID");
  for (const BlockWrite& write : batch.writes) {
    // A stop between block writes leaves the earlier blocks written and says so.
    if (stopRequested()) return stopped("not every value was written");
    if (!client.writeBlock(addressOf(device), write.address, write.payload))
      return deviceFailure(client, device);
  }
  // The settings block goes out only when the threshold changed, and after the parameter blocks.
  if (settings.threshold != readThreshold && !stopRequested()) {
    if (!client.writeSystem(addressOf(device), batch.settings->payload)) return deviceFailure(client, device);
  }
  if (broadcast) return outcome;
  const DeviceParams params{model, settings.threshold};

  DeviceParams back;
  if (Outcome o = readParams(client, device, back); !o.ok()) return o;
  // Each key asked for is read back and compared with the edited model; the first difference fails
  // and keeps the edit's warnings.
  for (const auto& [key, value] : values) {
    const auto want = getParam(params, key);
    const auto got = getParam(back, key);
    if (want != got)
      return {
          Failure::Device,
          deviceName(device) + ": " + key + " reads back as " + paramText(*got) + ", not " + paramText(*want),
          outcome.warnings};
  }
  return outcome;
}

Outcome listPresets(DeviceClient& client, int device, std::vector<PresetEntry>& presets) {
  const auto reply = client.names(addressOf(device));
  if (!reply) return deviceFailure(client, device);
  presets = presetEntries(namesOf(reply->data()));
  return {};
}

std::vector<PresetEntry> presetEntries(const PresetNameList& names) {
  std::vector<PresetEntry> presets;
  for (int i = 0; i < kOfferedPresets; ++i) {
    const std::string& raw = names[static_cast<size_t>(i)];
    // Each name is cut at its first NUL and converted from GBK; the label shows it escaped, and
    // the plain name is kept beside it.
    const std::string name = gbkToUtf8(raw.substr(0, raw.find('\0')));
    presets.push_back({i + 1, presetPrefix(i) + printableName(name), name});
  }
  return presets;
}

Outcome recallPreset(DeviceClient& client, int device, int preset) {
  if (preset < 1 || preset > 8) return usage("preset " + std::to_string(preset) + ": presets are 1..8");
  if (!client.recallPreset(addressOf(device), static_cast<uint8_t>(preset)))
    return deviceFailure(client, device);
  return {};
}

std::string printableName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Backslashes are doubled so every escape below stays unambiguous; bytes 0x80 and up pass
    // through, keeping UTF-8 whole.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

Outcome storePreset(DeviceClient& client, int device, int preset, const std::string& typed) {
  if (preset < 1 || preset > 8) return usage("preset " + std::to_string(preset) + ": presets are 1..8");
  // As the window's name field: blanks around the name go; inside it, control characters are refused
  // and every other character must be one the device's code page has.
  const size_t from = typed.find_first_not_of(' ');
  const std::string name =
      from == std::string::npos ? "" : typed.substr(from, typed.find_last_not_of(' ') + 1 - from);
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return usage("preset name \"" + printableName(name) + "\": control characters are not allowed");
  // A round trip through GBK, with a limit of four times the name's byte length, must give the
  // name back; a character the code page lacks changes it.
  if (gbkToUtf8(utf8ToGbk(name, 4 * name.size())) != name)
    return usage("preset name \"" + printableName(name) +
                 "\": only characters the device's code page (GBK) has");
  // The stored bytes are made to fit kStoreNameSize; the warning compares them with what was
  // typed, so trimmed blanks or a shortened name both report the stored form.
  const std::string bytes = utf8ToGbk(name, kStoreNameSize);
  Outcome outcome;
  if (gbkToUtf8(bytes) != typed) outcome.warnings.push_back("name stored as \"" + gbkToUtf8(bytes) + "\"");
  if (!client.storeName(addressOf(device), static_cast<uint8_t>(preset), bytes))
    return deviceFailure(client, device);
  return outcome;
}

Outcome readGroupLines(DeviceClient& client, int device, std::vector<std::string>& lines) {
  const auto group = client.currentGroup(addressOf(device));
  if (!group) return deviceFailure(client, device);
  // The line is the reply as it came, as the window saves it.
  lines = {toHex(group->frame)};
  return {};
}

Outcome readBankLines(DeviceClient& client, int device, std::vector<std::string>& lines,
                      const Progress& progress) {
  lines.clear();
  // The stop flag is checked before each slot; the lines already read stay in `lines`, though the
  // outcome is Stopped.
  for (int slot = 1; slot <= static_cast<int>(kBankGroups); ++slot) {
    if (stopRequested())
      return stopped(std::to_string(slot - 1) + " of 20 stored groups read from " + deviceName(device) +
                     "; nothing was saved");
    const auto group = client.storedGroup(addressOf(device), static_cast<uint8_t>(slot));
    if (!group) return deviceFailure(client, device);
    lines.push_back(toHex(group->frame));
    if (progress) progress(slot, static_cast<int>(kBankGroups));
  }
  return {};
}

Outcome backupGroup(DeviceClient& client, int device, const std::string& path) {
  std::vector<std::string> lines;
  // The whole group is read before saving, so a failed read saves nothing.
  if (Outcome o = readGroupLines(client, device, lines); !o.ok()) return o;
  if (const std::string failure = saveLines(path, lines); !failure.empty())
    return {Failure::File, saveFailedText(path, failure), {}};
  return {};
}

Outcome backupBank(DeviceClient& client, int device, const std::string& path, const Progress& progress) {
  std::vector<std::string> lines;
  // All stored groups are read before the file is written, so a stop or a failure leaves no
  // partial file.
  if (Outcome o = readBankLines(client, device, lines, progress); !o.ok()) return o;
  if (const std::string failure = saveLines(path, lines); !failure.empty())
    return {Failure::File, saveFailedText(path, failure), {}};
  return {};
}

Outcome checkGroupFile(const std::string& path, std::string& text) {
  return checkGroupLines(path, readLines(path), text);
}

Outcome checkBankFile(const std::string& path, std::vector<std::string>& lines) {
  return checkBankLines(path, readLines(path), lines);
}

Outcome checkGroupLines(const std::string& name, const FileLines& file, std::string& text) {
  // groupFileText is tried only on a file that read Ok; otherwise the file's status decides the
  // message.
  const auto group = file.status == FileLines::Status::Ok ? groupFileText(file.lines) : std::nullopt;
  if (!group) return fileFailure(name, file, groupFileProblem(file.lines));
  text = *group;
  return {};
}

Outcome checkBankLines(const std::string& name, const FileLines& file, std::vector<std::string>& lines) {
  if (file.status != FileLines::Status::Ok || !isBankFile(file.lines))
    return fileFailure(name, file, bankFileProblem(file.lines));
  lines = file.lines;
  return {};
}

Outcome restoreGroup(DeviceClient& client, int device, const std::string& text) {
  const auto image = imageFromText(text);
  // Text that does not decode to an image is refused before anything is sent.
  if (!image) return {Failure::File, kFileDamaged, {}};
  if (!client.writeImage(addressOf(device), 0, *image)) return deviceFailure(client, device);
  // There is no readback in broadcast; otherwise the current group must come back byte for byte as
  // written.
  if (device == kBroadcastDevice) return {};
  const auto back = client.currentGroup(addressOf(device));
  if (!back) return deviceFailure(client, device);
  if (imageOf(*back) != image)
    return {Failure::Device, deviceName(device) + ": the group reads back changed", {}};
  return {};
}

Outcome restoreBank(DeviceClient& client, int device, const std::vector<std::string>& lines,
                    const Progress& progress) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each line is decoded just before its write, so a bad line stops the restore with the earlier
    // slots already written.
    const auto image = imageFromText(lines[i]);
    if (!image) return {Failure::File, kFileDamaged, {}};
    if (stopRequested())
      return stopped(std::to_string(i) + " of " + std::to_string(lines.size()) +
                     " stored groups written to " + deviceName(device));
    // The window gives each stored group a second before the next.
    if (i > 0) client.pauseMs(DeviceClient::kStoredGroupSpacingMs);
    // Line i goes into stored slot i + 1, so the first line fills slot 1.
    if (!client.writeImage(addressOf(device), static_cast<int>(i) + 1, *image))
      return deviceFailure(client, device);
    if (progress) progress(static_cast<int>(i) + 1, static_cast<int>(lines.size()));
  }
  // The readback starts only after every slot was written and compares each slot with its line
  // decoded again.
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto back = client.storedGroup(addressOf(device), static_cast<uint8_t>(i + 1));
    if (!back) return deviceFailure(client, device);
    if (imageOf(*back) != imageFromText(lines[i]))
      return {Failure::Device,
              deviceName(device) + ": stored group " + std::to_string(i + 1) + " reads back changed",
              {}};
  }
  return {};
}

Outcome setDeviceId(DeviceClient& client, int device, int newNumber, bool force) {
  if (!wireAddress(newNumber)) return usage("new ID " + std::to_string(newNumber) + ": IDs are 1..255");
  // Reading the settings block first shows that the device answers and gives the bytes the new ID
  // is written into.
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  if (newNumber != device && !force) {
    // Unless the ID is unchanged or forced, the new ID is probed; a whole reply, damage or a late
    // reply all count as taken.
    const ProbeResult taken = client.probe(addressOf(newNumber));
    if (client.lastError() == ClientError::Line) return deviceFailure(client, newNumber);
    // lateAfterProbes also waits one more allowance and clears the probe record before the write.
    if (taken || taken.damaged || !client.lateAfterProbes().empty())
      return usage("ID " + std::to_string(newNumber) +
                   " is in use: a unit already answers to it (--force gives it anyway)");
  }
  Block settings = blockOfReply(*system);
  settings[SystemBlock::kDeviceNumberByte] = static_cast<uint8_t>(newNumber);
  // Sent to the old number, which is how the device learns its new one; it answers under the new one.
  if (!client.writeSystem(addressOf(device), settings)) return deviceFailure(client, device);
  // Success needs a status reply under the new ID; a failure here is reported against the new ID.
  if (!client.status(addressOf(newNumber))) return deviceFailure(client, newNumber);
  return {};
}

}  // namespace audiodsp
