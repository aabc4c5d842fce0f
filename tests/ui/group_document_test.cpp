// Group files in the window without a device: opened into the editors and the graph, edited and saved
// byte for byte as the device would have sent the same group, into a group file or one slot of a bank
// file; the title bar and the unsaved-changes questions; "Send to device" once connected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/group_file_format.h"
#include "presets/group_files.h"
#include "presets/presets_fixture.h"
#include "ui/group_document.h"
#include "window_history_fixture.h"

namespace audiodsp {
namespace {

using testing::distinctGroup;
using testing::groupText;
using testing::HistoryWindow;
using testing::TempDir;

// The same edits, made the way the operator makes them: typed, stepped, chosen, clicked, slid, dragged.
void makeEdits(HistoryWindow& w) {
  MainForm& f = w.f();
  f.c.RzButton41->userClick();
  w.type("RzEdit108", "-2.4");
  w.get<SpinButtons>("RzSpinButtons181").userClickUp();
  w.get<ComboBox>("RzComboBox71").userSelect(7);
  w.dragBand(4, 380, 70, 12);
  f.c.RzButton52->userClick();
  f.c.TrackBar1->userSetPosition(180);
  f.c.RzButton98->userClick();
  f.c.RzButton56->userClick();
  w.get<ScrollBar>("ScrollBar1").userSetPosition(77);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  return out;
}

TEST(GroupDocument, OpenEditAndSaveOfflineGivesTheFileTheDeviceGivesForTheSameEdits) {
  TempDir dir;
  const std::string start = dir.file("start"), fromDevice = dir.file("device"), offline = dir.file("offline");

  // The device: its group saved, the edits made on it, its group saved again.
  {
    HistoryWindow w;
    w.device().currentGroup = distinctGroup(4);
    w.device().currentGroup[300] = 0x5A;  // a reserved byte the program only carries
    w.connect();
    auto& files = *w.f().part<GroupFiles>();
    w.dialogs.chooseFile(start);
    files.Button6.userClick();
    w.run(1000);
    makeEdits(w);
    w.run(3000);
    w.dialogs.chooseFile(fromDevice);
    files.Button6.userClick();
    w.run(1000);
    ASSERT_TRUE(w.dialogs.scriptDone());
  }
  // The window alone: the first file opened, the same edits, saved under a new name.
  HistoryWindow w;
  MainForm& f = w.f();
  w.dialogs.chooseFile(start);
  f.c.Open1->userClick();
  EXPECT_EQ(f.model, decodeImage(distinctGroup(4)));
  EXPECT_EQ(f.form.caption(), "Audio  - start");
  makeEdits(w);
  EXPECT_EQ(f.form.caption(), "Audio  - start *");
  w.dialogs.chooseFile(offline);
  f.c.SaveAs1->userClick();
  EXPECT_EQ(TempDir::read(offline), TempDir::read(fromDevice));
  EXPECT_NE(TempDir::read(offline), TempDir::read(start));
  EXPECT_EQ(f.form.caption(), "Audio  - offline");
  EXPECT_TRUE(w.sent.empty() || w.blockWrites().empty());
  EXPECT_TRUE(w.dialogs.messages().empty());
}

TEST(GroupDocument, OneGroupOfABankIsOpenedAndSavedBackKeepingTheOther19) {
  TempDir dir;
  std::string bankText;
  for (int n = 1; n <= 20; ++n) bankText += groupText(distinctGroup(n), 0, kCmdStoredGroup, n) + "\r\n";
  const std::string bank = dir.write("bank", bankText), other = dir.write("other", bankText);

  HistoryWindow w;
  MainForm& f = w.f();
  // Cancelling the choice of the group opens nothing.
  const ParamModel start = f.model;
  w.dialogs.chooseFile(bank);
  w.dialogs.chooseItem(std::nullopt);
  f.c.Open1->userClick();
  EXPECT_EQ(f.model, start);
  EXPECT_EQ(f.form.caption(), "Audio ");

  w.dialogs.chooseFile(bank);
  w.dialogs.chooseItem(4);  // group 5
  f.c.Open1->userClick();
  ASSERT_EQ(w.dialogs.shown().back().kind, DialogRecord::Kind::Choice);
  EXPECT_EQ(w.dialogs.shown().back().text, kChooseOpenText);
  EXPECT_EQ(f.model, decodeImage(distinctGroup(5)));
  EXPECT_EQ(f.form.caption(), "Audio  - bank #5");

  f.c.RzButton46->userClick();  // High muted
  f.c.Save1->userClick();
  const std::vector<std::string> saved = lines(TempDir::read(bank)), was = lines(bankText);
  ASSERT_EQ(saved.size(), 20u);
  for (size_t k = 0; k < 20; ++k) {
    if (k == 4) continue;
    EXPECT_EQ(saved[k], was[k]) << "line " << k + 1;
  }
  EXPECT_EQ(saved[4], toHex(buildFrame(0, kTypeData, 5, kCmdStoredGroup, 0, f.groupImage)));
  EXPECT_TRUE(decodeImage(*imageFromText(saved[4])).muted(0));
  EXPECT_EQ(f.form.caption(), "Audio  - bank #5");

  // "Save as" onto another bank asks for the slot and replaces that one line.
  w.dialogs.chooseFile(other);
  w.dialogs.answer(Answer::Yes);  // replace the existing file
  w.dialogs.chooseItem(11);
  f.c.SaveAs1->userClick();
  const std::vector<std::string> second = lines(TempDir::read(other));
  ASSERT_EQ(second.size(), 20u);
  for (size_t k = 0; k < 20; ++k)
    EXPECT_EQ(second[k],
              k == 11 ? toHex(buildFrame(0, kTypeData, 12, kCmdStoredGroup, 0, f.groupImage)) : was[k]);
  EXPECT_EQ(f.form.caption(), "Audio  - other #12");
  EXPECT_TRUE(w.dialogs.scriptDone());
}

TEST(GroupDocument, UnsavedChangesAreAskedAboutBeforeQuittingAndOpening) {
  TempDir dir;
  const std::string a = dir.write("a", groupText(distinctGroup(1)) + "\r\n");
  const std::string b = dir.write("b", groupText(distinctGroup(2)) + "\r\n");
  HistoryWindow w;
  MainForm& f = w.f();
  EXPECT_EQ(f.form.caption(), "Audio ");
  w.dialogs.chooseFile(a);
  f.c.Open1->userClick();  // nothing changed yet: no question
  EXPECT_EQ(w.dialogs.texts(), std::vector<std::string>{});
  f.c.RzButton58->userClick();  // Low muted
  EXPECT_EQ(f.form.caption(), "Audio  - a *");

  // Quit: "No" keeps the window.
  w.dialogs.answer(Answer::No);
  f.c.Exit1->userClick();
  EXPECT_TRUE(f.form.visible());
  // Open: "No" keeps the group and asks for no file.
  w.dialogs.answer(Answer::No);
  f.c.Open1->userClick();
  EXPECT_TRUE(f.model.muted(2));
  EXPECT_EQ(w.dialogs.texts(), (std::vector<std::string>{kUnsavedOnQuit, kUnsavedOnOpen}));
  EXPECT_EQ(w.dialogs.shown().back().title, "Notice");
  EXPECT_EQ(w.dialogs.shown().back().defaultButton, Answer::No);

  // Undoing the change leaves nothing unsaved.
  f.c.Undo1->userClick();
  EXPECT_EQ(f.form.caption(), "Audio  - a");
  f.c.Redo1->userClick();
  EXPECT_EQ(f.form.caption(), "Audio  - a *");

  // "Yes" opens the other one; its history starts there.
  w.dialogs.clearShown();
  w.dialogs.answer(Answer::Yes);
  w.dialogs.chooseFile(b);
  f.c.Open1->userClick();
  EXPECT_EQ(f.model, decodeImage(distinctGroup(2)));
  EXPECT_EQ(f.form.caption(), "Audio  - b");
  EXPECT_FALSE(f.c.Undo1->enabled());

  // A damaged file says so and changes nothing.
  const std::string bad = dir.write("bad", groupText(distinctGroup(3)).substr(0, 600) + "\r\n");
  w.dialogs.chooseFile(bad);
  f.c.Open1->userClick();
  EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kFileDamaged});
  EXPECT_EQ(f.model, decodeImage(distinctGroup(2)));
  EXPECT_EQ(f.form.caption(), "Audio  - b");

