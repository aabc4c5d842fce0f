/*
 * Works out who holds a line that is busy, trying the most specific source first: the lines
 * daemons share, then flock entries in /proc/locks matched to the device's file system and inode,
 * then a scan of every process's open descriptors under /proc. Each pid found is named from
 * /proc/<pid>/comm, and heldByText turns the result into the operator's text. Processes whose
 * /proc folders cannot be read are skipped rather than reported.
 */
#include "link/line_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/daemon_lines.h"
#include "link/network_address.h"

namespace audiodsp {
namespace {

// Used when no single process can be named.
constexpr const char* kSomeoneElse = "another program holds it";

// True only when the whole text is a number: "12a" stops before 'a' and fails, and empty text
// fails too.
bool number(std::string_view text, unsigned long long& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string programName(pid_t pid) {
  // A stream that failed to open leaves the name empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::optional<LineHolder> lockHolderOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF": the holder's pid, then the file as
  // major:minor (hex) of its file system and its inode. Waiters are written "1: -> FLOCK ...".
  std::ifstream locks("/proc/locks");
  std::string row;
  while (std::getline(locks, row)) {
    std::istringstream fields(row);
    std::string ordinal, kind, mode, access, pid, file;
    fields >> ordinal >> kind >> mode >> access >> pid >> file;
    // POSIX and other non-flock locks are skipped, and so are waiter rows, where "->" lands in
    // kind.
    if (kind != "FLOCK") continue;
    unsigned long long holder = 0, major = 0, minor = 0, inode = 0;
    // For "00:19:5", major is 0x00, minor 0x19 (25), and the inode 5 is read in decimal.
    const size_t first = file.find(':');
    const size_t second = file.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos || !number(pid, holder) ||
        !number(std::string_view(file).substr(0, first), major, 16) ||
        !number(std::string_view(file).substr(first + 1, second - first - 1), minor, 16) ||
        !number(std::string_view(file).substr(second + 1), inode))
      continue;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino) continue;
    const auto holderPid = static_cast<pid_t>(holder);
    // Our own lock is skipped so that the text names the other process.
    if (holderPid <= 0 || holderPid == ::getpid()) continue;
    return LineHolder{holderPid, programName(holderPid)};
  }
  return std::nullopt;
}

std::vector<LineHolder> openersOf(const std::string& path) {
  std::vector<LineHolder> found;
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return found;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    unsigned long long pid = 0;
    // Entries such as "self" are not numbers and are passed over.
    if (!number(process.path().filename().string(), pid) || static_cast<pid_t>(pid) == ::getpid()) continue;
    std::error_code unreadable;  // another user's process, or one that has just ended
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
      struct stat st {};
      // stat follows the fd link to the opened file, so that file is compared by device and inode.
      if (::stat(fd.path().c_str(), &st) != 0 || st.st_dev != target.st_dev || st.st_ino != target.st_ino)
        continue;
      found.push_back({static_cast<pid_t>(pid), programName(static_cast<pid_t>(pid))});
      // One entry per process, however many of its descriptors point at the line.
      break;
    }
  }
  return found;
}

std::string heldByText(const LineHolder& holder) {
  const std::string program = holder.program.empty() ? std::string("process") : holder.program;
  return "held by " + program + " (pid " + std::to_string(holder.pid) + ")";
}

std::string busyLineText(const std::string& line, const std::vector<std::string>& daemonDirs) {
  const std::vector<OfferedLine> shared = findSharedLines(daemonDirs);
  for (const OfferedLine& s : shared) {
    // A daemon asking about a line it shares itself is not reported as its own holder.
    if (s.entry.pid != ::getpid() && sameLine(s.entry.line, line))
      return heldByText({s.entry.pid, "audiodspd"});
  }
  // A URL has no device file to look up in /proc/locks or the descriptor lists.
  if (looksLikeNetworkLine(line)) return kSomeoneElse;
  if (const auto holder = lockHolderOf(line)) return heldByText(*holder);
  const std::vector<LineHolder> openers = openersOf(line);
  if (openers.size() == 1) return heldByText(openers.front());
  if (openers.empty()) return kSomeoneElse;
  // One of them keeps the others out; which one, the system does not tell.
  std::string text = std::string(kSomeoneElse) + " (open in ";
  // With two openers this gives "another program holds it (open in a (pid 1), b (pid 2))".
  for (size_t i = 0; i < openers.size(); ++i)
    text += (i ? ", " : "") + (openers[i].program.empty() ? "process" : openers[i].program) + " (pid " +
            std::to_string(openers[i].pid) + ")";
  return text + ")";
}

}  // namespace audiodsp
