/*
 * Turns the host's bytes into frames and replies for the simulated devices. receive feeds the
 * bytes to the FrameReader, gathers noise into a skipped run that the observer gets later, and
 * passes frames to deliver. deliver advances the drift and asks each addressed, non-silent device
 * for a reply. emit then applies loss, noise and splitting and times the pieces. Drift and faults
 * draw from the one seeded generator, so enabling drift also shifts which replies are corrupted.
 */
#include "sim/virtual_line.h"

#include <algorithm>

#include "protocol/frame_codec.h"
#include "protocol/line_time.h"

namespace audiodsp {

namespace {

constexpr uint64_t kDriftStepMs = 1000;
// Skipped bytes with no longer pause between them are reported as one run.
constexpr uint64_t kSkipGroupMs = 20;
constexpr size_t kSkipRunMax = 256;  // a longer stream of noise is reported in runs of this size
constexpr uint16_t kHottestReading = 1123, kCoolestReading = 5118;
constexpr int kMaxDriftAttenuationDb = 20;

}  // namespace

// cfg_ is declared before random_, so the generator is seeded from the configuration already moved
// in.
VirtualLine::VirtualLine(SimConfig cfg) : cfg_(std::move(cfg)), random_(cfg_.seed) {
  devices_.reserve(cfg_.ids.size());
  for (int id : cfg_.ids) {
    SimDevice& d = devices_.emplace_back(id);
    d.temperatureReading = cfg_.temperatureReading;
    d.attenuationDb = cfg_.attenuationDb;
    d.recallGroupZero = cfg_.recallGroupZero;
  }
}

SimDevice* VirtualLine::device(int displayedId) {
  for (SimDevice& d : devices_)
    if (d.displayedId() == displayedId) return &d;
  return nullptr;
}

void VirtualLine::setSilent(int displayedId, bool silent) {
  if (SimDevice* d = device(displayedId)) d->silent = silent;
}

void VirtualLine::setAllSilent(bool silent) {
  for (SimDevice& d : devices_) d.silent = silent;
}

void VirtualLine::skip(std::span<const uint8_t> bytes, uint64_t atMs) {
  if (skipped_.empty()) skippedAtMs_ = atMs;
  skipped_.insert(skipped_.end(), bytes.begin(), bytes.end());
  skippedLastMs_ = atMs;
  // The size is checked after the append, so one large call can report a run longer than 256
  // bytes.
  if (skipped_.size() >= kSkipRunMax) flushSkipped();
}

void VirtualLine::flushSkipped() {
  heard(skipped_, skippedAtMs_, false);
  skipped_.clear();
}

void VirtualLine::heard(std::span<const uint8_t> bytes, uint64_t atMs, bool frame) {
  if (observer_ && !bytes.empty()) observer_(SimHeard{atMs, {bytes.begin(), bytes.end()}, frame});
}

std::vector<SimReply> VirtualLine::receive(std::span<const uint8_t> bytes, uint64_t nowMs) {
  std::vector<SimReply> out;
  // A frame whose rest never came (the host gave up half way) must not swallow the
  // frames that follow it.
  if (reader_.held() > 0 && nowMs - pendingSinceMs_ > cfg_.frameTimeoutMs)
    for (const FrameReader::Piece& piece : reader_.dropHeld()) skip(piece.bytes, nowMs);
  // A skipped run is reported once more than 20 ms have passed since its last byte, before this
  // call's bytes can extend it.
  if (!skipped_.empty() && nowMs - skippedLastMs_ > kSkipGroupMs) flushSkipped();
  if (reader_.held() == 0) pendingSinceMs_ = nowMs;
  const size_t unread = reader_.held() + bytes.size();
  for (const FrameReader::Piece& piece : reader_.read(bytes)) {
    if (piece.kind == FrameReader::Piece::Noise) {
      skip(piece.bytes, nowMs);
      continue;
    }
    flushSkipped();
    heard(piece.bytes, nowMs, true);
    // Pieces that are neither noise nor a good Frame are still reported as frames, but reach the
    // devices only when checkCheckByte is off.
    if (piece.kind == FrameReader::Piece::Frame || !cfg_.checkCheckByte) deliver(piece.bytes, nowMs, out);
  }
  // If the reader consumed bytes, what it still holds began in this call. Example: 3 held plus 5
  // new gives 8; a frame taken leaves 2 held, and the time restarts now. If all 8 stay held, the
  // first byte's time stands.
  if (reader_.held() < unread) pendingSinceMs_ = nowMs;
  return out;
}

void VirtualLine::deliver(std::span<const uint8_t> frame, uint64_t nowMs, std::vector<SimReply>& out) {
  updateDrift(nowMs);
  // Byte 3 is the address. A broadcast reaches every non-silent device, and each can add its own
  // reply at the same time.
  const uint8_t address = frame[3];
  for (SimDevice& d : devices_) {
    if (d.silent || (address != kBroadcastAddress && address != d.wireId())) continue;
    if (auto reply = d.take(frame, nowMs)) emit(std::move(*reply), nowMs, out);
  }
}

void VirtualLine::updateDrift(uint64_t nowMs) {
  if (!cfg_.drift) return;
  if (!driftStarted_) {
    driftStarted_ = true;
    driftAtMs_ = nowMs;
    return;
  }
  // One step per whole second since the last step. At 2500 ms after the start this gives two
  // steps, and 500 ms carry over.
  for (; nowMs - driftAtMs_ >= kDriftStepMs; driftAtMs_ += kDriftStepMs) {
    for (SimDevice& d : devices_) {
      const int64_t reading = int64_t(d.temperatureReading) + random_.range(-20, 20);
      d.temperatureReading = uint16_t(std::clamp<int64_t>(reading, kHottestReading, kCoolestReading));
      if (random_.chance(0.1)) {
        const int atten = int(d.attenuationDb) + (random_.chance(0.5) ? 1 : -1);
        d.attenuationDb = uint8_t(std::clamp(atten, 0, kMaxDriftAttenuationDb));
      }
    }
  }
}

void VirtualLine::emit(std::vector<uint8_t> reply, uint64_t nowMs, std::vector<SimReply>& out) {
  if (random_.chance(cfg_.dropP)) return;
  if (random_.chance(cfg_.noiseP)) {
    if (random_.chance(0.5)) {
      // XOR with 1..255 always changes the byte. An insert position can equal the size, which
      // appends the byte.
      reply[size_t(random_.range(0, int64_t(reply.size()) - 1))] ^= uint8_t(random_.range(1, 255));
    } else {
      const auto at = random_.range(0, int64_t(reply.size()));
      reply.insert(reply.begin() + at, uint8_t(random_.range(0, 255)));
    }
  }
  uint64_t at = nowMs + cfg_.replyDelayMs;
  if (!cfg_.split) {
    out.push_back({at, std::move(reply)});
    return;
  }
  // Distinct cut points, in order, so every piece has at least one byte.
  const int64_t pieces = random_.range(2, 4);
  std::vector<size_t> cuts;
  while (int64_t(cuts.size()) < pieces - 1) {
    const auto cut = size_t(random_.range(1, int64_t(reply.size()) - 1));
    if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(reply.size());
  size_t from = 0;
  for (size_t cut : cuts) {
    out.push_back({at, std::vector<uint8_t>(reply.begin() + from, reply.begin() + cut)});
    // Each later piece waits for the earlier piece's wire time plus a gap of at least 1 ms, even
    // when splitGapMaxMs is 0.
    at += lineMillis(cut - from) + uint64_t(random_.range(1, std::max<int64_t>(1, cfg_.splitGapMaxMs)));
    from = cut;
  }
}

}  // namespace audiodsp
