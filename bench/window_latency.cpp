// How long the window takes from the Enter key in an EQ band field to the first byte of that band's
// frame on the wire. The real window (main form, Qt peers, Qt event loop, the window's serial
// backends) runs offscreen against three simulated amplifiers on a pty served from a thread of this
// process. Between the two sits a tap: a pty of our own whose other end a relay thread copies to and
// from the simulator's pty, stamping every chunk written towards the devices with the steady clock.
// The window opens the tap's pty directly, reaches it through the real ser2net on 127.0.0.1
// serving that pty as an RFC 2217 port or as a raw TCP port, or through the real audiodspd that owns
// the tap's pty and shares it on a unix socket; either way the first byte is timed where the devices
// hear it. Beside it, the time from the window's write of the frame to that byte at the tap: what the
// line adds.
//
//   bench_window_latency [--repeat N] [--line pty|rfc2217|socket|daemon]
//       prints the line, every sample, then min, median and max in ms of both times
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "daemon/runtime_dir.h"
#include "link/any_serial_device.h"
#include "link/port_source.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_form_view.h"
#include "qt/qt_text_renderer.h"
#include "sim/demo_line.h"
#include "support/ser2net_server.h"
#include "ui/main_form.h"

extern char** environ;

namespace {

using namespace audiodsp;
using Clock = std::chrono::steady_clock;

int openRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// Bytes on their way to the devices, each with the time it was seen at one point of the way.
class StampedBytes {
 public:
  void add(std::span<const uint8_t> bytes, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    stamps_.insert(stamps_.end(), bytes.size(), at);
  }
  // Forget what was seen so far.
  void clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
    stamps_.clear();
  }
  // When the first byte of the first frame of this type (the byte after the address) was seen.
  std::optional<Clock::time_point> firstFrameOfType(uint8_t type) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i + 4 < bytes_.size(); ++i)
      if (bytes_[i] == 0xA5 && bytes_[i + 1] == 0xA5 && bytes_[i + 2] == 0xA5 && bytes_[i + 4] == type)
        return stamps_[i];
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::vector<Clock::time_point> stamps_;
};

// The window's end of the wire: a pty whose master a thread relays to the simulator's terminal.
class WireTap {
 public:
  explicit WireTap(const std::string& simPath) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("no pty for the tap");
    slavePath_ = ptsname(master_);
    // Held open so the master does not hang up while the window has its port closed.
    slaveHold_ = openRaw(slavePath_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    sim_ = openRaw(simPath);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }
  ~WireTap() {
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (int fd : {master_, slaveHold_, sim_, wake_}) ::close(fd);
  }
  const std::string& path() const { return slavePath_; }
  // What went towards the devices, stamped when the relay read it.
  StampedBytes& heard() { return heard_; }

 private:
  void run() {
    uint8_t buf[4096];
    while (!stop_) {
      pollfd fds[] = {{wake_, POLLIN, 0}, {master_, POLLIN, 0}, {sim_, POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        const Clock::time_point at = Clock::now();
        if (n > 0) {
          heard_.add({buf, static_cast<size_t>(n)}, at);
          [[maybe_unused]] const ssize_t w = ::write(sim_, buf, static_cast<size_t>(n));
        }
      }
      if (fds[2].revents & POLLIN) {
        const ssize_t n = ::read(sim_, buf, sizeof buf);
        if (n > 0) [[maybe_unused]]
          const ssize_t w = ::write(master_, buf, static_cast<size_t>(n));
      }
    }
  }

  int master_ = -1, slaveHold_ = -1, sim_ = -1, wake_ = -1;
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  StampedBytes heard_;
  std::thread thread_;
};

// The window's serial backend, noting when each write was handed to it: from there to the tap is
// what the line itself (driver, or client, ser2net and its pty) takes, without the window's timers.
class StampedDevice final : public ForwardingSerialDevice {
 public:
  StampedDevice() : ForwardingSerialDevice(static_cast<SerialDevice&>(device_)) {}
  StampedBytes& written() { return written_; }

  std::error_code write(std::span<const uint8_t> bytes) override {
    written_.add(bytes, Clock::now());
    return ForwardingSerialDevice::write(bytes);
  }

