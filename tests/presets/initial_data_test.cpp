/*
 * Tests the initial data box, which copies one group to every device on a broadcast connection:
 * either from the device whose ID is typed into RzEdit3 (Button10 or Enter) or from a chosen file
 * (Button11). Each test connects at the broadcast address, starts the copy, runs virtual time and
 * checks every simulated device's current group, the window's model, the frames that went out and
 * which regions are visible or enabled. Refused IDs and files keep the box open with nothing sent,
 * and a source that does not answer times out but can still complete the copy when a later reply
 * comes in.
 */
#include "presets/initial_data.h"

#include <gtest/gtest.h>

#include "model/group_file_format.h"
#include "presets_fixture.h"

namespace audiodsp {
namespace {

using testing::connectDemo;
using testing::distinctGroup;
using testing::FormFixture;
using testing::groupText;
using testing::simDevices;
using testing::TempDir;

// Each device and the model must hold the group, and each of the two frames written must have gone
// out exactly twice.
void expectAllDevicesShow(FormFixture& fx, const SimGroup& group) {
  for (SimDevice& d : fx.line.devices()) EXPECT_EQ(d.currentGroup, group) << d.displayedId();
  EXPECT_EQ(fx.f().model, decodeImage(group));
  const auto sent = fx.sentHex();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "A5A5A5FFA10028000140"), 2);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "A5A5A5FFA2002B00000076AA"), 2);
}

TEST(InitialData, FromDeviceTwelveToEveryDeviceInBroadcast) {
  FormFixture fx(simDevices({12, 20, 30}));
  fx.open();
  fx.line.device(12)->currentGroup = distinctGroup(12);
  connectDemo(fx, kBroadcastAddress);
  MainForm& f = fx.f();
  ASSERT_TRUE(f.c.RzGroupBox16->visible());
  auto& init = *f.part<InitialData>();
  // Clearing first means the typing below makes up the whole text.
  init.RzEdit3.userSetText("");
  init.RzEdit3.userType("1x2");
  // The edit takes only digits, so typing "1x2" leaves "12".
  EXPECT_EQ(init.RzEdit3.text(), "12");
  init.RzEdit3.userKey(kKeyEnter);
  // Enter sends the read request for device 12 at once, before the loop runs.
  EXPECT_EQ(fx.sentHex()[0],
            "A5A5A50BA20028000000"
            "81AA");
  // The choice box closes as soon as the request goes out.
  EXPECT_FALSE(f.c.RzGroupBox16->visible());
  fx.run(8000);
  expectAllDevicesShow(fx, distinctGroup(12));
  EXPECT_TRUE(f.c.GroupBox1->enabled());
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  EXPECT_TRUE(fx.dialogs.messages().empty());
}

TEST(InitialData, FromAFileToEveryDeviceInBroadcast) {
  TempDir dir;
  FormFixture fx(simDevices({3, 4, 5}));
  fx.open();
  connectDemo(fx, kBroadcastAddress);
  MainForm& f = fx.f();
  // The file's group text names ID 0x40, but the group still goes to devices 3, 4 and 5.
  fx.dialogs.chooseFile(dir.write("g", groupText(distinctGroup(2), 0x40) + "\r\n"));
  f.part<InitialData>()->Button11.userClick();
  fx.run(5000);
  expectAllDevicesShow(fx, distinctGroup(2));
  EXPECT_FALSE(f.c.RzGroupBox16->visible());
  EXPECT_TRUE(f.c.GroupBox1->enabled());
}

TEST(InitialData, RefusalsKeepTheBoxOpen) {
  TempDir dir;
  FormFixture fx(simDevices({3}));
  fx.open();
  connectDemo(fx, kBroadcastAddress);
  MainForm& f = fx.f();
  auto& init = *f.part<InitialData>();
  for (const char* typed : {"0", "256", ""}) {
    SCOPED_TRACE(typed);
    fx.dialogs.clearShown();
    init.RzEdit3.userSetText(typed);
    init.Button10.userClick();
    // Each of 0, 256 and empty is refused with the same message, and the edit is reset to "1".
    EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kBadIdMessage});
    EXPECT_EQ(init.RzEdit3.text(), "1");
  }
  // An empty file and one holding a bare "A5A5" line are both refused as damaged.
  for (const std::string& content : {std::string(), std::string("A5A5\r\n")}) {
    fx.dialogs.clearShown();
    fx.dialogs.chooseFile(dir.write("bad", content));
    init.Button11.userClick();
    EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kFileDamaged});
  }
  EXPECT_TRUE(f.c.RzGroupBox16->visible());
  // No refusal sent any frame.
  EXPECT_TRUE(fx.sent.empty());
}

TEST(InitialData, SilentSourceTimesOutAndALateAnswerStillBringsTheDevicesTogether) {
  FormFixture fx(simDevices({7, 8}));
  fx.open();
  fx.line.device(7)->currentGroup = distinctGroup(7);
  connectDemo(fx, kBroadcastAddress);
  MainForm& f = fx.f();
  auto& init = *f.part<InitialData>();
  fx.line.setSilent(7, true);
  init.RzEdit3.userSetText("7");
  init.Button10.userClick();
  // 1600 ms is enough for the read to time out and the no-source message to appear.
  fx.run(1600);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kNoSourceMessage});
  EXPECT_TRUE(f.c.RzGroupBox16->visible());
  // After the time-out the box stays open and the session still waits for the initial data.
  EXPECT_TRUE(f.session.awaiting(Awaited::InitialData));
  // The device comes back and answers a repeated request of the same group. While the group goes out
  // to every device the choice is gone and the window is locked, the progress box showing.
  fx.line.setSilent(7, false);
  int broadcastWrites = 0;
  bool choiceShown = false, unlocked = false, progressShown = true;
  // Records the window's state at each broadcast write, so the checks cover the whole time the
  // group goes out.
  fx.wire.onWire = [&](const WireEvent& e) {
    if (!e.fromHost || toHex(e.bytes) != "A5A5A5FFA10028000140") return;
    ++broadcastWrites;
    choiceShown |= f.c.RzGroupBox16->visible();
    unlocked |= f.c.GroupBox1->enabled();
    progressShown &= f.c.RzGroupBox1->visible();
  };
  // The read is sent again by hand, and the device, no longer silent, answers it.
  f.session.sendNow(groupReadFrame(6, 0));
  fx.run(8000);
  EXPECT_EQ(broadcastWrites, 2);
  EXPECT_FALSE(choiceShown);
  EXPECT_FALSE(unlocked);
  EXPECT_TRUE(progressShown);
  for (SimDevice& d : fx.line.devices()) EXPECT_EQ(d.currentGroup, distinctGroup(7));
  EXPECT_FALSE(f.c.RzGroupBox16->visible());
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  for (Control* region : {static_cast<Control*>(f.c.GroupBox1), static_cast<Control*>(f.c.GroupBox2),
                          static_cast<Control*>(f.c.GroupBox3), static_cast<Control*>(f.c.RzGroupBox4),
                          static_cast<Control*>(f.c.FileMenu), static_cast<Control*>(f.c.HelpMenu)})
    EXPECT_TRUE(region->enabled()) << region->name();
  // The message from the first time-out is still the only one.
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kNoSourceMessage});  // no second failure
}

}  // namespace
}  // namespace audiodsp
