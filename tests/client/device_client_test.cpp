/*
 * Tests DeviceClient against a simulated device on the virtual clock; each call returns only after
 * running the loop until it has a reply or gives up. Each test seeds the device's state and then
 * reads status and groups, writes blocks, images, names and system blocks, or probes. It checks
 * the data returned, the frames on the wire, the retries used and the virtual time spent. Noise,
 * drops, split replies, a silent device and a pulled line drive the retry and error paths.
 */
#include "client/device_client.h"

#include <gtest/gtest.h>

#include "client/client_fixture.h"
#include "protocol/line_time.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::markedGroup;
using testing::simDevices;
using Bytes = std::vector<uint8_t>;

TEST(DeviceClient, ReadsWhatTheDeviceHoldsAsFastAsTheRepliesCome) {
  ClientFixture fx(simDevices({2}));
  SimDevice& amp = *fx.line.device(2);
  // Marked groups make each byte distinct, so a shifted or mixed reply fails the comparison.
  amp.currentGroup = markedGroup(7);
  for (uint8_t s = 1; s <= 20; ++s) amp.storedGroups[s - 1] = markedGroup(s);
  amp.temperatureReading = 0x0C93;
  amp.attenuationDb = 3;

  // Address 0x01 reaches device 2, because the client's address is the device number minus one.
  const auto status = fx.client.status(0x01);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->temperatureReading, 0x0C93);
  EXPECT_EQ(status->attenuationDb, 3);
  EXPECT_EQ(fx.sent.back().bytes,
            (Bytes{0xA5, 0xA5, 0xA5, 0x01, 0xA2, 0x00, 0x2B, 0x00, 0x00, 0x00, 0x88, 0xAA}));

  const auto current = fx.client.currentGroup(0x01);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->frame, fx.replies.back().bytes);  // the reply as it came, for the files
  EXPECT_TRUE(std::equal(amp.currentGroup.begin(), amp.currentGroup.end(), current->data().begin()));

  // Twenty stored groups back to back: each request goes out as soon as the reply before it is whole.
  const uint64_t start = fx.loop.micros();
  for (uint8_t s = 1; s <= 20; ++s) {
    const auto stored = fx.client.storedGroup(0x01, s);
    ASSERT_TRUE(stored) << int(s);
    EXPECT_TRUE(
        std::equal(amp.storedGroups[s - 1].begin(), amp.storedGroups[s - 1].end(), stored->data().begin()));
  }
  const uint64_t perGroupMicros = lineMicros(12 + 332) + 5'000;  // the line, the device's delay
  // The bound allows each of the twenty reads its line time, the device delay and 2 ms, with no
  // room for a retry, and the next check confirms that none were used.
  EXPECT_LE(fx.loop.micros() - start, 20 * (perGroupMicros + 2'000));
  EXPECT_EQ(fx.client.retriesUsed(), 0);
}

TEST(DeviceClient, NoiseAndDropsAreAskedForAgainAndNeverUsed) {
  SimConfig cfg = simDevices({1});
  cfg.noiseP = 0.3;
  cfg.dropP = 0.2;
  cfg.seed = 7;
  // As the silent-device test shows, ClientOptions{100, 2} waits 100 ms of silence per try and
  // sends two retries, so this one allows six retries.
  ClientFixture fx(cfg, ClientOptions{100, 6});
  SimDevice& amp = *fx.line.device(1);
  for (uint8_t s = 1; s <= 20; ++s) amp.storedGroups[s - 1] = markedGroup(s);
  for (uint8_t s = 1; s <= 20; ++s) {
    // Each read must still return the exact stored group, so corrupted or lost replies are asked
    // for again and not returned.
    const auto stored = fx.client.storedGroup(0x00, s);
    ASSERT_TRUE(stored) << int(s);
    EXPECT_TRUE(
        std::equal(amp.storedGroups[s - 1].begin(), amp.storedGroups[s - 1].end(), stored->data().begin()));
  }
  EXPECT_GT(fx.client.retriesUsed(), 0);
}

TEST(DeviceClient, RepliesInPiecesWithGapsAreWaitedFor) {
  SimConfig cfg = simDevices({1});
  cfg.split = true;
  // Gaps of up to 80 ms stay under the 100 ms silence allowance, so the pieces must be joined
  // rather than timed out.
  cfg.splitGapMaxMs = 80;
  ClientFixture fx(cfg, ClientOptions{100, 0});  // no retries: each reply must be taken as it comes
  SimDevice& amp = *fx.line.device(1);
  for (uint8_t s = 1; s <= 20; ++s) amp.storedGroups[s - 1] = markedGroup(s);
  for (uint8_t s = 1; s <= 20; ++s) {
    const auto stored = fx.client.storedGroup(0x00, s);
    ASSERT_TRUE(stored) << int(s) << ": " << errorText(fx.client.lastError());
    EXPECT_TRUE(
        std::equal(amp.storedGroups[s - 1].begin(), amp.storedGroups[s - 1].end(), stored->data().begin()));
  }
}

TEST(DeviceClient, ASilentDeviceCostsItsTriesAndSaysSo) {
  ClientFixture fx(simDevices({1}), ClientOptions{100, 2});
  fx.line.setSilent(1, true);
  const uint64_t start = fx.loop.micros();
  EXPECT_FALSE(fx.client.currentGroup(0x00));
  EXPECT_EQ(fx.client.lastError(), ClientError::NoAnswer);
  EXPECT_EQ(fx.sent.size(), 3u);  // the request and two retries
  // Each try waits the reply's time on the line and the silence allowance, then gives up.
  const uint64_t tryMicros = fx.loop.micros() - start;
  EXPECT_GE(tryMicros, 3 * (lineMicros(12 + 332) + 100'000));
  EXPECT_LE(tryMicros, 3 * (lineMicros(12 + 12 + 332) + 100'000 + 2'000));
  // A probe of a silent address waits the allowance once, in all.
  const uint64_t probeStart = fx.loop.micros();
  EXPECT_FALSE(fx.client.probe(0x00));
  // A probe is not retried: it takes at most one allowance plus the 12-byte request's line time.
  EXPECT_LE(fx.loop.micros() - probeStart, 100'000u + lineMicros(12));
}

TEST(DeviceClient, WritesKeepTheWindowsSpacingAndImagesTheirPause) {
  ClientFixture fx(simDevices({1}));
  SimDevice& amp = *fx.line.device(1);
  const Block first{1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(fx.client.writeBlock(0x00, {0x00, 0x00}, first));
  ASSERT_TRUE(fx.client.writeBlock(0x00, {0x03, 0x00}, first));
  ASSERT_EQ(fx.sent.size(), 2u);
  // Consecutive writes start at least 500 ms apart.
  EXPECT_GE(fx.sent[1].startMicros - fx.sent[0].startMicros, 500'000u);
  // The written block shows up in the device's current group at offset 216.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), amp.currentGroup.begin() + 216));

  const SimGroup image = markedGroup(40);
  ASSERT_TRUE(fx.client.writeImage(0x00, 3, image));
  ASSERT_EQ(fx.sent.size(), 4u);
  // An image goes as a 10-byte header and a 322-byte body, with a pause of at least 50 ms between
  // them.
  EXPECT_EQ(fx.sent[2].bytes.size(), 10u);
  EXPECT_EQ(fx.sent[3].bytes.size(), 322u);
  EXPECT_GE(fx.sent[2].startMicros - fx.sent[1].startMicros, 500'000u);
  EXPECT_GE(fx.sent[3].startMicros - fx.sent[2].startMicros, 50'000u);  // header, pause, body
  // Slot 3 is storedGroups[2], because the client's slots count from one.
  EXPECT_EQ(amp.storedGroups[2], image);

  // Broadcast writes go out twice and wait for nothing.
  fx.sent.clear();
  ASSERT_TRUE(fx.client.writeBlock(kBroadcastAddress, {0x00, 0x00}, first));
  ASSERT_EQ(fx.sent.size(), 2u);
  EXPECT_EQ(fx.sent[0].bytes, fx.sent[1].bytes);
}

TEST(DeviceClient, AcknowledgedWritesAndALineThatGoesAway) {
  ClientFixture fx(simDevices({1}));
  // Preset 2 is presetNames[1] on the device.
  ASSERT_TRUE(fx.client.storeName(0x00, 2, "Live"));
  EXPECT_EQ(fx.line.device(1)->presetNames[1][0], 'L');
  // The system block's byte 3, here 5, renumbers device 1 as device 5.
  ASSERT_TRUE(fx.client.writeSystem(0x00, Block{0, 0, 0, 5, 0, 12, 0, 0}));
  ASSERT_NE(fx.line.device(5), nullptr);  // the device took its new number

  fx.device.pullLine();
  // 0x04 is device 5's new address; with the line pulled, the request fails with Line instead of
  // NoAnswer.
  EXPECT_FALSE(fx.client.status(0x04));
  EXPECT_EQ(fx.client.lastError(), ClientError::Line);
}

}  // namespace
}  // namespace audiodsp
