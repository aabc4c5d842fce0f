#pragma once
// What the daemon knows of the devices on one line: which IDs answer, each one's last status and
// settings, its current group and its preset names. All of it is learnt from the line's traffic as the
// line owner tells it, whoever asked: a client's reads bring replies, its writes change the groups they
// go to (a write to the broadcast address every known device's), and the daemon's own requests fill in
// the rest. Whoever wants to hear of a change listens.
//
// Everything runs on the loop's thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/operations.h"
#include "daemon/line_owner.h"
#include "model/group_image.h"
#include "model/param_table.h"
#include "platform/scheduled_loop.h"
#include "protocol/device_blocks.h"

namespace audiodsp {

struct KnownDevice {
  int id = 0;                   // 1..255, as the operator numbers it
  bool online = false;          // it answered, and has not missed kMissesToAbsent requests in a row since
  int misses = 0;               // requests in a row it left unanswered
  uint64_t lastSeenMicros = 0;  // its last whole reply, on the loop's clock
  std::chrono::system_clock::time_point lastSeen;  // the same on the wall clock
  std::optional<DeviceStatus> status;              // its last status reply
  std::optional<SystemBlock> settings;             // its settings block
  std::optional<GroupImage> group;                 // its current group, byte for byte
  // What the device holds may differ from what is kept (a recall that brought no reply, a device that
  // was away): to be read again.
  bool groupStale = false;
  bool settingsStale = false;
  std::optional<PresetNameList> names;  // stored groups 1..20, as the device keeps them
};

struct DeviceChange {
  enum Kind {
    Online,      // a device answered for the first time, or again after it was absent
    Absent,      // it stopped answering; or it took another ID (then it is no longer kept under this one)
    Status,      // temperature, attenuation, last preset or threshold changed
    Values,      // parameter values changed: `keys`, as audiodspctl names them
    Names,       // the preset names became known or changed
    GroupStale,  // the group is to be read again
  };
  Kind kind;
  int id = 0;
  std::vector<std::string> keys;
  friend bool operator==(const DeviceChange&, const DeviceChange&) = default;
};

class DeviceState final : public LineObserver {
 public:
  static constexpr int kMissesToAbsent = 3;
  using Log = std::function<void(const std::string& line)>;
  using Listener = std::function<void(const DeviceChange&)>;

  // `lineName` heads the log lines.
  DeviceState(ScheduledLoop& loop, std::string lineName, Log log);

  // By ID.
  const std::map<int, KnownDevice>& devices() const { return devices_; }
  const KnownDevice* device(int id) const;
  // What `audiodspctl get` reads, once the group and settings are known.
  std::optional<DeviceParams> params(int id) const;
  // What `audiodspctl status` reports, once the status and settings are known.
  std::optional<StatusReport> statusReport(int id) const;

  // Returns a number that ends the listening when given to unlisten().
  int listen(Listener listener);
  void unlisten(int token);

  // LineObserver
  void sent(std::span<const uint8_t> request) override;
  void answered(std::span<const uint8_t> request, std::span<const uint8_t> reply) override;
  void unanswered(std::span<const uint8_t> request, bool damaged) override;

 private:
  // The devices a request to `address` reaches among those known: one, or all of them for a broadcast.
  std::vector<KnownDevice*> reached(uint8_t address);
  KnownDevice& seen(int id);
  void takeGroup(KnownDevice& d, std::span<const uint8_t> image);
  void takeSettings(KnownDevice& d, const SystemBlock& settings);
  void setLastPreset(KnownDevice& d, uint8_t preset);
  void renumber(int from, int to);
  void tell(const DeviceChange& change);
  void say(const std::string& text) const;

  ScheduledLoop& loop_;
  const std::string lineName_;
  const Log log_;
  std::map<int, KnownDevice> devices_;
  std::map<int, Listener> listeners_;
  int nextToken_ = 1;
};

}  // namespace audiodsp
