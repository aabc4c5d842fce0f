#pragma once
// Real refusals from the file system for tests that may run as root: root's rights over files taken
// away for the calling thread, and a disk that takes only a few more bytes.
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

namespace audiodsp::testing {

// Root's rights over files taken away for the calling thread (the whole window runs on it), so that
// permissions count as they do for the operator; a no-op for an ordinary user, for whom they count.
class WithoutRootFileRights {
 public:
  static constexpr uid_t kNobody = 65534;

  WithoutRootFileRights() {
    if (::geteuid() != 0) return;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    dropped_ = true;
  }
  ~WithoutRootFileRights() {
    if (!dropped_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  WithoutRootFileRights(const WithoutRootFileRights&) = delete;
  WithoutRootFileRights& operator=(const WithoutRootFileRights&) = delete;

  // True when permissions apply to this thread now (an invalid ID only reports the current one).
  static bool inForce() { return ::setfsuid(uid_t(-1)) != 0; }

 private:
  bool dropped_ = false;
};

// While this lives, no file grows beyond 100 bytes: a disk that fills up during a write.
class SmallDisk {
 public:
  SmallDisk() {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallDisk() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

 private:
  rlimit before_{};
  sighandler_t oldHandler_ = nullptr;
};

}  // namespace audiodsp::testing
