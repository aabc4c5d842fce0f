// Lines on a network serial server: the real ser2net serving a pty the test plays, reached through
// rfc2217:// and socket:// URLs.
#include <sys/socket.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "link/network_serial_device.h"
#include "link/pty_pair.h"
#include "support/ser2net_server.h"

namespace audiodsp {
namespace {

using Clock = std::chrono::steady_clock;

TEST(NetworkAddress, ParsesBothFormsAndRefusesTheRest) {
  struct Case {
    const char* url;
    bool valid;
    NetworkAddress::Kind kind;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:7001", true, NetworkAddress::Kind::Rfc2217, "127.0.0.1", 7001},
      {"socket://rack-3.example.net:4001/", true, NetworkAddress::Kind::Socket, "rack-3.example.net", 4001},
      {"rfc2217://[fe80::1]:65535", true, NetworkAddress::Kind::Rfc2217, "fe80::1", 65535},
      {"rfc2217://host", false, {}, "", 0},
      {"rfc2217://host:0", false, {}, "", 0},
      {"socket://host:65536", false, {}, "", 0},
      {"socket://:4001", false, {}, "", 0},
      {"socket://host:40x1", false, {}, "", 0},
      // Nothing that would reach the library's own string syntax (options, further stacks).
      {"socket://a,b:4001", false, {}, "", 0},
      {"socket://host(x):4001", false, {}, "", 0},
      {"rfc2217://[::1,tcp]:4001", false, {}, "", 0},
      {"telnet://host:23", false, {}, "", 0},
      {"/dev/ttyUSB0", false, {}, "", 0},
      {"RFC2217://host:7001", true, NetworkAddress::Kind::Rfc2217, "host", 7001},
      {"Socket://10.0.0.2:7002", true, NetworkAddress::Kind::Socket, "10.0.0.2", 7002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto address = parseNetworkAddress(c.url);
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->kind, c.kind);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
  // Every scheme:// is a line address, so one we do not take is refused as such, never opened as a file.
  for (const char* url : {"rfc2217://host", "telnet://host:23", "tcp://host:7002", "RFC2217://host:1"})
    EXPECT_TRUE(looksLikeNetworkLine(url)) << url;
  for (const char* path : {"/dev/pts/3", "./amps", "://x", "/tmp/a://b"})
    EXPECT_FALSE(looksLikeNetworkLine(path)) << path;
}

// Waits on the real clock until `done`, at most `ms`.
template <class F>
bool waitFor(F done, int ms) {
  const auto giveUp = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Which URL of the server a case goes through.
enum class Form { Rfc2217, Socket };

std::string urlOf(const Ser2netServer& server, Form form) {
  return form == Form::Rfc2217 ? server.rfc2217Url() : server.socketUrl();
}

class NetworkLineTest : public ::testing::TestWithParam<Form> {
 protected:
  NetworkLineTest() : server(pty.slavePath()) { server.start(); }

  // What arrives on the pty, until `want` bytes are in. The server opens its device only once a
  // connection has come, so the pty may report a hang-up for a moment first.
  std::vector<uint8_t> heardOnPty(std::size_t want) {
    std::vector<uint8_t> heard;
    waitFor(
        [&] {
          const auto more = pty.receive(50);
          heard.insert(heard.end(), more.begin(), more.end());
          return heard.size() >= want;
        },
        3000);
    return heard;
  }

  std::vector<uint8_t> readAll(std::size_t want, int ms = 3000) {
    std::vector<uint8_t> got;
    waitFor(
        [&] {
          uint8_t buffer[1024];
          std::size_t n = 0;
          if (device.read(buffer, n)) return true;
          got.insert(got.end(), buffer, buffer + n);
          return got.size() >= want;
        },
        ms);
    return got;
  }

  PtyPair pty;
  Ser2netServer server;
  NetworkSerialDevice device;
};

TEST_P(NetworkLineTest, EveryByteValueCrossesBothWaysUnchanged) {
  ASSERT_FALSE(device.open(urlOf(server, GetParam())));
  // The broadcast address and the telnet escape byte, back to back, and every other value.
  std::vector<uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFA, 0xFF, 0xF0});
  ASSERT_FALSE(device.write(bytes));
  EXPECT_EQ(heardOnPty(bytes.size()), bytes);

  pty.send(bytes);
  EXPECT_EQ(readAll(bytes.size()), bytes);
}

TEST_P(NetworkLineTest, OneNotificationAtATimeAndNoneWhileQuiet) {
  ASSERT_FALSE(device.open(urlOf(server, GetParam())));
  NotifyGate gate;
  std::atomic<int> notified{0};
  ASSERT_TRUE(device.startReader(gate, [&] { ++notified; }));

  // A quiet connection: the library does not call back and nothing is posted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t quiet = device.callbacks();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(device.callbacks(), quiet);
  EXPECT_EQ(notified, 0);

  pty.send({0xA5, 0xA5});
  ASSERT_TRUE(waitFor([&] { return notified == 1; }, 3000));
  EXPECT_FALSE(gate.isOpen());
  pty.send({0x01, 0x02});
  std::size_t count = 0;
  ASSERT_TRUE(waitFor([&] { return !device.waiting(count) && count == 4; }, 3000));
  EXPECT_EQ(notified, 1);  // the gate is shut until the pass is done

  // The pass reads part of it and reopens the gate: the rest is posted at once.
  uint8_t buffer[2];
  std::size_t got = 0;
  ASSERT_FALSE(device.read(buffer, got));
  gate.open();
  EXPECT_EQ(notified, 2);
  device.stopReader();
  gate.open();
  EXPECT_EQ(notified, 2);  // a stopped reader posts nothing
}

TEST_P(NetworkLineTest, ServerGoingAwayIsADropAndTheLineOpensAgainAfterwards) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    server.start();
    ASSERT_FALSE(device.open(urlOf(server, GetParam())));
    NotifyGate gate;
    ASSERT_TRUE(device.startReader(gate, [] {}));
    EXPECT_FALSE(device.dropped());
    killed ? server.kill() : server.stop();
    ASSERT_TRUE(waitFor([&] { return device.dropped(); }, 2000));
    std::size_t count = 0;
    EXPECT_EQ(device.waiting(count), NetworkError::Dropped);
    const uint8_t poll[] = {0xA5, 0xA5, 0xA5};
    EXPECT_EQ(device.write(poll), NetworkError::Dropped);
    const auto before = Clock::now();
    device.close();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(device.dropped()) << "still known after the close, for the lost-port check";
  }
  server.start();
  // ser2net lets go of the device a moment after a connection ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(device.open(urlOf(server, GetParam())));
  EXPECT_FALSE(device.dropped());
  const uint8_t poll[] = {0xA5, 0xA5, 0xA5};
  ASSERT_FALSE(device.write(poll));
  EXPECT_EQ(heardOnPty(3), std::vector<uint8_t>(poll, poll + 3));
}

