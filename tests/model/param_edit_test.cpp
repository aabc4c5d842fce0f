// The edit path: a key's value goes into the group or the settings, and the write of the block that
// carries it comes out, with the master volume as the slider shows it.
#include "model/param_edit.h"

#include <gtest/gtest.h>

#include "support/wire_bytes.h"

namespace audiodsp {
namespace {

// A drag stores the frequency and the gain in force: the PEQ gain of a peaking band, the shelf gain
// of a shelf. The other gain and Q stay.
TEST(ParamEdit, ADragSetsTheFrequencyAndOnlyTheGainInForce) {
  ParamModel m;
  SystemBlock system;
  const auto drag = [&](int slot, int freq, int gain) {
    const int output = slot / kBandsPerOutput, band = slot % kBandsPerOutput;
    editParam(m, system, {ParamField::EqFreq, output, band}, freq, 1);
    return editParam(m, system, {ParamField::EqGain, output, band}, gain, 1);
  };
  EqBand& shelf = m.band[7];
  shelf = {50, 1, 140, 100, 9};
  const BlockWrite write = drag(7, 70, 121);
  EXPECT_EQ(shelf.freq, 70);
  EXPECT_EQ(shelf.shelfGain, 121);
  EXPECT_EQ(shelf.peqGain, 140);  // back to PEQ later, the band shows the gain it had
  EXPECT_EQ(shelf.q, 9);
  EXPECT_EQ(write, (BlockWrite{17, {1, 4}, {70, 1, 140, 0, 121, 0, 9, 0}}));

  EqBand& peaking = m.band[20];
  peaking = {50, 0, 140, 100, 9};
  drag(20, 243, 0);
  EXPECT_EQ(peaking.freq, 243);
  EXPECT_EQ(peaking.peqGain, 0);
  EXPECT_EQ(peaking.shelfGain, 100);
}

// A device volume beyond the slider goes out as the slider's end with any edit of the Main block;
// the model keeps what the device holds until the volume itself is edited.
TEST(ParamEdit, MainBlockWritesCarryTheVolumeTheSliderShows) {
  ParamModel m;
  SystemBlock system;
  m.masterVolume = 400;
  const BlockWrite delay = editParam(m, system, {ParamField::Delay, kMainOutput}, 300, 1);
  EXPECT_EQ(delay, (BlockWrite{28, {3, 0}, {0, 0, 0x2D, 0x01, 0x2C, 0x01, 0, 0}}));
  EXPECT_EQ(m.masterVolume, 400);
  EXPECT_EQ(encodeBlock(m, *blockOf(BlockKind::Main, kMainOutput))[3], 0x01);
  EXPECT_EQ(encodeBlock(m, *blockOf(BlockKind::Main, kMainOutput))[2], 0x90);  // 400 as held

  const BlockWrite volume = editParam(m, system, {ParamField::Volume, kMainOutput}, 1, 1);
  EXPECT_EQ(volume.payload, (Block{0, 0, 0x01, 0x00, 0x2C, 0x01, 0, 0}));
  EXPECT_EQ(m.masterVolume, 1);
}

// The threshold lives in the settings block, which carries back what the device reported and the
// number the device keeps.
TEST(ParamEdit, TheThresholdGoesOutInTheSettingsBlock) {
  ParamModel m;
  SystemBlock system = SystemBlock::of(Block{3, 2, 1, 7, 9, 0x0C, 9, 9});
  EXPECT_EQ(system.threshold, 0x0C);
  const BlockWrite write = editParam(m, system, {ParamField::Threshold}, 4, 7);
  EXPECT_EQ(write, (BlockWrite{kSystemFrameSlot, kSystemBlockAddress, {3, 2, 1, 7, 0, 4, 0, 0}}));
  EXPECT_EQ(m, ParamModel{});
}

// Several edits at once: one write per block, in image order, carrying the last edit of that block;
// blocks the edits leave as they were are not written unless asked for; the threshold on its own.
TEST(ParamEdit, ABatchWritesEachChangedBlockOnceInImageOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    bool unchangedToo;
    std::vector<int> slots;  // of the writes, in order
    bool settings;
    size_t warnings;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"main.eq1.freq", "1000"}, {"high.gain", "-3"}, {"high.mute", "true"}}, false, {1, 30}, false, 0, {}},
      // high.gain already 0 dB: nothing changes, nothing is written, unless every touched block is.
      {{{"high.gain", "0"}}, false, {}, false, 0, {}},
      {{{"high.gain", "0"}}, true, {1}, false, 0, {}},
      // Set and set back: the block is as it was.
      {{{"low.eq2.q", "2"}, {"low.eq2.q", "1"}}, false, {}, false, 0, {}},
      {{{"device.threshold", "60"}, {"low.gain", "-25"}}, false, {7}, true, 1, {}},
      {{{"high.gain", "-3"}, {"main.gain", "1"}},
       false,
       {},
       false,
       0,
       "main.gain: main has no gain; gain belongs to high, mid and low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.back().first);
    ParamModel m = decodeImage(neutralImage());
    SystemBlock system;
    const EditBatch batch = editParams(m, system, c.values, 2, c.unchangedToo);
    EXPECT_EQ(batch.error, c.error);
    std::vector<int> slots;
    for (const BlockWrite& w : batch.writes) {
      slots.push_back(w.slot);
      EXPECT_EQ(w, blockWrite(m, *blockOfSlot(w.slot)));  // the block as the edits left it
    }
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(batch.settings.has_value(), c.settings);
    if (batch.settings) {
      EXPECT_EQ(*batch.settings, systemWrite(system, 2));
    }
    EXPECT_EQ(batch.warnings.size(), c.warnings);
  }
}

}  // namespace
}  // namespace audiodsp