 private:
  AnySerialDevice device_;
  StampedBytes written_;
};

// The real audiodspd owning one line, its socket and log in a temporary folder of its own.
class DaemonProcess {
 public:
  explicit DaemonProcess(const std::string& line) {
    char dir[] = "/tmp/audiodspd-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    socket_ = dir_ + "/run/" + socketName(line);
    const std::string runtime = dir_ + "/run", log = dir_ + "/log";
    const char* argv[] = {AUDIODSPD_PROGRAM, "--runtime-dir", runtime.c_str(), line.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + AUDIODSPD_PROGRAM);
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    struct stat st {};
    while (::stat(socket_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("audiodspd ended at start:\n" + logText());
      }
      if (Clock::now() > giveUp) throw std::runtime_error("audiodspd does not serve " + socket_ + ":\n" + logText());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~DaemonProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::remove((dir_ + "/log").c_str());
    ::rmdir((dir_ + "/run").c_str());
    ::rmdir(dir_.c_str());
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  const std::string& socket() const { return socket_; }

 private:
  std::string logText() const {
    std::ifstream in(dir_ + "/log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::string dir_, socket_;
  pid_t pid_ = -1;
};

void send(QWidget* w, QEvent* e) {
  QApplication::sendEvent(w, e);
}

void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  send(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  send(w, &release);
}

void key(QWidget* w, int code, const QString& text, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent press(QEvent::KeyPress, code, mods, text);
  send(w, &press);
  QKeyEvent release(QEvent::KeyRelease, code, mods, text);
  send(w, &release);
}

// Clicks into the field, selects all and types the digits, leaving the Enter key to the caller.
void typeDigits(QLineEdit* field, const std::string& digits) {
  click(field);
  key(field, Qt::Key_A, "a", Qt::ControlModifier);
  for (char ch : digits) key(field, Qt::Key_0 + (ch - '0'), QString(QChar(ch)));
}

// How the window reaches the tap's pty.
enum class Line { Pty, Rfc2217, Socket, Daemon };

int run(int repeat, Line line) {
  DemoLine sim;
  WireTap tap(sim.path());
  std::optional<Ser2netServer> server;
  std::optional<DaemonProcess> daemon;
  std::string port = tap.path();
  if (line == Line::Rfc2217 || line == Line::Socket) {
    server.emplace(tap.path());
    server->start();
    port = line == Line::Rfc2217 ? server->rfc2217Url() : server->socketUrl();
  } else if (line == Line::Daemon) {
    daemon.emplace(tap.path());
    port = daemon->socket();
  }
  std::printf("line: %s%s\n", port.c_str(),
              server   ? " (ser2net serving the tap's pty)"
              : daemon ? " (audiodspd sharing the tap's pty)"
                       : "");
  FixedPortSource ports({{"COM3", port, "simulated amplifiers behind a tap"}});
  QtEventLoop loop;
  QtDialogs dialogs;
  QtTextRenderer text;
  StampedDevice serial;
  MainForm form(FormEnvironment{loop, dialogs, serial, ports, &text});
  QtFormView view(form.form);
  dialogs.setParent(view.window());
  view.window()->show();

  const auto waitFor = [&](const std::function<bool()>& condition, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition()) {
      if (Clock::now() >= deadline) return false;
      loop.wait(5);
    }
    return true;
  };
  const auto linked = [&] {
    return form.portOpen() && form.session.polling() && form.session.takenSlot() == 0 &&
           !form.session.handshakeRunning();
  };
  if (!waitFor([&] { return form.c.Button3->showing() && !form.session.awaiting(Awaited::SearchHits); },
               20000)) {
    std::fprintf(stderr, "the start-up search did not end\n");
    return 1;
  }
  click(view.window()->findChild<QPushButton*>("Button3"));
  if (!waitFor(linked, 10000)) {
    std::fprintf(stderr, "no connection to device 1\n");
    return 1;
  }
  click(view.window()->findChild<QPushButton*>("RzButton41"));     // High's EQ/HPF/LPF
  auto* field = view.window()->findChild<QLineEdit*>("RzEdit96");  // band 3 frequency

  std::vector<double> samples, transits;
  for (int i = 0; i < repeat; ++i) {
    // Let the last write's pause end and the poll rhythm settle.
    loop.wait(1200);
    typeDigits(field, i % 2 == 0 ? "1000" : "2000");
    tap.heard().clear();
    serial.written().clear();
    const Clock::time_point pressed = Clock::now();
    key(field, Qt::Key_Return, "\r");
    if (!waitFor([&] { return tap.heard().firstFrameOfType(0xA1).has_value(); }, 2000)) {
      std::fprintf(stderr, "sample %d: no band frame on the wire\n", i + 1);
      return 1;
    }
    const Clock::time_point heard = *tap.heard().firstFrameOfType(0xA1);
    const std::optional<Clock::time_point> written = serial.written().firstFrameOfType(0xA1);
    if (!written) {
      std::fprintf(stderr, "sample %d: the band frame reached the wire without a write\n", i + 1);
      return 1;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(heard - pressed).count());
    transits.push_back(std::chrono::duration<double, std::milli>(heard - *written).count());
    std::printf("sample %2d: %.1f ms (write to wire %.2f ms)\n", i + 1, samples.back(), transits.back());
  }
  std::sort(samples.begin(), samples.end());
  std::sort(transits.begin(), transits.end());
  std::printf("write-to-wire over %d edits: min %.2f ms, median %.2f ms, max %.2f ms\n", repeat,
              transits.front(), transits[transits.size() / 2], transits.back());
  std::printf("enter-to-wire over %d edits: min %.1f ms, median %.1f ms, max %.1f ms\n", repeat,
              samples.front(), samples[samples.size() / 2], samples.back());
  form.session.closePort();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 20;
  Line line = Line::Pty;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--repeat" && !value.empty()) {
      repeat = std::max(1, std::atoi(value.c_str()));
    } else if (a == "--line" && (value == "pty" || value == "rfc2217" || value == "socket" || value == "daemon")) {
      line = value == "pty"       ? Line::Pty
             : value == "rfc2217" ? Line::Rfc2217
             : value == "socket"  ? Line::Socket
                                  : Line::Daemon;
    } else {
      std::fprintf(stderr, "usage: %s [--repeat N] [--line pty|rfc2217|socket|daemon]\n", argv[0]);
      return 2;
    }
    ++i;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    return run(repeat, line);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
