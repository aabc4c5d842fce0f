/*
 * Exercises the client operations against simulated devices on a simulated line. Each test builds
 * a ClientFixture whose sent and replies record the frames on the wire and whose loop gives
 * simulated microseconds. Backups write the window's hex text files. checkGroupFile and
 * checkBankFile vet a file and hand its text or lines to restoreGroup and restoreBank. Sets,
 * presets, ID changes and search are checked by reading the simulated devices' state afterwards.
 */
#include "client/operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "client/client_fixture.h"
#include "client/temp_folder.h"
#include "model/display_format.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::Folder;
using testing::markedGroup;
using testing::simDevices;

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
  // Slots 1..20 live at storedGroups[0..19]; marks 101..120 make every slot distinct, so a slot
  // written to the wrong place would show.
  for (uint8_t s = 1; s <= 20; ++s) one.storedGroups[s - 1] = markedGroup(static_cast<uint8_t>(100 + s));

  const std::string group = folder.file("K_7146");
  ASSERT_TRUE(backupGroup(fx.client, 1, group).ok());
  // A group backup is one line plus CR LF, and it carries address 0x00 and group 0 even though it
  // was read from device 1.
  EXPECT_EQ(Folder::read(group), replyLine(0x00, 0, kCmdCurrentGroup, one.currentGroup) + "\r\n");
  const std::string bank = folder.file("8K_7146");
  int steps = 0;
  // The progress callback gets the slots done and the total; its last call must report 20 of 20.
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
  // The check fills text, and the restore takes that text rather than the path.
  ASSERT_TRUE(checkGroupFile(group, text).ok());
  ASSERT_TRUE(restoreGroup(fx.client, 2, text).ok());
  EXPECT_EQ(two.currentGroup, one.currentGroup);
  std::vector<std::string> lines;
  ASSERT_TRUE(checkBankFile(bank, lines).ok());
  // Twenty stored groups leave 19 gaps, so a second between writes gives at least 19 simulated
  // seconds.
  const uint64_t start = fx.loop.micros();
  ASSERT_TRUE(restoreBank(fx.client, 2, lines, {}).ok());
  EXPECT_EQ(two.storedGroups, one.storedGroups);
  // The writes keep the window's second between stored groups.
  EXPECT_GE(fx.loop.micros() - start, 19 * 1'000'000u);
}

