/*
 * Drives the preset slot part of the main window against a simulated device line. Each test opens
 * the form and connects through connectDemo. It then acts on the part's lists, name field and
 * buttons and checks the frames sent, the list entries, the dialogs and what the simulated device
 * has stored. Time moves only through fx.run, so replies, acknowledgements and timeouts are
 * reached by running the fixture clock for as many milliseconds as each step needs.
 */
#include "presets/preset_slots.h"

#include <gtest/gtest.h>

#include "presets_fixture.h"

namespace audiodsp {
namespace {

using testing::connectDemo;
using testing::FormFixture;

// Copies the text into a zero-filled name, so a shorter text ends up NUL padded as a device name
// is.
SimName nameOf(const std::string& s) {
  SimName n{};
  std::copy(s.begin(), s.end(), n.begin());
  return n;
}

TEST(PresetSlots, NamesReplyFillsBothListsAndTheNameField) {
  FormFixture fx;
  fx.open();
  fx.line.device(1)->presetNames[0] = nameOf("Stage");
  fx.line.device(1)->presetNames[2] = nameOf("Live");
  fx.line.device(1)->presetNames[19] = nameOf("ABCDEFGHIJKLMNOPQRST");  // all 20 bytes used
  connectDemo(fx);
  auto& slots = *fx.f().part<PresetSlots>();
  // Eight entries are listed. A named slot shows its name after the prefix and number; an unnamed
  // one ends at the colon.
  ASSERT_EQ(slots.loadList.itemCount(), 8);
  EXPECT_EQ(slots.loadList.item(0), "Usr0:Stage");
  EXPECT_EQ(slots.loadList.item(2), "Usr2:Live");
  EXPECT_EQ(slots.loadList.item(4), "Pre4:");
  EXPECT_EQ(slots.loadList.itemIndex(), 0);
  EXPECT_EQ(slots.saveList.item(5), "Pre5:");
  EXPECT_EQ(slots.nameField.text(), "Stage");
  // The raw names keep their NUL padding, so "Live" comes back as 20 characters. A name that fills
  // all 20 bytes has no terminator and is kept whole.
  EXPECT_EQ(slots.presetNames()[2], std::string("Live") + std::string(16, '\0'));
  EXPECT_EQ(slots.presetNames()[19], "ABCDEFGHIJKLMNOPQRST");
  // Once the names are in, polling runs again.
  EXPECT_TRUE(fx.f().session.polling());
}

TEST(PresetSlots, SaveTrimsSendsTheStoreFrameAndReportsTheAcknowledgement) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  auto& slots = *f.part<PresetSlots>();
  slots.loadList.setItemIndex(2);
  slots.saveList.userSelect(5);
  slots.nameField.userSetText(" Band 1 ");
  slots.saveButton.userClick();
  ASSERT_FALSE(fx.sent.empty());
  std::vector<uint8_t> name{'B', 'a', 'n', 'd', ' ', '1'};
  name.resize(20, 0);
  // Save list index 5 goes on the wire as group byte 0x06, the index plus one, with the trimmed
  // name NUL padded to 20 bytes. Hex characters 10..11 are byte 5, the group byte.
  EXPECT_EQ(fx.sentHex()[0], toHex(buildFrame(0, 0xA1, 0x06, 0x27, 0x00, name)));
  EXPECT_EQ(fx.sentHex()[0].substr(10, 2), "06");
  EXPECT_EQ(slots.nameField.text(), "Band 1");
  // The load list entry for the saved slot takes the new name at once, while the load list keeps
  // its own selection.
  EXPECT_EQ(slots.loadList.item(5), "Pre5:Band 1");
  EXPECT_EQ(slots.loadList.itemIndex(), 2);
  EXPECT_TRUE(f.session.polling());  // resumed 100 ms after the frame, whatever comes back
  fx.run(500);
  // After 500 ms the acknowledgement has come: the success message is shown and the simulated
  // device holds the name.
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"Successfully save."});
  EXPECT_EQ(fx.line.device(1)->presetNames[5], nameOf("Band 1"));
  // The settings block is read again after the acknowledgement.
  fx.run(1000);
  bool systemRead = false;
  // Hex characters 8..13 are bytes 4..6 (type, group, command), so A2 00 21 marks a system block
  // read.
  for (const std::string& h : fx.sentHex()) systemRead |= h.substr(8, 6) == "A20021";
  EXPECT_TRUE(systemRead);
}

TEST(PresetSlots, NamesAreShownFromGbkAndStoredInGbk) {
  FormFixture fx;
  fx.open();
  const SimName chinese = nameOf("\xD6\xD0\xCE\xC4");  // 中文
  const SimName broken = nameOf("A\x81");              // a lead byte without its second byte
  fx.line.device(1)->presetNames[0] = chinese;
  fx.line.device(1)->presetNames[1] = broken;
  connectDemo(fx);
  auto& slots = *fx.f().part<PresetSlots>();
  // Names are decoded from GBK for display. The lone lead byte 0x81 becomes U+FFFD, whose UTF-8
  // form is EF BF BD.
  EXPECT_EQ(slots.loadList.item(0), "Usr0:中文");
  EXPECT_EQ(slots.loadList.item(1), "Usr1:A\xEF\xBF\xBD");
  EXPECT_EQ(slots.nameField.text(), "中文");

  // Unedited names go back with the bytes they came with, valid GBK or not.
  slots.saveButton.userClick();
  slots.saveList.userSelect(1);
  slots.saveButton.userClick();
  fx.run(1000);
  EXPECT_EQ(fx.line.device(1)->presetNames[0], chinese);
  EXPECT_EQ(fx.line.device(1)->presetNames[1], broken);

  // An edited name is stored in GBK.
  slots.saveList.userSelect(0);
  slots.nameField.userClickAt(0);  // the first click selects all
  // Clicking at the end afterwards drops the selection and puts the caret after the text, so
  // typing appends instead of replacing.
  slots.nameField.userClickAt(slots.nameField.text().size());
  slots.nameField.userType("2");
  slots.saveButton.userClick();
  fx.run(1000);
  // The edited text goes back as the same GBK bytes with '2' after them.
  EXPECT_EQ(fx.line.device(1)->presetNames[0], nameOf("\xD6\xD0\xCE\xC4"
                                                      "2"));
  EXPECT_EQ(slots.loadList.item(0), "Usr0:中文2");
}

