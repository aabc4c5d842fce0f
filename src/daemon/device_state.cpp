/*
 * Keeps the record of one line's devices up to date from the line owner's three callbacks: sent()
 * applies writes that bring no reply, answered() takes each reply's data and each acknowledged
 * write, and unanswered() counts misses until a device is absent. Devices are kept by ID and found
 * from a wire address as address + 1. seen() marks a device online, and renumber() moves a record
 * to a new ID. Every change reaches the listeners through tell().
 */
#include "daemon/device_state.h"

#include <algorithm>

#include "protocol/frame_codec.h"

namespace audiodsp {
namespace {

// Positions in a frame of the bytes read here; requests and replies are read with the same
// positions.
constexpr size_t kAddressByte = 3, kTypeByte = 4, kGroupByte = 5, kCommandByte = 6, kSubByte = 7;
// The threshold is kept in the settings block, not in the group, so changedKeys skips it and
// takeSettings reports it.
constexpr const char* kThresholdKey = "device.threshold";

std::span<const uint8_t> dataOf(std::span<const uint8_t> frame) {
  // The payload: it starts at kDataOffset, and its length is the frame's size less kFrameOverhead.
  return frame.subspan(kDataOffset, frame.size() - kFrameOverhead);
}

// A recall: the current group read with a preset's number in its group byte.
std::optional<uint8_t> recalledPreset(std::span<const uint8_t> request) {
  // A group byte of 3 on a current-group request is a recall of preset 3; 0, as in a plain group
  // read, is no recall.
  const uint8_t preset = request[kGroupByte];
  if (request[kTypeByte] != kTypeRequest || request[kCommandByte] != kCmdCurrentGroup || preset < 1 ||
      preset > kOfferedPresets)
    return std::nullopt;
  return preset;
}

// The keys whose values differ between two groups; every key of the group when there was none before.
std::vector<std::string> changedKeys(const std::optional<GroupImage>& before, const GroupImage& after) {
  // Both images are decoded so keys compare by value through getParam rather than by raw bytes.
  DeviceParams old, now;
  if (before) old.group = decodeImage(*before);
  now.group = decodeImage(after);
  std::vector<std::string> keys;
  for (const std::string& key : paramKeys()) {
    if (key == kThresholdKey) continue;
    if (!before || getParam(old, key) != getParam(now, key)) keys.push_back(key);
  }
  return keys;
}

}  // namespace

DeviceState::DeviceState(ScheduledLoop& loop, std::string lineName, Log log)
    : loop_(loop), lineName_(std::move(lineName)), log_(std::move(log)) {}

void DeviceState::say(const std::string& text) const {
  if (log_) log_(lineName_ + ": " + text);
}

const KnownDevice* DeviceState::device(int id) const {
  const auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : &it->second;
}

std::optional<DeviceParams> DeviceState::params(int id) const {
  const KnownDevice* d = device(id);
  if (d == nullptr || !d->group || !d->settings) return std::nullopt;
  return DeviceParams{decodeImage(*d->group), d->settings->threshold};
}

std::optional<StatusReport> DeviceState::statusReport(int id) const {
  const KnownDevice* d = device(id);
  if (d == nullptr || !d->status || !d->settings) return std::nullopt;
  return audiodsp::statusReport(id, *d->status, *d->settings);
}

int DeviceState::listen(Listener listener) {
  // Tokens start at 1 and only grow, so a token is never given out twice.
  listeners_.emplace(nextToken_, std::move(listener));
  return nextToken_++;
}

void DeviceState::unlisten(int token) {
  listeners_.erase(token);
}

void DeviceState::tell(const DeviceChange& change) {
  // A listener may stop listening (or start) while being told.
  const std::map<int, Listener> now = listeners_;
  for (const auto& [token, listener] : now)
    if (listeners_.count(token)) listener(change);
}

std::vector<KnownDevice*> DeviceState::reached(uint8_t address) {
  std::vector<KnownDevice*> out;
  // Address 0 reaches ID 1, for example; an unknown address reaches nobody.
  if (address == kBroadcastAddress) {
    for (auto& [id, d] : devices_) out.push_back(&d);
  } else if (const auto it = devices_.find(address + 1); it != devices_.end()) {
    out.push_back(&it->second);
  }
  return out;
}

KnownDevice& DeviceState::seen(int id) {
  // An existing record is kept as it is; `fresh` is true only when the ID is new.
  auto [it, fresh] = devices_.try_emplace(id);
  KnownDevice& d = it->second;
  d.id = id;
  d.misses = 0;
  d.lastSeenMicros = loop_.micros();
  d.lastSeen = std::chrono::system_clock::now();
  // Only a move from offline tells Online, so steady replies raise no event.
  if (!d.online) {
    d.online = true;
    say("ID " + std::to_string(id) + (fresh ? " answers" : " answers again"));
    tell({DeviceChange::Online, id, {}});
  }
  return d;
}

void DeviceState::takeGroup(KnownDevice& d, std::span<const uint8_t> image) {
  // An image of the wrong size is ignored, and any stale mark stays set.
  if (image.size() != kImageSize) return;
  GroupImage now{};
  std::copy(image.begin(), image.end(), now.begin());
  // Cleared before the comparison, so a re-read that finds the same bytes ends the staleness
  // without an event.
  d.groupStale = false;
  if (d.group == now) return;
  std::vector<std::string> keys = changedKeys(d.group, now);
  d.group = now;
  if (!keys.empty()) tell({DeviceChange::Values, d.id, std::move(keys)});
}

void DeviceState::takeSettings(KnownDevice& d, const SystemBlock& settings) {
  d.settingsStale = false;
  if (d.settings == settings) return;
  // Only a change from known settings counts; the first settings block tells Status alone.
  const bool thresholdChanged = d.settings && d.settings->threshold != settings.threshold;
  d.settings = settings;
  tell({DeviceChange::Status, d.id, {}});
  if (thresholdChanged) tell({DeviceChange::Values, d.id, {kThresholdKey}});
}

void DeviceState::setLastPreset(KnownDevice& d, uint8_t preset) {
  if (!d.settings) return;  // read with the rest of the settings
  SystemBlock settings = *d.settings;
  settings.lastPreset = preset;
  takeSettings(d, settings);
}

// The record is taken out and stored again under the new ID; insert_or_assign replaces anything
// already kept there. With online cleared, seen(to) logs "answers again" and tells Online for the
// new ID.
void DeviceState::renumber(int from, int to) {
  const auto it = devices_.find(from);
  if (it == devices_.end() || from == to) return;
  KnownDevice moved = std::move(it->second);
  devices_.erase(it);
  say("ID " + std::to_string(from) + " took the ID " + std::to_string(to));
  tell({DeviceChange::Absent, from, {}});
  moved.id = to;
  moved.online = false;
  devices_.insert_or_assign(to, std::move(moved));
  seen(to);
}

void DeviceState::sent(std::span<const uint8_t> request) {
  // A request that expects a reply is handled in answered(), once the reply arrives.
  if (expectedReply(request)) return;  // learnt from its reply
  const std::span<const uint8_t> data = dataOf(request);
  const uint8_t command = request[kCommandByte];
  for (KnownDevice* d : reached(request[kAddressByte])) {
    if (const auto preset = recalledPreset(request)) {
      // Only broadcast recalls come here: nobody answers them, so the group is read again.
      setLastPreset(*d, *preset);
      d->groupStale = true;
      tell({DeviceChange::GroupStale, d->id, {}});
    } else if (request[kTypeByte] != kTypeWrite) {
      continue;
    } else if (command == kCmdCurrentGroup) {
      takeGroup(*d, data);
    } else if (command == kCmdSystem && data.size() == kBlockSize) {
      // To all devices at once: its device number is not taken, or they would all share it.
      SystemBlock settings = d->settings.value_or(SystemBlock{});
      // Only the threshold is taken, and only into settings already known; otherwise the settings
      // are not taken here.
      settings.threshold = SystemBlock::of(data).threshold;
      if (d->settings) takeSettings(*d, settings);
    } else if (d->group) {
      GroupImage image = *d->group;
      // Any other write is applied to a copy of the kept group by command and sub byte; when
      // applyBlock fails, or no group is kept, nothing changes.
      if (applyBlock(image, {command, request[kSubByte]}, data)) takeGroup(*d, image);
    }
  }
}

void DeviceState::answered(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
  // A reply whose address maps to no device number is ignored entirely.
  const auto id = deviceNumber(reply[kAddressByte]);
  if (!id) return;
  // Any whole reply counts as seen: misses reset and the device is online.
  KnownDevice& d = seen(*id);
  const std::span<const uint8_t> data = dataOf(reply);
  const std::span<const uint8_t> sentData = dataOf(request);
  const uint8_t type = reply[kTypeByte];
  const uint8_t command = reply[kCommandByte];
  if (type == kTypeData && command == kCmdStatus) {
    const DeviceStatus status = DeviceStatus::of(data);
    if (d.status != status) {
      d.status = status;
      tell({DeviceChange::Status, d.id, {}});
    }
  } else if (type == kTypeData && command == kCmdSystem) {
    takeSettings(d, SystemBlock::of(data));
  } else if (type == kTypeData && command == kCmdCurrentGroup) {
    // A recall's reply carries the recalled group, and the request tells which preset became the
    // last one.
    if (const auto preset = recalledPreset(request)) setLastPreset(d, *preset);
    takeGroup(d, data);
  } else if (type == kTypeData && command == kCmdNames) {
    const PresetNameList names = namesOf(data);
    if (d.names != names) {
      d.names = names;
      tell({DeviceChange::Names, d.id, {}});
    }
  } else if (type == kTypeAck && request[kTypeByte] == kTypeWrite) {
    if (request[kCommandByte] == kCmdSystem && sentData.size() == kBlockSize) {
      // The settings block as written: the device keeps it, and takes the number it carries.
      SystemBlock settings = SystemBlock::of(sentData);
      if (d.settings) {
        // Fields the write does not set are kept from the settings already known; with none known,
        // the block is not taken.
        settings.lastPreset = d.settings->lastPreset;
        settings.echo1 = d.settings->echo1;
        settings.echo2 = d.settings->echo2;
        takeSettings(d, settings);
      }
      const int number = deviceNumberOf(sentData);
      // The settings are taken first, so the moved record carries them: a device at ID 4 written
      // with number 7 ends up kept as ID 7.
      if (number >= 1 && number != d.id) renumber(d.id, number);
    } else if (request[kCommandByte] == kCmdStoreName && d.names) {
      const uint8_t slot = request[kGroupByte];
      // Slots run from 1, so slot 1 is names[0]; a slot outside 1..kNameCount is ignored.
      if (slot >= 1 && slot <= kNameCount) {
        PresetNameList names = *d.names;
        names[slot - 1] = std::string(sentData.begin(), sentData.end());
        if (names != *d.names) {
          d.names = names;
          tell({DeviceChange::Names, d.id, {}});
        }
      }
    }
  }
}

void DeviceState::unanswered(std::span<const uint8_t> request, bool damaged) {
  // Something answered, only not cleanly: the device is there.
  if (damaged) return;
  // Broadcasts and unknown addresses have no single device to count a miss against.
  const auto it = devices_.find(request[kAddressByte] + 1);
  if (request[kAddressByte] == kBroadcastAddress || it == devices_.end()) return;
  KnownDevice& d = it->second;
  if (recalledPreset(request) && !d.groupStale) {
    // It may have recalled the preset before its reply was lost.
    d.groupStale = true;
    tell({DeviceChange::GroupStale, d.id, {}});
  }
  // With kMissesToAbsent at 3, the third miss in a row marks a device absent. Later misses still
  // count but tell nothing, since it is already offline.
  if (++d.misses < kMissesToAbsent || !d.online) return;
  d.online = false;
  // Whatever it holds when it is back may have changed meanwhile.
  d.groupStale = d.settingsStale = true;
  say("ID " + std::to_string(d.id) + " absent: no answer to " + std::to_string(d.misses) +
      " requests in a row");
  tell({DeviceChange::Absent, d.id, {}});
}

}  // namespace audiodsp
