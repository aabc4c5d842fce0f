/*
 * Carries out what every audiodspctl command shares: opening the port, turning -d into device IDs,
 * running an operation on each device and folding the outcomes into one exit code. open() builds
 * the serial chain (router, optional trace, ClientLine, DeviceClient), and devices() calls it when
 * the line is not open yet, so each() can rely on client_ being set. fail() records the message
 * and code, which finish() prints as the error document under --json when nothing else was
 * printed. Every printed line goes through Output, and once Output has failed each() stops after
 * the device under way.
 */
#include "ctl_program.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "client/device_list.h"
#include "link/daemon_lines.h"
#include "link/line_holder.h"
#include "link/network_address.h"
#include "link/port_access.h"
#include "link/port_list.h"

namespace audiodsp::ctl {
namespace {

// On a line shared through audiodspd a request may wait for its turn: at worst behind another
// client's group image write (about 350 ms on the wire) and the second the device then takes.
constexpr uint32_t kSharedLineQueueMs = 1500;

}  // namespace

// "5" gives false, while "1,2", "1-10" and "all" give true; "broadcast" has neither comma nor
// dash, so it gives false.
bool asksSeveral(const std::string& devices) {
  return devices == "all" || devices.find_first_of(",-") != std::string::npos;
}

// The replace handler writes invalid UTF-8 as U+FFFD instead of throwing while the document is
// printed.
std::string dump(const json& doc, int indent) {
  return doc.dump(indent, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string who(int device) {
  return device == kBroadcastDevice ? std::string("broadcast") : "ID " + std::to_string(device);
}

int Program::open() {
  std::string path = o_.port;
  if (path.empty())
    return fail(kUsage, "no port: give one with -p or AUDIODSP_PORT (audiodspctl ports lists them)");
  // A name starting with COM is looked up in the port list, including lines daemons serve; there
  // is no break, so the last entry with that exact name wins.
  if (path.rfind("COM", 0) == 0) {
    SystemPortSource ports(PortListOptions{{}, {}, {}, daemonRuntimeDirs()});
    std::string found;
    for (const PortInfo& p : ports.ports())
      if (p.name == path) found = p.path;
    if (found.empty()) return fail(kNoPort, "cannot open " + path + ": no such port");
    path = found;
  }
  // A line a daemon holds is used through it, unless --direct.
  lines_ = std::make_unique<AnySerialDevice>(LineRouting{daemonRuntimeDirs(), o_.direct});
  // traced_ has to exist before line_ is built, because line_ keeps a reference to whichever
  // device it is given here.
  if (o_.trace) {
    traced_ = std::make_unique<TracedSerialDevice>(
        *lines_, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  }
  line_ = std::make_unique<ClientLine>(loop_, traced_ ? static_cast<SerialDevice&>(*traced_) : *lines_);
  path_ = path;
  if (const std::error_code error = line_->open(path)) {
    std::string why = "cannot open " + path + ": " + error.message();
    // A busy line replaces the whole message, including any permission advice already added.
    if (error == std::errc::permission_denied)
      if (const std::string fix = portAccessFix(path); !fix.empty()) why += "; " + fix;
    if (error == std::errc::device_or_resource_busy)
      why = "cannot open " + path + ": " + busyLineText(path, daemonRuntimeDirs());
    return fail(kNoPort, why);
  }
  // A shared line gives every request up to 1500 ms to wait for its turn; a line of our own gives
  // it none.
  const bool shared = !lines_->sharedThrough().empty() || isSocketPath(path);
  client_ = std::make_unique<DeviceClient>(
      *line_, ClientOptions{o_.timeoutMs, o_.retries, shared ? kSharedLineQueueMs : 0});
  return kDone;
}

// -d is checked before the port is opened, so a mistyped list fails without touching the line.
std::optional<Ask> Program::devices(bool broadcastAllowed) {
  if (o_.devices == "broadcast") {
    if (!broadcastAllowed) {
      fail(kUsage, "broadcast: only set and restore group write to every device at once");
      return std::nullopt;
    }
    if (!client_ && open() != kDone) return std::nullopt;
    return Ask{{kBroadcastDevice}, false};
  }
  std::optional<std::vector<int>> ids;
  if (o_.devices != "all") {
    ids = parseDeviceList(o_.devices);
    if (!ids) {
      fail(kUsage, "-d " + o_.devices + ": an ID 1..255, a list 1,2,7, a range 1-10, all or broadcast");
      return std::nullopt;
    }
  }
  if (!client_ && open() != kDone) return std::nullopt;
  if (!ids) {
    ids.emplace();
    const std::vector<Found> found = searchDevices(*client_, 1, 255, progressBar("search"));
    for (const Found& f : found) {
      if (!f.warning.empty()) warn(f.warning);
      ids->push_back(f.device);
    }
    // Even when the search already found devices, an interrupted search does nothing with them.
    if (stopRequested()) {
      fail(stoppedExit(), "interrupted: the search for -d all was not finished; nothing was done");
      return std::nullopt;
    }
    if (ids->empty()) {
      // Exit 2 when the line itself went away during the search, exit 3 when it stayed but nothing
      // answered.
      fail(lineLost() ? kNoPort : kNoAnswer, lineLost() ? lineGoneText() : "no device answers on " + o_.port);
      return std::nullopt;
    }
  }
  // Using the text of -d keeps the output shape fixed: -d all that finds one device still prints a
  // JSON array.
  return Ask{*ids, asksSeveral(o_.devices)};
}

int Program::each(const Ask& ask, const std::function<Outcome(int device, json& out)>& op,
                  const std::function<std::string(const json& out)>& done) {
  int failed = 0;
  int lastExit = kDone;
  json all = json::array();
  size_t finished = 0;
  for (; finished < ask.ids.size() && !stopRequested(); ++finished) {
    const int device = ask.ids[finished];
    json out;
    out["device"] = device == kBroadcastDevice ? json("broadcast") : json(device);
    Outcome o = op(device, out);
    for (const std::string& w : o.warnings) {
      warn(w);
      out["warnings"].push_back(w);
    }
    // A network server that closes the connection before anything came back turned us away at the
    // door (ser2net serves one client at a time): said as an open that failed, whichever the URL's kind.
    if (o.failure == Failure::Line && !client_->everAnswered() && looksLikeNetworkLine(path_))
      o.message = "cannot open " + path_ + ": " + make_error_code(NetworkError::Dropped).message();
    out["ok"] = o.ok();
    if (o.ok() && done && !o_.json) out_.print(who(device) + ": " + done(out) + "\n");
    if (!o.ok()) {
      ++failed;
      lastExit = exitFor(o.failure);
      out["error"] = o.message;
      out["exit"] = lastExit;
      say(o.message);
    }
    all.push_back(out);
    // A lost line, a stop or a failed output ends the loop, and the remaining devices are not
    // tried.
    if (o.failure == Failure::Line || o.failure == Failure::Stopped || out_.failed()) break;
  }
  // Stopped between devices: what was under way is done, the rest is not begun.
  if (stopRequested() && lastExit < 128) {
    lastExit = stoppedExit();
    ++failed;
    say("interrupted: " + std::to_string(finished) + " of " + std::to_string(ask.ids.size()) +
        " device(s) done");
  }
  // A single device prints its object alone; when nothing ran at all an empty array is printed.
  if (o_.json) document(ask.several || all.empty() ? all : all[0]);
  if (failed == 0) return kDone;
  if (lastExit >= 128) return lastExit;
  // With three devices and one failed this gives 5; with all three failed, the last failure's own
  // code; with one device, its own code.
  return ask.ids.size() > 1 && failed < static_cast<int>(ask.ids.size()) ? kSomeFailed : lastExit;
}

int Program::fail(int code, const std::string& message) {
  say(message);
  error_ = message;
  rc_ = code;
  return code;
}

// --yes skips the question; a standard input that is not a terminal refuses instead of waiting for
// an answer.
bool Program::confirm(const std::string& what) {
  if (o_.yes) return true;
  if (!::isatty(STDIN_FILENO)) {
    fail(kUsage, what + ": give --yes to overwrite without asking");
    return false;
  }
  std::fprintf(stderr, "%s? [y/N] ", what.c_str());
  std::string answer;
  {
    const PromptSignals prompt;
    std::getline(std::cin, answer);
  }
  // Any other answer, including an empty line or end of input, declines.
  if (answer == "y" || answer == "Y" || answer == "yes") return true;
  fail(kUsage, "not confirmed; nothing was sent");
  return false;
}

void Program::document(const json& doc) {
  out_.print(dump(doc, 2));
  // Marks the run as documented so finish() prints no second document.
  documented_ = true;
}

int Program::finish(int rc) {
  if (o_.json && !documented_ && rc != kDone) document(json{{"ok", false}, {"error", error_}, {"exit", rc}});
  // A failed flush turns any result, even success, into exit 4.
  if (!out_.flush()) {
    say("cannot write the output: " + out_.error());
    return kFileProblem;
  }
  return rc;
}

}  // namespace audiodsp::ctl
