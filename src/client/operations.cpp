#include "client/operations.h"

#include "model/display_format.h"
#include "model/gbk_text.h"
#include "model/group_file_format.h"

namespace audiodsp {
namespace {

std::string deviceName(int device) {
  return device == kBroadcastDevice ? std::string("broadcast") : "device " + std::to_string(device);
}

Outcome deviceFailure(const DeviceClient& client, int device) {
  const Failure f = client.lastError() == ClientError::Line ? Failure::Line : Failure::Device;
  return {f, deviceName(device) + ": " + errorText(client.lastError()), {}};
}

Block blockOfReply(const Reply& reply) {
  Block b{};
  const auto d = reply.data();
  std::copy(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(b.size()), b.begin());
  return b;
}

Outcome usage(std::string message) {
  return {Failure::Usage, std::move(message), {}};
}

std::optional<GroupImage> imageOf(const Reply& reply) {
  GroupImage image{};
  const auto d = reply.data();
  if (d.size() != image.size()) return std::nullopt;
  std::copy(d.begin(), d.end(), image.begin());
  return image;
}

}  // namespace

uint8_t addressOf(int device) {
  return device == kBroadcastDevice ? kBroadcastAddress : wireAddress(device).value_or(0);
}

std::vector<Found> searchDevices(DeviceClient& client, int first, int last, const Progress& progress) {
  std::vector<Found> found;
  for (int device = first; device <= last; ++device) {
    if (const auto status = client.probe(addressOf(device))) found.push_back({device, *status});
    if (client.lastError() == ClientError::Line) break;
    if (progress) progress(device - first + 1, last - first + 1);
  }
  return found;
}

Outcome readStatus(DeviceClient& client, int device, StatusReport& report) {
  const auto status = client.status(addressOf(device));
  if (!status) return deviceFailure(client, device);
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  const SystemBlock settings = SystemBlock::of(system->data());
  DeviceParams threshold;
  threshold.threshold = settings.threshold;
  report = StatusReport{device,
                        status->temperatureReading,
                        formatTemperature(status->temperatureReading),
                        status->attenuationDb,
                        settings.lastPreset,
                        paramText(*getParam(threshold, "device.threshold"))};
  return {};
}

Outcome readParams(DeviceClient& client, int device, DeviceParams& params) {
  const auto group = client.currentGroup(addressOf(device));
  if (!group) return deviceFailure(client, device);
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  params.group = decodeImage(*imageOf(*group));
  params.threshold = SystemBlock::of(system->data()).threshold;
  return {};
}

Outcome setParams(DeviceClient& client, int device,
                  const std::vector<std::pair<std::string, std::string>>& values, int reference) {
  const bool broadcast = device == kBroadcastDevice;
  const int source = broadcast ? reference : device;
  // The group as the device holds it, byte for byte: blocks that do not change are not written.
  const auto group = client.currentGroup(addressOf(source));
  if (!group) return deviceFailure(client, source);
  const auto system = client.systemBlock(addressOf(source));
  if (!system) return deviceFailure(client, source);
  const GroupImage before = *imageOf(*group);
  DeviceParams params{decodeImage(before), SystemBlock::of(system->data()).threshold};
  const DeviceParams read = params;

  Outcome outcome;
  for (const auto& [key, value] : values) {
    const SetOutcome set = setParam(params, key, value);
    if (!set.ok) return usage(set.error);
    if (!set.warning.empty()) outcome.warnings.push_back(set.warning);
  }
  if (params.threshold != read.threshold && broadcast)
    return usage("device.threshold: not in broadcast, whose settings block would give every device one ID");
  // Each block whose bytes the change touched, in image order.
  for (const ImageBlock& block : imageBlocks()) {
    const Block now = encodeBlock(params.group, block);
    if (now == encodeBlock(read.group, block)) continue;
    if (!client.writeBlock(addressOf(device), block.address, now)) return deviceFailure(client, device);
  }
  if (params.threshold != read.threshold) {
    // The block goes back as the device sent it, with the new threshold; the device keeps its number.
    Block settings = blockOfReply(*system);
    settings[SystemBlock::kThresholdByte] = static_cast<uint8_t>(params.threshold);
    settings[SystemBlock::kDeviceNumberByte] = static_cast<uint8_t>(device);
    if (!client.writeSystem(addressOf(device), settings)) return deviceFailure(client, device);
  }
  if (broadcast) return outcome;

  DeviceParams back;
  if (Outcome o = readParams(client, device, back); !o.ok()) return o;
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
  const auto names = namesOf(reply->data());
  presets.clear();
  for (int i = 0; i < kOfferedPresets; ++i) {
    const std::string& raw = names[static_cast<size_t>(i)];
    const std::string name = gbkToUtf8(raw.substr(0, raw.find('\0')));
    presets.push_back({i + 1, presetPrefix(i) + name, name});
  }
  return {};
}

Outcome recallPreset(DeviceClient& client, int device, int preset) {
  if (preset < 1 || preset > 8) return usage("preset " + std::to_string(preset) + ": presets are 1..8");
  if (!client.recallPreset(addressOf(device), static_cast<uint8_t>(preset)))
    return deviceFailure(client, device);
  return {};
}

Outcome storePreset(DeviceClient& client, int device, int preset, const std::string& name) {
  if (preset < 1 || preset > 8) return usage("preset " + std::to_string(preset) + ": presets are 1..8");
  const std::string bytes = utf8ToGbk(name, kStoreNameSize);
  Outcome outcome;
  if (gbkToUtf8(bytes) != name) outcome.warnings.push_back("name stored as \"" + gbkToUtf8(bytes) + "\"");
  if (!client.storeName(addressOf(device), static_cast<uint8_t>(preset), bytes))
    return deviceFailure(client, device);
  return outcome;
}

Outcome backupGroup(DeviceClient& client, int device, const std::string& path) {
  const auto group = client.currentGroup(addressOf(device));
  if (!group) return deviceFailure(client, device);
  // The line is the reply as it came, as the window saves it.
  if (const std::string failure = writeFileLines(path, {toHex(group->frame)}); !failure.empty())
    return {Failure::File, saveFailedText(path, failure), {}};
  return {};
}

Outcome backupBank(DeviceClient& client, int device, const std::string& path, const Progress& progress) {
  std::vector<std::string> lines;
  for (int slot = 1; slot <= static_cast<int>(kBankGroups); ++slot) {
    const auto group = client.storedGroup(addressOf(device), static_cast<uint8_t>(slot));
    if (!group) return deviceFailure(client, device);
    lines.push_back(toHex(group->frame));
    if (progress) progress(slot, static_cast<int>(kBankGroups));
  }
  if (const std::string failure = writeFileLines(path, lines); !failure.empty())
    return {Failure::File, saveFailedText(path, failure), {}};
  return {};
}

Outcome checkGroupFile(const std::string& path, std::string& text) {
  const FileLines file = readFileLines(path);
  if (file.status == FileLines::Status::Unreadable)
    return {Failure::File, readFailedText(path, file.reason), {}};
  const auto group = file.status == FileLines::Status::Ok ? groupFileText(file.lines) : std::nullopt;
  if (!group) return {Failure::File, path + ": " + kFileDamaged, {}};
  text = *group;
  return {};
}

Outcome checkBankFile(const std::string& path, std::vector<std::string>& lines) {
  const FileLines file = readFileLines(path);
  if (file.status == FileLines::Status::Unreadable)
    return {Failure::File, readFailedText(path, file.reason), {}};
  if (file.status != FileLines::Status::Ok || !isBankFile(file.lines))
    return {Failure::File, path + ": " + kFileDamaged, {}};
  lines = file.lines;
  return {};
}

Outcome restoreGroup(DeviceClient& client, int device, const std::string& text) {
  const auto image = imageFromText(text);
  if (!image) return {Failure::File, kFileDamaged, {}};
  if (!client.writeImage(addressOf(device), 0, *image)) return deviceFailure(client, device);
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
    const auto image = imageFromText(lines[i]);
    if (!image) return {Failure::File, kFileDamaged, {}};
    // The window gives each stored group a second before the next.
    if (i > 0) client.pauseMs(DeviceClient::kStoredGroupSpacingMs);
    if (!client.writeImage(addressOf(device), static_cast<int>(i) + 1, *image))
      return deviceFailure(client, device);
    if (progress) progress(static_cast<int>(i) + 1, static_cast<int>(lines.size()));
  }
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

Outcome setDeviceId(DeviceClient& client, int device, int newNumber) {
  if (!wireAddress(newNumber)) return usage("new ID " + std::to_string(newNumber) + ": IDs are 1..255");
  const auto system = client.systemBlock(addressOf(device));
  if (!system) return deviceFailure(client, device);
  Block settings = blockOfReply(*system);
  settings[SystemBlock::kDeviceNumberByte] = static_cast<uint8_t>(newNumber);
  // Sent to the old number, which is how the device learns its new one; it answers under the new one.
  if (!client.writeSystem(addressOf(device), settings)) return deviceFailure(client, device);
  if (!client.status(addressOf(newNumber))) return deviceFailure(client, newNumber);
  return {};
}

}  // namespace audiodsp
