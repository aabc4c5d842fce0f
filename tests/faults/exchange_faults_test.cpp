// The device or the line fails in the middle of each exchange: the handshake, the keep-alive polling,
// a preset recall, a bank save to the PC and a bank load into the device. Each row checks the
// messages the window shows, in order, that no file is written or changed, and then that the same
// window connects again at the first press and carries the same exchange through once the fault is
// gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/faults_fixture.h"
#include "presets/group_files.h"
#include "presets/preset_slots.h"

namespace audiodsp::testing {
namespace {

enum class Phase { Handshake, Polling, PresetLoad, GroupLoad, BankSave, BankLoad };

// The recall and the group load are answered (or sent) at once: the fault is there before they start.
bool faultFirst(Phase p) {
  return p == Phase::PresetLoad || p == Phase::GroupLoad;
}
enum class Fault {
  Silent,     // the device stops answering (switched off, wrong ID)
  LineError,  // the port fails: every read and write errs from now on, the port stays listed
  Unplugged,  // the adapter is pulled: the port fails and leaves the system's list
};

struct ExchangeCase {
  const char* name;
  Phase phase;
  Fault fault;
  std::vector<std::string> messages;  // what the window says, in order, until it has settled
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<PortInfo> kDemoPorts{{"COM3", kDemoPath, "simulated line"}};

class ExchangeFaults : public ::testing::TestWithParam<ExchangeCase> {
 protected:
  ExchangeFaults() {
    MainForm& f = fx.open();
    SimDevice& device = *fx.line.device(1);
    device.currentGroup = distinctGroup(1);
    for (int k = 0; k < 20; ++k) device.storedGroups[k] = distinctGroup(20 + k);
    fx.run(6000);  // the start-up search
    files = f.part<GroupFiles>();
    slots = f.part<PresetSlots>();
    oldBank = dir.write("8K_7146", bankText(60));
    toLoad = dir.write("to-load", bankText(80));
    groupToLoad = dir.write("group-to-load", groupText(distinctGroup(90)) + "\r\n");
  }

  void inject(Fault fault) {
    switch (fault) {
      case Fault::Silent:
        fx.line.setSilent(1, true);
        break;
      case Fault::Unplugged:
        fx.ports.set({});
        [[fallthrough]];
      case Fault::LineError:
        fx.wire.pullLine();
        break;
    }
  }
  void clear() {
    fx.line.setSilent(1, false);
    fx.wire.plugLine();
    fx.ports.set(kDemoPorts);
    fx.run(3100);  // the port list has seen the adapter again; the connect button is back
  }

  // Starts the phase's exchange on a connected window (the handshake: presses connect); the
  // exchange is under way when this returns.
  void start(Phase phase) {
    MainForm& f = fx.f();
    switch (phase) {
      case Phase::Handshake:
        f.c.Button3->userClick();
        fx.run(100);  // the group reply is on its way
        return;
      case Phase::Polling:
        fx.run(2000);
        return;
      case Phase::PresetLoad:
        slots->loadList.userSelect(2);
        slots->loadButton.userClick();
        return;
      case Phase::GroupLoad:
        fx.dialogs.chooseFile(groupToLoad);
        files->Button7.userClick();  // returns after the load's 8 s wait
        return;
      case Phase::BankSave:
        files->Button4.userClick();
        fx.run(5000);  // seven of the twenty groups are in
        return;
      case Phase::BankLoad:
        fx.dialogs.chooseFile(toLoad);
        files->Button5.userClick();
        fx.run(5000);  // four of the twenty groups are out
        return;
    }
  }
  // The exchange run once more, with nothing wrong: it must succeed.
  void runCleanly(Phase phase) {
    MainForm& f = fx.f();
    SimDevice& device = *fx.line.device(1);
    const size_t before = fx.dialogs.messages().size();
    switch (phase) {
      case Phase::Handshake:
      case Phase::Polling: {
        const ParamModel expected = makeEdits(f, f.model);
        fx.run(2000);
        expectDeviceShows(fx, expected);
        break;
      }
      case Phase::PresetLoad:
        slots->loadList.userSelect(2);
        slots->loadButton.userClick();
        fx.run(2000);
        EXPECT_EQ(f.model, decodeImage(device.storedGroups[2]));
        EXPECT_FALSE(f.c.RzGroupBox1->visible());
        break;
      case Phase::GroupLoad:
        fx.dialogs.chooseFile(groupToLoad);
        files->Button7.userClick();
        fx.run(1000);
        EXPECT_EQ(device.currentGroup, distinctGroup(90));
        EXPECT_EQ(f.model, decodeImage(distinctGroup(90)));
        break;
      case Phase::BankSave: {
        const std::string fresh = dir.file("fresh");
        fx.dialogs.chooseFile(fresh);
        files->Button4.userClick();
        fx.run(15000);
        EXPECT_EQ(TempDir::read(fresh), bankText(20));
        break;
      }
      case Phase::BankLoad:
        fx.dialogs.chooseFile(toLoad);
        files->Button5.userClick();
        fx.run(35000);
        for (int k = 0; k < 20; ++k) EXPECT_EQ(device.storedGroups[k], distinctGroup(80 + k)) << k;
        break;
    }
    EXPECT_EQ(messagesSince(fx.dialogs, before), std::vector<std::string>{});
    EXPECT_TRUE(f.portOpen());
    EXPECT_TRUE(f.c.GroupBox3->enabled());
  }

