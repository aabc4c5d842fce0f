// Socket names and the runtime folder of audiodspd.
#include "daemon/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace audiodsp {
namespace {

// Each case traces the rule for socket names: a path keeps its last part, separators such as
// "://", spaces and colons collapse to one dash, and names like "..", "lines.json", "api" or
// "api.token" become "line".
TEST(SocketName, IsAPlainFileNameAfterTheLine) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"/dev/ttyUSB0", "ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "usb-FTDI_FT232R-if00-port0"},
      {"rfc2217://rack-room-pi:7001", "rfc2217-rack-room-pi-7001"},
      {"socket://[::1]:7002", "socket-1-7002"},
      {"/tmp/odd name:x", "odd-name-x"},
      {"/dev/..", "line"},
      {"/run/lines.json", "line"},
      // The API's socket is never a line's.
      {"/dev/api", "line"},
      {"/dev/api.token", "line"},
      {"/dev/api0", "api0"},
      {"socket://api", "socket-api"},
  };
  for (const auto& c : cases) EXPECT_EQ(socketName(c.line), c.name) << c.line;
}

TEST(RuntimeDir, IsMadeForItsUserAloneAndTakenBackFromAWiderMode) {
  char base[] = "/tmp/audiodspd-dirXXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string dir = std::string(base) + "/audiodsp";
  struct stat st {};
  // The second round starts from an existing folder widened to 0755, so makeRuntimeDir must narrow
  // that folder back to 0700 as well as create a new one.
  for (int round = 0; round < 2; ++round) {
    // A false result means success here.
    ASSERT_FALSE(makeRuntimeDir(dir));
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    chmod(dir.c_str(), 0755);  // a folder there already, open to others
  }
  rmdir(dir.c_str());
  const std::string file = std::string(base) + "/file";
  std::fclose(std::fopen(file.c_str(), "w"));
  // A plain file already at the path is refused with a true result.
  EXPECT_TRUE(makeRuntimeDir(file));
  unlink(file.c_str());
  rmdir(base);
}

}  // namespace
}  // namespace audiodsp
