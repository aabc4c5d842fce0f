// Groups found without sending anything (group files, bank slots, a device read only) and the edit of a
// file's group with no device, checked against what a simulated device stores and saves.
#include "client/group_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client/client_fixture.h"
#include "client/temp_folder.h"
#include "model/group_diff.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::Folder;
using testing::markedGroup;
using testing::simDevices;

using Values = std::vector<std::pair<std::string, std::string>>;

std::string replyLine(uint8_t group, uint8_t command, const SimGroup& g) {
  return toHex(buildFrame(0x00, kTypeData, group, command, 0, g));
}

// Every kind of source, and what is no source; the whole name wins over the '#' when such a file exists.
TEST(GroupSources, ATextNamesAFileABankSlotOrADevice) {
  Folder folder;
  Folder::write(folder.file("show#2"), "");
  using Kind = GroupSource::Kind;
  struct Case {
    std::string text;
    std::optional<GroupSource> source;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"K_7146", GroupSource{Kind::GroupFile, "K_7146", 0, 0}, {}},
      {"racks#3", GroupSource{Kind::BankSlot, "racks", 3, 0}, {}},
      {"a#b#20", GroupSource{Kind::BankSlot, "a#b", 20, 0}, {}},
      {"notes#draft", GroupSource{Kind::GroupFile, "notes#draft", 0, 0}, {}},
      {folder.file("show#2"), GroupSource{Kind::GroupFile, folder.file("show#2"), 0, 0}, {}},
      {folder.file("show#3"), GroupSource{Kind::BankSlot, folder.file("show"), 3, 0}, {}},
      {"device:7", GroupSource{Kind::Device, {}, 0, 7}, {}},
      {"device:255", GroupSource{Kind::Device, {}, 0, 255}, {}},
      {"racks#21", std::nullopt, "racks#21: FILE#N names stored group N of a bank file, 1..20"},
      {"racks#0", std::nullopt, "racks#0: FILE#N names stored group N of a bank file, 1..20"},
      {"#4", std::nullopt, "#4: FILE#N names stored group N of a bank file, 1..20"},
      {"device:0", std::nullopt, "device:0: a device is device:ID, with an ID 1..255"},
      {"device:2x", std::nullopt, "device:2x: a device is device:ID, with an ID 1..255"},
      {"", std::nullopt, "an empty file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<GroupSource> s = groupSource(c.text, error);
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(s.has_value(), c.source.has_value());
    if (!s) continue;
    EXPECT_EQ(s->kind, c.source->kind);
    EXPECT_EQ(s->path, c.source->path);
    EXPECT_EQ(s->slot, c.source->slot);
    EXPECT_EQ(s->device, c.source->device);
  }
}

TEST(GroupSources, EachKindGivesItsImageAndADamagedFileIsRefused) {
  Folder folder;
  ClientFixture fx(simDevices({1, 2}));
  fx.line.device(2)->currentGroup = markedGroup(9);
  Folder::write(folder.file("group"), replyLine(0, kCmdCurrentGroup, markedGroup(1)) + "\r\n");
  std::string bank;
  for (uint8_t s = 1; s <= 20; ++s) bank += replyLine(s, kCmdStoredGroup, markedGroup(100 + s)) + "\n";
  Folder::write(folder.file("bank"), bank);
  Folder::write(folder.file("short"), "A5A5\r\n");

  auto read = [&](const std::string& text, GroupImage& image) {
    std::string error;
    const auto source = groupSource(text, error);
    EXPECT_TRUE(source) << error;
    return readSourceImage(*source, &fx.client, image);
  };
  GroupImage image{};
  ASSERT_TRUE(read(folder.file("group"), image).ok());
  EXPECT_EQ(image, markedGroup(1));
  ASSERT_TRUE(read(folder.file("bank#7"), image).ok());
  EXPECT_EQ(image, markedGroup(107));
  EXPECT_TRUE(fx.sent.empty());
  ASSERT_TRUE(read("device:2", image).ok());
  EXPECT_EQ(image, markedGroup(9));
  ASSERT_EQ(fx.sent.size(), 1u);  // one read, nothing written
  EXPECT_EQ(fx.sent[0].bytes, groupReadFrame(0x01, 0));

  // The messages of a restore's checks.
  Outcome o = read(folder.file("short"), image);
  EXPECT_EQ(o.failure, Failure::File);
  EXPECT_EQ(o.message, folder.file("short") + ": File damaged. Line 1 has 4 characters, not 664.");
  o = read(folder.file("group#2"), image);
  EXPECT_EQ(o.failure, Failure::File);
  EXPECT_EQ(o.message, folder.file("group") + ": File damaged. It has 1 lines, not 20.");
  o = read(folder.file("bank"), image);
  EXPECT_EQ(o.message, folder.file("bank") + ": File damaged. Its 20 lines has 13280 characters, not 664.");
  o = read("device:5", image);
  EXPECT_EQ(o.failure, Failure::Device);
  EXPECT_EQ(o.message, "device 5: the device did not answer");
}

