/*
 * Checks how serial ports are found, numbered and listed. ComNumbering gives each found path a COM
 * number, first by kind (on-board, then USB, then named paths, then the demo line) and then by
 * arrival. It remembers numbers across calls, so an absent path keeps its number. SystemPortSource
 * puts command-line paths and the demo line after the system's own ports, and portListLines turns
 * any source into aligned text. accessAdvice reads a port's owner, group and mode bits to say
 * whether the user may open it.
 */
#include "link/port_list.h"
#include "link/port_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/pty_pair.h"

namespace audiodsp {
namespace {

using K = PortKind;

// One look at the system, and the names expected for what is present then.
struct Look {
  // Every path ComNumbering sees at this look, in listing order; that order settles numbers only
  // among ports of one kind, since kinds are numbered in a fixed order.
  std::vector<FoundPort> present;
  std::vector<std::string> names;  // in the order of `present`; absent entries are not listed
};

// The looks run through one ComNumbering, so each later look sees the numbers that earlier looks
// handed out.
struct NumberingCase {
  const char* title;
  std::vector<Look> looks;
};

class ComNumberingTest : public ::testing::TestWithParam<NumberingCase> {};

// Each look's names are compared in listing order, and SCOPED_TRACE tags a failure with the index
// of the look.
TEST_P(ComNumberingTest, NamesFollowKindThenArrival) {
  ComNumbering numbering;
  int step = 0;
  for (const Look& look : GetParam().looks) {
    SCOPED_TRACE("look " + std::to_string(step++));
    std::vector<std::string> names;
    for (const PortInfo& p : numbering.name(look.present)) names.push_back(p.name);
    EXPECT_EQ(names, look.names);
  }
}

// Numbering goes by path and kind; the third field is the description, carried unchanged into the
// PortInfo.
const FoundPort kS0{"/dev/ttyS0", K::OnBoard, "ttyS0"};
const FoundPort kS1{"/dev/ttyS1", K::OnBoard, "ttyS1"};
const FoundPort kUsb0{"/dev/ttyUSB0", K::Usb, "FTDI FT232R"};
const FoundPort kAcm0{"/dev/ttyACM0", K::Usb, "CDC"};
const FoundPort kPts{"/dev/pts/7", K::Named, ""};
const FoundPort kPts2{"/dev/pts/2", K::Named, ""};
const FoundPort kDemo{"demo", K::Demo, "demo line"};

// In the unplugged case /dev/ttyUSB0 is COM2 at the first look and vanishes at the second while
// COM2 stays reserved. So /dev/ttyACM0, arriving at the third look, gets COM4 after the demo
// line's COM3, and the returning adapter takes COM2 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComNumberingTest,
    ::testing::Values(NumberingCase{"kinds in order whatever the listing order",
                                    {{{kDemo, kPts, kUsb0, kS0, kS1},
                                      {"COM5", "COM4", "COM3", "COM1", "COM2"}}}},
                      NumberingCase{"named paths keep the order given", {{{kPts, kPts2}, {"COM1", "COM2"}}}},
                      NumberingCase{"a later arrival gets the next free number",
                                    {{{kS0, kUsb0, kDemo}, {"COM1", "COM2", "COM3"}},
                                     {{kS0, kUsb0, kAcm0, kDemo}, {"COM1", "COM2", "COM4", "COM3"}}}},
                      NumberingCase{"an unplugged path keeps its number and its number is not handed out",
                                    {{{kS0, kUsb0, kDemo}, {"COM1", "COM2", "COM3"}},
                                     {{kS0, kDemo}, {"COM1", "COM3"}},
                                     {{kS0, kAcm0, kDemo}, {"COM1", "COM4", "COM3"}},
                                     {{kS0, kUsb0, kAcm0, kDemo}, {"COM1", "COM2", "COM4", "COM3"}}}},
                      NumberingCase{"no ports", {{{}, {}}}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // title becomes '_', e.g. "no ports" becomes no_ports.
      std::string name = info.param.title;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// 257 USB paths: only the first 255 get names, COM1 to COM255, and numberOf returns 0 for a path
// left without a number. /dev/ttyUSB9, tenth in the list, is COM10.
TEST(ComNumbering, StopsAt255AndKeepsPathsAndDescriptions) {
  ComNumbering numbering;
  std::vector<FoundPort> many;
  for (int i = 0; i < 257; ++i) many.push_back({"/dev/ttyUSB" + std::to_string(i), K::Usb, "adapter"});
  const std::vector<PortInfo> named = numbering.name(many);
  ASSERT_EQ(named.size(), 255u);
  EXPECT_EQ(named.front(), (PortInfo{"COM1", "/dev/ttyUSB0", "adapter"}));
  EXPECT_EQ(named.back(), (PortInfo{"COM255", "/dev/ttyUSB254", "adapter"}));
  EXPECT_EQ(numbering.numberOf("/dev/ttyUSB255"), 0);
  EXPECT_EQ(numbering.numberOf("/dev/ttyUSB9"), 10);
}

TEST(SystemPortSource, NamedPathsWhilePresentThenTheDemoLine) {
  // The system's own ports are counted first, so the added ones are found right after them
  // whatever this machine has.
  const size_t system = systemSerialPorts().size();
  auto pty = std::make_unique<PtyPair>();
  const std::string ptyPath = pty->slavePath();
  // A serial server's line is listed whether or not the server answers now; twice named, once listed.
  const std::string server = "rfc2217://10.0.0.5:7001";
  // Of the five named entries the missing device is dropped, the pty is listed while its path
  // exists and the serial server always, each duplicate once. That makes three ports after the
  // system ones, with the demo line last.
  SystemPortSource source(
      {{"/dev/no-such-adapter", ptyPath, server, ptyPath, server}, "demo", "simulated line", {}});

  std::vector<PortInfo> ports = source.ports();
  ASSERT_EQ(ports.size(), system + 3);
  const std::string ptyName = "COM" + std::to_string(system + 1);
  const std::string serverName = "COM" + std::to_string(system + 2);
  const std::string demoName = "COM" + std::to_string(system + 3);
  EXPECT_EQ(ports[system], (PortInfo{ptyName, ptyPath, "named on the command line"}));
  EXPECT_EQ(ports[system + 1], (PortInfo{serverName, server, "serial server (RFC 2217)"}));
  EXPECT_EQ(ports[system + 2], (PortInfo{demoName, "demo", "simulated line"}));

  // With the pty gone its path is no longer listed, while the server and demo line keep the
  // numbers they had, so numbering holds across calls on one source.
  pty.reset();  // the simulator went away and its pty with it
  // The checks below only hold once the path is gone, so the test is skipped rather than failed
  // while it still exists.
  if (std::filesystem::exists(ptyPath)) GTEST_SKIP() << "pty path outlived its master";
  ports = source.ports();
  ASSERT_EQ(ports.size(), system + 2);
  EXPECT_EQ(ports[system].name, serverName);
  EXPECT_EQ(ports[system + 1].name, demoName);
}

// Lines come out sorted by COM number as a number, so COM10 follows COM2. Each column is padded to
// its widest entry plus two spaces: "COM10" is five wide, so "COM1" gets three spaces. A port with
// no description ends at its path with no trailing spaces.
TEST(PortListLines, OneAlignedLinePerPortInComOrder) {
  FixedPortSource source({{"COM10", "demo", "simulated line"},
                          {"COM2", "/dev/ttyUSB0", "FTDI FT232R USB UART (A1B2)"},
                          {"COM1", "/dev/ttyS0", ""}});
  // An empty string from the check means the port may be opened, and nothing is appended to its
  // line.
  const auto mayOpenAll = [](const std::string&) { return std::string(); };
  EXPECT_EQ(portListLines(source, mayOpenAll), (std::vector<std::string>{
                                                   "COM1   /dev/ttyS0",
                                                   "COM2   /dev/ttyUSB0  FTDI FT232R USB UART (A1B2)",
                                                   "COM10  demo          simulated line",
                                               }));
  // A port this user may not open says so, and what to do, after the widest description.
  const auto noUsb = [](const std::string& path) {
    return path == "/dev/ttyUSB0" ? std::string("join group dialout") : std::string();
  };
  EXPECT_EQ(portListLines(source, noUsb),
            (std::vector<std::string>{
                "COM1   /dev/ttyS0",
                "COM2   /dev/ttyUSB0  FTDI FT232R USB UART (A1B2)  no access: join group dialout",
                "COM10  demo          simulated line",
            }));
  // A source with no ports gives one message line instead of an empty list.
  FixedPortSource none;
  EXPECT_EQ(portListLines(none, mayOpenAll), (std::vector<std::string>{"No serial ports found."}));
}

// mode holds the permission bits, uid and groups describe the user, and advice is the text
// expected back, empty when the user may open the port.
struct AccessCase {
  const char* name;
  mode_t mode;
  uid_t uid;
  std::vector<gid_t> groups;
  std::string advice;
};

class PortAccess : public ::testing::TestWithParam<AccessCase> {};

// A port owned by user 500 and group 20 (dialout).
TEST_P(PortAccess, TellsWhetherTheUserMayOpenAndWhatToDoWhenNot) {
  const AccessCase& c = GetParam();
  // Only the fields accessAdvice reads are set: a character device with the case's mode, owned by
  // user 500 and group 20. The last argument is the group named in the join advice.
  struct stat st {};
  st.st_mode = S_IFCHR | c.mode;
  st.st_uid = 500;
  st.st_gid = 20;
  EXPECT_EQ(accessAdvice(st, UserIds{c.uid, c.groups}, "dialout"), c.advice);
}

const std::string kJoinDialout = "join group dialout (sudo usermod -aG dialout $USER, then log in again)";
const std::string kAskForRights = "ask the administrator for read and write rights to it";

// Root may always open, even with mode 0000. The owner is judged by the owner bits alone, so 0066
// refuses user 500 although it is in group 20. A group member needs group read and write, so 0640
// is not enough. A user outside the group is told to join only when the group bits would let it in
// (0660), otherwise to ask for rights (0600).
INSTANTIATE_TEST_SUITE_P(
    Cases, PortAccess,
    ::testing::Values(AccessCase{"MemberOfTheGroup", 0660, 1000, {1000, 20}, ""},
                      AccessCase{"NotInTheGroup", 0660, 1000, {1000, 24}, kJoinDialout},
                      AccessCase{"OpenToEveryone", 0666, 1000, {1000}, ""},
                      AccessCase{"GroupMayOnlyRead", 0640, 1000, {1000, 20}, kAskForRights},
                      AccessCase{"NobodyButTheOwner", 0600, 1000, {1000}, kAskForRights},
                      AccessCase{"Root", 0000, 0, {0}, ""}, AccessCase{"Owner", 0600, 500, {500}, ""},
                      AccessCase{"OwnerIsJudgedByTheOwnerBitsAlone", 0066, 500, {20}, kAskForRights}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace audiodsp
