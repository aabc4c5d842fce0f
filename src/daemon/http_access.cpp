/*
 * Gives the HTTP server its network-free checks: a constant-time token comparison, loading or
 * making the bearer token, parsing and classifying listen addresses, percent decoding, and mapping
 * a URL path to a file under the web root. The server decodes a request's path and query with
 * percentDecode. For paths outside /api/ it then asks staticFile and staticContentType what to
 * send. Tokens, from a header or a WebSocket message, go through sameSecret. Every function
 * reports through its return value and out parameters and keeps no state.
 */
#include "daemon/http_access.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

namespace audiodsp {

bool sameSecret(std::string_view a, std::string_view b) {
  // Every byte of the longer one is looked at whatever the contents; only the lengths show in the time.
  const size_t n = std::max(a.size(), b.size());
  // A length mismatch starts diff at 1, so "ab" against "ab\0" still fails even though the zero
  // padding equals the extra byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  // Through a volatile, so the compiler cannot turn the loop into one that stops at the first difference.
  volatile unsigned char result = diff;
  return result == 0;
}

bool readTokenFile(const std::string& path, std::string& token, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) < 0) {
    error = "cannot read the token file " + path;
    return false;
  }
  // 077 masks the group and other permission bits; mode 0640 fails and the message shows "640"
  // from the three shifted octal digits (6, 4, 0).
  if ((st.st_mode & 077) != 0) {
    error = "the token file " + path + " may be read by others (mode " +
            std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
            std::to_string(st.st_mode & 7) + "); make it readable by its owner only (chmod 600)";
    return false;
  }
  std::ifstream in(path);
  std::string line;
  // An unreadable or empty file leaves the line empty, which ends in the "holds no token" error
  // below.
  if (!in || !std::getline(in, line)) line.clear();
  const size_t first = line.find_first_not_of(" \t\r");
  const size_t last = line.find_last_not_of(" \t\r");
  // Only the first line counts and surrounding blanks are trimmed, so "  abc\r" gives "abc".
  token = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  if (token.empty()) {
    error = "the token file " + path + " holds no token (its first line is the token)";
    return false;
  }
  return true;
}

std::string makeToken() {
  std::random_device random;  // the kernel's random source
  static const char hex[] = "0123456789abcdef";
  std::string token;
  // Each digit takes the low 4 bits of one draw, so the token carries 128 bits from 32 draws.
  for (int i = 0; i < 32; ++i) token += hex[random() & 15];
  return token;
}

bool splitHostPort(const std::string& text, std::string& address, uint16_t& port, std::string& error) {
  // The last colon splits, so the colons inside an IPv6 address stay with the address; a colon at
  // position 0 means an empty address.
  const size_t colon = text.rfind(':');
  // The error is set first so every false return carries it, and it is cleared only on success.
  error = text + ": an IP address and a port, such as 127.0.0.1:8080 or [::1]:8080";
  if (colon == std::string::npos || colon == 0) return false;
  address = text.substr(0, colon);
  // Brackets are stripped only when both are present around something, as in "[::1]".
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  unsigned char buffer[16];
  if (::inet_pton(AF_INET, address.c_str(), buffer) != 1 &&
      ::inet_pton(AF_INET6, address.c_str(), buffer) != 1)
    return false;
  const std::string digits = text.substr(colon + 1);
  // At most five digits keeps stoul from overflowing or throwing; "99999" passes here and is
  // rejected by the 65535 check, while "0" is accepted.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long value = std::stoul(digits);
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  error.clear();
  return true;
}

bool isLoopbackAddress(const std::string& address) {
  unsigned char v4[4];
  // Any 127.x.y.z address counts.
  if (::inet_pton(AF_INET, address.c_str(), v4) == 1) return v4[0] == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool percentDecode(std::string_view in, std::string& out) {
  out.clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // "%2F" becomes '/', while "%4" at the end or "%zz" rejects the whole input; '+' stays a
      // plus.
      const int hi = i + 1 < in.size() ? digit(in[i + 1]) : -1;
      const int lo = i + 2 < in.size() ? digit(in[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A NUL, literal or from "%00", is refused, since the decoded path is later passed as a C
    // string and would be cut there.
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

std::string staticContentType(const std::string& file) {
  static const std::pair<const char*, const char*> kinds[] = {{".html", "text/html; charset=utf-8"},
                                                              {".css", "text/css; charset=utf-8"},
                                                              {".js", "text/javascript; charset=utf-8"},
                                                              {".svg", "image/svg+xml"},
                                                              {".json", "application/json"},
                                                              {".png", "image/png"}};
  for (const auto& [ext, type] : kinds) {
    const std::string e = ext;
    // A name must be longer than its extension, so ".html" alone matches nothing; matching is
    // case-sensitive, so "A.HTML" gives "".
    if (file.size() > e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0) return type;
  }
  return "";
}

std::string staticFile(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty() || path.front() != '/') return "";
  std::string relative = path == "/" ? "/index.html" : path;
  // Every part a plain name: no "..", no ".", no hidden files, no empty parts, no backslashes.
  size_t start = 1;
  // Walks the parts between slashes; "/a//b" and a trailing slash such as "/dir/" produce an empty
  // part and are refused.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part.empty() || part.front() == '.' || part.find('\\') != std::string::npos) return "";
    start = end + 1;
  }
  // The root is resolved and given a trailing '/', so "/srv/web2/x" does not pass as inside
  // "/srv/web".
  char* base = ::realpath(root.c_str(), nullptr);
  if (base == nullptr) return "";
  const std::string folder = std::string(base) + "/";
  std::free(base);
  // Links are followed, and what they reach must still be inside the folder.
  char* real = ::realpath((folder + relative.substr(1)).c_str(), nullptr);
  if (real == nullptr) return "";
  const std::string file = real;
  std::free(real);
  struct stat st {};
  // Both sides are resolved paths, so a link reaching outside the root fails the prefix test;
  // directories fail S_ISREG.
  if (file.compare(0, folder.size(), folder) != 0 || ::stat(file.c_str(), &st) < 0 || !S_ISREG(st.st_mode))
    return "";
  // The kind is judged by the name asked for, as a browser sees it.
  return staticContentType(relative).empty() ? "" : file;
}

}  // namespace audiodsp
