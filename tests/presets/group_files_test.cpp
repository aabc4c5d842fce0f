/*
 * Exercises the window's group file part against simulated devices on a virtual clock: Button6
 * saves the current group to a file and Button7 loads a file into the current target, while
 * Button4 saves all twenty stored slots as a bank and Button5 loads a bank back. Each test scripts
 * file choices and answers through the fixture's dialogs, runs virtual time with fx.run, and then
 * checks the frames that went out as hex, the file on disk, the devices' memory, the messages
 * shown and that polling and the locked regions come back. Time-outs, replies out of slot order,
 * damaged files and failed writes are covered as well.
 */
#include "presets/group_files.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "model/group_file_format.h"
#include "presets/preset_slots.h"
#include "presets_fixture.h"

namespace audiodsp {
namespace {

using testing::connectDemo;
using testing::distinctGroup;
using testing::FormFixture;
using testing::groupText;
using testing::simDevices;
using testing::TempDir;

// Counts the hex frames whose characters from offset 8 onward begin with the given text; each
// match adds the bool result, 1.
int countType(const std::vector<std::string>& frames, const std::string& typeAndGroup) {
  int n = 0;
  for (const std::string& h : frames) n += h.substr(8, typeAndGroup.size()) == typeAndGroup;
  return n;
}

// Device 1's current group goes to a file, then the same file is loaded into device 2, so both
// devices and the window's model end up holding group 9.
TEST(GroupFiles, SaveOneGroupThenLoadItIntoAnotherDevice) {
  TempDir dir;
  FormFixture fx(simDevices({1, 2}));
  fx.open();
  // Set before connecting so that the first read after connectDemo already sees group 9.
  fx.line.device(1)->currentGroup = distinctGroup(9);
  connectDemo(fx);
  MainForm& f = fx.f();
  auto& files = *f.part<GroupFiles>();
  const std::string path = dir.file("backup");
  fx.dialogs.chooseFile(path);
  files.Button6.userClick();
  // The request goes out on the click itself, before any virtual time runs.
  EXPECT_EQ(fx.sentHex()[0],
            "A5A5A500A2002800000"
            "08AAA");
  fx.run(1000);
  ASSERT_EQ(fx.dialogs.shown().size(), 1u);
  EXPECT_EQ(fx.dialogs.shown()[0].text, "K_7146");
  const std::string saved = TempDir::read(path);
  // A single-group file is one line of group text followed by CRLF.
  EXPECT_EQ(saved, groupText(distinctGroup(9)) + "\r\n");
  EXPECT_TRUE(f.session.polling());
  EXPECT_TRUE(f.c.GroupBox3->enabled());

  // Another device, the same file.
  f.session.setTarget(DeviceTarget::device(2));
  // Putting a different group into the model first means the check at 497 can only pass if the
  // load replaced it.
  f.applyImage(groupText(distinctGroup(0)));
  // Cleared so that sentHex()[0] is the load's first frame and not one left from the save.
  fx.sent.clear();
  fx.dialogs.chooseFile(path);
  files.Button7.userClick();
  // These checks follow the click without running the loop, so the load's frames and their effect
  // are already in place by then.
  ASSERT_GE(fx.sentHex().size(), 2u);
  EXPECT_EQ(fx.sentHex()[0], "A5A5A501A10028000140");
  EXPECT_EQ(fx.line.device(2)->currentGroup, fx.line.device(1)->currentGroup);
  EXPECT_EQ(f.model, decodeImage(distinctGroup(9)));
  EXPECT_TRUE(f.session.polling());
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
}

// A device volume above the slider's range (500, F4 01) shows as "0.0 dB". A whole group passes it
// through unchanged; an edit of the Main block sends what the slider shows (301, 2D 01).
TEST(GroupFiles, VolumeAboveTheSliderPassesThroughFilesAndAnEditSendsTheSliderEnd) {
  TempDir dir;
  FormFixture fx(simDevices({1, 2}));
  fx.open();
  ParamModel loud;
  loud.masterVolume = 500;
  // The device starts with a volume of 500, which the slider can only show as its end position of
  // 301.
  const GroupImage image = encodeImage(loud);
  std::copy(image.begin(), image.end(), fx.line.device(1)->currentGroup.begin());
  connectDemo(fx);
  MainForm& f = fx.f();
  EXPECT_EQ(f.c.TrackBar1->position(), 301);
  EXPECT_EQ(f.c.Label1->caption(), "0.0 dB");
  constexpr size_t kVolume = 216 + 2;  // bytes 2, 3 of the Main block

  auto& files = *f.part<GroupFiles>();
  const std::string path = dir.file("loud");
  fx.dialogs.chooseFile(path);
  files.Button6.userClick();
  fx.run(1000);
  f.session.setTarget(DeviceTarget::device(2));
  fx.dialogs.chooseFile(path);
  files.Button7.userClick();
  fx.run(3000);
  // Saving from device 1 and loading into device 2 carries 500 (F4 01) through unchanged, although
  // the slider never showed it.
  EXPECT_EQ(fx.line.device(2)->currentGroup[kVolume], 0xF4);
  EXPECT_EQ(fx.line.device(2)->currentGroup[kVolume + 1], 0x01);

  f.session.setTarget(DeviceTarget::device(1));
  // A polarity toggle rewrites the whole Main block, so the volume bytes are taken from the
  // slider's 301 instead of the device's 500.
  f.c.RzButton6->userClick();  // Main polarity
  fx.run(1000);
  const SimGroup& g = fx.line.device(1)->currentGroup;
  EXPECT_EQ(g[kVolume], 0x2D);
  EXPECT_EQ(g[kVolume + 1], 0x01);
  EXPECT_EQ(g[216 + 6], 1);  // the polarity itself
}

TEST(GroupFiles, SingleSaveWithoutAnswerResumesPollingAndSaysSo) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  fx.line.setSilent(1, true);
  f.part<GroupFiles>()->Button6.userClick();
  // Polling stops while the single save waits for its reply.
  EXPECT_FALSE(f.session.polling());
  // Running exactly the time-out lets it fire, after which the session sends again and no longer
  // waits for the save.
  fx.run(GroupFiles::kSingleSaveTimeoutMs);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"overtime，try again."});
  EXPECT_TRUE(f.session.polling());
  EXPECT_TRUE(f.session.sending());
  EXPECT_FALSE(f.session.awaiting(Awaited::SingleSave));
}

