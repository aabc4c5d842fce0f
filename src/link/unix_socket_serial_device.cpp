/*
 * Serves a unix stream socket as a SerialDevice. open connects the socket and creates a
 * non-blocking eventfd whose only job is to wake the reader thread. startReader runs readerLoop on
 * a jthread. That loop waits on the NotifyGate, polls the socket and the eventfd, and on data or a
 * hangup closes the gate and calls notify; the bytes themselves are taken later by waiting and
 * read on the caller's thread. close stops the reader before it releases either descriptor.
 * dropped_ is set by read and write when the far end is gone, and cleared only by a successful
 * open.
 */
#include "link/unix_socket_serial_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace audiodsp {
namespace {

// The default argument reads errno at the moment of the call, so callers that run ::close first
// save errno beforehand and pass it in.
std::error_code errnoCode(int err = errno) {
  return {err, std::generic_category()};
}

}  // namespace

// stat follows symbolic links; a missing path or a stat error gives false, as does any other file
// type.
bool isSocketPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

UnixSocketSerialDevice::~UnixSocketSerialDevice() {
  close();
}

std::error_code UnixSocketSerialDevice::open(const std::string& path) {
  // Closing first means a reopen releases the old connection and joins its reader before anything
  // new is made.
  close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating NUL, so a path exactly as long as sun_path is
  // refused; the memcpy copies that NUL too.
  if (path.size() >= sizeof addr.sun_path) return errnoCode(ENAMETOOLONG);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errnoCode();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
    // Saved before ::close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return errnoCode(err);
  }
  // The eventfd is made only after connect succeeds, and fd_ is assigned last, so isOpen stays
  // false on every failed open.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    const int err = errno;
    ::close(fd);
    return errnoCode(err);
  }
  fd_ = fd;
  dropped_ = false;
  return {};
}

bool UnixSocketSerialDevice::startReader(NotifyGate& gate, std::function<void()> notify) {
  if (fd_ < 0) return false;
  // Needed even though assigning to a joinable jthread would stop and join it: that join would
  // hang, because nothing would wake the old thread from its poll with no timeout, while
  // stopReader writes the eventfd first.
  stopReader();
  try {
    reader_ = std::jthread(
        [this, &gate, notify = std::move(notify)](std::stop_token stop) { readerLoop(stop, gate, notify); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void UnixSocketSerialDevice::readerLoop(std::stop_token stop, NotifyGate& gate,
                                        const std::function<void()>& notify) {
  // Built once: fd_ and wakeFd_ cannot change while the thread runs, since close and open both
  // stop it first.
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  while (!stop.stop_requested()) {
    if (!gate.waitOpen(stop)) break;
    // A failed poll (EINTR, say) is simply retried; the timeout of -1 means it waits only for
    // events.
    if (::poll(fds, 2, -1) < 0) continue;
    // Any event on the eventfd means stopReader wrote to it, so the loop ends without looking at
    // the socket.
    if (fds[1].revents != 0) break;
    // A hangup notifies once more so the receive pass can read what is left and meet the end of
    // the stream, then the thread ends.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The daemon has gone: one last pass reads what it left and finds the end of the stream.
      gate.close();
      notify();
      break;
    }
    if (fds[0].revents & POLLIN) {
      // poll is level-triggered, so bytes still unread would wake it again at once; closing the
      // gate before notify holds the loop at waitOpen until the receiver opens the gate again.
      gate.close();
      notify();
    }
  }
}

void UnixSocketSerialDevice::stopReader() {
  if (!reader_.joinable()) return;
  reader_.request_stop();
  const uint64_t one = 1;
  // Adding to the counter makes the eventfd readable, which ends the reader's poll; the result is
  // not needed.
  [[maybe_unused]] const ssize_t woken = ::write(wakeFd_, &one, sizeof one);
  reader_.join();
  // Emptied so a later reader's poll does not see an old wake-up; the eventfd is non-blocking, so
  // the loop ends as soon as the counter is zero.
  uint64_t drained = 0;
  while (::read(wakeFd_, &drained, sizeof drained) > 0) {
  }
}

std::error_code UnixSocketSerialDevice::waiting(std::size_t& count) {
  count = 0;
  if (fd_ < 0) return errnoCode(EBADF);
  int n = 0;
  // FIONREAD gives the bytes queued on the socket; a negative count is reported as 0.
  if (::ioctl(fd_, FIONREAD, &n) < 0) return errnoCode();
  count = n > 0 ? static_cast<std::size_t>(n) : 0;
  return {};
}

std::error_code UnixSocketSerialDevice::read(std::span<uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return errnoCode(EBADF);
  for (;;) {
    // MSG_DONTWAIT keeps the caller's thread from blocking: EAGAIN returns no error with got 0,
    // and EINTR goes round the loop again.
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (n == 0) {
      // The end of the stream: as a serial server closing its connection, nothing more will come.
      if (!buffer.empty()) dropped_ = true;
      return {};
    }
    if (errno == EAGAIN) return {};
    if (errno != EINTR) {
      dropped_ = true;
      return errnoCode();
    }
  }
}

std::error_code UnixSocketSerialDevice::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return errnoCode(EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE. Bytes already
    // taken stay sent when a later chunk fails.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (errno == EPIPE || errno == ECONNRESET) dropped_ = true;
      return errnoCode();
    }
    // The socket buffer is full: wait up to kWriteStallMs for room, then try the rest again; a
    // timeout gives ETIMEDOUT.
    pollfd out{fd_, POLLOUT, 0};
    const int r = ::poll(&out, 1, kWriteStallMs);
    // An interrupted poll is not an error; the loop tries the send again.
    if (r < 0 && errno != EINTR) return errnoCode();
    if (r == 0) return errnoCode(ETIMEDOUT);
    if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      dropped_ = true;
      return errnoCode(EIO);
    }
  }
  return {};
}

void UnixSocketSerialDevice::discardInput() {
  if (fd_ < 0) return;
  // Takes whatever is queued at this moment in 512-byte chunks and stops at the first empty or
  // failed recv, never waiting for more.
  uint8_t sink[512];
  while (::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void UnixSocketSerialDevice::close() {
  // The reader is joined before the descriptors close, so it never polls a closed or reused
  // descriptor.
  stopReader();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

}  // namespace audiodsp
