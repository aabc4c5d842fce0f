// The window on the real serial driver, in real time, against the virtual amplifier serving a
// pseudo-terminal: the line hangs up in the handshake, while polling and in a bank load, and a port
// the operator may not open. Each row checks the message, that neither the loop nor the reader spins
// on the broken line while the window waits for its time-out and after it, and that the same window
// connects to the line again (a new adapter) and an edit reaches the device.
#include <sys/stat.h>

#include <grp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faults/faults_fixture.h"
#include "faults/root_rights.h"
#include "link/posix_serial_device.h"
#include "platform/real_time_loop.h"
#include "presets/group_files.h"
#include "protocol/trace.h"
#include "sim/pty_line.h"

namespace audiodsp::testing {
namespace {

// In a second of waiting the window's own timers wake the loop about a hundred times at most (the
// 10 ms send rhythm while something is queued, the poll, the lamp), a few times when it is idle, and
// each reply adds a receive pass. The reader wakes for each reply (twice when one straddles a pass)
// and hardly otherwise. A wait or a reader that spins wakes thousands of times.
constexpr uint64_t kTimerWakeupsPerSecond = 120;
constexpr uint64_t kStrayReaderWakeups = 3;

// The virtual line on a pty, served from a thread of its own until it hangs up.
class PtyServer {
 public:
  explicit PtyServer(VirtualLine& line) : pty_(line) {
    pty_.setTrace([this](const std::string& text) {
      const auto frame = parseTraceLine(text);
      if (frame && frame->direction == TraceDirection::Tx) ++replies_;
    });
    thread_ = std::thread([this] { pty_.run(); });
  }
  ~PtyServer() { hangUp(); }
  const std::string& path() const { return pty_.slavePath(); }
  // The master side closes: the host's port sees the line hang up.
  void hangUp() {
    if (!thread_.joinable()) return;
    pty_.requestStop();
    thread_.join();
    pty_.closeLine();
  }
  template <class F>
  auto withLine(F&& f) {
    return pty_.withLine(std::forward<F>(f));
  }
  // Replies the devices have put on the line so far.
  uint64_t replies() const { return replies_.load(); }

 private:
  PtyLine pty_;
  std::atomic<uint64_t> replies_{0};
  std::thread thread_;
};

class PtyWindow {
 public:
  explicit PtyWindow(SimConfig cfg) : line(std::move(cfg)) {
    line.device(1)->currentGroup = distinctGroup(4);
    server = std::make_unique<PtyServer>(line);
    ports.set({{"COM4", server->path(), "pseudo-terminal"}});
  }
  MainForm& open() {
    form = std::make_unique<MainForm>(FormEnvironment{loop, dialogs, driver, ports});
    return *form;
  }
  // Waits, handling events, until `done` holds or `ms` have passed; true when it holds.
  template <class P>
  bool waitFor(P done, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      if (done()) return true;
      loop.wait(50);
    }
    return done();
  }
  bool connected() { return form->portOpen() && form->session.polling(); }
  // Waits a second and checks that neither the loop nor the serial reader spun meanwhile.
  void expectQuietSecond(const char* what) {
    const uint64_t loopBefore = loop.wakeups();
    const uint64_t readerBefore = driver.readerWakeups();
    const uint64_t repliesBefore = server->replies();
    loop.wait(1000);
    const uint64_t loopWakeups = loop.wakeups() - loopBefore;
    const uint64_t readerWakeups = driver.readerWakeups() - readerBefore;
    const uint64_t replies = server->replies() - repliesBefore;
    EXPECT_LE(loopWakeups, kTimerWakeupsPerSecond + replies) << what << ", " << replies << " replies";
    EXPECT_LE(readerWakeups, 2 * replies + kStrayReaderWakeups) << what << ", " << replies << " replies";
    ::testing::Test::RecordProperty(std::string(what) + "_loop_wakeups", std::to_string(loopWakeups));
  }
  // A new adapter for the same amplifier: it shows up in the port list, is connected at the first
  // press, and an edit reaches the device.
  void reconnectThroughANewAdapter() {
    server.reset();
    server = std::make_unique<PtyServer>(line);
    ports.set({{"COM5", server->path(), "pseudo-terminal"}});
    ASSERT_TRUE(
        waitFor([&] { return form->c.RzComboBox1->text() == "COM5" && form->c.Button3->enabled(); }, 5000));
    const size_t before = dialogs.messages().size();
    form->c.Button3->userClick();
    ASSERT_TRUE(waitFor([&] { return connected(); }, 5000)) << "no handshake on the new adapter";
    const ParamModel expected = makeEdits(*form, form->model);
    const auto group = [&] {
      return server->withLine([](VirtualLine& l) { return l.device(1)->currentGroup; });
    };
    EXPECT_TRUE(waitFor([&] { return group() == encodeImage(expected); }, 10000));
    EXPECT_EQ(group(), encodeImage(expected));
    EXPECT_EQ(messagesSince(dialogs, before), std::vector<std::string>{});
  }

