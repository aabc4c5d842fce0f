// A restore told before it is made: the fields it changes, read from the device with nothing written,
// and its frames and time, which are those the restore then sends.
#include "client/restore_preview.h"

#include <gtest/gtest.h>

#include "client/client_fixture.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::markedGroup;
using testing::simDevices;

std::string groupLine(uint8_t group, uint8_t command, const GroupImage& image) {
  return toHex(buildFrame(0x00, kTypeData, group, command, 0, image));
}

bool anyWrite(const std::vector<WireEvent>& sent) {
  for (const WireEvent& e : sent)
    if (e.bytes.size() > 4 && e.bytes[4] == kTypeWrite) return true;
  return false;
}

GroupImage withHighGain(int index) {
  DeviceParams p{decodeImage(neutralImage()), 0};
  p.group.gain[0] = index;
  return encodeImage(p.group);
}

TEST(RestorePreview, AGroupRestoreIsToldWithItsChangesFramesAndTimeAndNothingIsWritten) {
  ClientFixture fx(simDevices({1}));
  SimDevice& device = *fx.line.device(1);
  device.currentGroup = neutralImage();
  const GroupImage file = withHighGain(170);  // -3 dB
  const std::string text = groupLine(0, kCmdCurrentGroup, file);

  RestorePreview preview;
  ASSERT_TRUE(previewGroupRestore(fx.client, 1, text, preview).ok());
  ASSERT_EQ(preview.groups.size(), 1u);
  EXPECT_EQ(preview.groups[0].slot, 0);
  ASSERT_EQ(preview.groups[0].differences.size(), 1u);
  EXPECT_EQ(differenceText(preview.groups[0].differences[0]), "high.gain: 0.0 -> -3.0");
  EXPECT_FALSE(anyWrite(fx.sent));
  EXPECT_EQ(device.currentGroup, neutralImage());

  // Header, body 100 ms after the header has left, then the read back.
  const RestorePlan& plan = preview.plan;
  ASSERT_EQ(plan.frames.size(), 3u);
  EXPECT_EQ(plan.frames[0].bytes, groupWrite(0x00, file).header);
  EXPECT_EQ(plan.frames[1].bytes, groupWrite(0x00, file).body);
  EXPECT_EQ(plan.frames[2].bytes, groupReadFrame(0x00, 0));
  EXPECT_EQ(plan.frames[1].atMicros, 10'416u + 100'000u);
  EXPECT_EQ(plan.frames[2].atMicros, 110'416u + 335'416u);
  EXPECT_EQ(plan.micros, 445'832u + 12'500u + 345'833u);

  // The restore itself sends these frames at these times; it takes longer only by the device's answer.
  // Its pauses run on a millisecond clock and start at the millisecond, so each may end up to 1 ms early.
  fx.sent.clear();
  const uint64_t start = fx.loop.micros();
  ASSERT_TRUE(restoreGroup(fx.client, 1, text).ok());
  const uint64_t took = fx.loop.micros() - start;
  ASSERT_EQ(fx.sent.size(), plan.frames.size());
  for (size_t i = 0; i < plan.frames.size(); ++i) {
    EXPECT_EQ(fx.sent[i].bytes, plan.frames[i].bytes);
    EXPECT_LE(fx.sent[i].startMicros - fx.sent[0].startMicros, plan.frames[i].atMicros);
    EXPECT_GE(fx.sent[i].startMicros - fx.sent[0].startMicros + 1'000, plan.frames[i].atMicros);
  }
  // The simulated device answers 5 ms after a request.
  EXPECT_GE(took, plan.micros + 5'000 - 1'000);
  EXPECT_LE(took, plan.micros + 7'000);
  EXPECT_EQ(device.currentGroup, file);
}

TEST(RestorePreview, ABankRestoreIsToldSlotBySlotAndTakesWhatItSaid) {
  ClientFixture fx(simDevices({1}));
  SimDevice& device = *fx.line.device(1);
  std::vector<std::string> lines;
  for (uint8_t s = 1; s <= 20; ++s) {
    device.storedGroups[s - 1] = neutralImage();
    lines.push_back(groupLine(s, kCmdStoredGroup, s == 4 ? withHighGain(120) : neutralImage()));
  }
  RestorePreview preview;
  int progress = 0;
  ASSERT_TRUE(previewBankRestore(fx.client, 1, lines, preview, [&](int done, int) { progress = done; }).ok());
  EXPECT_EQ(progress, 20);
  EXPECT_FALSE(anyWrite(fx.sent));
  ASSERT_EQ(preview.groups.size(), 20u);
  for (const GroupChanges& g : preview.groups) {
    SCOPED_TRACE(g.slot);
    if (g.slot != 4) {
      EXPECT_TRUE(g.differences.empty());
      continue;
    }
    ASSERT_EQ(g.differences.size(), 1u);
    EXPECT_EQ(differenceText(g.differences[0]), "high.gain: 0.0 -> -8.0");
  }
  const RestorePlan& plan = preview.plan;
  ASSERT_EQ(plan.frames.size(), 60u);  // 20 headers and bodies, 20 reads back
  // Header, 50 ms, body, a second, the next header.
  EXPECT_EQ(plan.frames[2].atMicros, 10'416u + 50'000u + 335'416u + 1'000'000u);
  EXPECT_EQ(plan.frames[40].bytes, blockReadFrame(0x00, 1));

  fx.sent.clear();
  const uint64_t start = fx.loop.micros();
  ASSERT_TRUE(restoreBank(fx.client, 1, lines, {}).ok());
  const uint64_t took = fx.loop.micros() - start;
  ASSERT_EQ(fx.sent.size(), plan.frames.size());
  for (size_t i = 0; i < plan.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fx.sent[i].bytes, plan.frames[i].bytes);
    // The writes keep their times but for the millisecond each pause before them may lose; each read
    // back waits for the device's answer to the one before.
    if (i <= 40) {
      const uint64_t at = fx.sent[i].startMicros - fx.sent[0].startMicros;
      EXPECT_LE(at, plan.frames[i].atMicros);
      EXPECT_GE(at + i * 1'000, plan.frames[i].atMicros);
    }
  }
  EXPECT_GE(took + 39 * 1'000, plan.micros + 20 * 5'000);
  EXPECT_LE(took, plan.micros + 20 * 7'000);
}

}  // namespace
}  // namespace audiodsp
