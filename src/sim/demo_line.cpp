/*
 * Serves a VirtualLine of three devices through a PtyLine on a thread that starts last in the
 * constructor; the destructor asks the pty to stop, then joins. A serving error is kept under
 * mutex_ and reaches the report callback whether that callback was set before the failure or after
 * it.
 */
#include "sim/demo_line.h"

#include <exception>

namespace audiodsp {

namespace {

SimConfig demoDevices() {
  SimConfig c;
  c.ids = {1, 2, 7};
  return c;
}

}  // namespace

DemoLine::DemoLine() : line_(demoDevices()), pty_(line_), thread_([this] { serve(); }) {}

DemoLine::~DemoLine() {
  pty_.requestStop();
  thread_.join();
}

// A normal return from run() leaves failure_ empty; the report is called outside the lock.
void DemoLine::serve() {
  std::string why;
  try {
    pty_.run();
    return;
  } catch (const std::exception& e) {
    why = e.what();
  }
  // The amplifiers are gone but the program that shows them stays: the port just stops answering.
  std::function<void(const std::string&)> report;
  {
    std::lock_guard lock(mutex_);
    failure_ = why;
    report = report_;
  }
  if (report) report(why);
}

std::string DemoLine::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void DemoLine::onFailure(std::function<void(const std::string&)> report) {
  std::string already;
  {
    std::lock_guard lock(mutex_);
    report_ = report;
    already = failure_;
  }
  if (!already.empty() && report) report(already);
}

}  // namespace audiodsp
