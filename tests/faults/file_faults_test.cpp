// Files that cannot be written or used: a disk that fills up and a folder the operator may not write
// to, on a single and a bank save; damaged and unreadable files on each of the three loads. Each row
// checks the message, that the file that was there keeps its bytes and no stray file is left, and
// that the same window then saves or loads a good file as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faults/faults_fixture.h"
#include "faults/root_rights.h"
#include "model/group_file_format.h"
#include "presets/group_files.h"
#include "presets/initial_data.h"

namespace audiodsp::testing {
namespace {

// Counts every entry in the folder, files and subfolders alike, so a temporary file left under any
// name changes the count.
size_t entries(const std::filesystem::path& folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class FileFaults : public ::testing::Test {
 protected:
  // Device 1 gets current group 5 and stored groups 30 to 49. This is why a good single save must
  // write groupText(distinctGroup(5)) and a good bank save must write bankText(30).
  FileFaults() {
    fx.open();
    SimDevice& device = *fx.line.device(1);
    device.currentGroup = distinctGroup(5);
    for (int k = 0; k < 20; ++k) device.storedGroups[k] = distinctGroup(30 + k);
    connectDemo(fx);
    files = fx.f().part<GroupFiles>();
    // Anyone may pass through the test's folder; the read-only folder inside it only gives reading.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // The folder is created writable; only lockReadOnlyFolder takes writing away, and only for the
    // rows that need it.
    std::filesystem::create_directory(readOnly());
  }
  // Gives writing back to the read-only folder, whatever state the last row left it in.
  ~FileFaults() override { std::filesystem::permissions(readOnly(), std::filesystem::perms(0755)); }
  std::filesystem::path readOnly() const { return dir.path() / "read-only"; }
  void lockReadOnlyFolder() { std::filesystem::permissions(readOnly(), std::filesystem::perms(0555)); }

  // Saves through `button` (the single or the bank save) to `path`, answering the replace question
  // with Yes when the file exists.
  void save(Button& button, const std::string& path, uint32_t ms) {
    fx.dialogs.chooseFile(path);
    // The answer is queued before the click, as the chosen file is, so the dialog finds both
    // waiting when the save asks.
    if (std::filesystem::exists(path)) fx.dialogs.answer(Answer::Yes);
    button.userClick();
    fx.run(ms);
  }
  // Passes only when the file holds exactly `content` and the save showed no message at all.
  void expectSavedOnce(Button& button, const std::string& path, uint32_t ms, const std::string& content) {
    const size_t before = fx.dialogs.messages().size();
    save(button, path, ms);
    EXPECT_EQ(TempDir::read(path), content);
    EXPECT_EQ(messagesSince(fx.dialogs, before), std::vector<std::string>{});
  }

  FormFixture fx;
  TempDir dir;
  GroupFiles* files = nullptr;
};

struct SaveCase {
  const char* what;
  bool bank;
  bool fullDisk;  // else: a read-only folder
  bool replaces;  // an older file stands at the path
};

TEST_F(FileFaults, FailedSavesSayWhyKeepTheOldFileAndTheNextSaveWorks) {
  const std::string group = groupText(distinctGroup(5)) + "\r\n";
  const std::string bank = bankText(30);
  for (const SaveCase& c : {SaveCase{"single save, full disk", false, true, true},
                            SaveCase{"bank save, full disk", true, true, true},
                            SaveCase{"single save, read-only folder", false, false, true},
                            SaveCase{"bank save, read-only folder", true, false, false}}) {
    SCOPED_TRACE(c.what);
    // The previous row may have locked the folder; it must be writable again before the old file
    // is removed or written.
    std::filesystem::permissions(readOnly(), std::filesystem::perms(0755));
    const std::string folder = c.fullDisk ? dir.path().string() : readOnly().string();
    const std::string path = folder + "/" + (c.bank ? "8K_7146" : "K_7146");
    // Clears what an earlier row left, so a row with `replaces` false really starts without a file
    // at the path.
    std::filesystem::remove(path);
    const std::string old = "an older file\r\n";
    if (c.replaces) {
      std::ofstream(path, std::ios::binary) << old;
      // The file itself stays writable, so in the read-only rows only the folder refuses the save.
      std::filesystem::permissions(path, std::filesystem::perms(0666));
    }
    // Counted after the old file is written, so that file belongs to the expected count.
    const size_t inFolder = entries(folder);
    Button& button = c.bank ? files->Button4 : files->Button6;
    const uint32_t ms = c.bank ? 15000 : 1000;
    const size_t before = fx.dialogs.messages().size();
    {
      // Each refusal lives only inside this block, so the file-size limit or the dropped rights
      // are gone again before the checks and the good save below.
      if (c.fullDisk) {
        SmallDisk disk;
        save(button, path, ms);
      } else {
        lockReadOnlyFolder();
        // Dropped after the lock: root would otherwise write into a 0555 folder anyway. A skip
        // here still leaves the folder unlocked by the destructor.
        WithoutRootFileRights rights;
        if (!WithoutRootFileRights::inForce())
          GTEST_SKIP() << "cannot take root's file rights away (setfsuid)";
        save(button, path, ms);
      }
    }
    // EFBIG from the file-size limit reads "File too large"; EACCES reads "Permission denied".
    const char* reason = c.fullDisk ? "File too large" : "Permission denied";
    EXPECT_EQ(messagesSince(fx.dialogs, before), std::vector<std::string>{saveFailedText(path, reason)});
    if (c.replaces) {
      EXPECT_EQ(TempDir::read(path), old);
    }
    EXPECT_EQ(entries(folder), inFolder) << "no half-written or temporary file is left";
    EXPECT_TRUE(fx.f().session.polling());
    EXPECT_TRUE(fx.f().c.GroupBox3->enabled());

    // The same save to a folder that takes it.
    expectSavedOnce(button, dir.file(c.bank ? "good-bank" : "good-group"), ms, c.bank ? bank : group);
  }
}

struct LoadCase {
  const char* what;
  Button* button;  // starts the load with the file the dialog gives
  std::string damaged;
};

TEST_F(FileFaults, DamagedAndUnreadableFilesAreRefusedAndAGoodFileLoadsAfterwards) {
  std::string letterG = groupText(distinctGroup(7));
  // Changing one character of a good group text gives a damaged file that still has a group file's
  // length and shape.
  letterG[200] = 'G';
  // Written once, before the loop; both good files use different groups from the device's, so a
  // load that works is seen to change it.
  const std::string goodGroup = dir.write("good-group", groupText(distinctGroup(7)) + "\r\n");
  const std::string goodBank = dir.write("good-bank", bankText(70));
  SimDevice& device = *fx.line.device(1);
  const LoadCase cases[] = {
      {"one group", &files->Button7, letterG + "\r\n"},
      {"bank", &files->Button5, bankText(70).substr(0, 19 * 666)},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The load kind follows from which button the row holds, not from a field of its own.
    const bool bank = c.button == &files->Button5;
    // Snapshots taken so each refusal can be shown to have changed neither the device nor the
    // editor.
    const SimGroup currentBefore = device.currentGroup;
    const auto storedBefore = device.storedGroups;
    const ParamModel modelBefore = fx.f().model;

    const std::string damaged = dir.write("damaged", c.damaged);
    // The previous row left this file with no rights at all, so it is removed before it is written
    // again.
    std::filesystem::remove(dir.file("unreadable"));
    const std::string unreadable = dir.write("unreadable", bank ? bankText(70) : groupText(distinctGroup(7)));
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    struct Refusal {
      std::string path;
      std::string message;
    };
    for (const Refusal& r : {Refusal{damaged, kFileDamaged},
                             Refusal{unreadable, readFailedText(unreadable, "Permission denied")}}) {
      const size_t before = fx.dialogs.messages().size();
      fx.dialogs.chooseFile(r.path);
      {
        // Without this, a test run as root would read the 'unreadable' file and the refusal would
        // never happen.
        WithoutRootFileRights rights;
        c.button->userClick();
        fx.run(1500);
      }
      EXPECT_EQ(messagesSince(fx.dialogs, before), std::vector<std::string>{r.message}) << r.path;
      EXPECT_EQ(device.currentGroup, currentBefore);
      EXPECT_EQ(device.storedGroups, storedBefore);
      EXPECT_EQ(fx.f().model, modelBefore);
      EXPECT_TRUE(fx.f().session.polling());
      EXPECT_TRUE(fx.f().c.GroupBox3->enabled());
    }
    // The damaged file's content must be unchanged.
    EXPECT_EQ(TempDir::read(damaged), c.damaged);  // a refused file is left as it was

    const size_t before = fx.dialogs.messages().size();
    fx.dialogs.chooseFile(bank ? goodBank : goodGroup);
    c.button->userClick();
    fx.run(bank ? 35000 : 9000);
    EXPECT_EQ(messagesSince(fx.dialogs, before), std::vector<std::string>{});
    if (bank) {
      // bankText(70) carries groups 70 to 89, one for each stored slot.
      for (int k = 0; k < 20; ++k) EXPECT_EQ(device.storedGroups[k], distinctGroup(70 + k)) << k;
    } else {
      EXPECT_EQ(device.currentGroup, distinctGroup(7));
      EXPECT_EQ(fx.f().model, decodeImage(distinctGroup(7)));
    }
    EXPECT_TRUE(fx.f().portOpen());
  }
}

TEST(InitialDataFile, DamagedFileKeepsTheBoxOpenAndAGoodOneReachesEveryDevice) {
  TempDir dir;
  // Two devices are connected through the broadcast address, so a good file must reach both of
  // them.
  FormFixture fx(simDevices({3, 4}));
  fx.open();
  connectDemo(fx, kBroadcastAddress);
  MainForm& f = fx.f();
  InitialData& init = *f.part<InitialData>();
  std::string damaged = groupText(distinctGroup(2));
  // Cutting the text at 600 characters gives a file that is too short.
  damaged.resize(600);
  fx.dialogs.chooseFile(dir.write("damaged", damaged + "\r\n"));
  init.Button11.userClick();
  fx.run(3000);
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{kFileDamaged});
  EXPECT_TRUE(f.c.RzGroupBox16->visible());
  // Nothing was sent on the line for the damaged file, so no device saw any part of it.
  EXPECT_TRUE(fx.sent.empty());
  for (SimDevice& d : fx.line.devices()) EXPECT_EQ(d.currentGroup, neutralGroup()) << d.displayedId();

  fx.dialogs.chooseFile(dir.write("good", groupText(distinctGroup(2)) + "\r\n"));
  init.Button11.userClick();
  fx.run(6000);
  for (SimDevice& d : fx.line.devices()) EXPECT_EQ(d.currentGroup, distinctGroup(2)) << d.displayedId();
  EXPECT_EQ(f.model, decodeImage(distinctGroup(2)));
  EXPECT_FALSE(f.c.RzGroupBox16->visible());
  EXPECT_TRUE(f.c.GroupBox1->enabled());
  // Still the single damaged-file message: the good load added none.
  EXPECT_EQ(fx.dialogs.messages().size(), 1u);
}

}  // namespace
}  // namespace audiodsp::testing