TEST(PresetSlots, NameFieldFiltersKeysEnterSavesAndTheFirstClickSelectsAll) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  auto& slots = *fx.f().part<PresetSlots>();
  slots.nameField.userSetText("");
  // Neither the control byte 0x01 nor the byte 0xE4 below is taken into the field.
  slots.nameField.userType("Ab~\x01");
  slots.nameField.userKey(static_cast<char>(0xE4));  // first byte of a Chinese character
  EXPECT_EQ(slots.nameField.text(), "Ab~");
  // Enter saves without changing the text: exactly one store frame goes out, with group byte 01
  // for the selected slot 0 and command 27.
  slots.nameField.userKey(kKeyEnter);
  EXPECT_EQ(slots.nameField.text(), "Ab~");
  ASSERT_EQ(fx.sentHex().size(), 1u);
  EXPECT_EQ(fx.sentHex()[0].substr(8, 6), "A10127");
  fx.f().c.RzComboBox6->userClick();  // focus leaves the field
  // After the field has lost focus, the first click selects all three characters and the second
  // click clears the selection.
  slots.nameField.userClickAt(1);
  EXPECT_EQ(slots.nameField.selLength(), 3u);
  slots.nameField.userClickAt(1);
  EXPECT_EQ(slots.nameField.selLength(), 0u);
}

TEST(PresetSlots, LoadRecallsTheStoredGroupIntoTheEditor) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  SimDevice& dev = *fx.line.device(1);
  dev.storedGroups[3] = testing::distinctGroup(7);
  auto& slots = *f.part<PresetSlots>();
  slots.loadList.userSelect(3);
  slots.loadButton.userClick();
  // The recall of slot 3 goes out with group byte 04, and its check 8E is A2 ^ 04 ^ 28.
  EXPECT_EQ(fx.sentHex()[0],
            "A5A5A500A20428000000"
            "8E"
            "AA");
  // While the load runs the progress box is shown and RzGroupBox4 is disabled; both are restored
  // once the recalled group is applied.
  EXPECT_TRUE(f.c.RzGroupBox1->visible());
  EXPECT_FALSE(f.c.RzGroupBox4->enabled());
  fx.run(2000);
  EXPECT_EQ(dev.currentGroup, dev.storedGroups[3]);
  EXPECT_EQ(f.model, decodeImage(dev.storedGroups[3]));
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  EXPECT_TRUE(f.c.RzGroupBox4->enabled());
  // After a completed load Timer22 is stopped and the system block is read again.
  EXPECT_FALSE(slots.Timer22.enabled());
  EXPECT_EQ(dev.systemBlock[0], 4);
  bool systemRead = false;
  for (const std::string& h : fx.sentHex()) systemRead |= h.substr(8, 6) == "A20021";
  EXPECT_TRUE(systemRead);
  EXPECT_TRUE(fx.dialogs.messages().empty());
}

TEST(PresetSlots, LoadWithoutAnswerTimesOutAndKeepsTheModel) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  const ParamModel before = f.model;
  fx.line.device(1)->storedGroups[0] = testing::distinctGroup(3);
  fx.line.setSilent(1, true);
  f.part<PresetSlots>()->loadButton.userClick();
  // At 9900 ms the progress bar is full but no timeout has fired yet; it fires before 10100 ms.
  fx.run(9900);
  EXPECT_TRUE(fx.dialogs.messages().empty());
  EXPECT_EQ(f.c.RzProgressBar1->percent(), 100);
  fx.run(200);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"overtime，try again."});
  // After the timeout nothing is awaited, the window can be used again, polling resumes and the
  // model is the one from before the click.
  EXPECT_FALSE(f.session.awaiting(Awaited::PresetLoad));
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  EXPECT_TRUE(f.c.GroupBox1->enabled());
  EXPECT_TRUE(f.session.polling());
  EXPECT_EQ(f.model, before);
}

TEST(PresetSlots, NothingHappensWithoutAPort) {
  FormFixture fx;
  MainForm& f = fx.open();
  auto& slots = *f.part<PresetSlots>();
  // Without a connected port neither button sends a frame or starts waiting for a reply.
  slots.loadButton.userClick();
  slots.saveButton.userClick();
  EXPECT_TRUE(fx.sent.empty());
  EXPECT_FALSE(f.session.awaiting(Awaited::PresetLoad));
  EXPECT_FALSE(f.session.awaiting(Awaited::SaveAck));
}

}  // namespace
}  // namespace audiodsp
