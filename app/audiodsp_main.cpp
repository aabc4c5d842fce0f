// audiodsp: the window program. Parses the command line, builds the port list (the paths named with
// --port and, with --demo, a simulated line of amplifiers on a pty served from a thread of this
// process), and runs the main form on the Qt event loop.
#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_options.h"
#include "link/any_serial_device.h"
#include "link/daemon_lines.h"
#include "link/port_access.h"
#include "link/port_list.h"
#include "link/port_source.h"
#include "protocol/traced_serial_device.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_event_loop.h"
#include "qt/qt_form_view.h"
#include "qt/qt_text_renderer.h"
#include "sim/demo_line.h"
#include "ui/connection_control.h"
#include "ui/main_form.h"

using namespace audiodsp;

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // A save over the file-size limit fails as a write (and keeps the old file) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // What prints and exits needs no display.
  bool window = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h" || a == "--version" || a == "--list-ports") window = false;
  }
  std::unique_ptr<QCoreApplication> app;
  if (window) {
    app = std::make_unique<QApplication>(argc, argv);
    // The layout's coloured buttons need a style that paints the palette's button colour.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setWindowIcon(QIcon::fromTheme("audiodsp"));
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("audiodsp");
  QCoreApplication::setApplicationVersion(AUDIODSP_VERSION);

  // Qt has taken its own arguments (-platform, -style, ...) out of the list.
  std::vector<std::string> words;
  for (const QString& a : QCoreApplication::arguments().mid(1)) words.push_back(a.toStdString());
  const std::vector<std::string_view> args(words.begin(), words.end());
  const auto parsed = parseAppOptions(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "audiodsp: %s\n", error->c_str());
    return 2;
  }
  const auto& options = std::get<AppOptions>(parsed);
  if (options.help) {
    std::fputs(appUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("audiodsp %s\n", AUDIODSP_VERSION);
    return 0;
  }

  std::unique_ptr<DemoLine> demo;
  std::string demoProblem;
  if (options.demo) {
    try {
      demo = std::make_unique<DemoLine>();
    } catch (const std::exception& e) {
      // The window is still of use on the real ports; it says why the demo line is missing.
      demoProblem = std::string("Simulated line not started: ") + e.what();
      std::fprintf(stderr, "audiodsp: %s\n", demoProblem.c_str());
    }
  }
  SystemPortSource ports(PortListOptions{options.ports, demo ? demo->path() : std::string(),
                                         demo ? "simulated amplifiers 1, 2, 7" : std::string(),
                                         daemonRuntimeDirs()});
  if (options.listPorts) {
    for (const std::string& line : portListLines(ports, portAccessAdvice)) std::printf("%s\n", line.c_str());
    return 0;
  }

  QtEventLoop loop;
  QtDialogs dialogs;
  QtTextRenderer text;
  // A port a daemon shares is used through the daemon, unless --direct.
  AnySerialDevice lines(LineRouting{daemonRuntimeDirs(), options.direct});
  std::optional<TracedSerialDevice> traced;
  if (options.trace) {
    traced.emplace(lines, [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  }
  SerialDevice& device = traced ? static_cast<SerialDevice&>(*traced) : lines;
  MainForm form(FormEnvironment{loop, dialogs, device, ports, &text});
  QtFormView view(form.form);
  dialogs.setParent(view.window());
  form.form.onClose = [previous = form.form.onClose] {
    if (previous) previous();
    QCoreApplication::quit();
  };
  ConnectionControl& connection = *form.part<ConnectionControl>();
  if (!demoProblem.empty()) connection.showLineProblem(demoProblem);
  if (demo) {
    // Called from the line's own thread; the window hears of it on its loop.
    demo->onFailure([&loop, &connection](const std::string& why) {
      loop.post([&connection, text = "Simulated line stopped: " + why] { connection.showLineProblem(text); });
    });
  }
  view.window()->show();
  const int rc = QCoreApplication::exec();
  if (demo) demo->onFailure(nullptr);  // the window it reports to goes first
  form.session.closePort();
  return rc;
}