  RealTimeLoop loop;
  ScriptedDialogs dialogs;
  PosixSerialDevice driver;
  FixedPortSource ports;
  VirtualLine line;
  std::unique_ptr<PtyServer> server;
  std::unique_ptr<MainForm> form;
};

enum class When { Handshake, Polling, BankLoad };

struct HangUpCase {
  const char* name;
  When when;
  uint32_t settleMs;  // from the hang-up until the window has given the link up
  const char* message;
  friend void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }
};

class PtyHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(PtyHangUp, SaysItWithoutSpinningAndTheSameWindowConnectsToTheNextAdapter) {
  const HangUpCase& c = GetParam();
  PtyWindow w(simDevices({1}));
  TempDir dir;
  MainForm& f = w.open();
  ASSERT_TRUE(w.waitFor([&] { return f.c.GroupBox1->visible(); }, 10000)) << "start-up search did not end";
  const size_t before = w.dialogs.messages().size();

  f.c.Button3->userClick();
  if (c.when == When::Handshake) {
    w.loop.wait(300);  // the group reply has begun to arrive
  } else {
    ASSERT_TRUE(w.waitFor([&] { return w.connected(); }, 5000));
    if (c.when == When::BankLoad) {
      w.dialogs.chooseFile(dir.write("bank", bankText(0)));
      f.part<GroupFiles>()->Button5.userClick();
      w.loop.wait(3000);
    }
    w.expectQuietSecond("connected");
  }
  w.server->hangUp();

  w.expectQuietSecond("broken");  // the link is broken but not yet given up
  EXPECT_TRUE(w.waitFor([&] { return !f.portOpen(); }, c.settleMs));
  EXPECT_EQ(messagesSince(w.dialogs, before), std::vector<std::string>{c.message});
  EXPECT_EQ(f.c.Button3->caption(), "Disconnect");
  w.expectQuietSecond("idle");

  w.reconnectThroughANewAdapter();
}

INSTANTIATE_TEST_SUITE_P(Rows, PtyHangUp,
                         ::testing::Values(HangUpCase{"InHandshake", When::Handshake, 3000, kHandshakeCut},
                                           HangUpCase{"WhilePolling", When::Polling, 3000, kInterrupt},
                                           HangUpCase{"InBankLoad", When::BankLoad, 25000, kInterrupt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyPermission, PortWithoutRightsSaysNoPortAndConnectsOnceTheRightsAreGiven) {
  PtyWindow w(simDevices({1}));
  const std::string path = w.server->path();
  // Readable and writable for its group alone, as a serial port is for dialout.
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const std::string group = ::getgrgid(st.st_gid)->gr_name;
  std::optional<WithoutRootFileRights> rights(std::in_place);
  if (!WithoutRootFileRights::inForce()) GTEST_SKIP() << "cannot take root's file rights away (setfsuid)";
  MainForm& f = w.open();
  ASSERT_TRUE(w.waitFor([&] { return f.c.GroupBox1->visible(); }, 10000));
  w.dialogs.clearShown();

  f.c.Button3->userClick();
  EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kNoPort});
  EXPECT_FALSE(f.portOpen());
  EXPECT_EQ(f.c.Button3->caption(), "Disconnect");
  EXPECT_EQ(f.c.StatusBar1->panelText(1), "COM4 (" + path + "): Permission denied; join group " + group +
                                              " (sudo usermod -aG " + group + " $USER, then log in again)");
  w.expectQuietSecond("refused");

  // The operator is given the port (added to its group, here: the mode opened to everyone).
  rights.reset();
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  rights.emplace();
  ASSERT_TRUE(w.waitFor([&] { return f.c.Button3->enabled(); }, 3000));
  f.c.Button3->userClick();
  ASSERT_TRUE(w.waitFor([&] { return w.connected(); }, 5000));
  EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kNoPort});
  EXPECT_EQ(f.c.StatusBar1->panelText(1), "");
}

}  // namespace
}  // namespace audiodsp::testing
