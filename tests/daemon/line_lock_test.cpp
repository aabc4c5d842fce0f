// A line's lock file in the daemon's runtime folder: taken with this process's pid in it, refused
// while another process holds it (which is named), and taken again once that one has died.
#include "daemon/line_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/holding_process.h"

namespace audiodsp {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LineLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/audiodspd-lockXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    dir_ = base;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST(LockFileName, IsTheWholeLineMadeAFileName) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"/dev/ttyUSB0", "dev-ttyUSB0.lock"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00", "dev-serial-by-id-usb-FTDI_FT232R-if00.lock"},
      {"rfc2217://rack-room-pi:7001", "rfc2217-rack-room-pi-7001.lock"},
      {"socket://[::1]:7002/", "socket-1-7002.lock"},
      {"/", "line.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(lockFileName(c.line), c.name) << c.line;
}

TEST_F(LineLockTest, HoldsThePidAndRefusesASecondTakerNamingTheHolder) {
  const std::string line = "rfc2217://rack:7001";
  const std::string file = dir_ + "/rfc2217-rack-7001.lock";
  {
    LineLock first;
    ASSERT_FALSE(first.take(dir_, line));
    EXPECT_EQ(first.path(), file);
    EXPECT_EQ(contents(file), std::to_string(getpid()) + "\n");

    // Our own second try: the lock is per open file, so it is refused too; the file names the holder.
    LineLock second;
    EXPECT_EQ(second.take(dir_, line), std::errc::device_or_resource_busy);
    EXPECT_EQ(second.holder(), (LineHolder{getpid(), "audiodspd"}));
    EXPECT_EQ(second.path(), "");
  }
  // Released with its holder; the file stays and is simply taken again.
  LineLock again;
  EXPECT_FALSE(again.take(dir_, line));
}

TEST_F(LineLockTest, ALockOfAnotherProcessIsRefusedUntilThatProcessDies) {
  const std::string line = "/dev/ttyUSB0";
  const std::string file = dir_ + "/" + lockFileName(line);
  std::ofstream(file) << "77\n";  // the pid a daemon wrote before it crashed
  HoldingProcess daemon(file, HoldingProcess::Lock::Whole);
  LineLock lock;
  EXPECT_EQ(lock.take(dir_, line), std::errc::device_or_resource_busy);
  // /proc/locks names the process that really holds it, whatever the file says.
  EXPECT_EQ(lock.holder().pid, daemon.pid());
  EXPECT_EQ(lock.holder().program, programName(getpid()));

  daemon.stop();
  EXPECT_FALSE(lock.take(dir_, line));
  EXPECT_EQ(contents(file), std::to_string(getpid()) + "\n");
}

}  // namespace
}  // namespace audiodsp
