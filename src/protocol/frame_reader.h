#pragma once
// Reading frames off the line: bytes in, whole frames out. A frame's length follows from its type and
// command (the length field must agree), so a header that no frame of the protocol has is not taken
// for one; bytes that belong to no frame are skipped and counted as noise.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/frame_codec.h"

namespace audiodsp {

// Data bytes of a frame of this type and command; nullopt for a pair the protocol does not use.
std::optional<uint16_t> frameDataLength(uint8_t type, uint8_t command);

// What stands at the start of a run of bytes.
enum class FrameState {
  Partial,     // a frame may be coming: the bytes so far fit one
  Whole,       // one whole frame, its check byte and end byte right
  WrongCheck,  // one whole frame whose check byte is wrong
  WrongEnd,    // as many bytes as the header announces, but the last is no end byte
  NoFrame,     // no sync, or a header no frame of the protocol has
};
struct FrameAt {
  FrameState state = FrameState::Partial;
  size_t size = 0;  // the frame's length once the header is known
};
FrameAt frameAt(std::span<const uint8_t> bytes);

class FrameReader {
 public:
  struct Piece {
    enum Kind { Frame, Damaged, Noise } kind;  // Damaged: a whole frame with a wrong check byte
    std::vector<uint8_t> bytes;
    friend bool operator==(const Piece&, const Piece&) = default;
  };

  // Takes the next bytes off the line; returns what they completed, in line order. A frame whose end
  // byte is wrong is no frame: its length is in doubt, so the next sync is looked for inside it.
  std::vector<Piece> read(std::span<const uint8_t> bytes);
  // Gives up on the frame begun (its rest never came): its bytes become noise.
  std::vector<Piece> dropHeld();

  // Bytes of a frame begun and not yet whole.
  size_t held() const { return held_.size(); }
  // Bytes skipped as noise so far.
  uint64_t noiseBytes() const { return noise_; }

 private:
  std::vector<uint8_t> held_;
  uint64_t noise_ = 0;
};

}  // namespace audiodsp
