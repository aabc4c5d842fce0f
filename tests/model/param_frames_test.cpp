/*
 * Checks how ParamFrames turns the model and the settings block into wire frames held in a
 * SendTable, one frame per slot, and how it tells a listener about changes. The fixture hands one
 * ParamFrames references to its own model, settings, table, port flag, target and receive text,
 * plus two recording callbacks. Each test can therefore change a field, call build, edit,
 * buildSystem or a take method, and then read the slots and the recordings directly. Building only
 * fills a slot and marks it pending, so later builds of the same slot replace it. Building the
 * settings block also clears the receive text and retargets unless the target is broadcast.
 */
#include "model/param_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/wire_bytes.h"

namespace audiodsp {
namespace {

using testing::wire;

// Every member is shared by reference with the ParamFrames below, so writing model, system, target
// or portOpen in a test is what the next build sees.
class ParamFramesTest : public ::testing::Test {
 protected:
  std::string slotHex(int slot) const { return toHex(table.frame(slot)); }
  // Scans slots 1 to kSlots in ascending order, so the result reads in slot order whatever order
  // the builds ran in.
  std::vector<int> pendingSlots() const {
    std::vector<int> out;
    for (int s = 1; s <= SendTable::kSlots; ++s)
      if (table.pending(s)) out.push_back(s);
    return out;
  }

