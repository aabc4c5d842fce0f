// The window on the real serial driver, in real time, on a port another process holds: the open is
// refused with "No port.", and the status bar names the holder (a daemon that shares the port, or
// the process that has it locked). Once the holder lets go the same press opens the port.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faults/faults_fixture.h"
#include "link/daemon_lines.h"
#include "link/line_holder.h"
#include "link/posix_serial_device.h"
#include "link/pty_pair.h"
#include "platform/real_time_loop.h"
#include "support/holding_process.h"

namespace audiodsp::testing {
namespace {

// The window's runtime folder for the test alone: XDG_RUNTIME_DIR points into a temporary folder.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    char base[] = "/tmp/audiodsp-xdgXXXXXX";
    if (::mkdtemp(base) == nullptr) throw std::runtime_error("no temporary folder");
    base_ = base;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", base, 1);
    std::filesystem::create_directory(dir());
  }
  ~RuntimeFolder() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  std::string dir() const { return base_ + "/audiodsp"; }

 private:
  std::string base_;
  std::optional<std::string> old_;
};

TEST(PtyBusy, AHeldPortSaysNoPortNamesItsHolderAndOpensOnceLetGo) {
  RuntimeFolder runtime;
  PtyPair pty;
  const std::string path = pty.slavePath();
  auto holder = std::make_unique<HoldingProcess>(path, HoldingProcess::Lock::Whole);
  const std::string pid = std::to_string(holder->pid());

  RealTimeLoop loop;
  ScriptedDialogs dialogs;
  PosixSerialDevice driver;
  FixedPortSource ports({{"COM4", path, "pseudo-terminal"}});
  MainForm f(FormEnvironment{loop, dialogs, driver, ports});
  const auto waitFor = [&](auto done, uint32_t ms) {
    for (uint32_t t = 0; t < ms && !done(); t += 50) loop.wait(50);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return f.c.GroupBox1->visible(); }, 10000));
  dialogs.clearShown();

  f.c.Button3->userClick();
  EXPECT_EQ(dialogs.messages(), std::vector<std::string>{kNoPort});
  EXPECT_FALSE(f.portOpen());
  const std::string busy =
      "COM4 (" + path + "): " + std::make_error_code(std::errc::device_or_resource_busy).message();
  EXPECT_EQ(f.c.StatusBar1->panelText(1),
            busy + "; held by " + programName(::getpid()) + " (pid " + pid + ")");

  // The holder is a daemon that shares the port (what --direct meets): it is named as such.
  std::ofstream(runtime.dir() + "/" + kLinesFileName)
      << encodeDaemonLines({{"pts", path, "COM1", holder->pid()}});
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socketPath = runtime.dir() + "/pts";
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_TRUE(waitFor([&] { return f.c.Button3->enabled(); }, 3000));
  f.c.Button3->userClick();
  EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{kNoPort, kNoPort}));
  EXPECT_EQ(f.c.StatusBar1->panelText(1), busy + "; held by audiodspd (pid " + pid + ")");
  ::close(socket);

  holder.reset();
  ASSERT_TRUE(waitFor([&] { return f.c.Button3->enabled(); }, 3000));
  f.c.Button3->userClick();
  EXPECT_TRUE(f.portOpen());
  EXPECT_EQ(f.c.StatusBar1->panelText(1), "");
  f.session.closePort();
}

}  // namespace
}  // namespace audiodsp::testing
