// Filter files to and from the simulated device: the band frames an import puts on the wire, nothing
// written by a dry run or a file whose filters do not fit, and an export that reads back the same.
#include "client/eq_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client_fixture.h"
#include "model/group_image.h"
#include "support/band_sound.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;

const char* const kRew =
    "Filter Settings file\r\n\r\nRoom EQ V5.20.13\r\nEqualiser: Generic\r\nAverage 1\r\n"
    "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -3.00 dB  Q  2.500\r\n"
    "Filter  2: ON  LS       Fc   80.0 Hz  Gain   2.00 dB  Q  0.80\r\n"
    "Filter  3: OFF PK       Fc    125 Hz  Gain  -4.50 dB  Q  4.000\r\n"
    "Filter  4: ON  None\r\n"
    "Filter  5: ON  PK       Fc   2489 Hz  Gain  -4.10 dB  Q  1.410\r\n"
    "Filter  6: ON  HS       Fc   8000 Hz  Gain  -1.50 dB\r\n"
    "Filter  7: ON  HP       Fc     30 Hz\r\n";

// The parameter writes (type A1) among the frames the client sent.
std::vector<std::vector<uint8_t>> writes(const ClientFixture& fx) {
  std::vector<std::vector<uint8_t>> out;
  for (const WireEvent& e : fx.sent)
    if (e.bytes.size() == 20 && e.bytes[4] == 0xA1) out.push_back(e.bytes);
  return out;
}

std::vector<uint8_t> frameOf(BlockAddress address, const Block& payload) {
  std::vector<uint8_t> f(20, 0);
  const uint8_t head[] = {0xA5, 0xA5, 0xA5, 0x00, 0xA1, 0x00, address.command, address.sub, 0x00, 0x08};
  for (size_t i = 0; i < 10; ++i) f[i] = head[i];
  for (size_t i = 0; i < 8; ++i) f[10 + i] = payload[i];
  for (size_t i = 3; i < 18; ++i) f[18] ^= f[i];
  f[19] = 0xAA;
  return f;
}

ImportChoice onto(int output) {
  ImportChoice c;
  c.output = output;
  return c;
}

TEST(EqTransfer, ImportWritesEachChangedBandAndTheCrossoverAsTheWindowWould) {
  ClientFixture fx(testing::simDevices({1}));
  const FilterFile file = parseFilterFile(kRew);
  ASSERT_TRUE(file.takes(false));
  EqImport result;
  const Outcome o = importEq(fx.client, 1, file, onto(0), false, result);
  ASSERT_TRUE(o.ok()) << o.message;

  // The neutral group had every band at 19.7 Hz, 0 dB, Q 1: bands 1..5 change and the crossover;
  // band 6 stays flat at its frequency, so its block is not written.
  ParamModel expected = decodeImage(neutralImage());
  applyImport(expected, result);
  std::vector<std::vector<uint8_t>> want;
  want.push_back(frameOf({0, 1}, encodeBlock(expected, *blockOf(BlockKind::Crossover, 0))));
  for (int b = 0; b < 5; ++b)
    want.push_back(
        frameOf({0, static_cast<uint8_t>(3 + b)}, encodeBlock(expected, *blockOf(BlockKind::EqBand, b))));
  EXPECT_EQ(writes(fx), want);
  // Band 1: PEQ 62.5 Hz (index 40), -3 dB (105), shelf gain 0 dB kept, Q 2.4 (11).
  EXPECT_EQ(writes(fx).at(1),
            (std::vector<uint8_t>{0xA5, 0xA5, 0xA5, 0x00, 0xA1, 0x00, 0x00, 0x03, 0x00, 0x08,
                                  0x28, 0x00, 0x69, 0x00, 0x78, 0x00, 0x0B, 0x00, 0x98, 0xAA}));
  EXPECT_EQ(decodeImage(fx.line.device(1)->currentGroup), expected);

  // The same file again: nothing changes, nothing is written.
  fx.sent.clear();
  ASSERT_TRUE(importEq(fx.client, 1, file, onto(0), false, result).ok());
  EXPECT_TRUE(writes(fx).empty());
}

TEST(EqTransfer, DryRunAndFiltersThatDoNotFitWriteNothing) {
  ClientFixture fx(testing::simDevices({1}));
  EqImport result;
  ASSERT_TRUE(importEq(fx.client, 1, parseFilterFile(kRew), onto(1), true, result).ok());
  EXPECT_EQ(result.outputs.at(0).bands[0].freq, 40);
  EXPECT_TRUE(writes(fx).empty());
  EXPECT_FALSE(fx.sent.empty());  // the device was read

  std::string seven;
  for (int n = 1; n <= 7; ++n)
    seven += "Filter " + std::to_string(n) + ": ON PK Fc " + std::to_string(100 * n) + " Hz Gain -1 dB Q 2\n";
  fx.sent.clear();
  const Outcome o = importEq(fx.client, 1, parseFilterFile(seven), onto(3), false, result);
  EXPECT_EQ(o.failure, Failure::File);
  EXPECT_EQ(
      o.message,
      "main: filter 7 (line 7) does not fit; an output has six bands; pick six with --filters (their numbers "
      "in the file); nothing was written");
  EXPECT_TRUE(writes(fx).empty());
  EXPECT_EQ(fx.line.device(1)->currentGroup, neutralImage());
}

TEST(EqTransfer, ExportReadsBackToTheSameBandsOnEveryOutput) {
  ClientFixture fx(testing::simDevices({1}));
  ParamModel group = decodeImage(neutralImage());
  for (int s = 0; s < kBandSlotCount; ++s)
    group.band[s] = {(s * 41 + 7) % 244, s % 3, (s * 23 + 5) % 181, (s * 31 + 9) % 181, (s * 11 + 3) % 180};
  fx.line.device(1)->currentGroup = encodeImage(group);
  const std::string path = ::testing::TempDir() + "eq_export.txt";
  std::vector<std::string> notes;
  ASSERT_TRUE(exportEq(fx.client, 1, {0, 1, 2, 3}, FilterFormat::EqApo, path, notes).ok());
  EXPECT_TRUE(notes.empty());
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Onto a device that holds the neutral group, the file sets the same bands, output by output.
  fx.line.device(1)->currentGroup = neutralImage();
  ImportChoice every;
  EqImport result;
  ASSERT_TRUE(importEq(fx.client, 1, parseFilterFile(text.str()), every, false, result).ok());
  const ParamModel back = decodeImage(fx.line.device(1)->currentGroup);
  for (int s = 0; s < kBandSlotCount; ++s) {
    SCOPED_TRACE(s);
    testing::expectSoundsAlike(group.band[s], back.band[s]);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace audiodsp
