#pragma once
// Where audiodspd puts the sockets of its lines, and what each socket is called. The folders
// themselves (the user's, the service's) are where clients look too: link/daemon_lines.h.
#include <string>
#include <system_error>

namespace audiodsp {

// Who may use the lines: the user who runs the daemon, or (as a system service) also its group.
enum class LineAccess { User, Group };

// The service's folder: the one systemd made for it ($RUNTIME_DIRECTORY), else /run/audiodsp.
std::string serviceRuntimeDir();

// Makes the folder (its parent must exist) or takes the one there, and leaves it to its user alone
// (0700) or to its user and group (0750): the sockets in it carry the lines, and the folder is what
// keeps other users out.
std::error_code makeRuntimeDir(const std::string& dir, LineAccess access = LineAccess::User);
// The mode of a line's socket: 0600, or 0660 for the group.
unsigned socketMode(LineAccess access);

// The HTTP API's socket beside the lines' sockets, and the token its TCP clients show when the daemon
// made one itself; socketName() never gives these names to a line.
inline constexpr const char* kApiSocketName = "api";
inline constexpr const char* kApiTokenName = "api.token";

// The socket's file name for a line: a device path's last part ("/dev/ttyUSB0" -> "ttyUSB0"), a URL
// with every character a file name should not have made a '-' ("rfc2217://rack:7001" ->
// "rfc2217-rack-7001"). A name the folder uses for
// something else (lines.json, the API's socket and token) becomes "line".
std::string socketName(const std::string& line);

}  // namespace audiodsp