TEST(Operations, DamagedFilesAreRefusedBeforeAnythingIsSentSayingWhereAndWhy) {
  Folder folder;
  ClientFixture fx(simDevices({1}));
  // A good line is 664 hex characters; with CR LF each bank line takes 666, which is where the
  // offsets below come from.
  const std::string good = replyLine(0x00, 0, kCmdCurrentGroup, markedGroup(1));
  std::string bank;
  for (int i = 0; i < 20; ++i) bank += good + "\r\n";
  struct Case {
    const char* name;
    bool isBank;
    std::string content;
    std::string why;  // after "NAME: File damaged. "
  };
  const Case cases[] = {
      {"empty", false, "", "It is empty."},
      {"short", false, good.substr(0, 600), "Line 1 has 600 characters, not 664."},
      {"not hex", false, "Z" + good.substr(1), "Character 1 of line 1 is not a hex digit."},
      {"binary", false, good + "\r\n" + std::string(1, '\0'), "Line 2 holds a byte that is no text (0x00)."},
      {"nineteen", true, bank.substr(0, 19 * 666), "It has 19 lines, not 20."},
      {"line 3", true, bank.substr(0, 2 * 666) + good.substr(4) + bank.substr(2 * 666 + 664),
       "Line 3 has 660 characters, not 664."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Binary mode keeps the CR LF and the NUL byte exactly as given.
    std::ofstream(folder.file(c.name), std::ios::binary) << c.content;
    std::string text;
    std::vector<std::string> lines;
    const Outcome o =
        c.isBank ? checkBankFile(folder.file(c.name), lines) : checkGroupFile(folder.file(c.name), text);
    EXPECT_EQ(o.failure, Failure::File);
    EXPECT_EQ(o.message, folder.file(c.name) + ": File damaged. " + c.why);
  }
  std::string text;
  const Outcome missing = checkGroupFile(folder.file("missing"), text);
  EXPECT_EQ(missing.message, "Cannot read \"" + folder.file("missing") + "\": No such file or directory.");
  // A folder is no file, damaged or not.
  EXPECT_EQ(checkGroupFile(folder.path.string(), text).message,
            "Cannot read \"" + folder.path.string() + "\": it is a directory.");
  // Every refusal happens before the device is contacted.
  EXPECT_TRUE(fx.sent.empty());
}

TEST(Operations, SetSnapsWritesTheChangedBlocksAndChecksThemInUnderASecond) {
  ClientFixture fx(simDevices({1}));
  const uint64_t start = fx.loop.micros();
  // The expected high.gain is whatever a local setParam makes of the same text, so the test
  // follows the snapping rule without naming the grid.
  const Outcome o = setParams(fx.client, 1, {{"high.gain", "-1.55"}});
  ASSERT_TRUE(o.ok()) << o.message;
  // The write and its check-in together stay under one simulated second.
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
  // shown is what getParam returns after a read back: a number, a bool, or text with its unit,
  // such as -6dBu or Mute.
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
  // A clamped value still succeeds but carries exactly one warning.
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
  // The device's code page bytes come back as UTF-8 text after the slot's label.
  EXPECT_EQ(presets[2].text, "Usr2:中文");
  EXPECT_EQ(presets[4].text, "Pre4:");

  one.storedGroups[4] = markedGroup(9);
  // Preset 5 loads storedGroups[4], so presets count from 1.
  ASSERT_TRUE(recallPreset(fx.client, 1, 5).ok());
  EXPECT_EQ(one.currentGroup, markedGroup(9));
  EXPECT_EQ(recallPreset(fx.client, 1, 9).failure, Failure::Usage);
  ASSERT_TRUE(storePreset(fx.client, 1, 6, "音量").ok());
  // The stored name is converted to the device's code page, not kept as UTF-8.
  EXPECT_EQ(one.presetNames[5][0], 0xD2);

  const std::vector<Found> found = searchDevices(fx.client, 1, 10, {});
  ASSERT_EQ(found.size(), 3u);
  // Search returns the units that answered in ID order, up to the given last ID.
  EXPECT_EQ(found[2].device, 7);

  ASSERT_TRUE(setDeviceId(fx.client, 2, 12).ok());
  EXPECT_NE(fx.line.device(12), nullptr);
  // A silent unit turns an ID change into a Device failure that names the device.
  fx.line.setSilent(7, true);
  const Outcome silent = setDeviceId(fx.client, 7, 8);
  EXPECT_EQ(silent.failure, Failure::Device);
  EXPECT_EQ(silent.message, "device 7: the device did not answer");
}

TEST(Operations, ARecallIsTakenWhateverGroupByteItsReplyCarries) {
  // The simulated reply to a recall carries either group byte 0 or the preset number, and both
  // must be accepted.
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "group byte 0" : "group byte = preset");
    SimConfig config = simDevices({1});
    config.recallGroupZero = zero;
    ClientFixture fx(config);
    SimDevice& amp = *fx.line.device(1);
    amp.storedGroups[2] = markedGroup(30);
    ASSERT_TRUE(recallPreset(fx.client, 1, 3).ok());
    EXPECT_EQ(amp.currentGroup, markedGroup(30));
    ASSERT_EQ(fx.replies.size(), 1u);  // taken at once, not asked for again
    // bytes[5] of the reply is its group byte.
    EXPECT_EQ(fx.replies[0].bytes[5], zero ? 0 : 3);
  }
}

TEST(Operations, ABroadcastSetWritesEvenWhatTheStartingDeviceAlreadyHolds) {
  ClientFixture fx(simDevices({1, 2}));
  // A single flipped bit is enough to make device 2 differ.
  fx.line.device(2)->currentGroup[0] ^= 0x01;  // the other device differs
  DeviceParams held;
  ASSERT_TRUE(readParams(fx.client, 1, held).ok());
  // The gain is written back as the exact text device 1 already shows, so nothing would change on
  // device 1.
  const std::string gain = paramText(*getParam(held, "high.gain"));
  fx.sent.clear();
  ASSERT_TRUE(setParams(fx.client, kBroadcastDevice, {{"high.gain", gain}}, 1).ok());
  std::vector<std::vector<uint8_t>> writes;
  for (const WireEvent& e : fx.sent)
    if (e.bytes[3] == kBroadcastAddress) writes.push_back(e.bytes);
  // A broadcast write cannot be skipped even when the starting device already matches, or device 2
  // would never receive it.
  ASSERT_EQ(writes.size(), 2u);  // the gain's block, twice
  EXPECT_EQ(writes[0], writes[1]);
  EXPECT_EQ(fx.line.device(2)->currentGroup, fx.line.device(1)->currentGroup);
}

