/*
 * frameAt judges the bytes at one position. It checks the sync bytes, a known type and command
 * whose length field matches, the whole size, the end byte and the check byte, in that order.
 * FrameReader::read adds each chunk to held_ and walks it position by position. A frame that may
 * still be arriving stops the walk; no frame, or a wrong end byte, moves on one byte; a whole or
 * damaged frame is output, after any skipped bytes before it as one noise piece. Bytes from the
 * stopping point stay in held_ for the next read, and dropHeld turns them into noise.
 */
#include "protocol/frame_reader.h"

#include <algorithm>

namespace audiodsp {
namespace {

constexpr size_t kSyncBytes = 3;
constexpr uint16_t kBlockBytes = 8;
// 20 names × 20 bytes = 400.
constexpr uint16_t kNamesBytes = kNameCount * kStoreNameSize;

bool isBlockCommand(uint8_t command) {
  return command <= 0x0A;  // High, Mid, Low, Main and its crossover and bands
}

}  // namespace

// E.g. a write of command 0x05 gives 8, a request for 0x28 gives 0, and a data reply 0x26 gives
// 400.
std::optional<uint16_t> frameDataLength(uint8_t type, uint8_t command) {
  switch (type) {
    case kTypeWrite:
      if (isBlockCommand(command) || command == kCmdSystem) return kBlockBytes;
      if (command == kCmdStoreName) return static_cast<uint16_t>(kStoreNameSize);
      if (command == kCmdCurrentGroup || command == kCmdStoredGroup) return static_cast<uint16_t>(kImageSize);
      return std::nullopt;
    case kTypeRequest:
      if (command == kCmdSystem) return kBlockBytes;
      if (command == kCmdStatus || command == kCmdNames || command == kCmdCurrentGroup ||
          command == kCmdStoredGroup)
        return 0;
      return std::nullopt;
    case kTypeAck:
      // Command 0 is the acknowledgement of a store write; 0x21 acknowledges a settings write.
      if (command == kCmdSystem || command == 0) return 0;
      return std::nullopt;
    case kTypeData:
      if (command == kCmdSystem || command == kCmdStatus) return kBlockBytes;
      if (command == kCmdNames) return kNamesBytes;
      if (command == kCmdCurrentGroup || command == kCmdStoredGroup) return static_cast<uint16_t>(kImageSize);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

FrameAt frameAt(std::span<const uint8_t> bytes) {
  // Only the bytes present are checked, so "A5 A5" is still Partial while "A5 00" is NoFrame at
  // once.
  for (size_t i = 0; i < std::min(bytes.size(), kSyncBytes); ++i)
    if (bytes[i] != kSyncByte) return {FrameState::NoFrame};
  if (bytes.size() < kHeaderSize) return {FrameState::Partial};
  const auto length = frameDataLength(bytes[4], bytes[6]);
  // The length field must equal the expected length exactly: a status reply with length 0x0008
  // passes, but 0x0009 is NoFrame.
  if (!length || (bytes[8] << 8 | bytes[9]) != *length) return {FrameState::NoFrame};
  const size_t size = kFrameOverhead + *length;
  // The size is already known here, so a Partial result reports how long the frame will be.
  if (bytes.size() < size) return {FrameState::Partial, size};
  if (bytes[size - 1] != kEndByte) return {FrameState::WrongEnd, size};
  // XOR of bytes 3 .. size-3 (size-5 bytes), compared with byte size-2; e.g. for a 12-byte frame
  // that is bytes 3..9 against byte 10.
  if (checkByte(bytes.subspan(3, size - 5)) != bytes[size - 2]) return {FrameState::WrongCheck, size};
  return {FrameState::Whole, size};
}

std::vector<FrameReader::Piece> FrameReader::read(std::span<const uint8_t> bytes) {
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  std::vector<Piece> out;
  size_t pos = 0, noiseFrom = 0;
  // Outputs held_[noiseFrom, end) as one noise piece and counts it; an empty run adds nothing.
  auto noiseUpTo = [&](size_t end) {
    if (end == noiseFrom) return;
    out.push_back({Piece::Noise,
                   {held_.begin() + static_cast<std::ptrdiff_t>(noiseFrom),
                    held_.begin() + static_cast<std::ptrdiff_t>(end)}});
    noise_ += end - noiseFrom;
    noiseFrom = end;
  };
  while (pos < held_.size()) {
    const auto rest = std::span(held_).subspan(pos);
    const FrameAt at = frameAt(rest);
    // The bytes from pos on may be the start of a frame, so they stay held. Any bytes skipped
    // before pos are still output as noise below.
    if (at.state == FrameState::Partial) break;
    // After a wrong end byte the walk moves on only one byte, so a sync inside the doubtful frame
    // can still start a real one.
    if (at.state == FrameState::NoFrame || at.state == FrameState::WrongEnd) {
      ++pos;
      continue;
    }
    noiseUpTo(pos);
    const auto frame = rest.first(at.size);
    out.push_back(
        {at.state == FrameState::Whole ? Piece::Frame : Piece::Damaged, {frame.begin(), frame.end()}});
    pos += at.size;
    noiseFrom = pos;
  }
  noiseUpTo(pos);
  // E.g. held "00 00 A5 A5": positions 0 and 1 are NoFrame and position 2 is Partial, so 2 noise
  // bytes go out and "A5 A5" stays held.
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
  return out;
}

// Everything held becomes one noise piece and is added to the noise count.
std::vector<FrameReader::Piece> FrameReader::dropHeld() {
  if (held_.empty()) return {};
  std::vector<Piece> out{{Piece::Noise, std::move(held_)}};
  noise_ += out.front().bytes.size();
  held_.clear();
  return out;
}

}  // namespace audiodsp
