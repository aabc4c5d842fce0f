// The real window end to end: the main form in its Qt window on the Qt event loop, the termios driver
// on a pty (or the network backend through the real ser2net serving that pty), and three simulated
// amplifiers (IDs 1, 2, 7) serving the other end of the pty from a thread in real time, bytes paced at
// 9600 baud. Everything the operator does goes in as Qt input events to
// the peer widgets; what the devices hold is read off the simulator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/port_source.h"
#include "link/any_serial_device.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_form_view.h"
#include "qt/qt_peers.h"
#include "qt/qt_text_renderer.h"
#include "qt_app.h"
#include "window_input.h"
#include "sim/demo_line.h"
#include "sim/virtual_line.h"
#include "support/ser2net_server.h"
#include "ui/main_form.h"

namespace audiodsp {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using test::click;
using test::key;
using test::MessageBoxReader;
using test::typeAndEnter;

// How the window's COM3 reaches the simulator's pty.
enum class Route { Pty, Rfc2217, Socket };

class WindowOnLine : public ::testing::Test {
 protected:
  explicit WindowOnLine(Route route)
      : server_(demo_.path()),
        ports_({{"COM3", route == Route::Pty       ? demo_.path()
                         : route == Route::Rfc2217 ? server_.rfc2217Url()
                                                   : server_.socketUrl(),
                 "simulated amplifiers 1, 2, 7"}}),
        form_(std::make_unique<MainForm>(FormEnvironment{loop_, dialogs_, serial_, ports_, &text_})),
        view_(std::make_unique<QtFormView>(form_->form)) {
    if (route != Route::Pty) server_.start();
    dialogs_.setParent(view_->window());
    view_->window()->show();
  }
  ~WindowOnLine() override {
    // The window goes before the line it talks to: the form closes its port and stops its reader.
    view_.reset();
    form_->session.closePort();
    form_.reset();
  }

  // Runs the window until the condition holds; false when the deadline passes first. The program's
  // own message-processing wait keeps every timer and serial notification going without spinning.
  bool waitFor(const std::function<bool()>& condition, int deadlineMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition()) {
      if (Clock::now() >= deadline) return false;
      loop_.wait(10);
    }
    return true;
  }

  template <class W>
  W* widget(const char* controlName) {
    return view_->window()->findChild<W*>(controlName);
  }

  static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // The 8 bytes of one block of device 1's current group.
  Bytes deviceBlock(size_t offset) {
    return demo_.pty().withLine([offset](VirtualLine& l) {
      const SimGroup& g = l.device(1)->currentGroup;
      return Bytes(g.begin() + static_cast<long>(offset), g.begin() + static_cast<long>(offset + 8));
    });
  }
  // Every frame device 1 took since the mark, oldest first.
  std::vector<Bytes> framesTaken(size_t since) {
    return demo_.pty().withLine([since](VirtualLine& l) {
      std::vector<Bytes> out;
      const auto& log = l.device(1)->log;
      for (size_t i = since; i < log.size(); ++i) out.push_back(log[i].bytes);
      return out;
    });
  }
  // The band writes (type A1) among them.
  std::vector<Bytes> bandWritesSince(size_t mark) {
    std::vector<Bytes> writes;
    for (const Bytes& f : framesTaken(mark))
      if (f.size() > 4 && f[4] == 0xA1) writes.push_back(f);
    return writes;
  }
  size_t framesMark() {
    return demo_.pty().withLine([](VirtualLine& l) { return l.device(1)->log.size(); });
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

  // The start-up search runs by itself on the shown window; then Connect reaches device 1.
  void searchAndConnect() {
    auto* memo = widget<QPlainTextEdit>("Memo1");
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return memo->isVisible() && !form_->session.awaiting(Awaited::SearchHits); }, 15000))
        << "search result: " << memo->toPlainText().toStdString();
    EXPECT_EQ(memo->toPlainText().toStdString(), "COM3--Device ID1 , COM3--Device ID2 , COM3--Device ID7 , ");
    EXPECT_EQ(widget<QLabel>("RzLabel6")->text().toStdString(), "search result :     ");

    auto* connect = widget<QPushButton>("Button3");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text().toStdString(), "Disconnect");
    click(connect);
    ASSERT_TRUE(waitFor([&] { return linked(); }, 8000));
    EXPECT_EQ(connect->text().toStdString(), "Connect");
    EXPECT_EQ(statusPanel(0), "  Connect COM3");
  }

  // High's EQ panel through the peer of its channel-panel button.
  void openHighEq() {
    auto* eq = widget<QPushButton>("RzButton41");
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->accessibleName().toStdString(), "EQ/HPF/LPF");
    click(eq);
    ASSERT_TRUE(widget<QWidget>("RzGroupBox8")->isVisible());
  }

  QApplication& app_ = test::qtApp();
  DemoLine demo_;
  Ser2netServer server_;
  FixedPortSource ports_;
  QtEventLoop loop_;
  QtDialogs dialogs_;
  QtTextRenderer text_;
  AnySerialDevice serial_;
  MessageBoxReader boxes_;
  std::unique_ptr<MainForm> form_;
  std::unique_ptr<QtFormView> view_;
};

