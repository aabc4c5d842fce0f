// The window's files and audiodspctl's are one format: a bank the window saved restores through the
// client library, and a bank the client saved loads through the window.
#include <gtest/gtest.h>

#include "client/client_fixture.h"
#include "client/operations.h"
#include "presets/group_files.h"
#include "presets_fixture.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::connectDemo;
using testing::distinctGroup;
using testing::FormFixture;
using testing::TempDir;

TEST(FilesInterchange, BanksGoFromTheWindowToTheClientAndBack) {
  // The window and the client each drive their own simulated device; only the bank files on disk
  // pass between them.
  TempDir dir;
  FormFixture window;
  window.open();
  SimDevice& windowAmp = *window.line.device(1);
  // Twenty distinct groups in the window's device, so every slot of the restore can be told apart.
  for (int k = 0; k < 20; ++k) windowAmp.storedGroups[k] = distinctGroup(k);
  const auto fromWindow = windowAmp.storedGroups;
  connectDemo(window);
  auto& files = *window.f().part<GroupFiles>();
  const std::string windowBank = dir.file("window_8K_7146");
  window.dialogs.chooseFile(windowBank);
  files.Button4.userClick();
  window.run(15000);

  ClientFixture ctl(testing::simDevices({1}));
  std::vector<std::string> lines;
  ASSERT_TRUE(checkBankFile(windowBank, lines).ok());
  // restoreBank takes the lines that checkBankFile read, so the window's file must pass the
  // client's check first.
  ASSERT_TRUE(restoreBank(ctl.client, 1, lines, {}).ok());
  EXPECT_EQ(ctl.line.device(1)->storedGroups, fromWindow);

  // Groups 60 to 79 differ from those in the window's device, so the later load must change every
  // slot.
  for (int k = 0; k < 20; ++k) ctl.line.device(1)->storedGroups[k] = distinctGroup(60 + k);
  const auto fromClient = ctl.line.device(1)->storedGroups;
  const std::string clientBank = dir.file("ctl_8K_7146");
  ASSERT_TRUE(backupBank(ctl.client, 1, clientBank, {}).ok());
  window.dialogs.chooseFile(clientBank);
  files.Button5.userClick();
  // The bank load needs more time than the save's 15000 ms.
  window.run(35000);
  EXPECT_EQ(windowAmp.storedGroups, fromClient);
  EXPECT_TRUE(window.dialogs.messages().empty());
}

}  // namespace
}  // namespace audiodsp
