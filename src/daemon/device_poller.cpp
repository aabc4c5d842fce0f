#include "daemon/device_poller.h"

#include "protocol/frame_codec.h"

namespace audiodsp {

DevicePoller::DevicePoller(ScheduledLoop& loop, LineOwner& owner, DeviceState& state, PollerOptions options)
    : owner_(owner),
      state_(state),
      options_(std::move(options)),
      timer_(loop, "status poll", options_.pollMs) {
  timer_.onTimer = [this] { poll(); };
  listening_ = state_.listen([this](const DeviceChange& change) {
    if (change.kind == DeviceChange::Online || change.kind == DeviceChange::GroupStale) refill();
  });
}

DevicePoller::~DevicePoller() {
  state_.unlisten(listening_);
}

void DevicePoller::start() {
  started_ = true;
  for (const int id : options_.ids) {
    const auto address = wireAddress(id);
    if (!address) continue;
    ++probesLeft_;
    const std::weak_ptr<int> alive = alive_;
    const bool queued = owner_.ask(pollFrame(*address), [this, alive](std::span<const uint8_t>) {
      if (!alive.lock()) return;
      if (--probesLeft_ == 0 && options_.pollMs > 0) timer_.start();
    });
    if (!queued) --probesLeft_;
  }
  if (probesLeft_ == 0 && options_.pollMs > 0) timer_.start();
}

void DevicePoller::ask(std::vector<uint8_t> request) {
  const std::pair<uint8_t, uint8_t> key{request[3], request[6]};
  if (!asked_.insert(key).second) return;
  const std::weak_ptr<int> alive = alive_;
  const bool queued = owner_.ask(std::move(request), [this, alive, key](std::span<const uint8_t>) {
    if (alive.lock()) asked_.erase(key);
  });
  if (!queued) asked_.erase(key);
}

void DevicePoller::refill() {
  for (const auto& [id, d] : state_.devices()) {
    if (!d.online) continue;
    const uint8_t address = *wireAddress(id);
    if (!d.group || d.groupStale) ask(groupReadFrame(address, 0));
    if (!d.settings || d.settingsStale) ask(systemReadFrame(address));
  }
}

void DevicePoller::poll() {
  // Absent devices too: that is how one that is back is noticed.
  for (const auto& [id, d] : state_.devices()) ask(pollFrame(*wireAddress(id)));
  // And every kSearchEveryRounds rounds one searched ID that has never answered, in turn: an amplifier
  // switched on after the daemon started, or one whose search reply was lost, is found in time, and a
  // silent ID holds the line for its reply's wait only that seldom.
  if (++rounds_ % kSearchEveryRounds != 0) return refill();
  for (size_t tried = 0; tried < options_.ids.size(); ++tried) {
    const int id = options_.ids[nextSearched_++ % options_.ids.size()];
    if (state_.device(id) != nullptr) continue;
    if (const auto address = wireAddress(id)) ask(pollFrame(*address));
    break;
  }
  refill();
}

}  // namespace audiodsp
