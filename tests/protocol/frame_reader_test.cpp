/*
 * Feeds byte deliveries to FrameReader and checks what it returns: whole frames, damaged frames
 * whose check byte fails, and noise for bytes that start no frame. The reader keeps an incomplete
 * frame start between reads and counts noise bytes. dropHeld gives up a held start as noise. Frame
 * lengths come from frameDataLength, chosen by type and command.
 */
#include "protocol/frame_reader.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::wire;
using Piece = FrameReader::Piece;

// Joins two byte runs, so that several frames can be delivered in one read.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A status reply of wire address 0 (reading 0x0C93, 12 dB) and the two acknowledgements.
const Bytes kStatus = wire("A5 A5 A5 00 52 00 2B 00 00 08 00 00 93 0C 0C 00 00 00 E2 AA");
const Bytes kSystemAck = wire("A5 A5 A5 00 51 00 21 00 00 00 70 AA");
const Bytes kWriteAck = wire("A5 A5 A5 00 51 00 00 00 00 00 51 AA");
// A parameter write as the program sends it.
const Bytes kHighOutput = wire("A5 A5 A5 00 A1 00 00 00 00 08 C8 01 2C 01 01 00 00 00 4C AA");

// Returns a copy with one byte replaced, used to spoil a check or end byte.
Bytes withByte(Bytes b, size_t i, uint8_t value) {
  b[i] = value;
  return b;
}

struct ReadCase {
  const char* name;
  std::vector<Bytes> deliveries;
  std::vector<Piece> pieces;  // everything the deliveries gave, in order
  // Total noise bytes counted after all deliveries; a damaged frame does not add to it.
  uint64_t noise;
  // Bytes still held at the end, waiting for the rest of a frame.
  size_t held;
};

TEST(FrameReader, TakesWholeFramesAndSkipsWhatIsNone) {
  // Byte 18 is the status reply's check byte, and byte 11 is the system acknowledgement's end
  // byte.
  const Bytes badCheck = withByte(kStatus, 18, 0xE3);
  const Bytes badEnd = withByte(kSystemAck, 11, 0xAB);
  // In the noise counts, a run of A5s longer than three leaves the extra ones as noise. A bad end
  // byte turns all 12 bytes of that reply into noise, and the two headers that no frame has give
  // 24.
  const ReadCase cases[] = {
      {"whole frames back to back",
       {kStatus + kSystemAck + kHighOutput},
       {{Piece::Frame, kStatus}, {Piece::Frame, kSystemAck}, {Piece::Frame, kHighOutput}},
       0,
       0},
      {"a frame in pieces, cut in the sync, the header and before the end byte",
       {Bytes(kStatus.begin(), kStatus.begin() + 2), Bytes(kStatus.begin() + 2, kStatus.begin() + 7),
        Bytes(kStatus.begin() + 7, kStatus.end() - 1), Bytes(kStatus.end() - 1, kStatus.end())},
       {{Piece::Frame, kStatus}},
       0,
       0},
      {"noise before and between frames",
       {wire("00 11 A5") + kStatus + wire("A5 A5 00") + kWriteAck},
       {{Piece::Noise, wire("00 11 A5")},
        {Piece::Frame, kStatus},
        {Piece::Noise, wire("A5 A5 00")},
        {Piece::Frame, kWriteAck}},
       6,
       0},
      {"a wrong check byte gives a damaged frame",
       {badCheck + kWriteAck},
       {{Piece::Damaged, badCheck}, {Piece::Frame, kWriteAck}},
       0,
       0},
      {"a wrong end byte is no frame: the next sync is looked for inside it",
       {badEnd + kWriteAck},
       {{Piece::Noise, badEnd}, {Piece::Frame, kWriteAck}},
       12,
       0},
      {"a header no frame has: unknown command, length against its command",
       {wire("A5 A5 A5 00 51 00 26 00 00 00 77 AA") + wire("A5 A5 A5 00 52 00 2B 00 00 00 7E AA") +
        kWriteAck},
       {{Piece::Noise, wire("A5 A5 A5 00 51 00 26 00 00 00 77 AA A5 A5 A5 00 52 00 2B 00 00 00 7E AA")},
        {Piece::Frame, kWriteAck}},
       24,
       0},
      {"the start of a frame is held",
       {wire("00") + Bytes(kStatus.begin(), kStatus.begin() + 12)},
       {{Piece::Noise, wire("00")}},
       1,
       12},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    std::vector<Piece> pieces;
    // Pieces from each read are gathered in order, so a frame split over several deliveries must
    // come out once, after its last byte.
    for (const Bytes& d : c.deliveries)
      for (Piece& p : reader.read(d)) pieces.push_back(std::move(p));
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(reader.noiseBytes(), c.noise);
    EXPECT_EQ(reader.held(), c.held);
  }
}

TEST(FrameReader, AFrameWhoseRestNeverCameBecomesNoiseAndTheNextIsRead) {
  FrameReader reader;
  const Bytes begun(kStatus.begin(), kStatus.begin() + 15);
  // 15 of 20 bytes give no piece yet. dropHeld returns them as noise and adds them to the count,
  // and the next frame is then read from a clean start.
  EXPECT_TRUE(reader.read(begun).empty());
  EXPECT_EQ(reader.dropHeld(), (std::vector<Piece>{{Piece::Noise, begun}}));
  EXPECT_EQ(reader.noiseBytes(), 15u);
  EXPECT_EQ(reader.read(kWriteAck), (std::vector<Piece>{{Piece::Frame, kWriteAck}}));
}

TEST(FrameReader, LengthFollowsTypeAndCommand) {
  struct Case {
    uint8_t type, command;
    std::optional<uint16_t> length;
  };
  // A poll request has no data but a system read has 8 bytes. Writes and data replies carry 8, 20,
  // 320 or 400 bytes depending on the command. A pair that no frame has gives no length, which
  // makes such a header noise.
  const Case cases[] = {
      {kTypeRequest, kCmdStatus, 0},
      {kTypeRequest, kCmdSystem, 8},
      {kTypeWrite, 0x0A, 8},
      {kTypeWrite, kCmdSystem, 8},
      {kTypeWrite, kCmdStoreName, 20},
      {kTypeWrite, kCmdStoredGroup, 320},
      {kTypeData, kCmdNames, 400},
      {kTypeData, kCmdCurrentGroup, 320},
      {kTypeAck, 0x00, 0},
      {kTypeWrite, 0x0B, std::nullopt},
      {kTypeAck, kCmdNames, std::nullopt},
      {0x53, kCmdStatus, std::nullopt},
  };
  for (const Case& c : cases) {
    // The trace is in hex, so a failing pair reads like the wire bytes.
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.type) << " " << int(c.command));
    EXPECT_EQ(frameDataLength(c.type, c.command), c.length);
  }
}

}  // namespace
}  // namespace audiodsp