TEST(GroupFiles, BankSaveChangeAndLoadRestoresAllTwentySlots) {
  TempDir dir;
  FormFixture fx;
  fx.open();
  SimDevice& dev = *fx.line.device(1);
  for (int k = 0; k < 20; ++k) dev.storedGroups[k] = distinctGroup(k);
  const auto original = dev.storedGroups;
  connectDemo(fx);
  MainForm& f = fx.f();
  auto& files = *f.part<GroupFiles>();
  const std::string path = dir.file("bank");
  fx.dialogs.chooseFile(path);
  files.Button4.userClick();
  fx.run(15000);
  ASSERT_EQ(fx.dialogs.shown().size(), 1u);
  EXPECT_EQ(fx.dialogs.shown()[0].text, "8K_7146");
  std::string expected;
  for (int k = 0; k < 20; ++k)
    expected += groupText(original[k], 0, kCmdStoredGroup, uint8_t(k + 1)) + "\r\n";
  EXPECT_EQ(TempDir::read(path), expected);
  // Apart from the A2002B frames, exactly twenty A2 frames went out, one per slot.
  EXPECT_EQ(countType(fx.sentHex(), "A2"), 20 + countType(fx.sentHex(), "A2002B"));

  // Overwriting every slot and a preset name makes both the restore and the names read back at the
  // end visible.
  for (SimGroup& g : dev.storedGroups) g = distinctGroup(50);
  dev.presetNames[1] = SimName{'N', 'e', 'w'};
  fx.sent.clear();
  fx.dialogs.chooseFile(path);
  files.Button5.userClick();
  fx.run(35000);  // one group a second, plus the time each takes on the wire
  EXPECT_EQ(dev.storedGroups, original);
  const auto sent = fx.sentHex();
  for (int n = 1; n <= 20; ++n) {
    char header[32];
    // The slot number goes in as two hex digits, and each slot's frame must appear exactly once,
    // so no slot is written twice.
    std::snprintf(header, sizeof header, "A5A5A500A1%02X29000140", n);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), header), 1) << n;
  }
  EXPECT_EQ(f.part<PresetSlots>()->loadList.item(1), "Usr1:New");  // names asked for at the end
  EXPECT_TRUE(f.c.GroupBox3->enabled());
  EXPECT_TRUE(fx.dialogs.messages().empty());
}

