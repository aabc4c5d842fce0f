#include "sim/demo_line.h"

namespace audiodsp {

namespace {

SimConfig demoDevices() {
  SimConfig c;
  c.ids = {1, 2, 7};
  return c;
}

}  // namespace

DemoLine::DemoLine() : line_(demoDevices()), pty_(line_), thread_([this] { pty_.run(); }) {}

DemoLine::~DemoLine() {
  pty_.requestStop();
  thread_.join();
}

}  // namespace audiodsp
