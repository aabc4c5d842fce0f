// Finding the lines running daemons share: lines.json in real folders, with live and dead daemons,
// sockets there and gone, and damaged files; the port list that shows them; opening a line through
// its daemon's socket, or ourselves with --direct; and naming whoever holds a busy line.
#include "link/daemon_lines.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/any_serial_device.h"
#include "link/line_holder.h"
#include "link/port_list.h"
#include "link/pty_pair.h"
#include "support/holding_process.h"

namespace audiodsp {
namespace {

namespace fs = std::filesystem;

}  // namespace

// gtest finds this printer by argument-dependent lookup because it sits in audiodsp beside
// DaemonLine, outside the anonymous namespace, so failed comparisons show each entry as "socket ->
// line (com, pid N)".
void PrintTo(const DaemonLine& l, std::ostream* out) {
  *out << l.socket << " -> " << l.line << " (" << l.com << ", pid " << l.pid << ")";
}

namespace {

// A daemon's runtime folder of our own making, with real sockets listening in it.
class DaemonFolder {
 public:
  // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array rather
  // than a literal; on failure it throws before any member exists to clean up.
  DaemonFolder() {
    char base[] = "/tmp/audiodsp-linesXXXXXX";
    if (::mkdtemp(base) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = base;
  }
  // Sockets are closed before the folder is removed, and remove_all takes an error_code so a
  // failed removal cannot throw out of the destructor.
  ~DaemonFolder() {
    for (int fd : sockets_) ::close(fd);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // A listening socket at name; connections to it are taken with accept().
  int listen(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string where = path(name);
    // The copy includes the terminating null, so sun_path holds a C string for bind.
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 4) < 0)
      throw std::runtime_error("no socket at " + where);
    sockets_.push_back(fd);
    return fd;
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the code under test reads it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  // Each call replaces the whole lines file, so a later call can turn live entries into dead ones.
  void writeLines(const std::vector<DaemonLine>& lines) const {
    write(kLinesFileName, encodeDaemonLines(lines));
  }

 private:
  std::string dir_;
  std::vector<int> sockets_;
};

// The pid belonged to a real process that has since been stopped, so an entry carrying it stands
// for a daemon that died.
pid_t deadPid() {
  HoldingProcess gone("/dev/null", HoldingProcess::Lock::None);
  const pid_t pid = gone.pid();
  gone.stop();
  return pid;
}

// The encoding is pinned exactly: two-space indents, one object per socket name in the order
// given, and a closing newline; decoding that text gives back the same entries.
TEST(DaemonLines, FileTextNamesEachSocketsLineComAndDaemon) {
  const std::vector<DaemonLine> lines = {{"ttyUSB0", "/dev/ttyUSB0", "COM3", 1234},
                                         {"rfc2217-rack-7001", "rfc2217://rack:7001", "COM4", 1234}};
  const std::string text = encodeDaemonLines(lines);
  EXPECT_EQ(text,
            "{\n"
            "  \"ttyUSB0\": {\n"
            "    \"line\": \"/dev/ttyUSB0\",\n"
            "    \"com\": \"COM3\",\n"
            "    \"pid\": 1234\n"
            "  },\n"
            "  \"rfc2217-rack-7001\": {\n"
            "    \"line\": \"rfc2217://rack:7001\",\n"
            "    \"com\": \"COM4\",\n"
            "    \"pid\": 1234\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(decodeDaemonLines(text), lines);
}

TEST(DaemonLines, ADamagedFileOffersNothing) {
  const char* damaged[] = {
      "",
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"com\": \"COM3\", \"pid\": 12",  // cut short
      "[]",
      "{\"ttyUSB0\": \"/dev/ttyUSB0\"}",
      "{\"ttyUSB0\": {\"com\": \"COM3\", \"pid\": 12}}",
      "{\"ttyUSB0\": {\"line\": \"\", \"pid\": 12}}",
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\"}}",  // written before daemons gave their pid
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"pid\": \"12\"}}",
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"pid\": -4}}",
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"pid\": 99999999999}}",
      "{\"ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"com\": 3, \"pid\": 12}}",
      "{\"../ttyUSB0\": {\"line\": \"/dev/ttyUSB0\", \"pid\": 12}}",
      // one good entry does not save a file with a bad one
      "{\"a\": {\"line\": \"/dev/ttyS0\", \"pid\": 12}, \"b\": {\"line\": 7, \"pid\": 12}}",
      "\xff\xfe{}",
  };
  // Each of these texts decodes to nothing at all: a missing or empty line, a missing,
  // non-numeric, negative or oversized pid, a non-string com, a name with a path in it, or bytes
  // that are not valid text. Entry "a" has no com yet counts as good; the file is still refused
  // because of entry "b".
  for (const char* text : damaged) EXPECT_TRUE(decodeDaemonLines(text).empty()) << text;
}

// One lines.json in a real folder: which of its entries are offered.
struct FolderCase {
  // Appended to the instance name by the name generator below.
  const char* title;
  // True uses this test's own pid, which is certainly running; false uses a pid from deadPid.
  bool liveDaemon;
  // Whether a listening socket named ttyUSB0 exists in the folder.
  bool socketThere;
  const char* fileText;  // when set, written instead of a good file
  // Whether readDaemonLines is expected to return the single entry.
  bool offered;
};

class DaemonFolderTest : public ::testing::TestWithParam<FolderCase> {};

// An entry is offered only when the file decodes, its pid is alive and a socket exists under its
// name; any one missing leaves the result empty.
TEST_P(DaemonFolderTest, OffersOnlyLinesOfALiveDaemonWithTheirSocket) {
  const FolderCase& c = GetParam();
  DaemonFolder folder;
  if (c.socketThere) folder.listen("ttyUSB0");
  const pid_t pid = c.liveDaemon ? ::getpid() : deadPid();
  if (c.fileText)
    folder.write(kLinesFileName, c.fileText);
  else
    folder.writeLines({{"ttyUSB0", "/dev/ttyUSB0", "COM3", pid}});
  const std::vector<DaemonLine> lines = readDaemonLines(folder.dir());
  if (c.offered) {
    EXPECT_EQ(lines, (std::vector<DaemonLine>{{"ttyUSB0", "/dev/ttyUSB0", "COM3", pid}}));
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// "NoFile" writes an empty lines file, which decodes as nothing, the same as the cut-off text in
// "DamagedFile".
INSTANTIATE_TEST_SUITE_P(Cases, DaemonFolderTest,
                         ::testing::Values(FolderCase{"LiveDaemon", true, true, nullptr, true},
                                           FolderCase{"DaemonDied", false, true, nullptr, false},
                                           FolderCase{"SocketGone", true, false, nullptr, false},
                                           FolderCase{"DamagedFile", true, true,
                                                      "{\"ttyUSB0\": {\"line\": ", false},
                                           FolderCase{"NoFile", true, true, "", false}),
                         [](const auto& info) { return std::string(info.param.title); });

// A regular file under the socket's name does not count as the socket, and a folder that does not
// exist gives an empty list rather than an error.
TEST(DaemonLines, AFileThatIsNoSocketIsNoLine) {
  DaemonFolder folder;
  folder.write("ttyUSB0", "not a socket");
  folder.writeLines({{"ttyUSB0", "/dev/ttyUSB0", "COM3", ::getpid()}});
  EXPECT_TRUE(readDaemonLines(folder.dir()).empty());
  EXPECT_TRUE(readDaemonLines(folder.path("no-such-folder")).empty());
}

// Folders are read in the order given, and each offered line carries its full socket path. "gone"
// has a listening socket but a dead pid, so it is dropped, and its line cannot be looked up
// afterwards.
TEST(DaemonLines, FoldersAreReadInOrderWithTheirSocketPaths) {
  DaemonFolder user, service;
  user.listen("ttyUSB0");
  service.listen("rack");
  service.listen("gone");
  user.writeLines({{"ttyUSB0", "/dev/ttyUSB0", "COM3", ::getpid()}});
  service.writeLines(
      {{"rack", "rfc2217://rack:7001", "COM1", ::getpid()}, {"gone", "/dev/ttyS9", "", deadPid()}});
  const std::vector<OfferedLine> shared = findSharedLines({user.dir(), service.dir()});
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].socketPath, user.path("ttyUSB0"));
  EXPECT_EQ(shared[1].socketPath, service.path("rack"));
  // The lookup ignores case in scheme and host and a trailing slash, and returns a pointer into
  // the vector passed in; a different scheme on the same host and port does not match.
  EXPECT_EQ(sharedLineFor(shared, "RFC2217://Rack:7001/"), &shared[1]);
  EXPECT_EQ(sharedLineFor(shared, "socket://rack:7001"), nullptr);
  EXPECT_EQ(sharedLineFor(shared, "/dev/ttyS9"), nullptr);
}

// File paths are compared after following links and resolving "." and "..", even for a path that
// does not exist, as the "gone" pair shows. URLs match on scheme, host ignoring case, and port,
// and a URL never equals a file path.
TEST(SameLine, FollowsLinksAndComparesUrlsByKindHostAndPort) {
  DaemonFolder folder;
  folder.write("tty", "");
  fs::create_symlink(folder.path("tty"), folder.path("link"));
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {folder.path("tty"), folder.path("link"), true},
      {folder.path("tty"), folder.dir() + "/./tty", true},
      {folder.path("tty"), folder.path("other"), false},
      {folder.path("gone"), folder.dir() + "/../" + fs::path(folder.dir()).filename().string() + "/gone",
       true},
      {"rfc2217://rack:7001", "rfc2217://RACK:7001/", true},
      {"rfc2217://rack:7001", "socket://rack:7001", false},
      {"rfc2217://rack:7001", "rfc2217://rack:7002", false},
      {"rfc2217://rack:7001", folder.path("tty"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameLine(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(DaemonPortList, AHeldPortKeepsItsNumberAndAHeldUrlIsAddedBeforeTheDemoLine) {
  // The count of real ports is taken at run time, so the expected COM numbers hold on any machine.
  const size_t system = systemSerialPorts().size();
  PtyPair pty;
  DaemonFolder folder;
  folder.listen("pts");
  folder.listen("rack");
  SystemPortSource source({{pty.slavePath()}, "demo", "simulated line", {folder.dir()}});
  // The pty named on the command line is numbered straight after the system ports and keeps that
  // number once it becomes shared.
  const std::string ptyName = "COM" + std::to_string(system + 1);

  std::vector<PortInfo> ports = source.ports();
  ASSERT_EQ(ports.size(), system + 2);
  EXPECT_EQ(ports[system], (PortInfo{ptyName, pty.slavePath(), "named on the command line"}));

  folder.writeLines(
      {{"pts", pty.slavePath(), "COM1", ::getpid()}, {"rack", "rfc2217://rack:7001", "COM2", ::getpid()}});
  // The COM names written in the lines file (COM1, COM2) are not used; numbers come from the
  // source's own count.
  ports = source.ports();
  ASSERT_EQ(ports.size(), system + 3);
  EXPECT_EQ(ports[system], (PortInfo{ptyName, pty.slavePath(), "shared (audiodspd)"}));
  // The URL arrived after the demo line was numbered: it takes the next free number.
  EXPECT_EQ(ports[system + 1],
            (PortInfo{"COM" + std::to_string(system + 3), "rfc2217://rack:7001", "shared (audiodspd)"}));
  // The demo line keeps the number it got on the first call, so the source remembers numbers
  // between calls; the late URL gets system + 3 in the list slot before the demo.
  EXPECT_EQ(ports[system + 2], (PortInfo{"COM" + std::to_string(system + 2), "demo", "simulated line"}));

  // The daemon dies: its file stays, its lines go, and the pty is a named path again.
  folder.writeLines(
      {{"pts", pty.slavePath(), "COM1", deadPid()}, {"rack", "rfc2217://rack:7001", "COM2", deadPid()}});
  // Only the pids change; with both dead the URL disappears and the pty is described as named on
  // the command line again.
  ports = source.ports();
  ASSERT_EQ(ports.size(), system + 2);
  EXPECT_EQ(ports[system], (PortInfo{ptyName, pty.slavePath(), "named on the command line"}));
}

// On a first call with nothing numbered yet, the order is named lines, then shared lines, then the
// demo, each taking the next number; the file's COM9 is ignored.
TEST(DaemonPortList, AFirstLookNumbersSharedLinesAfterNamedOnesAndBeforeTheDemo) {
  DaemonFolder folder;
  folder.listen("rack");
  folder.writeLines({{"rack", "socket://rack:7002", "COM9", ::getpid()}});
  const size_t system = systemSerialPorts().size();
  SystemPortSource source({{"rfc2217://server:7001"}, "demo", "simulated line", {folder.dir()}});
  const std::vector<PortInfo> ports = source.ports();
  ASSERT_EQ(ports.size(), system + 3);
  EXPECT_EQ(ports[system], (PortInfo{"COM" + std::to_string(system + 1), "rfc2217://server:7001",
                                     "serial server (RFC 2217)"}));
  EXPECT_EQ(ports[system + 1],
            (PortInfo{"COM" + std::to_string(system + 2), "socket://rack:7002", "shared (audiodspd)"}));
  EXPECT_EQ(ports[system + 2], (PortInfo{"COM" + std::to_string(system + 3), "demo", "simulated line"}));
}

TEST(DaemonPortList, ASharedPortNeedsNoRightsToItsDevice) {
  FixedPortSource source({{"COM1", "/dev/ttyS0", "shared (audiodspd)"}, {"COM2", "/dev/ttyS1", ""}});
  // The rights check reports a problem for every path, yet only the unshared port shows it: a
  // shared port is reached through the daemon's socket.
  const auto noRights = [](const std::string&) { return std::string("join group dialout"); };
  EXPECT_EQ(portListLines(source, noRights),
            (std::vector<std::string>{
                "COM1  /dev/ttyS0  shared (audiodspd)",
                "COM2  /dev/ttyS1                      no access: join group dialout",
            }));
}

// A client of a shared line: the bytes it writes arrive at the daemon's socket.
TEST(LineRouting, AHeldLineOpensThroughItsDaemonsSocketUnlessDirect) {
  PtyPair pty;
  DaemonFolder folder;
  const int listening = folder.listen("pts");
  folder.writeLines({{"pts", pty.slavePath(), "COM1", ::getpid()}});

  // With folders given and direct off, opening the pty path connects to the daemon's socket
  // instead; sharedThrough names that socket.
  AnySerialDevice routed(LineRouting{{folder.dir()}, false});
  ASSERT_FALSE(routed.open(pty.slavePath()));
  EXPECT_EQ(routed.sharedThrough(), folder.path("pts"));
  const int daemonSide = ::accept(listening, nullptr, nullptr);
  ASSERT_GE(daemonSide, 0);
  const uint8_t poll[] = {0xA5, 0xA5, 0xA5, 0x00};
  ASSERT_FALSE(routed.write(poll));
  uint8_t got[8] = {};
  // MSG_WAITALL makes recv wait until all four bytes have arrived, so a short read cannot make the
  // comparison fail.
  EXPECT_EQ(::recv(daemonSide, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::memcmp(got, poll, 4), 0);
  ::close(daemonSide);
  routed.close();

  // The daemon holds its device: opened ourselves, it is busy.
  HoldingProcess daemon(pty.slavePath(), HoldingProcess::Lock::Whole);
  // With direct on, the device ignores the lines file and opens the pty itself, which the
  // whole-device lock makes busy; it is then neither open nor shared.
  AnySerialDevice direct(LineRouting{{folder.dir()}, true});
  EXPECT_EQ(direct.open(pty.slavePath()), std::errc::device_or_resource_busy);
  EXPECT_EQ(direct.sharedThrough(), "");
  EXPECT_FALSE(direct.isOpen());
  // Without folders to look in nothing is routed: the line is opened, and is busy, as before.
  AnySerialDevice plain;
  EXPECT_EQ(plain.open(pty.slavePath()), std::errc::device_or_resource_busy);
}

// The daemon here is a live process holding /dev/null, so the entry counts as live. A direct open
// of a URL a live daemon lists is refused as busy before any connection; an unlisted URL gets only
// the generic text.
TEST(LineRouting, AHeldUrlIsBusyForDirectWithoutAskingTheServer) {
  DaemonFolder folder;
  folder.listen("rack");
  HoldingProcess daemon("/dev/null", HoldingProcess::Lock::None);
  // Nothing listens on this port: were it tried, the error would be another one.
  folder.writeLines({{"rack", "socket://127.0.0.1:1", "COM1", daemon.pid()}});
  AnySerialDevice direct(LineRouting{{folder.dir()}, true});
  EXPECT_EQ(direct.open("socket://127.0.0.1:1"), std::errc::device_or_resource_busy);
  EXPECT_EQ(busyLineText("socket://127.0.0.1:1", {folder.dir()}),
            "held by audiodspd (pid " + std::to_string(daemon.pid()) + ")");
  EXPECT_EQ(busyLineText("socket://127.0.0.1:2", {folder.dir()}), "another program holds it");
}

// The holding processes run under the same program name as this test, so that name is the expected
// holder. With no opener at all the text is generic and no lock holder is found.
TEST(LineHolder, NamesTheDaemonThenTheLockerThenTheOnlyOpener) {
  PtyPair pty;
  const std::string tty = pty.slavePath();
  const std::string me = programName(::getpid());
  ASSERT_FALSE(me.empty());
  EXPECT_EQ(busyLineText(tty, {}), "another program holds it");
  EXPECT_EQ(lockHolderOf(tty), std::nullopt);

  HoldingProcess opener(tty, HoldingProcess::Lock::None);
  EXPECT_EQ(openersOf(tty), (std::vector<LineHolder>{{opener.pid(), me}}));
  EXPECT_EQ(busyLineText(tty, {}), "held by " + me + " (pid " + std::to_string(opener.pid()) + ")");

  // Of several that have it open, the one that locked it is named.
  HoldingProcess locker(tty, HoldingProcess::Lock::Whole);
  // Both processes have the line open; the one holding the lock is the one named.
  EXPECT_EQ(lockHolderOf(tty), (LineHolder{locker.pid(), me}));
  EXPECT_EQ(busyLineText(tty, {}), "held by " + me + " (pid " + std::to_string(locker.pid()) + ")");

  // A daemon that lists the line is named as the daemon, whichever of its threads holds the device.
  DaemonFolder folder;
  folder.listen("pts");
  folder.writeLines({{"pts", tty, "COM1", locker.pid()}});
  // The daemon listing takes precedence over the lock holder, even though both are the same pid
  // here.
  EXPECT_EQ(busyLineText(tty, {folder.dir()}),
            "held by audiodspd (pid " + std::to_string(locker.pid()) + ")");

  // Several have it open and none locked it: which of them keeps the others out is not known.
  locker.stop();
  HoldingProcess second(tty, HoldingProcess::Lock::None);
  const std::string text = busyLineText(tty, {});
  EXPECT_TRUE(text.starts_with("another program holds it (open in ")) << text;
  EXPECT_NE(text.find("(pid " + std::to_string(opener.pid()) + ")"), std::string::npos) << text;
  EXPECT_NE(text.find("(pid " + std::to_string(second.pid()) + ")"), std::string::npos) << text;
}

}  // namespace
}  // namespace audiodsp