TEST(GroupFiles, LostReplyEndsTheBankSaveByTimeOutWithNothingSaved) {
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  auto& files = *f.part<GroupFiles>();
  files.Button4.userClick();  // no file answer scripted: a save dialog would fail the test
  // Between 15900 and 16100 ms after the click the time-out fires, since no message has appeared
  // at 15900 and one is there at 16100.
  fx.run(13900);              // the 19th reply is in, the 20th request not yet out
  fx.line.setSilent(1, true);
  fx.run(2000);
  EXPECT_TRUE(fx.dialogs.messages().empty());
  fx.run(200);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"overtime，try again."});
  // The memo keeps the 19 replies that came in; no file is written because no file was chosen.
  EXPECT_EQ(files.RzMemo1.lineCount(), 19);
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  EXPECT_TRUE(f.c.GroupBox3->enabled());
  EXPECT_TRUE(f.session.polling());
}

// A bank save whose replies do not come in slot order: the device misses the request for one slot,
// the save times out, and replies come later (the window asks again, once per entry of `late`).
struct LateBankCase {
  const char* what;
  int lost;               // the slot whose request the device does not hear
  std::vector<int> late;  // slots answered after the time-out, in this order
  bool saved;             // every slot is in, so the file is written
};

TEST(GroupFiles, BankFileKeepsSlotOrderWhenRepliesComeLate) {
  const LateBankCase cases[] = {
      {"the lost slot comes after the time-out", 7, {7}, true},
      {"a repeated slot does not stand in for a missing one", 8, {7}, false},
      {"the missing slot after a repeated one", 8, {7, 8}, true},
  };
  for (const LateBankCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FormFixture fx;
    fx.open();
    SimDevice& dev = *fx.line.device(1);
    for (int k = 0; k < 20; ++k) dev.storedGroups[k] = distinctGroup(k);
    connectDemo(fx);
    MainForm& f = fx.f();
    auto& files = *f.part<GroupFiles>();
    const std::string path = dir.file("bank");
    if (c.saved) fx.dialogs.chooseFile(path);
    const uint64_t t0 = fx.loop.micros() / 1000;
    // Turns a time in ms since the click into a run length; the target must not already be past,
    // or the uint32_t cast wraps.
    auto runTo = [&](uint64_t ms) { fx.run(uint32_t(t0 + ms - fx.loop.micros() / 1000)); };
    files.Button4.userClick();
    // Slot n is asked for 50 + 700 n ms after the click and its reply is in some 420 ms later.
    runTo(50 + 700 * c.lost - 250);
    fx.line.setSilent(1, true);
    runTo(50 + 700 * c.lost + 450);
    fx.line.setSilent(1, false);
    runTo(16000);
    EXPECT_TRUE(fx.dialogs.messages().empty());
    // Every request except the lost one was answered, so 19 lines are in before any late reply.
    EXPECT_EQ(files.RzMemo1.lineCount(), 19);
    // After the time-out polling resumes; each late reply comes between two polls.
    for (size_t i = 0; i < c.late.size(); ++i) {
      // Late replies at 16080, 16580 and so on, after polling has resumed.
      runTo(16080 + 500 * i);
      // The request for the late slot is sent straight away, outside the save's own schedule, and
      // the device's reply reaches the waiting save.
      f.session.sendNow(blockReadFrame(0, uint8_t(c.late[i])));
    }
    fx.run(1000);
    EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"overtime，try again."});

    std::vector<int> slots, expectedSlots;
    for (const std::string& line : files.RzMemo1.lines())
      slots.push_back(std::stoi(line.substr(10, 2), nullptr, 16));
    std::vector<std::string> inSlotOrder;
    for (int slot = 1; slot <= 20; ++slot)
      if (c.saved || slot != c.lost) {
        expectedSlots.push_back(slot);
        inSlotOrder.push_back(groupText(distinctGroup(slot - 1), 0, kCmdStoredGroup, uint8_t(slot)));
      }
    EXPECT_EQ(slots, expectedSlots);
    if (c.saved) {
      std::string expected;
      for (const std::string& line : inSlotOrder) expected += line + "\r\n";
      EXPECT_EQ(TempDir::read(path), expected);
      EXPECT_FALSE(f.session.awaiting(Awaited::BankSave));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
      // A repeated slot 7 does not complete the bank, so the save is still waiting for slot 8 and
      // nothing is written.
      EXPECT_TRUE(f.session.awaiting(Awaited::BankSave));  // still waiting for the missing slot
    }
  }
}

struct DamagedCase {
  const char* what;
  bool bank;  // which loader
  std::string content;
  // With nullptr the refusal is silent: no message appears, and as in every case no A1 frame is
  // sent.
  const char* message;  // nullptr: no message, nothing sent
};

