#pragma once
// The HTTP server's rules that need no network: who may come in (the token, the address), and which
// file a static path serves.
#include <cstdint>
#include <string>
#include <string_view>

namespace audiodsp {

// Equal secrets, in a time that depends on their lengths only, not on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

// The token in a token file (its first line, spaces around it taken off). Refused, with the reason in
// error, when the file cannot be read, when its group or others may read it, or when it holds no token.
bool readTokenFile(const std::string& path, std::string& token, std::string& error);
// A fresh random token (32 hex digits).
std::string makeToken();

// "ADDRESS:PORT" ("127.0.0.1:8080", "[::1]:8080") split; false with the reason in error when it is not
// an IP address and a port.
bool splitHostPort(const std::string& text, std::string& address, uint16_t& port, std::string& error);
// 127.0.0.0/8 or ::1.
bool isLoopbackAddress(const std::string& address);

// %XX decoding of a URL's path or query part; false on a bad escape or a NUL.
bool percentDecode(std::string_view in, std::string& out);
// The file a GET of path (percent-decoded, without the query) serves from root, or "" when it serves
// none: a path that leaves the folder (by "..", a hidden name or a link that points out), that is not
// a regular file, or whose kind is not served. "/" serves index.html.
std::string staticFile(const std::string& root, const std::string& path);
// The content type of a served file by its extension; "" for the kinds not served.
std::string staticContentType(const std::string& file);

}  // namespace audiodsp
