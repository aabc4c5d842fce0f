/*
 * Takes and releases a line's lock file. lockFileName makes a device path (links resolved) or a
 * network URL into a name of letters, digits, dots and underscores. take opens that file in the
 * folder, locks it with a non-blocking flock and writes this process's pid into it. When another
 * process holds the lock, take records the holder and returns EBUSY. The open descriptor keeps the
 * lock until release or destruction.
 */
#include "daemon/line_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "link/network_address.h"

namespace audiodsp {
namespace {

std::error_code errnoCode(int err = errno) {
  return {err, std::generic_category()};
}

// The pid a holder wrote into the file; 0 when there is none yet.
pid_t pidIn(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  pid_t pid = 0;
  // from_chars stops at the newline take writes; an empty or unparsable file leaves 0.
  if (n > 0) std::from_chars(text, text + n, pid);
  return pid;
}

}  // namespace

std::string lockFileName(const std::string& line) {
  std::string name = line;
  if (!looksLikeNetworkLine(line)) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(line, error);
    if (!error) name = resolved.string();
  }
  std::string out;
  for (char ch : name) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                       ch == '.' || ch == '_';
    // Each run of other characters becomes one dash, never a leading one: "/dev/ttyUSB0" gives
    // "dev-ttyUSB0".
    if (plain)
      out += ch;
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && (out.back() == '-' || out.back() == '.')) out.pop_back();
  return (out.empty() ? std::string("line") : out) + ".lock";
}

std::error_code LineLock::take(const std::string& dir, const std::string& line) {
  release();
  holder_ = {};
  const std::string path = dir + "/" + lockFileName(line);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errnoCode();
  if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      if (const auto holder = lockHolderOf(path)) {
        holder_ = *holder;
      } else {
        holder_.pid = pidIn(fd);
        holder_.program = "audiodspd";
      }
    }
    ::close(fd);
    // A held lock is reported as EBUSY (device_or_resource_busy); other errors pass through
    // unchanged.
    return errnoCode(err == EWOULDBLOCK ? EBUSY : err);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first stops a longer pid from an earlier holder leaving stray digits after ours.
  if (::ftruncate(fd, 0) < 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int err = errno;
    ::close(fd);
    return errnoCode(err);
  }
  // fd_ stays open because closing it drops the lock.
  fd_ = fd;
  path_ = path;
  return {};
}

void LineLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace audiodsp