// A 20-character header, 640 fill characters and a 4-character tail make a 664-character line.
std::string line664(char fill = '0') {
  return "A5A5A500520028000140" + std::string(640, fill) + "00AA";
}
std::string bankOf(int lines, const std::string& end = "\r\n") {
  std::string s;
  for (int i = 0; i < lines; ++i) s += line664() + end;
  return s;
}

TEST(GroupFiles, DamagedFilesAreRefusedAndNothingIsSent) {
  std::string blank = line664(), letterG = line664();
  // Offsets 100 and 101 fall inside the fill, so only a character that is not a hex digit spoils
  // the line.
  blank[100] = ' ';
  letterG[101] = 'G';
  const DamagedCase cases[] = {
      {"bank file for one group", false, bankOf(20), kFileDamaged},
      {"group file for the bank", true, bankOf(1), kFileDamaged},
      {"21st empty line", true, bankOf(20) + "\r\n", kFileDamaged},
      {"blank in a group", false, blank + "\r\n", kFileDamaged},
      {"G in a group", false, letterG, kFileDamaged},
      {"G in a bank line", true, bankOf(19) + letterG + "\r\n", kFileDamaged},
      {"one character short", false, line664().substr(1), kFileDamaged},
      {"empty file for one group", false, "", kFileDamaged},
      {"empty file for the bank", true, "", nullptr},
      {"not text", false, line664().replace(30, 1, std::string(1, '\0')), kFileDamaged},
      {"far too large", true, std::string(2 * 1024 * 1024, 'A'), kFileDamaged},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FormFixture fx;
    fx.open();
    connectDemo(fx);
    MainForm& f = fx.f();
    auto& files = *f.part<GroupFiles>();
    fx.dialogs.chooseFile(dir.write("file", c.content));
    (c.bank ? files.Button5 : files.Button7).userClick();
    fx.run(1500);
    EXPECT_EQ(fx.dialogs.messages(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    EXPECT_EQ(countType(fx.sentHex(), "A1"), 0);
    EXPECT_TRUE(f.session.polling());
    EXPECT_TRUE(f.c.GroupBox3->enabled());
  }
}

TEST(GroupFiles, SplitLowerCaseGroupLoadsWithItsBytesUnchanged) {
  TempDir dir;
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  std::string text = groupText(distinctGroup(4), 0x33);  // the file's own ID plays no part
  text.replace(20, 2, "07");                             // sent as it stands
  std::string lower;
  for (char ch : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The group text is lowercased and split by a bare LF after 300 characters, and it must still
  // load as one group.
  fx.dialogs.chooseFile(dir.write("split", lower.substr(0, 300) + "\n" + lower.substr(300) + "\r\n"));
  fx.f().part<GroupFiles>()->Button7.userClick();
  SimGroup expected = distinctGroup(4);
  // The two characters written at offset 20 become group byte 0, so the load sends the file's
  // bytes as they stand.
  expected[0] = 0x07;
  EXPECT_EQ(fx.line.device(1)->currentGroup, expected);
  EXPECT_TRUE(fx.dialogs.messages().empty());
}

TEST(GroupFiles, FailedWritesNameTheFileAndKeepTheOldOne) {
  TempDir dir;
  FormFixture fx;
  fx.open();
  connectDemo(fx);
  MainForm& f = fx.f();
  auto& files = *f.part<GroupFiles>();
  const std::string existing = dir.write("old", "previous contents\r\n");

  // The folder is gone.
  const std::string gone = dir.file("missing/K_7146");
  fx.dialogs.chooseFile(gone);
  files.Button6.userClick();
  fx.run(1000);
  ASSERT_EQ(fx.dialogs.messages().size(), 1u);
  EXPECT_EQ(fx.dialogs.messages()[0], saveFailedText(gone, "No such file or directory"));
  EXPECT_TRUE(f.session.polling());

  // The disk takes no more than 100 bytes: the write fails half-way.
  fx.dialogs.clearShown();
  fx.dialogs.chooseFile(existing);
  // The file exists, so the window asks whether to replace it; Yes lets the save go on.
  fx.dialogs.answer(Answer::Yes);  // replace it
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // A 100-byte cap is smaller than one saved group line, so the write fails after it has begun.
  const rlimit small{100, before.rlim_max};
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  files.Button6.userClick();
  fx.run(1000);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(fx.dialogs.messages().size(), 1u);
  EXPECT_EQ(fx.dialogs.messages()[0], saveFailedText(existing, "File too large"));
  EXPECT_EQ(TempDir::read(existing), "previous contents\r\n");
  // Only "old" remains in the folder, with its old contents, so the failed save left no partial or
  // temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no stray file
}

}  // namespace
}  // namespace audiodsp
