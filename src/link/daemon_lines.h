#pragma once
// The lines running audiodspd daemons share, as clients find them: each daemon keeps a lines.json in
// its runtime folder that maps each socket there to the line it carries, with the daemon's pid. A file
// left by a daemon that died, an entry whose socket is gone, and a damaged file offer no lines.
#include <sys/types.h>

#include <string>
#include <vector>

namespace audiodsp {

// What the port lists say of a line a daemon shares.
inline constexpr const char* kSharedLineDescription = "shared (audiodspd)";
// The runtime folder of the daemon that runs as a system service.
inline constexpr const char* kServiceRuntimeDir = "/run/audiodsp";
inline constexpr const char* kLinesFileName = "lines.json";

// $XDG_RUNTIME_DIR/audiodsp; empty when the variable is not set.
std::string userRuntimeDir();
// Where clients look for daemons: the user's own runtime folder first, then the service's.
std::vector<std::string> daemonRuntimeDirs();

struct DaemonLine {
  std::string socket;  // the socket file's name in the daemon's folder
  std::string line;    // the device path or URL the daemon holds
  std::string com;     // the line's COM name at the daemon; may be empty
  pid_t pid = 0;       // the daemon
  friend bool operator==(const DaemonLine&, const DaemonLine&) = default;
};

// lines.json's text for these lines: {"<socket>": {"line": ..., "com": ..., "pid": ...}, ...}.
std::string encodeDaemonLines(const std::vector<DaemonLine>& lines);
// The lines of a lines.json text; empty for a text that is not such a file (all or nothing).
std::vector<DaemonLine> decodeDaemonLines(const std::string& text);

// The lines offered in one folder: those of lines.json whose daemon is alive and whose socket is there.
std::vector<DaemonLine> readDaemonLines(const std::string& dir);

// A line offered in one of the folders, with its socket's full path.
struct OfferedLine {
  DaemonLine entry;
  std::string socketPath;
};
std::vector<OfferedLine> findSharedLines(const std::vector<std::string>& dirs);

// True when two names stand for the same line: the same device file (symbolic links followed), or
// URLs of the same kind, host (in any case) and port.
bool sameLine(const std::string& a, const std::string& b);

// The shared line that carries `line` (a device path or URL) in one of the folders, if any.
const OfferedLine* sharedLineFor(const std::vector<OfferedLine>& shared, const std::string& line);

}  // namespace audiodsp