  FormFixture fx;
  TempDir dir;
  GroupFiles* files = nullptr;
  PresetSlots* slots = nullptr;
  std::string oldBank, toLoad, groupToLoad;
};

TEST_P(ExchangeFaults, SaysWhatWentWrongAndTheSameWindowCarriesOnOnceTheFaultIsGone) {
  const ExchangeCase& c = GetParam();
  MainForm& f = fx.f();
  if (c.phase != Phase::Handshake) {
    ASSERT_EQ(connectPersistently(fx, 1), 1);
  }
  const size_t before = fx.dialogs.messages().size();

  if (faultFirst(c.phase)) inject(c.fault);
  start(c.phase);
  if (!faultFirst(c.phase)) inject(c.fault);
  fx.run(30000);  // longer than the longest time-out of any exchange

  EXPECT_EQ(messagesSince(fx.dialogs, before), c.messages);
  EXPECT_FALSE(f.portOpen());
  EXPECT_EQ(f.c.Button3->caption(), "Disconnect");
  EXPECT_FALSE(f.c.RzGroupBox1->visible());
  for (Control* box : {static_cast<Control*>(f.c.GroupBox1), static_cast<Control*>(f.c.GroupBox2),
                       static_cast<Control*>(f.c.GroupBox3), static_cast<Control*>(f.c.RzGroupBox4),
                       static_cast<Control*>(f.c.RzComboBox1)})
    EXPECT_TRUE(box->enabled()) << box->name();
  EXPECT_EQ(TempDir::read(oldBank), bankText(60));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // nothing saved
  fx.sent.clear();
  fx.run(5000);
  EXPECT_TRUE(fx.sent.empty()) << "frames after the link was given up";

  clear();
  EXPECT_EQ(connectPersistently(fx, 1), 1);
  runCleanly(c.phase);
}

const std::vector<std::string> kTimedOutThenLost{kExchangeTimeout, kInterrupt};

INSTANTIATE_TEST_SUITE_P(
    Rows, ExchangeFaults,
    ::testing::Values(
        ExchangeCase{"SilentInHandshake", Phase::Handshake, Fault::Silent, {kHandshakeCut}},
        ExchangeCase{"LineErrorInHandshake", Phase::Handshake, Fault::LineError, {kHandshakeCut}},
        ExchangeCase{"UnpluggedInHandshake", Phase::Handshake, Fault::Unplugged, {kHandshakeCut}},
        ExchangeCase{"SilentWhilePolling", Phase::Polling, Fault::Silent, {kInterrupt}},
        ExchangeCase{"LineErrorWhilePolling", Phase::Polling, Fault::LineError, {kInterrupt}},
        ExchangeCase{"UnpluggedWhilePolling", Phase::Polling, Fault::Unplugged, {kNoPort}},
        ExchangeCase{"SilentInPresetLoad", Phase::PresetLoad, Fault::Silent, kTimedOutThenLost},
        ExchangeCase{"LineErrorInPresetLoad", Phase::PresetLoad, Fault::LineError, kTimedOutThenLost},
        ExchangeCase{"UnpluggedInPresetLoad", Phase::PresetLoad, Fault::Unplugged, {kNoPort}},
        ExchangeCase{"SilentInGroupLoad", Phase::GroupLoad, Fault::Silent, {kInterrupt}},
        ExchangeCase{"LineErrorInGroupLoad", Phase::GroupLoad, Fault::LineError, {kInterrupt}},
        ExchangeCase{"UnpluggedInGroupLoad", Phase::GroupLoad, Fault::Unplugged, {kNoPort}},
        ExchangeCase{"SilentInBankSave", Phase::BankSave, Fault::Silent, kTimedOutThenLost},
        ExchangeCase{"LineErrorInBankSave", Phase::BankSave, Fault::LineError, kTimedOutThenLost},
        ExchangeCase{"UnpluggedInBankSave", Phase::BankSave, Fault::Unplugged, {kNoPort}},
        ExchangeCase{"SilentInBankLoad", Phase::BankLoad, Fault::Silent, {kInterrupt}},
        ExchangeCase{"LineErrorInBankLoad", Phase::BankLoad, Fault::LineError, {kInterrupt}},
        ExchangeCase{"UnpluggedInBankLoad", Phase::BankLoad, Fault::Unplugged, {kNoPort}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace audiodsp::testing
