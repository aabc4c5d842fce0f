/*
 * Provides the exit-code mapping, signal handling, checked standard output and small text helpers
 * for the commands. The SIGINT and SIGTERM handlers only record the signal and call requestStop();
 * the run notices the stop between frames, and stoppedExit() turns the recorded signal into 128
 * plus its number. Output keeps the first error text, and after that print() writes nothing and
 * flush() and readerThere() return false.
 */
#include "ctl_support.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sstream>

namespace audiodsp::ctl {
namespace {

// The last stop signal received, written only by the handler; 0 until one arrives.
volatile std::sig_atomic_t caught = 0;

void onStop(int signal) {
  caught = signal;
  requestStop();
}

void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of the line carry on; the run stops between frames.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

// Levenshtein distance kept in a single row, where diagonal holds the previous row's value at j-1;
// "stop" against "stpo" gives 2.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

int exitFor(Failure f) {
  switch (f) {
    case Failure::None:
      return kDone;
    case Failure::Device:
      return kNoAnswer;
    case Failure::File:
      return kFileProblem;
    case Failure::Line:
      return kNoPort;
    case Failure::Usage:
      return kUsage;
    case Failure::Stopped:
      return stoppedExit();
  }
  // Reached only for a value outside the enum.
  return kUsage;
}

void installSignals() {
  handle(SIGINT, onStop);
  handle(SIGTERM, onStop);
  // Ignored, so a write to a closed pipe or past the file size limit fails with EPIPE or EFBIG,
  // which Output records, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() {
  return caught;
}

int stoppedExit() {
  // SIGINT gives 130 and SIGTERM gives 143; a stop asked for without a signal also gives 130.
  return 128 + (caught != 0 ? caught : SIGINT);
}

PromptSignals::PromptSignals() {
  // The default action ends the process at once on Ctrl-C; the destructor puts the stop handlers
  // back.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

PromptSignals::~PromptSignals() {
  handle(SIGINT, onStop);
  handle(SIGTERM, onStop);
}

void Output::print(const std::string& text) {
  if (failed()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) error_ = std::strerror(errno);
}

bool Output::flush() {
  // ferror also catches a write error that stdio met earlier without reporting it.
  if (!failed() && (std::fflush(stdout) != 0 || std::ferror(stdout))) error_ = std::strerror(errno);
  return !failed();
}

bool Output::readerThere() {
  pollfd out{STDOUT_FILENO, 0, 0};
  // A zero-timeout poll with no events asked for still reports POLLERR when the read end of the
  // pipe has closed.
  if (!failed() && ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0) error_ = std::strerror(EPIPE);
  return !failed();
}

std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names) {
  std::optional<std::string> best;
  size_t bestDistance = 0;
  for (const std::string& name : names) {
    const size_t d = editDistance(word, name);
    if (!best || d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  // Two slips in a long word, one in a short one; anything further is a different word.
  if (!best || bestDistance > std::max<size_t>(1, std::min(word.size(), best->size()) / 3))
    return std::nullopt;
  return best;
}

std::string isoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  // %z gives +0100; ISO 8601's extended form, which the date has too, writes +01:00.
  std::string out = text;
  // Puts a colon before the last two digits: "+0100" becomes "+01:00".
  out.insert(out.size() - 2, ":");
  return out;
}

Progress progressBar(const std::string& what) {
  if (!::isatty(STDERR_FILENO)) return {};
  return [what](int done, int total) {
    constexpr int kWidth = 30;
    // 5 of 20 fills 5*30/20 = 7 cells; a total of 0 fills the whole bar.
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    std::fprintf(stderr, "\r%s [%s%s] %d/%d", what.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), done, total);
    if (done >= total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

}  // namespace audiodsp::ctl
