#pragma once
// A line's lock file in the runtime folder. While a daemon holds it, no other daemon of that folder
// opens the line: for a line on a serial server it is the only guard (a server may queue a second
// client behind the first instead of refusing it), a device is also locked and opened exclusively.
// The lock goes with the process that holds it, however that ends, so a file left behind by a
// daemon that crashed is simply locked again; the files stay.
#include <string>
#include <system_error>

#include "link/line_holder.h"

namespace audiodsp {

// The lock file's name for a line: the whole device path (links followed) or URL, made a file name
// ("/dev/ttyUSB0" -> "dev-ttyUSB0.lock", "rfc2217://rack:7001" -> "rfc2217-rack-7001.lock").
std::string lockFileName(const std::string& line);

class LineLock {
 public:
  LineLock() = default;
  ~LineLock() { release(); }
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;

  // Locks the line's file in `dir` and writes this process's pid into it. Fails with
  // device_or_resource_busy when another process holds it, and holder() names that one.
  std::error_code take(const std::string& dir, const std::string& line);
  const LineHolder& holder() const { return holder_; }
  const std::string& path() const { return path_; }
  void release();

 private:
  int fd_ = -1;
  std::string path_;
  LineHolder holder_;
};

}  // namespace audiodsp
