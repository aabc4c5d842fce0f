#pragma once
// The address of a line on a network serial server, and why such a line failed:
//   rfc2217://host:port  telnet with the com-port option (RFC 2217)
//   socket://host:port   raw TCP
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace audiodsp {

struct NetworkAddress {
  enum class Kind { Rfc2217, Socket };
  Kind kind = Kind::Socket;
  std::string host;  // a name, an IPv4 address, or an IPv6 address (written in brackets in the URL)
  uint16_t port = 0;
};

// True for any path of the form scheme://...: such a path is never a device file, and one that is not
// a well-formed line address of the two schemes we take is refused with BadAddress.
bool looksLikeNetworkLine(const std::string& path);
// The address of a well-formed URL; nullopt for anything else.
std::optional<NetworkAddress> parseNetworkAddress(const std::string& url);

// Why a network line failed; the messages are what the operator reads after the port name.
enum class NetworkError {
  BadAddress = 1,   // "not a line address (rfc2217://host:port or socket://host:port)"
  Refused,          // "connection refused"
  HostNotFound,     // "host not found"
  TimedOut,         // "timed out"
  SettingsRefused,  // the server did not set its port to 9600 8N1
  Dropped,          // the server closed the connection
  Unavailable,      // the network library could not be started
};
const std::error_category& networkCategory();
std::error_code make_error_code(NetworkError e);

}  // namespace audiodsp

template <>
struct std::is_error_code_enum<audiodsp::NetworkError> : std::true_type {};