class WindowOnPty : public WindowOnLine {
 protected:
  WindowOnPty() : WindowOnLine(Route::Pty) {}
};

class WindowOnSerialServer : public WindowOnLine, public ::testing::WithParamInterface<Route> {
 protected:
  WindowOnSerialServer() : WindowOnLine(GetParam()) {}
};

// High's band 3 lives in block 5 of the group image.
constexpr size_t kHighBand3 = 5 * 8;

TEST_F(WindowOnPty, SearchConnectThenTypedAndDraggedBandsReachTheDevice) {
  searchAndConnect();
  openHighEq();
  // The device's factory group: band 3 flat at 19.7 Hz, peaking, both gains 0 dB, Q 1.0.
  EXPECT_EQ(deviceBlock(kHighBand3), (Bytes{0x00, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00}));

  auto* freq3 = widget<QLineEdit>("RzEdit96");
  ASSERT_NE(freq3, nullptr);
  EXPECT_EQ(freq3->text().toStdString(), "19.7");
  size_t mark = framesMark();
  typeAndEnter(freq3, "1000");
  EXPECT_EQ(freq3->text().toStdString(), "1000");
  const Bytes typed{0x88, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00};  // 1000 Hz: index 136
  ASSERT_TRUE(waitFor([&] { return deviceBlock(kHighBand3) == typed; }, 3000));
  // The write of exactly that block went over the wire, check byte and all.
  const Bytes frame{0xA5, 0xA5, 0xA5, 0x00, 0xA1, 0x00, 0x00, 0x05, 0x00, 0x08,
                    0x88, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00, 0x20, 0xAA};
  EXPECT_EQ(bandWritesSince(mark), std::vector<Bytes>{frame});

  // Band 3's square now stands at 1000 Hz on the 0 dB row; dragged up to row 40 it is +10.2 dB.
  auto* graph = widget<PeerImage>("Image5");
  ASSERT_NE(graph, nullptr);
  const Point at = form_->graph.marker(2);
  ASSERT_EQ(at, (Point{430, 86}));
  mark = framesMark();
  mouse(graph, QEvent::MouseButtonPress, {at.x, at.y}, Qt::LeftButton, Qt::LeftButton);
  for (int y = at.y - 10; y >= 40; y -= 10)
    mouse(graph, QEvent::MouseMove, {at.x, y}, Qt::NoButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseMove, {at.x, 40}, Qt::NoButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseButtonRelease, {at.x, 40}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(widget<QLineEdit>("RzEdit108")->text().toStdString(), "10.2");
  const Bytes dragged{0x88, 0x00, 0xAB, 0x00, 0x78, 0x00, 0x04, 0x00};  // PEQ gain index 171
  ASSERT_TRUE(waitFor([&] { return deviceBlock(kHighBand3) == dragged; }, 3000));
  // The drag's moves were gathered into the one frame of the last state.
  ASSERT_TRUE(waitFor([&] { return linked() && form_->session.frameQueue().lowestPending() == 0; }, 2000));

  const Bytes dragFrame{0xA5, 0xA5, 0xA5, 0x00, 0xA1, 0x00, 0x00, 0x05, 0x00, 0x08,
                        0x88, 0x00, 0xAB, 0x00, 0x78, 0x00, 0x04, 0x00, 0xF3, 0xAA};
  EXPECT_EQ(bandWritesSince(mark), std::vector<Bytes>{dragFrame});
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(WindowOnPty, ADeviceThatFallsSilentIsReportedInAMessageBoxAndDisconnected) {
  searchAndConnect();
  ASSERT_TRUE(boxes_.texts.empty());
  demo_.pty().withLine([](VirtualLine& l) {
    l.setSilent(1, true);
    return 0;
  });
  // The watchdog gives the device 2 s from the first unanswered poll (which may have left a few
  // milliseconds before the device fell silent, its reply not yet sent). Never sooner, that is; how
  // much later is the virtual clock's to check, a busy machine only makes it later here.
  const auto silentAt = Clock::now();
  ASSERT_TRUE(waitFor([&] { return !boxes_.texts.empty(); }, 15000));
  const auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - silentAt);
  EXPECT_GE(shownAfter.count(), 1950);
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"interrupt."});
  EXPECT_EQ(boxes_.titles, std::vector<std::string>{QtDialogs::kMessageTitle});
  EXPECT_FALSE(form_->portOpen());
  EXPECT_EQ(widget<QPushButton>("Button3")->text().toStdString(), "Disconnect");
  EXPECT_EQ(statusPanel(0), "  Disconnect");
}

