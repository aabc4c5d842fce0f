#pragma once
// Simulated amplifiers (IDs 1, 2 and 7) on a pty, served in real time from a thread of their own:
// the demo line of the window program, and the device end of its measurements.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sim/pty_line.h"
#include "sim/virtual_line.h"

namespace audiodsp {

class DemoLine {
 public:
  // Throws std::system_error when the system gives no pty.
  DemoLine();
  ~DemoLine();
  DemoLine(const DemoLine&) = delete;
  DemoLine& operator=(const DemoLine&) = delete;

  // The pty's slave side, which the program opens like any serial port.
  const std::string& path() const { return pty_.slavePath(); }
  // The served line, for reading or changing the devices from another thread (PtyLine::withLine).
  PtyLine& pty() { return pty_; }

  // Why the line stopped serving, empty while it serves.
  std::string failure() const;
  // Called once, from the serving thread, with the reason when the line stops serving on an error;
  // at once when it has stopped already.
  void onFailure(std::function<void(const std::string&)> report);

 private:
  void serve();

  VirtualLine line_;
  PtyLine pty_;
  mutable std::mutex mutex_;
  std::string failure_;
  std::function<void(const std::string&)> report_;
  std::thread thread_;  // last: it starts serving once everything above is built
};

}  // namespace audiodsp
