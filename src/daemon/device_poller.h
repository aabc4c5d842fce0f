#pragma once
// The daemon's own requests on one line, all through the owner's queue below every client's: at start a
// search of the given IDs with the poll frame, then each found device's current group and settings;
// afterwards a status poll of every known device at a fixed period, with one of the searched IDs that
// never answered probed again every few rounds, and a fresh read of whatever the state marks stale (a
// broadcast recall, a device back after it was absent). What they bring reaches
// the state as any client's replies do.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "daemon/device_state.h"
#include "daemon/line_owner.h"
#include "platform/scheduled_loop.h"
#include "platform/timer.h"

namespace audiodsp {

struct PollerOptions {
  std::vector<int> ids;    // searched at start, 1..255
  uint32_t pollMs = 2000;  // period of the status poll; 0: none
};

class DevicePoller {
 public:
  // How many status rounds go by between two probes of IDs not found yet (10 s at the default period).
  static constexpr uint64_t kSearchEveryRounds = 5;

  DevicePoller(ScheduledLoop& loop, LineOwner& owner, DeviceState& state, PollerOptions options);
  ~DevicePoller();
  DevicePoller(const DevicePoller&) = delete;
  DevicePoller& operator=(const DevicePoller&) = delete;

  // Queues the search; the rest follows from what it finds.
  void start();
  // The search's probes have all come back (answered or not).
  bool searched() const { return started_ && probesLeft_ == 0; }

 private:
  // Reads what the state lacks or holds stale, for every device that answers.
  void refill();
  void poll();
  // One request of ours, unless the same is already waiting or on the line.
  void ask(std::vector<uint8_t> request);

  LineOwner& owner_;
  DeviceState& state_;
  const PollerOptions options_;
  Timer timer_;
  int listening_ = 0;
  bool started_ = false;
  size_t probesLeft_ = 0;
  size_t nextSearched_ = 0;  // where the poll's search for IDs not found yet goes on
  uint64_t rounds_ = 0;
  std::set<std::pair<uint8_t, uint8_t>> asked_;  // (address, command) of our requests not yet done
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace audiodsp
