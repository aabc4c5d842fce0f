/*
 * Tests the 320-byte group image: 8-byte blocks and then a 40-byte reserved tail. Each of the
 * three level outputs has an output, crossover and limiter block plus six EQ bands; Main has its
 * own block, a crossover and six bands. A device's hex reply frame decodes into a ParamModel,
 * which encodes back; some fields clamp on decoding while others are taken as they come, and
 * encoding writes named bytes only. A separate pass-through keeps raw bytes. Slots and addresses
 * are checked against offsets, and an edit's block frame applied to an image must match the edited
 * model's encoding.
 */
#include "model/group_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "model/param_edit.h"
#include "support/wire_bytes.h"

namespace audiodsp {
namespace {

using testing::wire;

// The neutral image written out block by block, as a device reports it.
std::vector<uint8_t> neutralBytes() {
  // In each block: the output block has gain 200 then on 1; the crossover has LPF frequency 243 at
  // byte 4; the limiter has threshold 19. A band has frequency 0, type 0, PEQ and shelf gains of
  // 120 in two bytes each, and Q 4.
  const std::string output = "C8 01 00 00 00 00 00 00 ";
  const std::string crossover = "00 00 00 00 F3 00 00 00 ";
  const std::string limiter = "13 00 00 00 00 00 00 00 ";
  const std::string band = "00 00 78 00 78 00 04 00 ";
  std::string level = output + crossover + limiter;
  for (int b = 0; b < 6; ++b) level += band;
  // Main's block holds master volume 0x012D, 301, in bytes 2 and 3. Main has a crossover but no
  // limiter.
  std::string main = "00 00 2D 01 00 00 00 00 " + crossover;
  for (int b = 0; b < 6; ++b) main += band;
  std::string tail;
  // 3 × 72 + 64 = 280 bytes of blocks plus 40 tail bytes makes 320.
  for (int i = 0; i < 40; ++i) tail += "00 ";
  std::string all = level + level + level + main + tail;
  all.pop_back();
  return wire(all);
}

// A whole group frame as the device sends it, in hex text.
std::string replyText(std::span<const uint8_t, kImageSize> image, uint8_t address = 0) {
  // Builds the frame a device sends for the current group, as hex text for decodeImageText and
  // imageFromText.
  return toHex(buildFrame(address, kTypeData, 0, kCmdCurrentGroup, 0, image));
}

TEST(GroupImage, NeutralImageAndItsReplyFrame) {
  const GroupImage neutral = neutralImage();
  const auto expected = neutralBytes();
  ASSERT_EQ(expected.size(), kImageSize);
  EXPECT_EQ(toHex(neutral), toHex(expected));
  EXPECT_EQ(checkByte(neutral), 0xF6);
  const auto frame = buildFrame(0x00, kTypeData, 0, kCmdCurrentGroup, 0, neutral);
  // The image starts at frame byte 10, after this header, and two bytes follow it at 330 and 331.
  EXPECT_EQ(toHex(std::span(frame).first(10)),
            "A5A5A50052002800"
            "0140");
  EXPECT_EQ(frame[330], 0xCD);
  EXPECT_EQ(frame[331], 0xAA);
}

TEST(GroupImage, DecodesTheNeutralImage) {
  const auto m = decodeImageText(replyText(neutralImage()));
  ASSERT_TRUE(m);
  for (int o = 0; o < kLevelOutputCount; ++o) {
    SCOPED_TRACE(o);
    EXPECT_EQ(m->gain[o], 200);
    EXPECT_EQ(m->on[o], 1);
    EXPECT_EQ(m->limiterThreshold[o], 19);
    EXPECT_EQ(m->limiterAttack[o], 0);
    EXPECT_EQ(m->limiterRelease[o], 0);
  }
  for (int o = 0; o < kOutputCount; ++o) {
    EXPECT_EQ(m->delay[o], 0);
    EXPECT_EQ(m->polarity[o], 0);
    EXPECT_EQ(m->crossover[o], (Crossover{0, 0, 243, 0}));
  }
  for (const EqBand& b : m->band) EXPECT_EQ(b, (EqBand{0, 0, 120, 120, 4}));
  EXPECT_EQ(m->masterVolume, 301);
  EXPECT_EQ(m->recoup, 0);
  EXPECT_EQ(m->btl, 0);
}

TEST(GroupImage, StartUpValues) {
  // A model before any decode differs from the neutral image: gains are 120, master volume is 0,
  // and band frequencies step through six start-up indices in each output.
  const ParamModel m;
  EXPECT_EQ(m.gain, (std::array<int, 3>{120, 120, 120}));
  EXPECT_EQ(m.on, (std::array<int, 3>{1, 1, 1}));
  const int freqs[6] = {0, 33, 57, 80, 112, 136};
  for (int s = 0; s < kBandSlotCount; ++s) EXPECT_EQ(m.band[s], (EqBand{freqs[s % 6], 0, 120, 120, 4})) << s;
  for (const Crossover& x : m.crossover) EXPECT_EQ(x, (Crossover{0, 0, 243, 0}));
  EXPECT_EQ(m.masterVolume, 0);
  EXPECT_EQ(m.limiterThreshold, (std::array<int, 3>{0, 0, 0}));
}

// Named bytes of each block kind: everything else is carried as 0 by the program.
bool isNamedByte(BlockKind kind, size_t i) {
  // An EQ band leaves only byte 7 unnamed, a crossover leaves bytes 2, 3, 6 and 7, and Main's
  // block names every byte but 1.
  switch (kind) {
    case BlockKind::Output:
      return i <= 4;
    case BlockKind::Crossover:
      return i == 0 || i == 1 || i == 4 || i == 5;
    case BlockKind::Limiter:
      return i <= 2;
    case BlockKind::EqBand:
      return i <= 6;
    case BlockKind::Main:
      return i != 1;
  }
  return false;
}

// In-range values that differ from block to block, junk in every unnamed byte and in
// the reserved tail.
GroupImage variedImage() {
  GroupImage img;
  // 0xEE goes into every byte first, so any unnamed or tail byte that survived encoding would
  // show.
  img.fill(0xEE);
  // k numbers the blocks from 1 in imageBlocks order, so each block's values differ. The round
  // trip below needs every named value to survive decoding unclamped.
  int k = 0;
  for (const auto& b : imageBlocks()) {
    uint8_t* p = img.data() + b.offset;
    ++k;
    switch (b.kind) {
      case BlockKind::Output:
        p[0] = static_cast<uint8_t>(180 + k), p[1] = k % 2, p[2] = static_cast<uint8_t>(k * 13), p[3] = 1,
        p[4] = 1;
        break;
      case BlockKind::Crossover:
        p[0] = static_cast<uint8_t>(k), p[1] = k % 9, p[4] = static_cast<uint8_t>(240 - k),
        p[5] = (k + 4) % 9;
        break;
      case BlockKind::Limiter:
        p[0] = static_cast<uint8_t>(k % 20), p[1] = k % 7, p[2] = (k + 3) % 7;
        break;
      case BlockKind::EqBand:
        p[0] = static_cast<uint8_t>(k * 6), p[1] = k % 3, p[2] = static_cast<uint8_t>(k * 5), p[3] = 0,
        p[4] = static_cast<uint8_t>(180 - k), p[5] = 0, p[6] = static_cast<uint8_t>(k * 5);
        break;
      case BlockKind::Main:
        // Main gets recoup 1, master volume 0x012C = 300, delay 0x019C = 412, polarity 1 and BTL
        // 1.
        p[0] = 1, p[2] = 0x2C, p[3] = 0x01, p[4] = 0x9C, p[5] = 0x01, p[6] = 1, p[7] = 1;
        break;
    }
  }
  return img;
}

TEST(GroupImage, VariedImageDecodesAndEncodesBack) {
  const GroupImage img = variedImage();
  const auto m = decodeImageText(replyText(img, 0x22));
  ASSERT_TRUE(m);
  // A few fields read straight off the layout.
  EXPECT_EQ(m->gain[1], img[72]);
  EXPECT_EQ(m->delay[0], img[2] | img[3] << 8);
  EXPECT_EQ(m->delay[3], 412);
  EXPECT_EQ(m->masterVolume, 300);
  EXPECT_EQ(m->polarity[3], 1);
  EXPECT_EQ(m->btl, 1);
  // Band slots 0-17 are the level outputs' and 18-23 Main's. Main's band 6 Q is byte 232 + 5·8 + 6
  // = 278, the last byte decoding reads.
  EXPECT_EQ(m->band[23].q, img[278]);
  EXPECT_EQ(m->band[6].freq, img[96]);
  EXPECT_EQ(m->crossover[3].lpfFreq, img[228]);
  EXPECT_EQ(m->limiterRelease[2], img[162]);

  GroupImage expected = img;
  // On re-encoding, the tail and every unnamed byte become 0, and named bytes come back as they
  // were.
  std::fill(expected.begin() + kReservedTailOffset, expected.end(), 0);
  for (const auto& b : imageBlocks())
    for (size_t i = 0; i < kBlockSize; ++i)
      if (!isNamedByte(b.kind, i)) expected[b.offset + i] = 0;
  EXPECT_EQ(toHex(encodeImage(*m)), toHex(expected));
}

TEST(GroupImage, LowerCaseTextDecodesTheSame) {
  std::string text = replyText(variedImage());
  const auto upper = decodeImageText(text);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(decodeImageText(text), upper);
}

TEST(GroupImage, DecodeClampsExactlyTheListedFields) {
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    std::function<int(const ParamModel&)> field;
    int expected;
  };
  // Gains, band type, Q, frequency, both band gains and slopes clamp to their tops; Low's gain
  // stops at 200 while High's and Mid's stop at 250. A two-byte PEQ gain of 0x0100 = 256 clamps to
  // 180.
  const Case cases[] = {
      {"High gain 255", 0, {255}, [](auto& m) { return m.gain[0]; }, 250},
      {"Mid gain 251", 72, {251}, [](auto& m) { return m.gain[1]; }, 250},
      {"Low gain 250", 144, {250}, [](auto& m) { return m.gain[2]; }, 200},
      {"Low gain 200", 144, {200}, [](auto& m) { return m.gain[2]; }, 200},
      {"band type 5", 25, {5}, [](auto& m) { return m.band[0].type; }, 2},
      {"band Q 200", 30, {200}, [](auto& m) { return m.band[0].q; }, 179},
      {"band freq 250", 96, {250}, [](auto& m) { return m.band[6].freq; }, 243},
      {"PEQ gain high byte", 26, {0x00, 0x01}, [](auto& m) { return m.band[0].peqGain; }, 180},
      {"shelf gain 181", 28, {181, 0}, [](auto& m) { return m.band[0].shelfGain; }, 180},
      {"HPF freq 244", 8, {244}, [](auto& m) { return m.crossover[0].hpfFreq; }, 243},
      {"HPF slope 255", 9, {255}, [](auto& m) { return m.crossover[0].hpfSlope; }, 8},
      {"LPF slope 9", 157, {9}, [](auto& m) { return m.crossover[2].lpfSlope; }, 8},
      {"Main LPF freq 255", 228, {255}, [](auto& m) { return m.crossover[3].lpfFreq; }, 243},
      {"Main band 6 Q, last byte read", 278, {255}, [](auto& m) { return m.band[23].q; }, 179},
      {"Main band 1 type 7", 233, {7}, [](auto& m) { return m.band[18].type; }, 2},
      // Taken as they come.
      {"delay 65535", 2, {0xFF, 0xFF}, [](auto& m) { return m.delay[0]; }, 65535},
      {"Main delay 413", 220, {0x9D, 0x01}, [](auto& m) { return m.delay[3]; }, 413},
      {"master volume 1024", 218, {0x00, 0x04}, [](auto& m) { return m.masterVolume; }, 1024},
      {"threshold 30", 88, {30}, [](auto& m) { return m.limiterThreshold[1]; }, 30},
      {"attack 200", 17, {200}, [](auto& m) { return m.limiterAttack[0]; }, 200},
      {"release 7", 162, {7}, [](auto& m) { return m.limiterRelease[2]; }, 7},
      {"on 7", 73, {7}, [](auto& m) { return m.on[1]; }, 7},
      {"polarity 2", 148, {2}, [](auto& m) { return m.polarity[2]; }, 2},
      {"recoup 2", 216, {2}, [](auto& m) { return m.recoup; }, 2},
      {"BTL 3", 223, {3}, [](auto& m) { return m.btl; }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GroupImage img = neutralImage();
    std::copy(c.bytes.begin(), c.bytes.end(), img.begin() + static_cast<std::ptrdiff_t>(c.offset));
    const auto m = decodeImageText(replyText(img));
    ASSERT_TRUE(m);
    EXPECT_EQ(c.field(*m), c.expected);
  }
}

TEST(GroupImage, UnclampedValuesHaveSafeViews) {
  GroupImage img = neutralImage();
  img[2] = 0xFF, img[3] = 0xFF;      // High delay 65535
  img[218] = 0x00, img[219] = 0x04;  // master volume 1024
  img[16] = 30;                      // High threshold beyond the list
  const ParamModel m = decodeImage(img);
  // Held values past a control's end give views that stop there: delay 65535 sits at slider
  // position 412 and volume 1024 at 301. A threshold past the list is item -1, and table lookups
  // clamp to the first and last entries.
  EXPECT_EQ(m.delaySliderPosition(0), 412);
  EXPECT_EQ(m.masterVolumeSliderPosition(), 301);
  EXPECT_EQ(listItem(m.limiterThreshold[0], LimiterThresholdList.size()), -1);
  EXPECT_EQ(listItem(19, LimiterThresholdList.size()), 19);
  EXPECT_EQ(tableEntry(FreqTable, 300), 21900);
  EXPECT_EQ(tableEntry(FreqTable, -1), 19.7);
  // The held value goes back out as it came, not wrapped.
  EXPECT_EQ(encodeImage(m)[2], 0xFF);
  EXPECT_EQ(encodeImage(m)[219], 0x04);
}

TEST(GroupImage, ShortOrDamagedTextIsRefused) {
  const std::string text = replyText(variedImage());
  EXPECT_TRUE(decodeImageText(text.substr(0, 578)));  // bytes up to 278 are all decoding needs
  // Text is 20 header characters then two per image byte, so 578 = 20 + 2 × 279 covers image bytes
  // 0 to 278. 577 splits the last pair.
  EXPECT_FALSE(decodeImageText(text.substr(0, 577)));
  // imageFromText keeps every byte, so it needs the whole frame.
  EXPECT_FALSE(imageFromText(text.substr(0, 659)));
  std::string bad = text;
  // This is the first digit of image byte 100, and a non-hex digit there spoils both readings.
  bad[20 + 2 * 100] = 'G';
  EXPECT_FALSE(decodeImageText(bad));
  EXPECT_FALSE(imageFromText(bad));
  bad = text;
  bad[20 + 2 * 300] = 'Z';  // in the reserved tail: decoding never reads it
  EXPECT_TRUE(decodeImageText(bad));
  // Pass-through reads the tail as well, so the same damage refuses it.
  EXPECT_FALSE(imageFromText(bad));
}

TEST(GroupImage, PassThroughKeepsEveryByte) {
  GroupImage img = variedImage();
  img[25] = 7;  // band type the editor would show as "HS"
  // Low gain 250 would clamp to 200 on decoding; the pass-through keeps it, and the frame's
  // address does not enter the image.
  img[144] = 250;
  const auto out = imageFromText(replyText(img, 0x33));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, img);
}

TEST(GroupImage, BlockTable) {
  struct Case {
    int slot;
    size_t offset;
    BlockAddress address;
  };
  // Slots 1-9 are the level outputs' output, crossover and limiter blocks at {output, 0..2}, and
  // 10-27 their bands at {output, 3..8}. 28 is Main's block {3,0}, 30-35 Main's bands {5..10,0},
  // and 36 Main's crossover {4,0}.
  const Case cases[] = {{1, 0, {0, 0}},    {2, 8, {0, 1}},    {3, 16, {0, 2}},   {4, 72, {1, 0}},
                        {9, 160, {2, 2}},  {10, 24, {0, 3}},  {15, 64, {0, 8}},  {16, 96, {1, 3}},
                        {27, 208, {2, 8}}, {28, 216, {3, 0}}, {30, 232, {5, 0}}, {35, 272, {10, 0}},
                        {36, 224, {4, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const auto b = blockOfSlot(c.slot);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->offset, c.offset);
    EXPECT_EQ(b->address, c.address);
    EXPECT_EQ(blockOf(b->kind, b->index)->slot, c.slot);
  }
  // Slot 29, between Main's block and its bands, names nothing, and neither do 0, 37 or 50.
  for (int slot : {0, 29, 37, 50}) EXPECT_FALSE(blockOfSlot(slot)) << slot;
  EXPECT_FALSE(blockOf(BlockKind::Limiter, kMainOutput));
  // The blocks tile bytes 0..279 exactly once.
  std::set<size_t> offsets;
  for (const auto& b : imageBlocks()) offsets.insert(b.offset);
  // That makes 35 blocks: 9 for each level output and 8 for Main.
  EXPECT_EQ(offsets.size(), 35u);
  EXPECT_EQ(*offsets.rbegin(), 272u);
  // Every multiple of 8 below 280 starts a block, so the 35 distinct offsets leave no gap and no
  // overlap.
  for (size_t o = 0; o < kReservedTailOffset; o += kBlockSize) EXPECT_TRUE(offsets.count(o)) << o;
}

// A parameter frame's block lands where the device stores it, and the edit path's frame turns the old
// image into the edited one.
TEST(GroupImage, ABlockFrameAppliesToAnImage) {
  struct Case {
    BlockAddress address;
    size_t offset;  // SIZE_MAX for an address no block has
  };
  // An address no block has leaves the image untouched: a tenth block of an output, a Main address
  // past 10, or Main's block index 1.
  const Case cases[] = {{{0, 0}, 0},        {{1, 3}, 96},        {{2, 8}, 208},
                        {{3, 0}, 216},      {{4, 0}, 224},       {{10, 0}, 272},
                        {{0, 9}, SIZE_MAX}, {{11, 0}, SIZE_MAX}, {{3, 1}, SIZE_MAX}};
  // Eight distinct bytes fill one block, so a copy at the wrong offset would show.
  const Block payload{1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    GroupImage image = neutralImage();
    const GroupImage before = image;
    EXPECT_EQ(applyBlock(image, c.address, payload), c.offset != SIZE_MAX);
    GroupImage want = before;
    if (c.offset != SIZE_MAX) std::copy(payload.begin(), payload.end(), want.begin() + c.offset);
    EXPECT_EQ(image, want);
  }
  GroupImage image = neutralImage();
  // A payload one byte short is refused and changes nothing.
  EXPECT_FALSE(applyBlock(image, {0, 0}, std::span(payload).first(7)));
  EXPECT_EQ(image, neutralImage());

  ParamModel model = decodeImage(neutralImage());
  SystemBlock settings;
  // editParam updates the model and returns the block write it sends. Applying that block to the
  // old image must give the new model's full encoding.
  const BlockWrite w = editParam(model, settings, *findParam("low.eq4.freq"), 77, 1);
  image = neutralImage();
  ASSERT_TRUE(applyBlock(image, w.address, w.payload));
  EXPECT_EQ(image, encodeImage(model));
}

}  // namespace
}  // namespace audiodsp
