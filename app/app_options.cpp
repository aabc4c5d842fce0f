/*
 * Turns the window program's arguments into an AppOptions or an error message, and supplies the
 * usage text. Parsing runs in two passes: the first reads the words in order, setting flags and
 * collecting ports, and the second checks each collected port that looks like a network line.
 */
#include "app_options.h"

#include "link/network_address.h"

namespace audiodsp {

std::variant<AppOptions, std::string> parseAppOptions(std::span<const std::string_view> args) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--demo") {
      o.demo = true;
    } else if (a == "--port") {
      // The next word is taken as the path whatever it looks like; only a missing or empty word is
      // refused.
      if (i + 1 >= args.size() || args[i + 1].empty())
        return std::string("--port needs a device path or URL");
      o.ports.emplace_back(args[++i]);
    } else if (a.starts_with("--port=")) {
      // "--port=" is seven characters, so a size of exactly 7 means nothing follows the '=';
      // substr(7) keeps the rest, e.g. "--port=/dev/ttyUSB0" gives "/dev/ttyUSB0".
      if (a.size() == 7) return std::string("--port needs a device path or URL");
      o.ports.emplace_back(a.substr(7));
    } else if (a == "--list-ports") {
      o.listPorts = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--direct") {
      o.direct = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      return "unknown option " + std::string(a) + " (see --help)";
    }
  }
  // Ports are checked only after every word is read, so an unknown option is reported before a bad
  // address; paths that do not look like a network line pass unchecked.
  for (const std::string& port : o.ports) {
    if (looksLikeNetworkLine(port) && !parseNetworkAddress(port))
      return "--port " + port + ": " + make_error_code(NetworkError::BadAddress).message();
  }
  return o;
}

std::string appUsage() {
  return "Usage: audiodsp [options]\n"
         "Controls audio processors/amplifiers on a serial line (9600 8N1).\n"
         "\n"
         "  --demo          add a simulated line with devices 1, 2 and 7 to the port list\n"
         "  --port PATH     add the serial device PATH to the port list (may be repeated); PATH may\n"
         "                  be a line on a serial server: rfc2217://host:port or socket://host:port\n"
         "  --list-ports    print the port list (COM name, device, description) and exit\n"
         "  --trace         print every frame sent (TX) and received (RX) with its time\n"
         "  --direct        open a port that audiodspd shares ourselves instead of through the\n"
         "                  daemon (which then fails: the daemon holds it)\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n";
}

}  // namespace audiodsp