TEST_P(NetworkLineTest, BytesBeforeADropAreReadFirstThenOnePassIsToldOfTheEnd) {
  ASSERT_FALSE(device.open(urlOf(server, GetParam())));
  NotifyGate gate;
  std::atomic<int> notified{0};
  ASSERT_TRUE(device.startReader(gate, [&] { ++notified; }));
  pty.send({0xA5, 0xA5, 0xA5});
  std::size_t count = 0;
  ASSERT_TRUE(waitFor([&] { return !device.waiting(count) && count == 3; }, 3000));
  server.kill();
  ASSERT_TRUE(waitFor([&] { return device.dropped(); }, 2000));
  EXPECT_EQ(notified, 1);  // a pass is running (its gate shut)

  gate.open();  // that pass read nothing: the bytes are posted again
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(readAll(3), std::vector<uint8_t>(3, 0xA5));
  gate.open();
  EXPECT_EQ(notified, 3);  // one more pass, which finds the line ended
  EXPECT_EQ(device.waiting(count), NetworkError::Dropped);
  gate.open();
  EXPECT_EQ(notified, 3);
}

INSTANTIATE_TEST_SUITE_P(Forms, NetworkLineTest, ::testing::Values(Form::Rfc2217, Form::Socket),
                         [](const auto& info) { return info.param == Form::Rfc2217 ? "Rfc2217" : "Socket"; });

TEST(NetworkLineSettings, Rfc2217SetsTheServersPortTo9600_8N1) {
  PtyPair pty;
  // The server sets the port to something else: only our request can make it 9600 8N1.
  Ser2netServer server(pty.slavePath(), "19200e71");
  server.start();
  NetworkSerialDevice device;
  ASSERT_FALSE(device.open(server.rfc2217Url()));
  termios tio{};
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
}

TEST(NetworkLineOpen, FailuresNameTheReasonWithinThreeSeconds) {
  // A listener that takes connections into its queue but never speaks: an RFC 2217 open waits
  // for answers to its settings that never come.
  const uint16_t mutePort = freeLocalPort();
  const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(mutePort);
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(mute, 4), 0);
  const std::string refusedPort = std::to_string(freeLocalPort());

  struct Case {
    std::string url;
    std::string reason;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:" + refusedPort, "connection refused"},
      {"socket://127.0.0.1:" + refusedPort, "connection refused"},
      {"rfc2217://no-such-host.invalid:7001", "host not found"},
      {"rfc2217://127.0.0.1:" + std::to_string(mutePort), "timed out"},
      {"socket://127.0.0.1", "not a line address (rfc2217://host:port or socket://host:port)"},
  };
  NetworkSerialDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto before = Clock::now();
    const std::error_code error = device.open(c.url);
    EXPECT_EQ(error.message(), c.reason);
    EXPECT_FALSE(device.isOpen());
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(NetworkSerialDevice::kOpenLimitMs + 300));
  }
  ::close(mute);
}

}  // namespace
}  // namespace audiodsp
