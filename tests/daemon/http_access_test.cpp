// The HTTP server's rules that need no network: the token's comparison and its file, the address.
#include "daemon/http_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace audiodsp {
namespace {

// Two secrets are the same only when their lengths and every byte match; two empty ones are the
// same.
TEST(SameSecret, IsEqualityOfTheWholeOfBoth) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"s3cret-token", "s3cret-token", true},
      {"", "", true},
      {"s3cret-token", "s3cret-tokeN", false},   // last byte
      {"s3cret-token", "X3cret-token", false},   // first byte
      {"s3cret-token", "s3cret-toke", false},    // a prefix
      {"s3cret-token", "s3cret-token ", false},  // one more
      {"", "x", false},
      {"x", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sameSecret(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
  // Bytes that are NUL or above 127 count like any other.
  EXPECT_FALSE(sameSecret(std::string("a\0b", 3), std::string("a\0c", 3)));
  EXPECT_FALSE(sameSecret(std::string("a\0", 2), "a"));
  EXPECT_TRUE(sameSecret("\xff\x80", "\xff\x80"));
}

// Each test gets a fresh folder under /tmp. TearDown removes the token file before the folder
// because rmdir removes only an empty folder.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/audiodspd-tokenXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::remove(file().c_str());
    ::rmdir(dir_.c_str());
  }
  std::string file() const { return dir_ + "/token"; }
  // The file is truncated, then given the exact mode with chmod, so the permissions a case needs
  // do not depend on the umask.
  void write(const std::string& text, mode_t mode) {
    std::ofstream(file(), std::ios::trunc) << text;
    ASSERT_EQ(::chmod(file().c_str(), mode), 0);
  }
  std::string dir_;
};

// Only the first line is taken, with its surrounding spaces trimmed. Mode 0400, read-only for the
// owner, is accepted as well as 0600.
TEST_F(TokenFile, GivesTheFirstLineOfAFileForItsOwnerOnly) {
  write("  abc123-token \nsecond line\n", 0600);
  std::string token, error;
  ASSERT_TRUE(readTokenFile(file(), token, error)) << error;
  EXPECT_EQ(token, "abc123-token");
  write("abc", 0400);
  ASSERT_TRUE(readTokenFile(file(), token, error)) << error;
  EXPECT_EQ(token, "abc");
}

// Any read bit for the group or for others is refused, and the message names the mode in octal. A
// first line that is empty or blank means no token, even when a later line holds text. Every
// message names the file.
TEST_F(TokenFile, IsRefusedWhenOthersMayReadItOrItHoldsNoToken) {
  const struct {
    const char* text;
    mode_t mode;
    const char* says;
  } cases[] = {
      {"abc", 0644, "may be read by others (mode 644); make it readable by its owner only (chmod 600)"},
      {"abc", 0640, "may be read by others (mode 640)"},
      {"abc", 0604, "may be read by others (mode 604)"},
      {"", 0600, "holds no token"},
      {" \t\r\n", 0600, "holds no token"},
      {"\nabc\n", 0600, "holds no token"},
  };
  for (const auto& c : cases) {
    write(c.text, c.mode);
    std::string token, error;
    EXPECT_FALSE(readTokenFile(file(), token, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(file()), std::string::npos) << error;
  }
  std::string token, error;
  // A file that does not exist gets the plain "cannot read" message with its path.
  EXPECT_FALSE(readTokenFile(dir_ + "/none", token, error));
  EXPECT_EQ(error, "cannot read the token file " + dir_ + "/none");
}

// A token is 32 lowercase hex characters, and two calls give different ones.
TEST(MakeToken, IsFreshHexEveryTime) {
  const std::string a = makeToken(), b = makeToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

// The host part must be an IP address written literally: IPv6 goes in brackets, names such as
// localhost are refused. The port must be present, numeric and at most 65535. Loopback covers
// every 127.x address and ::1, but not the wildcard addresses.
TEST(HostPort, IsAnIpAddressAndAPort) {
  const struct {
    const char* text;
    bool ok;
    const char* address;
    uint16_t port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
      {"127.1.2.3:1", true, "127.1.2.3", 1, true},
      {"[::1]:80", true, "::1", 80, true},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
      {"192.168.1.20:65535", true, "192.168.1.20", 65535, false},
      {"[::]:8080", true, "::", 8080, false},
      {"localhost:8080", false, "", 0, false},
      {"127.0.0.1", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:80x", false, "", 0, false},
      {":8080", false, "", 0, false},
  };
  for (const auto& c : cases) {
    std::string address, error;
    uint16_t port = 0;
    // ASSERT stops at the first wrong verdict, so the address and port checks never run on output
    // from a failed split.
    ASSERT_EQ(splitHostPort(c.text, address, port, error), c.ok) << c.text;
    if (!c.ok) {
      // Every refusal gives the same message, led by the text as it was given.
      EXPECT_EQ(error,
                std::string(c.text) + ": an IP address and a port, such as 127.0.0.1:8080 or [::1]:8080");
      continue;
    }
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(isLoopbackAddress(address), c.loopback) << address;
  }
}

// Both %2e and %2E decode, so hex digits of either case are taken. A cut-off escape, a non-hex
// one, and %00, which would put a NUL in the path, all fail.
TEST(PercentDecode, TakesEscapesAndRefusesBadOnesAndNul) {
  std::string out;
  ASSERT_TRUE(percentDecode("/a%2e%2E/b%20c", out));
  EXPECT_EQ(out, "/a../b c");
  for (const char* bad : {"/a%2", "/a%", "/a%zz", "/a%00b"}) EXPECT_FALSE(percentDecode(bad, out)) << bad;
}

}  // namespace
}  // namespace audiodsp