  // Without unsaved changes the window closes without a question.
  w.dialogs.clearShown();
  f.c.Exit1->userClick();
  EXPECT_FALSE(f.form.visible());
  EXPECT_TRUE(w.dialogs.texts().empty());
  EXPECT_TRUE(w.dialogs.scriptDone());
}

TEST(GroupDocument, AFailedSaveKeepsTheOldFileAndTheMark) {
  TempDir dir;
  const std::string a = dir.write("a", groupText(distinctGroup(1)) + "\r\n");
  HistoryWindow w;
  MainForm& f = w.f();
  w.dialogs.chooseFile(a);
  f.c.Open1->userClick();
  f.c.RzButton58->userClick();
  std::filesystem::remove(a);
  std::filesystem::create_directory(a);  // the file is now a folder: nothing can be saved there
  f.c.Save1->userClick();
  ASSERT_EQ(w.dialogs.messages().size(), 1u);
  EXPECT_EQ(w.dialogs.messages()[0], saveFailedText(a, kIsDirectory));
  EXPECT_EQ(f.form.caption(), "Audio  - a *");
}

TEST(GroupDocument, SendToDeviceWritesTheOpenedGroupAsALoadToTheDeviceDoes) {
  TempDir dir;
  const std::string a = dir.write("a", groupText(distinctGroup(6)) + "\r\n");
  HistoryWindow w;
  MainForm& f = w.f();
  EXPECT_FALSE(f.c.Send1->enabled());
  w.connect();
  EXPECT_TRUE(f.c.Send1->enabled());
  const SimGroup before = w.device().currentGroup;
  w.dialogs.chooseFile(a);
  f.c.Open1->userClick();
  w.run(1000);
  EXPECT_EQ(w.device().currentGroup, before);  // opening sends nothing
  EXPECT_TRUE(w.blockWrites().empty());
  f.c.RzButton4->userClick();
  w.type("RzEdit95", "1000");  // Main band 2 at 1000 Hz, sent as an edit
  w.run(1000);
  w.sent.clear();
  f.c.Send1->userClick();
  w.run(1000);
  ASSERT_GE(w.sentHex().size(), 2u);
  EXPECT_EQ(w.sentHex()[0], "A5A5A500A10028000140");
  EXPECT_EQ(w.device().currentGroup, f.groupImage);
  EXPECT_EQ(decodeImage(w.device().currentGroup).band[19].freq, decodeImage(f.groupImage).band[19].freq);
  // The editor showed that group already: the load is no step of its own.
  EXPECT_EQ(f.c.Undo1->caption(), "Undo Main band 2 frequency");
}

}  // namespace
}  // namespace audiodsp