  ParamModel model;
  SystemBlock system;
  SendTable table;
  bool portOpen = true;
  DeviceTarget target;                // device 1, address 00
  // Non-empty on purpose: only buildSystem is expected to empty it, and the tests check that every
  // other path leaves it as it is.
  std::string rxText = "A5A5A50052";  // a reply still arriving
  std::vector<int> retargets;
  std::vector<ParamChange> changes;
  // The retarget callback writes the new number into the shared target as well as recording it, so
  // frames built after a retarget carry the new address in byte 3.
  ParamFrames frames{{model, system, table, [this] { return portOpen; }, target, rxText,
                      [this](int n) {
                        retargets.push_back(n);
                        target.number = n;
                      },
                      [this](const ParamChange& c) { changes.push_back(c); }}};
};

// What a listener needs to give a change back: the key the value landed in, the stored values, and
// which changes belong together.
TEST_F(ParamFramesTest, ChangesAreToldUnderTheKeyTheyLandIn) {
  using enum ParamSource;
  model.band[2].type = 1;  // high eq3, a low shelf: its gain in force is the shelf gain
  // The shelf gain moves from its start value to 30 and goes out as change group 1.
  frames.edit({ParamField::EqGain, 0, 2}, 30);
  frames.edit({ParamField::EqGain, 0, 2}, 30);  // the same value again changes nothing
  // Edits after beginDrag share one group number (2 below), so a listener can take the frequency
  // and the gain of one drag back together.
  frames.beginDrag();
  frames.edit({ParamField::EqFreq, 0, 2}, 100, Drag);
  frames.edit({ParamField::EqGain, 0, 2}, 31, Drag);
  frames.edit({ParamField::Threshold}, 7);
  // The group differs from the model in type, PEQ gain and volume only; its shelf gain is already
  // 31, so takeGroup tells exactly those three changes, all under group 4.
  ParamModel group = model;
  group.band[2].type = 0;
  group.band[2].peqGain = 5;
  group.masterVolume = 120;
  frames.takeGroup(group);
  // Threshold 7 is already held, so the expected list holds no entry for this call.
  frames.takeSettings(SystemBlock{1, 0, 0, 7});  // the threshold as it is
  frames.takeSettings(SystemBlock{1, 0, 0, 9});
  const int shelfStart = ParamModel{}.band[2].shelfGain;
  const int peqStart = ParamModel{}.band[2].peqGain;
  const std::vector<ParamChange> expected = {
      {"high.eq3.shelf-gain", shelfStart, 30, Editor, 1},
      {"high.eq3.freq", ParamModel{}.band[2].freq, 100, Drag, 2},
      {"high.eq3.shelf-gain", 30, 31, Drag, 2},
      {"device.threshold", 0, 7, Editor, 3},
      // eqN.gain only names one of the two gains; an image tells the gains themselves.
      {"high.eq3.type", 1, 0, Image, 4},
      {"high.eq3.peq-gain", peqStart, 5, Image, 4},
      {"main.volume", ParamModel{}.masterVolume, 120, Image, 4},
      {"device.threshold", 7, 9, Image, 5},
  };
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(model, group);
}

TEST_F(ParamFramesTest, FramesAreExactOnTheWire) {
  // The High output block goes out as payload bytes 10 to 17: gain 200 (C8), on 1, delay 300
  // little-endian (2C 01), polarity 1, then three zeros.
  model.gain[0] = 200;
  model.on[0] = 1;
  model.delay[0] = 300;
  model.polarity[0] = 1;
  frames.build(1);
  EXPECT_EQ(slotHex(1), toHex(wire("A5 A5 A5 00 A1 00 00 00 00 08 C8 01 2C 01 01 00 00 00 4C AA")));

  // 301 is the top of the slider and goes out as 2D 01 at payload bytes 2 and 3 of the Main block.
  // The Main delay is still 0, so bytes 4 and 5 stay 00.
  model.masterVolume = 301;
  frames.build(28);
  EXPECT_EQ(slotHex(28), toHex(wire("A5 A5 A5 00 A1 00 03 00 00 08 00 00 2D 01 00 00 00 00 86 AA")));
  // Both builds stay pending side by side, since building never sends anything.
  EXPECT_EQ(pendingSlots(), (std::vector<int>{1, 28}));

  target = DeviceTarget::device(6);  // address 05
  model.crossover[0] = {10, 3, 200, 8};
  model.limiterThreshold[2] = 19, model.limiterAttack[2] = 6, model.limiterRelease[2] = 2;
  model.band[18] = {136, 2, 44, 180, 179};
  model.band[17] = {243, 1, 0, 120, 4};
  model.crossover[3] = {1, 2, 3, 4};
  model.recoup = 1, model.delay[3] = 412, model.polarity[3] = 1, model.btl = 1;
  struct Case {
    const char* name;
    std::function<void()> build;
    int slot;
    const char* bytes;
  };
  const Case cases[] = {
      {"High crossover", [&] { frames.build(2); }, 2,
       "A5 A5 A5 05 A1 00 00 01 00 08 0A 03 00 00 C8 08 00 00 64 AA"},
      {"Low limiter", [&] { frames.build(9); }, 9,
       "A5 A5 A5 05 A1 00 02 02 00 08 13 06 02 00 00 00 00 00 BB AA"},
      {"Main band 1", [&] { frames.build(30); }, 30,
       "A5 A5 A5 05 A1 00 05 00 00 08 88 02 2C 00 B4 00 B3 00 08 AA"},
      {"Low band 6", [&] { frames.build(27); }, 27,
       "A5 A5 A5 05 A1 00 02 08 00 08 F3 01 00 00 78 00 04 00 28 AA"},
      {"Main crossover", [&] { frames.build(36); }, 36,
       "A5 A5 A5 05 A1 00 04 00 00 08 01 02 00 00 03 04 00 00 AC AA"},
      {"Main delay goes in the Main block",
       [&] {
         // The Main block carries recoup, the volume (still 301), the delay 412 (9C 01), polarity
         // and btl together. So editing the delay rewrites slot 28 with all of them, as the last
         // payload shows.
         frames.edit({ParamField::Delay, kMainOutput}, 412);
       },
       28, "A5 A5 A5 05 A1 00 03 00 00 08 01 00 2D 01 9C 01 01 01 1F AA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing between cases lets each case assert that its build marked only its own slot.
    table.clearAll();
    c.build();
    EXPECT_EQ(slotHex(c.slot), toHex(wire(c.bytes)));
    EXPECT_EQ(pendingSlots(), (std::vector<int>{c.slot}));
  }
}

TEST_F(ParamFramesTest, EachBandSlotBuildsItsOwnFrame) {
  for (int s = 0; s < kBandSlotCount; ++s) {
    SCOPED_TRACE(s);
    table.clearAll();
    frames.build(blockOf(BlockKind::EqBand, s)->slot);
    // Bands 0 to 17 belong to High, Mid and Low and take slots 10 to 27; bands 18 to 23 belong to
    // Main and take slots 30 to 35. For example, band 7 goes to slot 17 with header bytes 1 and 4,
    // and band 20 goes to slot 32 with bytes 7 and 0.
    const int slot = s < 18 ? 10 + s : 30 + s - 18;
    EXPECT_EQ(pendingSlots(), (std::vector<int>{slot}));
    const auto& f = table.frame(slot);
    EXPECT_EQ(f[6], s < 18 ? s / 6 : 5 + s - 18);
    EXPECT_EQ(f[7], s < 18 ? 3 + s % 6 : 0);
    EXPECT_EQ(f[10], model.band[s].freq);
  }
}

TEST_F(ParamFramesTest, RepeatedEditsLeaveOneFrameWithTheLastState) {
  for (int gain : {130, 140, 150}) {
    model.band[7].peqGain = gain;
    // Each build overwrites slot 17 instead of queueing another frame. Frame byte 12 is payload
    // byte 2, the PEQ gain, so only 150 survives.
    frames.build(17);
  }
  EXPECT_EQ(pendingSlots(), (std::vector<int>{17}));
  EXPECT_EQ(table.lowestPending(), 17);
  EXPECT_EQ(table.frame(17)[12], 150);
}

TEST_F(ParamFramesTest, NothingIsBuiltWhileClosedOrSwitchedOff) {
  // The first pass closes the port but leaves building on; the second opens the port but switches
  // building off. Either one alone must stop every build, including the settings build with its
  // side effects.
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "port closed" : "building off");
    portOpen = !closed;
    frames.setEnabled(closed);
    for (int slot = 1; slot <= SendTable::kFrameSlots; ++slot) frames.build(slot);
    frames.buildSystem(9);
    EXPECT_EQ(pendingSlots(), std::vector<int>{});
    EXPECT_EQ(table.frame(1), SendTable::Frame{});
    EXPECT_EQ(table.frame(29), SendTable::Frame{});
    EXPECT_EQ(rxText, "A5A5A50052");
    EXPECT_EQ(target.wire(), 0x00);
    EXPECT_TRUE(retargets.empty());
  }
  // Both conditions have to be restored before a build marks a slot again.
  frames.setEnabled(true);
  portOpen = true;
  frames.build(1);
  EXPECT_EQ(pendingSlots(), (std::vector<int>{1}));
}

TEST_F(ParamFramesTest, OutOfRangeSlotsBuildNothing) {
  // Slots run from 1 to 36, so 0 and 37 are the first values outside on each side.
  for (int slot : {0, 37, 50, -1}) frames.build(slot);
  EXPECT_EQ(pendingSlots(), std::vector<int>{});
}

TEST_F(ParamFramesTest, SystemBlockRetargetsAfterBuilding) {
  system = {3, 2, 1, 0x0C};  // as the device last reported them
  // The frame still carries address 00 because it is built before the retarget. The number 5 sits
  // at frame byte 13 (payload byte 3), and the target then becomes device 5, which is address 04.
  frames.buildSystem(5);
  EXPECT_EQ(slotHex(29), toHex(wire("A5 A5 A5 00 A1 00 21 00 00 08 03 02 01 05 00 0C 00 00 81 AA")));
  EXPECT_EQ(pendingSlots(), (std::vector<int>{29}));
  // Any partly received reply is dropped once the device is told to change its number.
  EXPECT_EQ(rxText, "");
  EXPECT_EQ(target.wire(), 4);
  EXPECT_EQ(retargets, (std::vector<int>{5}));

  // Frames built afterwards go to the new address.
  frames.build(1);
  EXPECT_EQ(table.frame(1)[3], 0x04);
}

TEST_F(ParamFramesTest, SystemBlockInBroadcastKeepsTheTarget) {
  // Broadcast frames carry FF as the address, and the target stays broadcast after the settings
  // build, although the receive text is still cleared.
  target.broadcast = true;
  system = {3, 2, 1, 0x0C};
  frames.buildSystem(5);
  EXPECT_EQ(slotHex(29), toHex(wire("A5 A5 A5 FF A1 00 21 00 00 08 03 02 01 05 00 0C 00 00 7E AA")));
  EXPECT_EQ(rxText, "");
  EXPECT_EQ(target.wire(), kBroadcastAddress);
  EXPECT_TRUE(retargets.empty());
}

TEST_F(ParamFramesTest, DeviceNumberZeroNeverBecomesTheBroadcastAddress) {
  target = DeviceTarget::device(8);  // address 07
  // Number 0 still goes out in the payload, but it triggers no retarget, so the target keeps
  // address 07.
  frames.buildSystem(0);
  EXPECT_EQ(table.frame(29)[13], 0x00);
  EXPECT_EQ(target.wire(), 0x07);
  EXPECT_TRUE(retargets.empty());
}

// Bytes 0, 1, 2 and 5 go back as the device reported them (the dispatcher takes them from its
// reply); byte 3 is the number the device is to take.
TEST(SystemBlockBytes, CarryTheReportedBytesAndTheNumberToTake) {
  const SystemBlock sys{0x04, 0xAB, 0x0C, 0x1D};
  // bytes(n) puts the number at byte 3 and zeros at 4, 6 and 7, so stale values there never go
  // back to the device.
  EXPECT_EQ(sys.bytes(9), (Block{0x04, 0xAB, 0x0C, 9, 0, 0x1D, 0, 0}));
}

TEST_F(ParamFramesTest, UnnamedBytesOfAReceivedImageGoOutAsZero) {
  GroupImage img = neutralImage();
  // Blocks are 8 bytes long: the High output block starts at image offset 0 and High band 1 at
  // offset 24.
  img[5] = img[6] = img[7] = 0x55;  // High output block, unnamed bytes
  img[24 + 7] = 0x66;               // High band 1, unnamed byte 7
  model = decodeImage(img);
  frames.build(1);
  frames.build(10);
  // The bytes set to 55 and 66 are not kept by decoding, so they go out as zeros beside the named
  // fields.
  EXPECT_EQ(slotHex(1), toHex(wire("A5 A5 A5 00 A1 00 00 00 00 08 C8 01 00 00 00 00 00 00 60 AA")));
  EXPECT_EQ(table.frame(10)[17], 0x00);
}

}  // namespace
}  // namespace audiodsp
