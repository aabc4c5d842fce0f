#include "link/network_address.h"

#include <charconv>
#include <string_view>

namespace audiodsp {

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kSocketScheme = "socket://";

// Underscores and every other character are refused.
bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool ipv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

class NetworkCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "network line"; }
  std::string message(int code) const override {
    switch (static_cast<NetworkError>(code)) {
      case NetworkError::BadAddress:
        return "not a line address (rfc2217://host:port or socket://host:port)";
      case NetworkError::Refused:
        return "connection refused";
      case NetworkError::HostNotFound:
        return "host not found";
      case NetworkError::TimedOut:
        return "timed out";
      case NetworkError::SettingsRefused:
        return "the server did not set its port to 9600 8N1";
      case NetworkError::Dropped:
        return "connection closed by the server";
      case NetworkError::Unavailable:
        return "network lines are not available (the gensio library did not start)";
    }
    // Reached only for codes outside the enum.
    return "network line error";
  }
};

}  // namespace

const std::error_category& networkCategory() {
  // A single instance, because error codes compare their categories by address.
  static const NetworkCategory category;
  return category;
}

// Found through is_error_code_enum, so a NetworkError converts to std::error_code on return.
std::error_code make_error_code(NetworkError e) {
  return {static_cast<int>(e), networkCategory()};
}

namespace {

// The scheme of "scheme://rest" (letters, digits, + - . after a leading letter), lower-cased; empty
// when the path has none. Schemes are case-insensitive, so RFC2217:// is rfc2217://.
std::string schemeOf(std::string_view path) {
  const size_t end = path.find("://");
  // "://x" has no scheme, and a device path has no "://".
  if (end == std::string_view::npos || end == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < end; ++i) {
    const char c = path[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // The "://" is kept so the caller can compare it with the scheme constants and drop it by its
  // size.
  return scheme + "://";
}

}  // namespace

bool looksLikeNetworkLine(const std::string& path) {
  return !schemeOf(path).empty();
}

std::optional<NetworkAddress> parseNetworkAddress(const std::string& url) {
  NetworkAddress address;
  std::string_view rest(url);
  const std::string scheme = schemeOf(rest);
  if (scheme == kRfc2217Scheme) {
    address.kind = NetworkAddress::Kind::Rfc2217;
  } else if (scheme == kSocketScheme) {
    address.kind = NetworkAddress::Kind::Socket;
  } else {
    return std::nullopt;
  }
  rest.remove_prefix(scheme.size());
  std::string_view host;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[::1]:4000" gives the host "::1" and leaves ":4000".
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    for (char c : host)
      if (!ipv6Char(c)) return std::nullopt;
  } else {
    // An unbracketed IPv6 address splits at its first colon and then fails on the port.
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    rest.remove_prefix(colon);
    for (char c : host)
      if (!hostChar(c)) return std::nullopt;
  }
  if (host.empty() || !rest.starts_with(':')) return std::nullopt;
  rest.remove_prefix(1);
  // A trailing slash is what some tools write after the port.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  // Port 0 is refused, and so are "70000" and any value too large for unsigned.
  if (error != std::errc() || end != rest.data() + rest.size() || port == 0 || port > 65535)
    return std::nullopt;
  address.host = std::string(host);
  address.port = static_cast<uint16_t>(port);
  return address;
}

}  // namespace audiodsp