// The same values set in a file and on a device give the same file, byte for byte, as the device's
// backup of its group: the edit path, the snapping, the warnings and the Main block's volume alike.
TEST(GroupSources, ASetInAFileIsByteForByteWhatTheDeviceSavesAfterTheSameSet) {
  const std::vector<Values> lists = {
      {{"high.gain", "-3"}, {"main.eq3.freq", "1000"}},
      {{"low.gain", "+3"}, {"high.eq3.gain", "-2.4"}, {"mid.eq2.type", "LS"}},
      // The marked group holds a master volume beyond the slider; a Main block edit sends the slider's.
      {{"main.delay", "1"}, {"main.btl", "off"}},
      {{"high.limiter.release", "700"}, {"low.hpf.slope", "24db-LR"}, {"main.volume", "mute"}},
  };
  for (const Values& values : lists) {
    SCOPED_TRACE(values.front().first);
    Folder folder;
    ClientFixture fx(simDevices({1}));
    fx.line.device(1)->currentGroup = markedGroup(7);
    const std::string file = folder.file("K_7146");
    const std::string saved = folder.file("saved");
    ASSERT_TRUE(backupGroup(fx.client, 1, file).ok());
    const Outcome inFile = setGroupFile(GroupSource{GroupSource::Kind::GroupFile, file, 0, 0}, values, false);
    ASSERT_TRUE(inFile.ok()) << inFile.message;
    const Outcome onDevice = setParams(fx.client, 1, values);
    ASSERT_TRUE(onDevice.ok()) << onDevice.message;
    EXPECT_EQ(inFile.warnings, onDevice.warnings);
    ASSERT_TRUE(backupGroup(fx.client, 1, saved).ok());
    EXPECT_EQ(Folder::read(file), Folder::read(saved));
    EXPECT_NE(fx.line.device(1)->currentGroup, markedGroup(7));
  }
}

// One slot of a bank: its line gets the group a device would send from that slot, every other byte of
// the file (other lines, lower-case digits, LF line breaks, no break at the end) stays as it was.
TEST(GroupSources, ASetInABankSlotTouchesThatLineAlone) {
  Folder folder;
  ClientFixture fx(simDevices({1}));
  std::vector<std::string> lines;
  for (uint8_t s = 1; s <= 20; ++s) lines.push_back(replyLine(s, kCmdStoredGroup, markedGroup(50 + s)));
  for (char& c : lines[1]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string before;
  for (size_t i = 0; i < lines.size(); ++i) before += lines[i] + (i == 0 ? "\r\n" : i < 19 ? "\n" : "");
  const std::string bank = folder.file("bank");
  Folder::write(bank, before);

  const Values values = {{"high.gain", "-3"}, {"mid.eq4.q", "2"}};
  const Outcome o = setGroupFile(GroupSource{GroupSource::Kind::BankSlot, bank, 3, 0}, values, false);
  ASSERT_TRUE(o.ok()) << o.message;
  // The same group, set on a device and read from a stored slot.
  fx.line.device(1)->currentGroup = markedGroup(53);
  ASSERT_TRUE(setParams(fx.client, 1, values).ok());
  const std::string line3 = replyLine(3, kCmdStoredGroup, fx.line.device(1)->currentGroup);
  std::string expected = before;
  expected.replace(2 * 666 - 1, 664, line3);  // line 1 ends in CR LF, line 2 in LF
  EXPECT_EQ(Folder::read(bank), expected);
}

TEST(GroupSources, AReadOnlyFileIsRefusedUnlessForcedAndALinkStaysALink) {
  Folder folder;
  const std::string text = replyLine(0, kCmdCurrentGroup, SimGroup(neutralImage())) + "\r\n";
  const std::string file = folder.file("K_7146");
  Folder::write(file, text);
  ::chmod(file.c_str(), 0444);
  const GroupSource source{GroupSource::Kind::GroupFile, file, 0, 0};
  const Values values = {{"high.gain", "-3"}};
  Outcome o = setGroupFile(source, values, false);
  EXPECT_EQ(o.failure, Failure::File);
  EXPECT_EQ(o.message, "Cannot save \"" + file + "\": it is read-only (--force saves it anyway).");
  EXPECT_EQ(Folder::read(file), text);
  o = setGroupFile(source, values, true);
  ASSERT_TRUE(o.ok()) << o.message;
  const GroupImage edited = *imageFromText(Folder::read(file));
  EXPECT_EQ(diffImages(neutralImage(), edited).size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);

  // Through a symbolic link: the file it points to is edited, the link stays.
  const std::string link = folder.file("link");
  std::filesystem::create_symlink("K_7146", link);
  ASSERT_TRUE(
      setGroupFile(GroupSource{GroupSource::Kind::GroupFile, link, 0, 0}, {{"high.gain", "-6"}}, true).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const std::vector<FieldDifference> d = diffImages(neutralImage(), *imageFromText(Folder::read(file)));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(differenceText(d[0]), "high.gain: 0.0 -> -6.0");
}

TEST(GroupSources, WhatCannotBeSetInAFileLeavesItAsItWas) {
  Folder folder;
  const std::string text = replyLine(0, kCmdCurrentGroup, markedGroup(4)) + "\r\n";
  const std::string file = folder.file("K_7146");
  Folder::write(file, text);
  const GroupSource source{GroupSource::Kind::GroupFile, file, 0, 0};
  struct Case {
    Values values;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"device.threshold", "60"}}, "device.threshold: kept in the device's settings, not in a group file"},
      {{{"high.gain", "-3"}, {"main.gain", "1"}},
       "main.gain: main has no gain; gain belongs to high, mid and low"},
      {{{"high.mute", "maybe"}}, "high.mute: cannot read \"maybe\"; takes true, false, on or off"},
  };
  for (const Case& c : cases) {
    const Outcome o = setGroupFile(source, c.values, false);
    EXPECT_EQ(o.failure, Failure::Usage);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(Folder::read(file), text);
  }
  EXPECT_EQ(
      setGroupFile(GroupSource{GroupSource::Kind::Device, {}, 0, 1}, {{"high.gain", "-3"}}, false).failure,
      Failure::Usage);
}

}  // namespace
}  // namespace audiodsp
