#include "client/operations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "client/client_fixture.h"
#include "model/display_format.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::markedGroup;
using testing::simDevices;

// A fresh folder for the files of one test.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "audiodspctl-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path path;
};

// The line the window saves for a group reply: the reply's bytes as hex text.
std::string replyLine(uint8_t address, uint8_t group, uint8_t command, const SimGroup& g) {
  return toHex(buildFrame(address, kTypeData, group, command, 0, g));
}

TEST(Operations, GroupAndBankFilesAreTheWindowsAndGoBackIntoAnotherDevice) {
  Folder folder;
  ClientFixture fx(simDevices({1, 2}));
  SimDevice& one = *fx.line.device(1);
  SimDevice& two = *fx.line.device(2);
  one.currentGroup = markedGroup(3);
  for (uint8_t s = 1; s <= 20; ++s) one.storedGroups[s - 1] = markedGroup(static_cast<uint8_t>(100 + s));

  const std::string group = folder.file("K_7146");
  ASSERT_TRUE(backupGroup(fx.client, 1, group).ok());
  EXPECT_EQ(Folder::read(group), replyLine(0x00, 0, kCmdCurrentGroup, one.currentGroup) + "\r\n");
  const std::string bank = folder.file("8K_7146");
  int steps = 0;
  ASSERT_TRUE(backupBank(fx.client, 1, bank, [&](int done, int total) {
                EXPECT_EQ(total, 20);
                steps = done;
              }).ok());
  EXPECT_EQ(steps, 20);
  std::string expected;
  for (uint8_t s = 1; s <= 20; ++s)
    expected += replyLine(0x00, s, kCmdStoredGroup, one.storedGroups[s - 1]) + "\r\n";
  EXPECT_EQ(Folder::read(bank), expected);

  std::string text;
  ASSERT_TRUE(checkGroupFile(group, text).ok());
  ASSERT_TRUE(restoreGroup(fx.client, 2, text).ok());
  EXPECT_EQ(two.currentGroup, one.currentGroup);
  std::vector<std::string> lines;
  ASSERT_TRUE(checkBankFile(bank, lines).ok());
  const uint64_t start = fx.loop.micros();
  ASSERT_TRUE(restoreBank(fx.client, 2, lines, {}).ok());
  EXPECT_EQ(two.storedGroups, one.storedGroups);
  // The writes keep the window's second between stored groups.
  EXPECT_GE(fx.loop.micros() - start, 19 * 1'000'000u);
}

TEST(Operations, DamagedFilesAreRefusedBeforeAnythingIsSent) {
  Folder folder;
  ClientFixture fx(simDevices({1}));
  const std::string good = replyLine(0x00, 0, kCmdCurrentGroup, markedGroup(1));
  struct Case {
    const char* name;
    std::string content;
  };
  const Case groupCases[] = {
      {"empty", ""}, {"short", good.substr(0, 600)}, {"not hex", "Z" + good.substr(1)}};
  for (const Case& c : groupCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.file(c.name), std::ios::binary) << c.content;
    std::string text;
    const Outcome o = checkGroupFile(folder.file(c.name), text);
    EXPECT_EQ(o.failure, Failure::File);
    EXPECT_EQ(o.message, folder.file(c.name) + ": File damaged.");
  }
  std::ofstream(folder.file("nineteen"), std::ios::binary) << [&] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += good + "\r\n";
    return s;
  }();
  std::vector<std::string> lines;
  EXPECT_EQ(checkBankFile(folder.file("nineteen"), lines).failure, Failure::File);
  std::string text;
  const Outcome missing = checkGroupFile(folder.file("missing"), text);
  EXPECT_EQ(missing.message, "Cannot read \"" + folder.file("missing") + "\": No such file or directory.");
  EXPECT_TRUE(fx.sent.empty());
}

TEST(Operations, SetSnapsWritesTheChangedBlocksAndChecksThemInUnderASecond) {
  ClientFixture fx(simDevices({1}));
  const uint64_t start = fx.loop.micros();
  const Outcome o = setParams(fx.client, 1, {{"high.gain", "-1.55"}});
  ASSERT_TRUE(o.ok()) << o.message;
  EXPECT_LT(fx.loop.micros() - start, 1'000'000u);
  DeviceParams back;
  ASSERT_TRUE(readParams(fx.client, 1, back).ok());
  EXPECT_EQ(getParam(back, "high.gain"), getParam(
                                             [] {
                                               DeviceParams p;
                                               setParam(p, "high.gain", "-1.55");
                                               return p;
                                             }(),
                                             "high.gain"));

  struct Case {
    const char* key;
    const char* value;
    ParamValue shown;
  };
  const Case cases[] = {
      {"low.gain", "+3", 0.0},  // Low tops out at 0 dB: clamped, with a warning
      {"mid.mute", "on", true},
      {"main.polarity", "-", std::string("-")},
      {"main.eq3.freq", "1000", 1000.0},
      {"high.hpf.slope", "24db-LR", std::string("24db-LR")},
      {"low.limiter.threshold", "-6", std::string("-6dBu")},
      {"main.volume", "mute", std::string("Mute")},
      {"device.threshold", "68", std::string("68 °C")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Outcome set = setParams(fx.client, 1, {{c.key, c.value}});
    ASSERT_TRUE(set.ok()) << set.message;
    ASSERT_TRUE(readParams(fx.client, 1, back).ok());
    EXPECT_EQ(getParam(back, c.key), c.shown);
  }
  EXPECT_EQ(setParams(fx.client, 1, {{"low.gain", "+3"}}).warnings.size(), 1u);
  const Outcome bad = setParams(fx.client, 1, {{"main.gain", "1"}});
  EXPECT_EQ(bad.failure, Failure::Usage);
}

TEST(Operations, PresetsIdsAndSearch) {
  ClientFixture fx(simDevices({1, 2, 7}));
  SimDevice& one = *fx.line.device(1);
  const char chinese[] = "\xD6\xD0\xCE\xC4";  // 中文 in the device's code page
  std::copy(chinese, chinese + 4, one.presetNames[2].begin());
  std::vector<PresetEntry> presets;
  ASSERT_TRUE(listPresets(fx.client, 1, presets).ok());
  ASSERT_EQ(presets.size(), 8u);
  EXPECT_EQ(presets[2].text, "Usr2:中文");
  EXPECT_EQ(presets[4].text, "Pre4:");

  one.storedGroups[4] = markedGroup(9);
  ASSERT_TRUE(recallPreset(fx.client, 1, 5).ok());
  EXPECT_EQ(one.currentGroup, markedGroup(9));
  EXPECT_EQ(recallPreset(fx.client, 1, 9).failure, Failure::Usage);
  ASSERT_TRUE(storePreset(fx.client, 1, 6, "音量").ok());
  EXPECT_EQ(one.presetNames[5][0], 0xD2);

  const std::vector<Found> found = searchDevices(fx.client, 1, 10, {});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[2].device, 7);

  ASSERT_TRUE(setDeviceId(fx.client, 2, 12).ok());
  EXPECT_NE(fx.line.device(12), nullptr);
  fx.line.setSilent(7, true);
  const Outcome silent = setDeviceId(fx.client, 7, 8);
  EXPECT_EQ(silent.failure, Failure::Device);
  EXPECT_EQ(silent.message, "device 7: the device did not answer");
}

}  // namespace
}  // namespace audiodsp
