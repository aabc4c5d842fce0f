// The real window on a line that the real audiodspd shares. The window (main form, Qt peers, Qt event
// loop, the window's own serial backends) runs offscreen in this process, as in the window's end-to-end
// tests; the daemon is its own process with --trace, owning the pty of three simulated amplifiers
// (IDs 1, 2, 7) served from a thread here. Beside the window, audiodspctl (a bank backup and a set) and
// a client of raw frames (tests/daemon/line_client.py) use the same line at once. Every frame on the
// wire is checked against what the clients sent and got: each client speaks to its own device, so the
// address of a frame says whose it is.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/any_serial_device.h"
#include "link/forwarding_serial_device.h"
#include "link/port_source.h"
#include "protocol/frame_codec.h"
#include "protocol/frame_reader.h"
#include "protocol/trace.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_form_view.h"
#include "qt/qt_peers.h"
#include "qt/qt_app.h"
#include "qt/qt_text_renderer.h"
#include "qt/window_input.h"
#include "sim/demo_line.h"
#include "sim/virtual_line.h"
#include "ui/main_form.h"

extern char** environ;

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hex(const Bytes& bytes) {
  return toHex(bytes);
}

// A program of the test, its output going to files; stopped with SIGTERM when the test is done.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() {
    if (pid_ < 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  // Its exit status, once it has ended (-1 if it never started).
  int status() const { return status_; }
  // Ends it with SIGTERM and returns its exit status.
  int stop() {
    if (pid_ >= 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The window's serial backend, keeping every byte the window wrote and read.
class RecordingDevice final : public ForwardingSerialDevice {
 public:
  RecordingDevice() : ForwardingSerialDevice(static_cast<SerialDevice&>(device_)) {}
  std::error_code write(std::span<const uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    readSinceWrite = false;
    return ForwardingSerialDevice::write(bytes);
  }
  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override {
    const std::error_code error = ForwardingSerialDevice::read(buffer, got);
    if (!error && got > 0) {
      readBack.insert(readBack.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
      readSinceWrite = true;
    }
    return error;
  }
  // Nothing of the window's is on its way: its last write was a poll and the poll's reply has come.
  bool settled() const {
    return readSinceWrite && written.size() >= 12 && written[written.size() - 6] == 0x2B &&
           readBack.size() >= 20 && readBack[readBack.size() - 14] == 0x2B;
  }
  Bytes written, readBack;
  bool readSinceWrite = false;

 private:
  AnySerialDevice device_;
};

// The frames of a byte stream; anything that is no whole frame goes to `rest`.
struct Frames {
  std::vector<Bytes> frames;
  std::vector<Bytes> rest;
};
Frames framesOf(const Bytes& bytes) {
  Frames out;
  FrameReader reader;
  std::vector<FrameReader::Piece> pieces = reader.read(bytes);
  for (FrameReader::Piece& p : reader.dropHeld()) pieces.push_back(std::move(p));
  for (FrameReader::Piece& p : pieces)
    (p.kind == FrameReader::Piece::Frame ? out.frames : out.rest).push_back(std::move(p.bytes));
  return out;
}

// The trace lines of a program's output, in order; its other lines are left out.
std::vector<TraceLine> traceOf(const std::string& text) {
  std::vector<TraceLine> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const auto t = parseTraceLine(line)) out.push_back(*t);
  return out;
}

// All bytes of one direction of a trace, in order.
Bytes joined(const std::vector<TraceLine>& trace, TraceDirection direction) {
  Bytes out;
  for (const TraceLine& t : trace)
    if (t.direction == direction) out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  return out;
}

using ByAddress = std::map<uint8_t, std::vector<std::string>>;
// Appends the frames to their addresses' lists, as hex.
void addByAddress(ByAddress& to, const std::vector<Bytes>& frames) {
  for (const Bytes& f : frames) to[f[3]].push_back(hex(f));
}

using test::click;
using test::MessageBoxReader;
using test::typeAndEnter;

// Stored group n of device 2 differs from the factory group in one byte, so that a bank backup shows
// every group in its place.
SimGroup storedGroupOfDevice2(int n) {
  SimGroup g = neutralGroup();
  g[5 * 8] = static_cast<uint8_t>(10 * n);  // High band 3's frequency index
  return g;
}

class WindowOnDaemon : public ::testing::Test {
 protected:
  WindowOnDaemon() {
    char folder[] = "/tmp/window-on-daemon-XXXXXX";
    dir_ = mkdtemp(folder);
    // What the programs of the test keep at run time stays in its folder.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    demo_.pty().withLine([this](VirtualLine& l) {
      for (int n = 1; n <= 20; ++n) l.device(2)->storedGroups[n - 1] = storedGroupOfDevice2(n);
      return 0;
    });
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{AUDIODSPD, "--trace", "--poll", "0", "--runtime-dir", (dir_ / "run").string(), demo_.path()},
        dir_ / "daemon.out", dir_ / "daemon.log");
    socket_ = (dir_ / "run" / fs::path(demo_.path()).filename()).string();
    const auto until = Clock::now() + std::chrono::seconds(5);
    struct stat st {};
    while ((::stat(socket_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) && Clock::now() < until)
      ::usleep(20000);
    ports_.set({{"COM3", socket_, "shared (audiodspd)"}});
    form_ = std::make_unique<MainForm>(FormEnvironment{loop_, dialogs_, serial_, ports_, &text_});
    view_ = std::make_unique<QtFormView>(form_->form);
    dialogs_.setParent(view_->window());
    view_->window()->show();
  }
  ~WindowOnDaemon() override {
    view_.reset();
    form_->session.closePort();
    form_.reset();
    daemon_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
    else std::fprintf(stderr, "the daemon's log and the clients' output stay in %s\n", dir_.c_str());
  }

  bool waitFor(const std::function<bool()>& condition, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition()) {
      if (Clock::now() >= deadline) return false;
      loop_.wait(10);
      if (linkedOnce_ && !form_->portOpen()) connectionLost_ = true;
    }
    return true;
  }

  template <class W>
  W* widget(const char* controlName) {
    return view_->window()->findChild<W*>(controlName);
  }
  std::string statusPanel(size_t i) {
    auto* bar = widget<PeerStatusBar>("StatusBar1");
    return bar != nullptr && i < bar->panelLabels().size() ? bar->panelLabels()[i]->text().toStdString()
                                                           : std::string();
  }
  bool linked() {
    return form_->portOpen() && form_->session.polling() && form_->session.takenSlot() == 0 &&
           !form_->session.handshakeRunning();
  }

  // The start-up search runs through the daemon by itself; then Connect reaches device 1.
  void searchAndConnect() {
    auto* memo = widget<QPlainTextEdit>("Memo1");
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return memo->isVisible() && !form_->session.awaiting(Awaited::SearchHits); }, 20000))
        << "search result: " << memo->toPlainText().toStdString();
    EXPECT_EQ(memo->toPlainText().toStdString(), "COM3--Device ID1 , COM3--Device ID2 , COM3--Device ID7 , ");
    click(widget<QPushButton>("Button3"));
    ASSERT_TRUE(waitFor([&] { return linked(); }, 8000));
    EXPECT_EQ(statusPanel(0), "  Connect COM3");
    linkedOnce_ = true;
  }

  std::vector<std::string> ctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{AUDIODSPCTL, "-p", socket_, "--trace"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  Bytes device1Block(size_t offset) {
    return demo_.pty().withLine([offset](VirtualLine& l) {
      const SimGroup& g = l.device(1)->currentGroup;
      return Bytes(g.begin() + static_cast<long>(offset), g.begin() + static_cast<long>(offset + 8));
    });
  }

  QApplication& app_ = test::qtApp();
  fs::path dir_;
  DemoLine demo_;
  std::unique_ptr<Child> daemon_;
  std::string socket_;
  FixedPortSource ports_;
  QtEventLoop loop_;
  QtDialogs dialogs_;
  QtTextRenderer text_;
  RecordingDevice serial_;
  MessageBoxReader boxes_;
  std::unique_ptr<MainForm> form_;
  std::unique_ptr<QtFormView> view_;
  bool linkedOnce_ = false, connectionLost_ = false;
};

