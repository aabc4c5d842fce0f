#pragma once
// What audiodspctl's commands share beyond the client library: exit codes, the standard output that
// notices when it cannot be written, signals that stop a run between frames, and reading what was
// typed (device lists, the name of a command).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "client/operations.h"

namespace audiodsp::ctl {

// Exit codes, as --help lists them; a run stopped by a signal exits 128 + the signal, as shells expect.
enum Exit : int {
  kDone = 0,
  kUsage = 1,
  kNoPort = 2,
  kNoAnswer = 3,
  kFileProblem = 4,
  kSomeFailed = 5,
  kDiffers = 6,  // diff --exit-code: the groups differ
};
inline constexpr const char* kExitCodes =
    "Exit codes: 0 done; 1 usage; 2 the port cannot be opened; 3 a device did not answer;\n"
    "4 a file is damaged or cannot be read or written, or the output cannot be written;\n"
    "5 some devices of several failed; 6 diff --exit-code: the groups differ;\n"
    "130 or 143 stopped by Ctrl-C or SIGTERM (after the frame under way).";

int exitFor(Failure f);

// Ctrl-C and SIGTERM ask the run to stop: whatever frame is on its way is finished first. SIGPIPE and
// SIGXFSZ become errors of the write that met them.
void installSignals();
// The signal that asked for the stop (0 when none did), and the exit code it gives.
int stopSignal();
int stoppedExit();
// While the operator is asked a question nothing has been sent yet, so Ctrl-C may end the run at once.
class PromptSignals {
 public:
  PromptSignals();
  ~PromptSignals();
  PromptSignals(const PromptSignals&) = delete;
  PromptSignals& operator=(const PromptSignals&) = delete;
};

// The standard output, checked: every write and the flush at the end. The first failure is kept, and a
// reader that went away (a closed pipe) is noticed even between writes.
class Output {
 public:
  void print(const std::string& text);
  // Flushes; false once anything failed.
  bool flush();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // False once nobody reads the output any more (the read end of a pipe was closed), which then counts
  // as a failed write.
  bool readerThere();

 private:
  std::string error_;
};

// The nearest of `names` to a mistyped word, when one is near enough to be meant.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names);

// An ISO 8601 time with the local offset: "2026-12-13T09:15:02+01:00".
std::string isoTimeNow();

// A progress bar on stderr, only when that is a terminal.
Progress progressBar(const std::string& what);

}  // namespace audiodsp::ctl