TEST_P(WindowOnSerialServer, SearchHandshakeAndAnEditGoThroughTheServer) {
  searchAndConnect();
  openHighEq();
  const size_t mark = framesMark();
  typeAndEnter(widget<QLineEdit>("RzEdit96"), "1000");
  const Bytes typed{0x88, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00};
  ASSERT_TRUE(waitFor([&] { return deviceBlock(kHighBand3) == typed; }, 3000));
  const Bytes frame{0xA5, 0xA5, 0xA5, 0x00, 0xA1, 0x00, 0x00, 0x05, 0x00, 0x08,
                    0x88, 0x00, 0x78, 0x00, 0x78, 0x00, 0x04, 0x00, 0x20, 0xAA};
  EXPECT_EQ(bandWritesSince(mark), std::vector<Bytes>{frame});
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_P(WindowOnSerialServer, AServerThatGoesAwayIsAPortPulledOutAndTheLineConnectsAgain) {
  searchAndConnect();
  auto* connect = widget<QPushButton>("Button3");
  // Killed mid-exchange: the device's reply to a poll may be on its way.
  server_.kill();
  const auto killedAt = Clock::now();
  ASSERT_TRUE(waitFor([&] { return !boxes_.texts.empty(); }, 5000));
  EXPECT_LT(Clock::now() - killedAt, std::chrono::milliseconds(3500));
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"No port."});
  EXPECT_FALSE(form_->portOpen());
  EXPECT_EQ(connect->text().toStdString(), "Disconnect");
  EXPECT_EQ(statusPanel(0), "  Disconnect");
  EXPECT_EQ(statusPanel(1), "COM3 (" + ports_.ports()[0].path + "): connection closed by the server");

  // While the server is down, a press says why nothing opened.
  ASSERT_TRUE(waitFor([&] { return connect->isEnabled(); }, 3000));
  click(connect);
  ASSERT_TRUE(waitFor([&] { return boxes_.texts.size() == 2; }, 4000));
  EXPECT_EQ(boxes_.texts.back(), "No port.");
  EXPECT_EQ(statusPanel(1), "COM3 (" + ports_.ports()[0].path + "): connection refused");

  server_.start();
  ASSERT_TRUE(waitFor([&] { return connect->isEnabled(); }, 3000));
  click(connect);
  ASSERT_TRUE(waitFor([&] { return linked(); }, 8000));
  EXPECT_EQ(statusPanel(0), "  Connect COM3");
  EXPECT_EQ(statusPanel(1), "");
  EXPECT_EQ(boxes_.texts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowOnSerialServer, ::testing::Values(Route::Rfc2217, Route::Socket),
                         [](const auto& info) { return info.param == Route::Rfc2217 ? "Rfc2217" : "Socket"; });

}  // namespace
}  // namespace audiodsp