TEST_F(WindowOnDaemon, TheWindowAudiodspctlAndARawClientShareTheLineFrameByFrame) {
  searchAndConnect();
  const fs::path bank = dir_ / "bank";
  Child backup(ctl({"backup", "bank", "-d", "2", bank.string()}), dir_ / "backup.out", dir_ / "backup.err");
  Child raw({"python3", LINE_CLIENT, socket_, "session", "7", "3", "5A"}, dir_ / "raw.out", dir_ / "raw.err");

  // Meanwhile the operator edits High's band 3 in the window.
  click(widget<QPushButton>("RzButton41"));
  typeAndEnter(widget<QLineEdit>("RzEdit96"), "1000");
  const Bytes typed{0x88, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00};  // 1000 Hz: index 136
  EXPECT_TRUE(waitFor([&] { return device1Block(5 * 8) == typed; }, 5000));
  ASSERT_TRUE(waitFor([&] { return !backup.running() && !raw.running(); }, 30000));
  Child set(ctl({"set", "-d", "2", "high.gain=-3"}), dir_ / "set.out", dir_ / "set.err");
  ASSERT_TRUE(waitFor([&] { return !set.running(); }, 10000));
  // A few more of the window's polls, alone on the line.
  waitFor([] { return false; }, 1200);

  EXPECT_EQ(backup.status(), 0) << readFile(dir_ / "backup.err");
  EXPECT_EQ(set.status(), 0) << readFile(dir_ / "set.err");
  EXPECT_EQ(raw.status(), 0) << readFile(dir_ / "raw.out") << readFile(dir_ / "raw.err");
  EXPECT_NE(readFile(dir_ / "raw.out").find("session ok"), std::string::npos);

  // The window kept its connection throughout, and said nothing.
  EXPECT_TRUE(linked());
  EXPECT_FALSE(connectionLost_);
  EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();

  // The bank backup holds device 2's stored groups, each as the device sent it.
  std::string expected;
  for (int n = 1; n <= 20; ++n) {
    const SimGroup g = storedGroupOfDevice2(n);
    for (uint8_t b : buildFrame(0x01, kTypeData, static_cast<uint8_t>(n), 0x29, 0, g)) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", b);
      expected += two;
    }
    expected += "\n";
  }
  std::string saved = readFile(bank);
  std::erase(saved, '\r');
  EXPECT_EQ(saved, expected);

  // The window leaves between two polls, so that all it sent has had its turn and its reply.
  ASSERT_TRUE(waitFor([&] { return serial_.settled(); }, 3000));
  form_->session.closePort();
  ASSERT_EQ(daemon_->stop(), 0);
  const std::vector<TraceLine> wire = traceOf(readFile(dir_ / "daemon.log"));
  const std::vector<TraceLine> backupTrace = traceOf(readFile(dir_ / "backup.err"));
  const std::vector<TraceLine> setTrace = traceOf(readFile(dir_ / "set.err"));
  Bytes rawSent, rawGot;
  {
    std::istringstream lines(readFile(dir_ / "raw.out"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("TX ", 0) != 0 && line.rfind("RX ", 0) != 0) continue;
      const auto t = parseTraceLine("0.000 " + line);
      ASSERT_TRUE(t) << line;
      Bytes& to = line[0] == 'T' ? rawSent : rawGot;
      to.insert(to.end(), t->bytes.begin(), t->bytes.end());
    }
  }

  // Every write to the line is one whole frame, or the header of an image write followed at once by
  // the rest after the device's pause.
  int imageWrites = 0;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i].direction != TraceDirection::Tx) continue;
    const Bytes& w = wire[i].bytes;
    if (w.size() == kHeaderSize && w[9] == 0x40) {
      size_t next = i + 1;
      while (next < wire.size() && wire[next].direction != TraceDirection::Tx) ++next;
      ASSERT_LT(next, wire.size()) << "an image header with nothing after it";
      Bytes frame = w;
      frame.insert(frame.end(), wire[next].bytes.begin(), wire[next].bytes.end());
      EXPECT_EQ(frame.size(), kImageFrameSize);
      EXPECT_EQ(frameAt(frame).state, FrameState::Whole) << hex(frame);
      EXPECT_GE(wire[next].atMs - wire[i].atMs, w[6] == 0x29 ? 50u : 100u) << "the pause before " << hex(w);
      ++imageWrites;
      i = next;
      continue;
    }
    EXPECT_EQ(frameAt(w).state, FrameState::Whole) << "a write to the line: " << hex(w);
    EXPECT_EQ(frameAt(w).size, w.size()) << "a write to the line: " << hex(w);
  }
  EXPECT_EQ(imageWrites, 1);

  // What went out to each device is what its client sent, in its order, all of it; the window's search
  // probed every address before the others began.
  const Frames sentOnWire = framesOf(joined(wire, TraceDirection::Tx));
  const Frames gotOffWire = framesOf(joined(wire, TraceDirection::Rx));
  EXPECT_TRUE(sentOnWire.rest.empty()) << hex(sentOnWire.rest.front());
  EXPECT_TRUE(gotOffWire.rest.empty()) << hex(gotOffWire.rest.front());
  ByAddress wireRequests, wireReplies, clientRequests, clientReplies;
  addByAddress(wireRequests, sentOnWire.frames);
  addByAddress(wireReplies, gotOffWire.frames);
  for (const Bytes& stream : {serial_.written, joined(backupTrace, TraceDirection::Tx),
                              joined(setTrace, TraceDirection::Tx), rawSent}) {
    const Frames f = framesOf(stream);
    EXPECT_TRUE(f.rest.empty()) << hex(f.rest.front());
    addByAddress(clientRequests, f.frames);
  }
  for (const Bytes& stream : {serial_.readBack, joined(backupTrace, TraceDirection::Rx),
                              joined(setTrace, TraceDirection::Rx), rawGot}) {
    const Frames f = framesOf(stream);
    EXPECT_TRUE(f.rest.empty()) << hex(f.rest.front());
    addByAddress(clientReplies, f.frames);
  }
  EXPECT_EQ(wireRequests, clientRequests);
  // And what each device answered went back to the client that asked it, and to no other.
  EXPECT_EQ(wireReplies, clientReplies);
  // The three clients were all on the line: the window's polls of device 1 went on throughout.
  EXPECT_GE(wireRequests[0x00].size(), 20u);
  EXPECT_GE(wireRequests[0x01].size(), 21u);
  EXPECT_EQ(wireRequests[0x06].size(), 1u + 9u);
}

TEST_F(WindowOnDaemon, ALineTheDaemonLosesClosesTheWindowsConnectionWithNoPort) {
  searchAndConnect();
  ASSERT_TRUE(boxes_.texts.empty());
  demo_.pty().closeLine();  // the adapter pulled out under the daemon
  ASSERT_TRUE(waitFor([&] { return !boxes_.texts.empty(); }, 10000));
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"No port."});
  EXPECT_FALSE(form_->portOpen());
  EXPECT_EQ(statusPanel(0), "  Disconnect");
  EXPECT_EQ(widget<QPushButton>("Button3")->text().toStdString(), "Disconnect");
  ASSERT_EQ(daemon_->stop(), 0);
  const std::string log = readFile(dir_ / "daemon.log");
  EXPECT_NE(log.find("line lost"), std::string::npos) << log;
  EXPECT_NE(log.find(" gone with the line"), std::string::npos) << log;
}

}  // namespace
}  // namespace audiodsp
