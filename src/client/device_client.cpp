#include "client/device_client.h"

#include <algorithm>

#include "protocol/line_time.h"

namespace audiodsp {
namespace {

uint32_t lineMs(size_t bytes) {
  return static_cast<uint32_t>(lineMillis(bytes));
}

// How long the line must stay quiet after a probe's answer before the probe is done.
constexpr uint64_t kProbeQuietMs = 10;
// A poll reply from any address: what a probe listens for.
ExpectedReply pollReplyFrom(uint8_t address) {
  return {ReplyKind::Status, 0, address};
}

}  // namespace

std::string errorText(ClientError error) {
  switch (error) {
    case ClientError::None:
      return "done";
    case ClientError::NoAnswer:
      return "the device did not answer";
    case ClientError::Damaged:
      return "the device's replies came back damaged";
    case ClientError::Line:
      return "the line is gone";
  }
  return {};
}

DeviceClient::DeviceClient(ClientLine& line, ClientOptions options) : line_(line), options_(options) {}

ReplyCheck DeviceClient::await(const ExpectedReply& e, uint32_t waitMs) {
  const size_t size = e.form().frameSize();
  uint64_t deadline = line_.nowMs() + waitMs;
  size_t heard = 0;
  ReplyCheck last = ReplyCheck::Incomplete;
  for (uint64_t now = line_.nowMs(); now < deadline; now = line_.nowMs()) {
    line_.waitFor(
        [&](std::span<const uint8_t> rx) {
          last = checkReply(rx, e);
          return last != ReplyCheck::Incomplete || rx.size() != heard;
        },
        static_cast<uint32_t>(deadline - now));
    if (last != ReplyCheck::Incomplete || line_.dropped()) break;
    // A reply that is coming keeps its allowance: the silence counts from the last byte heard, so a
    // reply in pieces with gaps between them is still taken.
    if (line_.received().size() != heard) {
      heard = line_.received().size();
      deadline =
          std::max(deadline, line_.nowMs() + lineMs(size > heard ? size - heard : 0) + options_.silenceMs);
    }
  }
  return last;
}

std::optional<Reply> DeviceClient::request(std::span<const uint8_t> frame, int retries) {
  const std::optional<ExpectedReply> expected = expectedReply(frame);
  if (!expected) {  // a request to the broadcast address: nobody answers it
    error_ = ClientError::NoAnswer;
    return std::nullopt;
  }
  const ExpectedReply& e = *expected;
  ReplyCheck last = ReplyCheck::Incomplete;
  for (int attempt = 0; attempt <= retries; ++attempt) {
    if (attempt > 0) ++retriesUsed_;
    if (line_.send(frame)) {
      error_ = ClientError::Line;
      return std::nullopt;
    }
    // The request still on its way (on a shared line, its turn too), the reply's own time on the
    // line, and the allowance.
    const uint32_t waitMs = line_.msUntilSent() + options_.queueMs + e.form().lineMs() + options_.silenceMs;
    last = await(e, waitMs);
    if (last != ReplyCheck::Whole && line_.dropped()) {
      error_ = ClientError::Line;
      return std::nullopt;
    }
    if (last == ReplyCheck::Whole) {
      error_ = ClientError::None;
      answered_ = true;
      const auto& rx = line_.received();
      return Reply{
          std::vector<uint8_t>(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(e.form().frameSize()))};
    }
    // A damaged reply may still be arriving; let it pass so it does not spoil the next try.
    if (last == ReplyCheck::Damaged) line_.waitFor([](std::span<const uint8_t>) { return false; }, waitMs);
  }
  error_ = last == ReplyCheck::Damaged ? ClientError::Damaged : ClientError::NoAnswer;
  return std::nullopt;
}

std::optional<DeviceStatus> DeviceClient::status(uint8_t address) {
  const auto reply = request(pollFrame(address), options_.retries);
  if (!reply) return std::nullopt;
  return DeviceStatus::of(reply->data());
}

ProbeResult DeviceClient::probe(uint8_t address) {
  ProbeResult result = probeOnce(address);
  // Noise spoils one reply now and then; damage twice over is units answering at once.
  if (!result.status && result.damaged && error_ != ClientError::Line) {
    auto late = std::move(result.late);
    result = probeOnce(address);
    late.insert(late.end(), result.late.begin(), result.late.end());
    result.late = std::move(late);
  }
  return result;
}

size_t DeviceClient::scanProbeReplies(std::span<const uint8_t> rx, size_t pos, uint8_t address,
                                      ProbeResult& result) {
  while (pos < rx.size()) {
    const auto rest = rx.subspan(pos);
    const uint8_t from = rest.size() > 3 ? rest[3] : address;
    const ReplyCheck check = checkReply(rest, pollReplyFrom(from));
    if (check == ReplyCheck::Incomplete) return pos;
    if (check == ReplyCheck::Damaged) {
      result.damaged = true;
      ++pos;
      continue;
    }
    if (from == address) {
      ++result.replies;
      result.status = DeviceStatus::of(rest.subspan(kDataOffset));
    } else if (const auto probed = unanswered_.find(from); probed != unanswered_.end()) {
      // An earlier probe's answer, after its wait: the device is there, the wait was too short.
      const uint64_t now = line_.nowMs();
      result.late.push_back({from, static_cast<uint32_t>(now > probed->second ? now - probed->second : 0),
                             DeviceStatus::of(rest.subspan(kDataOffset))});
      unanswered_.erase(probed);
    } else {
      result.damaged = true;  // an answer nobody asked for
    }
    pos += replyForm(ReplyKind::Status).frameSize();
  }
  return pos;
}

ProbeResult DeviceClient::probeOnce(uint8_t address) {
  // What came for earlier probes after their wait is looked at before the line forgets it; anything
  // else left there is the earlier requests' business.
  ProbeResult before;
  line_.catchUp();
  scanProbeReplies(line_.received(), 0, address, before);

  ProbeResult result;
  const std::vector<uint8_t> frame = pollFrame(address);
  if (line_.send(frame)) {
    error_ = ClientError::Line;
    return {};
  }
  // What was written before the probe still has to leave the line first.
  const uint32_t own = lineMs(frame.size());
  const uint32_t queued = line_.msUntilSent() > own ? line_.msUntilSent() - own : 0;
  unanswered_[address] = line_.nowMs() + line_.msUntilSent();
  uint64_t deadline = line_.nowMs() + queued + options_.silenceMs;
  size_t judged = 0;
  for (uint64_t now = line_.nowMs(); now < deadline && !line_.dropped(); now = line_.nowMs()) {
    const size_t heard = line_.received().size();
    line_.waitFor([&](std::span<const uint8_t> rx) { return rx.size() != heard; },
                  static_cast<uint32_t>(deadline - now));
    if (line_.received().size() == heard) break;
    judged = scanProbeReplies(line_.received(), judged, address, result);
    const bool coming = judged < line_.received().size();
    // A whole answer ends the wait once the line has been quiet a few bytes' time: a second unit with
    // the same ID would be heard within it.
    if (!coming && result.status) deadline = std::min(deadline, line_.nowMs() + kProbeQuietMs);
    // A reply on its way keeps the allowance from its last byte, as every request's does.
    if (coming)
      deadline = std::max(
          deadline, line_.nowMs() + lineMs(replyForm(ReplyKind::Status).frameSize()) + options_.silenceMs);
  }
  result.late.insert(result.late.begin(), before.late.begin(), before.late.end());
  if (!result.status) {
    error_ = line_.dropped()  ? ClientError::Line
             : result.damaged ? ClientError::Damaged
                              : ClientError::NoAnswer;
    return result;
  }
  unanswered_.erase(address);
  error_ = ClientError::None;
  answered_ = true;
  return result;
}

std::vector<LateReply> DeviceClient::lateAfterProbes() {
  ProbeResult result;
  if (!unanswered_.empty()) {
    size_t judged = 0;
    // No address is probed now: the broadcast address never answers.
    line_.waitFor(
        [&](std::span<const uint8_t> rx) {
          judged = scanProbeReplies(rx, judged, kBroadcastAddress, result);
          return unanswered_.empty();
        },
        options_.silenceMs);
  }
  unanswered_.clear();
  return result.late;
}

std::optional<Reply> DeviceClient::systemBlock(uint8_t address) {
  return request(systemReadFrame(address), options_.retries);
}

// The current group's reply is known by its type and command; its group byte is not examined, since a
// device may answer a recall with 0 or with the preset's number.
std::optional<Reply> DeviceClient::currentGroup(uint8_t address) {
  return request(groupReadFrame(address, 0), options_.retries);
}

std::optional<Reply> DeviceClient::recallPreset(uint8_t address, uint8_t preset) {
  return request(groupReadFrame(address, preset), options_.retries);
}

std::optional<Reply> DeviceClient::storedGroup(uint8_t address, uint8_t slot) {
  return request(blockReadFrame(address, slot), options_.retries);
}

std::optional<Reply> DeviceClient::names(uint8_t address) {
  return request(namesRequestFrame(address), options_.retries);
}

void DeviceClient::spaceWrites() {
  if (!wrote_) return;
  const uint64_t due = lastWriteMs_ + kBlockWriteSpacingMs;
  const uint64_t now = line_.nowMs();
  if (now < due) line_.pause(static_cast<uint32_t>(due - now));
}

bool DeviceClient::send(uint8_t address, std::span<const uint8_t> frame) {
  // In broadcast mode nobody answers, so every frame goes out twice, as the window sends it.
  for (int i = 0; i < (address == kBroadcastAddress ? 2 : 1); ++i) {
    if (line_.send(frame)) {
      error_ = ClientError::Line;
      return false;
    }
  }
  error_ = ClientError::None;
  return true;
}

bool DeviceClient::writeBlock(uint8_t address, BlockAddress block, const Block& data) {
  spaceWrites();
  const bool sent = send(address, buildFrame(address, kTypeWrite, 0, block.command, block.sub, data));
  lastWriteMs_ = line_.nowMs();
  wrote_ = true;
  return sent;
}

bool DeviceClient::writeSystem(uint8_t address, const Block& data) {
  spaceWrites();
  const std::vector<uint8_t> frame = buildFrame(address, kTypeWrite, 0, kCmdSystem, 0, data);
  bool done = false;
  if (address == kBroadcastAddress) {
    done = send(address, frame);
  } else {
    done = request(frame, options_.retries).has_value();
  }
  lastWriteMs_ = line_.nowMs();
  wrote_ = true;
  return done;
}

bool DeviceClient::storeName(uint8_t address, uint8_t preset, std::string_view name) {
  spaceWrites();
  const std::vector<uint8_t> frame = storeFrame(address, preset, name);
  const bool done = request(frame, options_.retries).has_value();
  lastWriteMs_ = line_.nowMs();
  wrote_ = true;
  return done;
}

bool DeviceClient::writeImage(uint8_t address, int slot, std::span<const uint8_t, kImageSize> image) {
  spaceWrites();
  const ImageWrite w =
      slot == 0 ? groupWrite(address, image) : blockWrite(address, static_cast<uint8_t>(slot), image);
  const uint32_t pauseMs = slot == 0 ? kGroupBodyPauseMs : kStoredBodyPauseMs;
  for (int i = 0; i < (address == kBroadcastAddress ? 2 : 1); ++i) {
    if (i > 0) line_.pause(kStoredGroupSpacingMs);
    if (line_.send(w.header)) {
      error_ = ClientError::Line;
      return false;
    }
    line_.pause(pauseMs);
    if (line_.send(w.body)) {
      error_ = ClientError::Line;
      return false;
    }
  }
  error_ = ClientError::None;
  lastWriteMs_ = line_.nowMs();
  wrote_ = true;
  return true;
}

}  // namespace audiodsp
