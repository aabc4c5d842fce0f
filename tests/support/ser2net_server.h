#pragma once
// The real ser2net serving one serial device (a pty of the simulator, or one the test plays) on
// 127.0.0.1: as an RFC 2217 port and as a raw TCP port. Started, stopped and killed like the
// server in a rack room.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace audiodsp {

// A TCP port on 127.0.0.1 that nobody listens on now.
inline uint16_t freeLocalPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(s);
  return ntohs(a.sin_port);
}

// True while something listens on the port (a bind to it is refused).
inline bool listening(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  ::close(s);
  return taken;
}

class Ser2netServer {
 public:
  // settings: what the server sets the device to when a connection comes ("9600n81").
  explicit Ser2netServer(std::string device, const std::string& settings = "9600n81")
      : device_(std::move(device)), rfc2217Port_(freeLocalPort()), rawPort_(freeLocalPort()) {
    char dir[] = "/tmp/ser2net-test-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    std::ofstream config(dir_ + "/ser2net.yaml");
    // local: the pty has no modem lines to wait for.
    config << "connection: &rfc2217\n"
           << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217Port_ << "\n"
           << "  connector: serialdev," << device_ << "," << settings << ",local\n"
           << "connection: &raw\n"
           << "  accepter: tcp,127.0.0.1," << rawPort_ << "\n"
           << "  connector: serialdev," << device_ << "," << settings << ",local\n";
  }
  ~Ser2netServer() {
    kill();
    std::remove((dir_ + "/ser2net.yaml").c_str());
    std::remove((dir_ + "/log").c_str());
    std::remove((dir_ + "/pid").c_str());
    ::rmdir(dir_.c_str());
  }
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  std::string rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_); }
  std::string socketUrl() const { return "socket://127.0.0.1:" + std::to_string(rawPort_); }
  pid_t pid() const { return pid_; }

  // Starts the server and returns once it listens on both ports.
  void start() {
    if (pid_ > 0) return;
    const std::string config = dir_ + "/ser2net.yaml";
    const std::string log = dir_ + "/log";
    // -n: stay in the foreground; -u: no UUCP lock files (a pty, and no rights to /var/lock needed).
    const std::string pidFile = dir_ + "/pid";  // ser2net removes its pid file when it ends
    const char* argv[] = {"ser2net", "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawnp(&pid_, "ser2net", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("ser2net not started (is it installed?)");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(listening(rfc2217Port_) && listening(rawPort_))) {
      if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error("ser2net does not listen");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Ends the server as an operator would (SIGTERM); its connections are closed.
  void stop() { end(SIGTERM); }
  // Ends it without a chance to say goodbye, as a power cut or a crash would.
  void kill() { end(SIGKILL); }

 private:
  void end(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string device_;
  uint16_t rfc2217Port_;
  uint16_t rawPort_;
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace audiodsp
