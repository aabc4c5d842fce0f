#pragma once
// Requests and replies for scripts: one request at a time, each waiting as long as its reply needs on the
// line plus a silence allowance, every reply checked whole (sync, length, check byte, end byte, address,
// type, command and group) and a damaged or missing reply asked for again, never used. Writes keep the
// window's spacing, since how fast a device can store is not known.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/client_line.h"
#include "model/group_image.h"
#include "protocol/device_blocks.h"
#include "protocol/frame_codec.h"
#include "protocol/request_table.h"

namespace audiodsp {

struct ClientOptions {
  uint32_t silenceMs = 100;  // how long past its due time a reply may keep us waiting
  int retries = 2;           // further tries after a damaged or missing reply
  // On a line others share through audiodspd: how long a request may wait for its turn behind theirs
  // before it goes out. Added to the wait of every request but a search's probes, which would
  // otherwise make a search of silent IDs that much longer each.
  uint32_t queueMs = 0;
};

// A reply as it came off the line, checked.
struct Reply {
  std::vector<uint8_t> frame;  // every byte, sync to end byte
  std::span<const uint8_t> data() const {
    return std::span(frame).subspan(kDataOffset, frame.size() - kFrameOverhead);
  }
};

enum class ClientError {
  None,
  NoAnswer,  // nothing, or nothing whole, came back in time, also after the retries
  Damaged,   // what came back was not the reply asked for, also after the retries
  Line,      // the line refused the write (closed, pulled out)
};
std::string errorText(ClientError error);

// A poll reply that came after its probe's wait: from which address, how many ms after the probe had
// left the line, and what it said.
struct LateReply {
  uint8_t address = 0;
  uint32_t ms = 0;
  DeviceStatus status;
};

// What a search's probe of one address heard.
struct ProbeResult {
  std::optional<DeviceStatus> status;  // a whole reply came from the address
  int replies = 0;                     // whole replies from it: more than one when units share the ID
  bool damaged = false;                // what came back (twice) was no whole reply: units may share the ID
  // Addresses probed before that answered after their own wait had ended.
  std::vector<LateReply> late;
  explicit operator bool() const { return status.has_value(); }
};

class DeviceClient {
 public:
  // Pauses the writes keep, as the window keeps them.
  static constexpr uint32_t kBlockWriteSpacingMs = 500;
  static constexpr uint32_t kGroupBodyPauseMs = 100;  // after the header of a current-group write
  static constexpr uint32_t kStoredBodyPauseMs = 50;  // after the header of a stored-group write
  static constexpr uint32_t kStoredGroupSpacingMs = 1000;

  DeviceClient(ClientLine& line, ClientOptions options);

  ClientError lastError() const { return error_; }
  // Lets time pass on the line (the spacing some writes keep).
  void pauseMs(uint32_t ms) { line_.pause(ms); }
  // A whole reply has come since the client began: the line reaches a device.
  bool everAnswered() const { return answered_; }
  // How many requests were asked again (noise, drops); for the report.
  int retriesUsed() const { return retriesUsed_; }

  // ---- reads; `address` is the wire address (device number - 1)
  std::optional<DeviceStatus> status(uint8_t address);
  // The search's probe of an address: the silence allowance only, and a second try only when what came
  // back was damaged. It also tells replies to earlier probes that came after their wait.
  ProbeResult probe(uint8_t address);
  // After the last probe: waits one more allowance for late replies, and forgets the probes.
  std::vector<LateReply> lateAfterProbes();
  std::optional<Reply> systemBlock(uint8_t address);
  std::optional<Reply> currentGroup(uint8_t address);
  // The device recalls preset 1..8 into its current group and sends it.
  std::optional<Reply> recallPreset(uint8_t address, uint8_t preset);
  std::optional<Reply> storedGroup(uint8_t address, uint8_t slot);
  std::optional<Reply> names(uint8_t address);

  // ---- writes
  // A parameter block; no reply comes. Broadcast frames go out twice.
  bool writeBlock(uint8_t address, BlockAddress block, const Block& data);
  // The settings block; awaits the device's acknowledgement (none in broadcast).
  bool writeSystem(uint8_t address, const Block& data);
  // Stores the current group as preset 1..8 under the name's bytes; awaits the acknowledgement.
  bool storeName(uint8_t address, uint8_t preset, std::string_view name);
  // A whole image as the current group (slot 0) or into stored slot 1..20: header, pause, body.
  bool writeImage(uint8_t address, int slot, std::span<const uint8_t, kImageSize> image);

 private:
  // Sends the request and returns its reply, asking again after a damaged or missing one.
  std::optional<Reply> request(std::span<const uint8_t> frame, int retries);
  // Waits for the reply to a request just sent: waitMs at first, longer while its bytes keep coming.
  ReplyCheck await(const ExpectedReply& expected, uint32_t waitMs);
  bool send(uint8_t address, std::span<const uint8_t> frame);
  void spaceWrites();
  // One probe: the poll, then what came back within the allowance.
  ProbeResult probeOnce(uint8_t address);
  // Takes the poll replies in rx from `pos` on into `result`: the probed address's own, late ones for
  // earlier probes, anything else as damage. Returns where a reply still coming begins (rx.size() when
  // none is).
  size_t scanProbeReplies(std::span<const uint8_t> rx, size_t pos, uint8_t address, ProbeResult& result);

  ClientLine& line_;
  ClientOptions options_;
  ClientError error_ = ClientError::None;
  int retriesUsed_ = 0;
  bool answered_ = false;
  uint64_t lastWriteMs_ = 0;
  bool wrote_ = false;
  // The last probe, for telling a reply that comes after its wait.
  std::map<uint8_t, uint64_t> unanswered_;  // address -> when its probe had left the line
};

}  // namespace audiodsp
