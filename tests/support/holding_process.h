#pragma once
// Another process that has a file open, and locked if asked, until it is let go: the holder a busy
// line names. The child only makes system calls, so forking a test program with threads is safe.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace audiodsp {

class HoldingProcess {
 public:
  enum class Lock { None, Whole };

  HoldingProcess(const std::string& path, Lock lock) {
    int ready[2];
    if (::pipe(ready) < 0) throw std::runtime_error("no pipe");
    const char* file = path.c_str();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("no fork");
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(file, O_RDWR | O_NOCTTY);
      const char ok = fd >= 0 && (lock == Lock::None || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
      [[maybe_unused]] const ssize_t told = ::write(ready[1], &ok, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    const bool told = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!told || ok != '1') {
      stop();
      throw std::runtime_error("the holder could not open or lock " + path);
    }
  }
  ~HoldingProcess() { stop(); }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Ends the process and waits for it: its pid is then a dead one.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace audiodsp
