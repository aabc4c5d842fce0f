#include "daemon/line_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace audiodsp {
namespace {

std::error_code errnoCode(int err = errno) {
  return {err, std::generic_category()};
}

constexpr size_t kReadChunk = 4096;
// A client is read only while less than this of its bytes wait for the loop: one that writes faster
// than the loop takes its bytes in fills its own socket instead of the daemon's memory.
constexpr size_t kWaitingLimit = 64 * 1024;
// How soon a client held back that way is looked at again.
constexpr int kHeldBackPollMs = 10;

}  // namespace

// One connected client. Its replies go straight into the socket: a reply is a few hundred bytes and
// the socket holds hundreds of kilobytes, so a client that leaves them there that long has stopped
// reading and is let go.
class LineSocket::Connection final : public LineClient {
 public:
  Connection(int fd, uint64_t id) : fd_(fd), name_("client " + std::to_string(id)) {}
  ~Connection() override { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string name() const override { return name_; }
  void deliver(std::span<const uint8_t> bytes) override {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n != static_cast<ssize_t>(bytes.size())) cutOff();
  }
  // The listening thread then sees the connection end and reports it gone.
  void cutOff() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  const int fd_;
  const std::string name_;
};

LineSocket::LineSocket(EventLoop& loop, LineOwner& owner, std::string path, unsigned mode)
    : loop_(loop), owner_(owner), path_(std::move(path)), mode_(mode) {}

LineSocket::~LineSocket() {
  close();
}

std::error_code LineSocket::listen() {
  close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path_.size() >= sizeof addr.sun_path) return errnoCode(ENAMETOOLONG);
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errnoCode();
  auto fail = [fd](int err) {
    ::close(fd);
    return errnoCode(err);
  };
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(EEXIST);  // never remove anything but a socket
    ::unlink(path_.c_str());
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) return fail(errno);
  // Nobody but the folder's own reaches the socket before its mode is set.
  if (::chmod(path_.c_str(), mode_) < 0 || ::listen(fd, 16) < 0) {
    const int err = errno;
    ::unlink(path_.c_str());
    return fail(err);
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    const int err = errno;
    ::unlink(path_.c_str());
    return fail(err);
  }
  listenFd_ = fd;
  thread_ = std::jthread([this](std::stop_token stop) { acceptLoop(stop); });
  return {};
}

void LineSocket::close() {
  if (thread_.joinable()) {
    thread_.request_stop();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
    listenFd_ = -1;
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
  for (auto& [id, connection] : clients_) owner_.leave(*connection);
  clients_.clear();
}

// The listening thread: new connections and client bytes, posted to the loop in the order they came.
void LineSocket::acceptLoop(std::stop_token stop) {
  struct Watched {
    uint64_t id;
    int fd;
    std::shared_ptr<std::atomic<size_t>> waiting;  // bytes posted to the loop and not yet taken in
  };
  std::vector<Watched> watched;
  // The clients of this pass's fds[2..], in order: a client that ends during the pass leaves `watched`
  // but not this, so the rest keep their own places.
  std::vector<Watched> polled;
  std::vector<pollfd> fds;
  std::array<uint8_t, kReadChunk> buffer{};
  const std::weak_ptr<int> alive = alive_;
  auto post = [&](std::function<void()> fn) {
    loop_.post([alive, fn = std::move(fn)] {
      if (alive.lock()) fn();
    });
  };
  while (!stop.stop_requested()) {
    fds.assign({{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
    bool heldBack = false;
    polled = watched;
    for (const Watched& w : polled) {
      const bool read = *w.waiting < kWaitingLimit;
      heldBack = heldBack || !read;
      fds.push_back({w.fd, static_cast<short>(read ? POLLIN : 0), 0});
    }
    if (::poll(fds.data(), fds.size(), heldBack ? kHeldBackPollMs : -1) < 0) continue;
    if (fds[1].revents != 0) break;
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const uint64_t id = polled[i - 2].id;
      const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) {
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        auto waiting = polled[i - 2].waiting;
        *waiting += bytes.size();
        post([this, id, waiting, bytes = std::move(bytes)]() mutable {
          *waiting -= bytes.size();
          received(id, std::move(bytes));
        });
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        std::erase_if(watched, [id](const Watched& w) { return w.id == id; });
        post([this, id] { gone(id); });
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const uint64_t id = ++clientCount_;
        watched.push_back({id, fd, std::make_shared<std::atomic<size_t>>(0)});
        post([this, id, fd] { connected(id, fd); });
      }
    }
  }
}

void LineSocket::connected(uint64_t id, int fd) {
  auto connection = std::make_unique<Connection>(fd, id);
  if (!listening()) return;  // closed meanwhile: the connection goes with it
  Connection& c = *connection;
  clients_.emplace(id, std::move(connection));
  owner_.attach(c);
}

void LineSocket::received(uint64_t id, std::vector<uint8_t> bytes) {
  if (const auto it = clients_.find(id); it != clients_.end()) owner_.receive(*it->second, bytes);
}

void LineSocket::gone(uint64_t id) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  owner_.leave(*it->second);
  clients_.erase(it);
}

}  // namespace audiodsp
