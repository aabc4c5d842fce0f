// The comparison for the window's idle CPU: a program whose message-processing wait polls the clock
// without ever sleeping, the way a naive wait(ms) would. It "idles" the way the window does when
// connected (a short wait between keep-alive polls, over and over) for the given number of seconds.
//
//   bench_window_busy_wait SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Returns once ms have passed, checking the clock in a tight loop.
void busyWait(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  while (Clock::now() < end) busyWait(10);
  return 0;
}
