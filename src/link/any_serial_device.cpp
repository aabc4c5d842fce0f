#include "link/any_serial_device.h"

#include "link/daemon_lines.h"
#include "link/network_address.h"

namespace audiodsp {

std::error_code AnySerialDevice::open(const std::string& path) {
  inner().close();
  sharedThrough_.clear();
  if (!routing_.daemonDirs.empty() && !isSocketPath(path)) {
    const std::vector<OfferedLine> shared = findSharedLines(routing_.daemonDirs);
    if (const OfferedLine* line = sharedLineFor(shared, path)) {
      // A serial server serves one client, and the daemon is that client: a second connection would be
      // refused, or wait behind the daemon's for as long as it runs.
      if (routing_.direct && looksLikeNetworkLine(path))
        return std::make_error_code(std::errc::device_or_resource_busy);
      if (!routing_.direct) {
        forwardTo(shared_);
        const std::error_code error = shared_.open(line->socketPath);
        if (!error) sharedThrough_ = line->socketPath;
        return error;
      }
    }
  }
  if (looksLikeNetworkLine(path))
    forwardTo(network_);
  else if (isSocketPath(path))
    forwardTo(shared_);
  else
    forwardTo(posix_);
  return inner().open(path);
}

}  // namespace audiodsp
