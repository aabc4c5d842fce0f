#pragma once
// Who holds a line that would not open because it is busy: a daemon that shares it, or the process
// that has the device locked or open. Best effort: what cannot be looked at (the processes of another
// user, as a rule) is not named.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace audiodsp {

struct LineHolder {
  pid_t pid = 0;
  std::string program;  // the process's command name
  friend bool operator==(const LineHolder&, const LineHolder&) = default;
};

// The command name of a process ("audiodspd"); empty when it cannot be read.
std::string programName(pid_t pid);

// The process, other than this one, that holds a whole-file lock (flock) on the file at path, as
// /proc/locks tells. Our own programs lock every line they open.
std::optional<LineHolder> lockHolderOf(const std::string& path);

// The processes, other than this one, that have the file at path open.
std::vector<LineHolder> openersOf(const std::string& path);

// "held by audiodspd (pid 1234)"
std::string heldByText(const LineHolder& holder);

// What follows "cannot open LINE: " when the line is busy: "held by audiodspd (pid 1234)" for a line a
// daemon in one of daemonDirs shares, likewise for the process that has the device locked, or open
// when only one has; otherwise "another program holds it".
std::string busyLineText(const std::string& line, const std::vector<std::string>& daemonDirs);

}  // namespace audiodsp