TEST(Operations, AnIdInUseIsNotGivenAgainUnlessForced) {
  ClientFixture fx(simDevices({2, 7}));
  // Refusal happens because a unit answers at ID 2; device 7 keeps its ID.
  const Outcome refused = setDeviceId(fx.client, 7, 2);
  EXPECT_EQ(refused.failure, Failure::Usage);
  EXPECT_EQ(refused.message, "ID 2 is in use: a unit already answers to it (--force gives it anyway)");
  EXPECT_NE(fx.line.device(7), nullptr);
  ASSERT_TRUE(setDeviceId(fx.client, 7, 2, true).ok());
  // When forced, device 7 takes ID 2 and no longer answers at 7.
  EXPECT_EQ(fx.line.device(7), nullptr);
}

TEST(Operations, SearchWarnsOfSharedIdsAndLateReplies) {
  {
    // Two units at ID 3 give one entry, and its warning counts them.
    ClientFixture fx(simDevices({1, 3, 3}));
    const std::vector<Found> found = searchDevices(fx.client, 1, 4, {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].warning, "");
    EXPECT_EQ(found[1].device, 3);
    EXPECT_EQ(
        found[1].warning,
        "ID 3: 2 units answered; they share this ID (give one another ID while the others are disconnected)");
  }
  {
    // Replies 150 ms after the poll: every one misses its own wait, and each is told, the last one too.
    SimConfig config = simDevices({1, 4});
    // Each reply arrives after the client's wait; it is still found, and the warning reports its
    // real lateness.
    config.replyDelayMs = 150;
    ClientFixture fx(config, ClientOptions{100, 2});
    const std::vector<Found> found = searchDevices(fx.client, 1, 4, {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].device, 1);
    EXPECT_EQ(found[1].device, 4);
    for (const Found& f : found)
      EXPECT_THAT(f.warning,
                  ::testing::MatchesRegex("ID [14] answered after 1[5-7][0-9] ms; try --timeout 200"));
  }
}

TEST(Operations, PresetNamesAreTheWindowsCharactersAndPrintSafely) {
  ClientFixture fx(simDevices({1}));
  for (const char* bad : {"Line\nTwo", "Tab\there", "\x1B[2J", "Emoji \xF0\x9F\x8E\xB5"}) {
    SCOPED_TRACE(bad);
    // Names with control characters or characters outside the device's code page are refused as
    // usage errors.
    EXPECT_EQ(storePreset(fx.client, 1, 2, bad).failure, Failure::Usage);
  }
  EXPECT_TRUE(fx.sent.empty());
  // Blanks around a name go, as in the window's field.
  const Outcome trimmed = storePreset(fx.client, 1, 2, " Band 1 ");
  ASSERT_TRUE(trimmed.ok());
  // The trimmed name is stored with a NUL after its six characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fx.line.device(1)->presetNames[1].data()), 7),
            std::string("Band 1\0", 7));

  const char raw[] = "A\nB\x1B\\";
  // The five bytes hold the raw name, without the string's terminating NUL.
  std::copy(raw, raw + 5, fx.line.device(1)->presetNames[0].begin());
  std::vector<PresetEntry> presets;
  ASSERT_TRUE(listPresets(fx.client, 1, presets).ok());
  // text escapes newline, escape and backslash for printing, while name keeps the raw bytes.
  EXPECT_EQ(presets[0].text, "Usr0:A\\nB\\x1B\\\\");
  EXPECT_EQ(presets[0].name, "A\nB\x1B\\");
}

TEST(Operations, AStopEndsABankRestoreBetweenWholeFramesAndSaysHowFar) {
  Folder folder;
  ClientFixture fx(simDevices({1}));
  SimDevice& amp = *fx.line.device(1);
  const SimGroup before = amp.storedGroups[3];
  std::vector<std::string> lines;
  for (uint8_t s = 1; s <= 20; ++s) lines.push_back(replyLine(0x00, s, kCmdStoredGroup, markedGroup(s)));
  const Outcome o = restoreBank(fx.client, 1, lines, [](int done, int) {
    // A stop requested from the progress callback takes effect before the next header, so no frame
    // is cut in half.
    if (done == 3) requestStop();
  });
  // The stop flag is cleared so it cannot end later operations.
  clearStopRequest();
  EXPECT_EQ(o.failure, Failure::Stopped);
  EXPECT_EQ(o.message, "interrupted: 3 of 20 stored groups written to device 1");
  EXPECT_EQ(amp.storedGroups[2], markedGroup(3));
  EXPECT_EQ(amp.storedGroups[3], before);
  ASSERT_EQ(fx.sent.size(), 6u);  // three headers, each followed by its body
  // Each slot is a 10-byte header followed by a 322-byte body.
  for (size_t i = 0; i < fx.sent.size(); ++i) EXPECT_EQ(fx.sent[i].bytes.size(), i % 2 ? 322u : 10u);
}

}  // namespace
}  // namespace audiodsp
