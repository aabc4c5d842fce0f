/*
 * Runs the device bar's port list and its connect/disconnect button. command starts Timer6,
 * disables Button3 and picks connect or disconnect from the caption. The port list and
 * portNumbers_ stay index-aligned because the numbers are rebuilt from the sorted items. refurbish
 * rescans while closed. brocar1 and the session's lineDropped event run lostPortCheck. When the
 * connected port has vanished or its line dropped, lostPortCheck disconnects by calling command.
 */
#include "ui/connection_control.h"

#include <algorithm>
#include <charconv>

#include "link/daemon_lines.h"
#include "link/line_holder.h"
#include "link/network_address.h"
#include "link/port_access.h"
#include "shell/window_timers.h"

namespace audiodsp {
namespace {

constexpr const char* kConnectedCaption = "Connect";
constexpr const char* kDisconnectedCaption = "Disconnect";
constexpr const char* kNoPort = "No port.";
constexpr const char* kBroadcastNotice =
    "In broadcast mode must put all equipment unified data, otherwise cannot broadcast mode.";
constexpr int kOpenFailurePanel = 1;  // status bar panel that says why a port did not open

// The decimal number after the first three characters of a port name ("COM3" gives 3), 0 when
// that text is not a number.
int portNumberOf(const std::string& name) {
  // "COM3" gives 3. "COM" and "COM3a" give 0. "ttyUSB0" gives 0, because parsing stops at 'U'. A
  // value out of int range also gives 0.
  if (name.size() <= 3) return 0;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  int number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  return error == std::errc() && end == last ? number : 0;
}

}  // namespace

ConnectionControl::ConnectionControl(MainForm& form)
    : Timer6(makeTimer(form.loop, timers::Timer6)),
      refurbish(makeTimer(form.loop, timers::refurbish)),
      brocar1(makeTimer(form.loop, timers::brocar1)),
      f_(form) {
  Timer6.onTimer = [this] {
    Timer6.stop();
    f_.c.Button3->setEnabled(true);
  };
  refurbish.onTimer = [this] { refresh(); };
  brocar1.onTimer = [this] { lostPortCheck(); };
  f_.session.events.lineDropped.add([this] { lostPortCheck(); });
  f_.commands.connect = [this] { command(); };
  // Makes sure panel index 1 exists before any open failure is written to it.
  if (f_.c.StatusBar1->panels().size() <= kOpenFailurePanel) f_.c.StatusBar1->addPanel(520);
  setUpPortList();
}

void ConnectionControl::fillPortList(ListControl& list) {
  std::vector<std::string> names;
  for (const PortInfo& port : f_.ports.ports()) {
    names.push_back(port.name);
    // Only names that yield a non-zero number get a path, so showOpenFailure can show a path only
    // for those.
    if (const int number = portNumberOf(port.name); number != 0) f_.session.setPortPath(number, port.path);
  }
  std::sort(names.begin(), names.end());
  list.setItems(std::move(names));
}

void ConnectionControl::setUpPortList() {
  ComboBox& ports = *f_.c.RzComboBox1;
  fillPortList(ports);
  // With an empty list the index becomes -1, and connect reads that as port number 0.
  ports.setItemIndex(ports.itemCount() - 1);
  if (ports.itemCount() > 0) rebuildPortNumbers();
}

void ConnectionControl::rebuildPortNumbers() {
  portNumbers_.clear();
  for (const std::string& name : f_.c.RzComboBox1->items()) portNumbers_.push_back(portNumberOf(name));
}

void ConnectionControl::command() {
  Timer6.start();
  // The button stays disabled until Timer6 fires, so a second click cannot start another command
  // meanwhile.
  f_.c.Button3->setEnabled(false);
  if (f_.c.Button3->caption() == kDisconnectedCaption) {
    connect();
  } else {
    disconnect();
  }
}

void ConnectionControl::connect() {
  FormControls& c = f_.c;
  const int selected = c.RzComboBox1->itemIndex();
  // An index outside portNumbers_, such as -1 for no selection, gives 0.
  const int number =
      selected >= 0 && selected < static_cast<int>(portNumbers_.size()) ? portNumbers_[selected] : 0;
  f_.closePanel();
  f_.frameProgress = FrameProgress{};

  f_.hideProgressBox();
  for (Control* box : c.frameProgressRegions()) box->setEnabled(true);

  if (!f_.session.connect(number)) {
    showOpenFailure(c.RzComboBox1->text(), number);
    f_.dialogs.message(kNoPort);
    return;
  }
  c.StatusBar1->setPanelText(kOpenFailurePanel, "");

  if (f_.session.target().broadcast) {
    c.RzComboBox6->setEnabled(false);
    c.RzComboBox1->setEnabled(false);
    if (f_.dialogs.question("Notice", kBroadcastNotice, DialogIcon::Question, Answer::No) != Answer::Yes) {
      c.Button3->setCaption(kConnectedCaption);
      // The caption now reads connected, so command takes the disconnect path. That re-enables the
      // two combo boxes and restores the disconnected caption.
      command();
      return;
    }
    f_.setExchangeLock(true);
    c.RzGroupBox16->moveTo(kExchangeBoxPlace.left, kExchangeBoxPlace.top);
    c.RzGroupBox16->show();
  }

  // The caption changes only when the session reports a non-zero port number.
  if (f_.session.portNumber() != 0) {
    c.StatusBar1->setPanelText(0, "  Connect " + c.RzComboBox1->text());
    c.Button3->setCaption(kConnectedCaption);
  }
}

void ConnectionControl::disconnect() {
  FormControls& c = f_.c;
  c.RzGroupBox16->hide();
  f_.hideProgressBox();
  // Everything a connection, an exchange or a progress run may have locked.
  FormControls::Regions freed = c.frameProgressRegions();
  for (Control* ctl : {static_cast<Control*>(c.RzComboBox6), static_cast<Control*>(c.RzGroupBox4),
                       static_cast<Control*>(c.RzComboBox1), static_cast<Control*>(c.FileMenu),
                       static_cast<Control*>(c.EditMenu), static_cast<Control*>(c.HelpMenu)})
    freed.push_back(ctl);
  // Broadcast or exchange may have disabled the combo boxes, menus and group box, so all of them
  // are enabled again.
  for (Control* ctl : freed) ctl->setEnabled(true);

  f_.session.disconnect();

  c.StatusBar1->setPanelText(0, "  Disconnect");
  c.Button3->setCaption(kDisconnectedCaption);
}

void ConnectionControl::showOpenFailure(const std::string& portName, int number) {
  const std::optional<std::string> path = f_.session.portPath(number);
  // The text reads like "COM3 (path): message; hint". With no port name it becomes "no port
  // chosen", and no error message is appended.
  std::string text = portName.empty() ? std::string("no port chosen") : portName;
  if (path) text += " (" + *path + ")";
  const std::error_code error = f_.session.openError();
  if (!portName.empty()) text += ": " + error.message();
  // Access errors add the hint from portAccessFix, and only when that hint is non-empty.
  if (path && (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)) {
    if (const std::string fix = portAccessFix(*path); !fix.empty()) text += "; " + fix;
  }
  if (path && error == std::errc::device_or_resource_busy)
    text += "; " + busyLineText(*path, daemonRuntimeDirs());
  showLineProblem(text);
}

void ConnectionControl::showLineProblem(const std::string& text) {
  f_.c.StatusBar1->setPanelText(kOpenFailurePanel, text);
}

void ConnectionControl::refresh() {
  if (f_.session.portOpen()) return;
  ComboBox& check = *f_.c.RzComboBox7;
  fillPortList(check);
  // The port list is rebuilt only when the scan differs, so an unchanged list keeps the user's
  // selection. A rebuild selects the last item.
  if (check.items() == f_.c.RzComboBox1->items()) return;
  setUpPortList();
}

void ConnectionControl::lostPortCheck() {
  // A search opens the ports itself and leaves the connected port's name behind in the list.
  if (!f_.session.portOpen() || f_.session.awaiting(Awaited::SearchHits)) return;
  ComboBox& check = *f_.c.RzComboBox8;
  fillPortList(check);
  // A serial server that closed the connection counts as a port that went away.
  const bool dropped = f_.session.lineDropped();
  // The scan goes into the separate RzComboBox8, so the connected port's name in RzComboBox1
  // remains available for the comparison.
  if (check.indexOf(f_.c.RzComboBox1->text()) >= 0 && !dropped) return;
  std::string port = f_.c.RzComboBox1->text();
  if (const std::optional<std::string> path = f_.session.portPath(f_.session.portNumber()))
    port += " (" + *path + ")";
  // While connected, the caption leads command to disconnect. The port text is built before this
  // call.
  command();
  if (dropped) showLineProblem(port + ": " + make_error_code(NetworkError::Dropped).message());
  f_.dialogs.message(kNoPort);
}

}  // namespace audiodsp
