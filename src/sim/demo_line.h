#pragma once
// Simulated amplifiers (IDs 1, 2 and 7) on a pty, served in real time from a thread of their own:
// the demo line of the window program, and the device end of its measurements.
#include <string>
#include <thread>

#include "sim/pty_line.h"
#include "sim/virtual_line.h"

namespace audiodsp {

class DemoLine {
 public:
  DemoLine();
  ~DemoLine();
  DemoLine(const DemoLine&) = delete;
  DemoLine& operator=(const DemoLine&) = delete;

  // The pty's slave side, which the program opens like any serial port.
  const std::string& path() const { return pty_.slavePath(); }
  // The served line, for reading or changing the devices from another thread (PtyLine::withLine).
  PtyLine& pty() { return pty_; }

 private:
  VirtualLine line_;
  PtyLine pty_;
  std::thread thread_;
};

}  // namespace audiodsp
