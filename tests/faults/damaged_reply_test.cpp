// A reply damaged on the way (its check byte or end byte wrong) is never applied: a recalled group
// that arrives damaged leaves the editor's model as it was, so none of it can go back to the device
// with the next edit, and the load ends by its own time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/faults_fixture.h"
#include "presets/preset_slots.h"

namespace audiodsp::testing {
namespace {

struct DamageCase {
  const char* name;
  size_t byte;  // of the 332-byte group reply
  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedGroup : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedGroup, LeavesTheModelAsItWasAndTheLoadTimesOut) {
  FormFixture fx;
  NoisyWire noisy(fx.wire, 1);
  MainForm& f = fx.open();
  f.session.routePath(kDemoPath, noisy);
  connectDemo(fx);
  SimDevice& device = *fx.line.device(1);
  device.storedGroups[2] = distinctGroup(5);
  const ParamModel before = f.model;
  ASSERT_EQ(before, decodeImage(device.currentGroup));

  auto& slots = *f.part<PresetSlots>();
  slots.loadList.userSelect(2);
  slots.loadButton.userClick();
  // The recall has gone out; the next bytes to arrive are the group's.
  noisy.damageByte(GetParam().byte, 0x01);
  fx.run(2000);
  EXPECT_EQ(device.currentGroup, device.storedGroups[2]);  // the device did recall it
  EXPECT_EQ(noisy.changed, 1);
  EXPECT_EQ(f.model, before);
  EXPECT_TRUE(f.session.awaiting(Awaited::PresetLoad));
  fx.run(8200);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kExchangeTimeout});
  EXPECT_EQ(f.model, before);
  // The line ends while the noisy wire it was routed through still exists.
  f.session.closePort();
}

INSTANTIATE_TEST_SUITE_P(Replies, DamagedGroup,
                         ::testing::Values(DamageCase{"CheckByte", 330}, DamageCase{"EndByte", 331}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace audiodsp::testing
