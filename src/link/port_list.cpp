/*
 * Builds the COM-numbered port list. systemSerialPorts asks libserialport for devices and sorts
 * them by kind, then by natural path order. SystemPortSource::ports adds the named paths, the
 * network lines, the daemon-shared lines and the demo line, then hands everything to its
 * ComNumbering. That ComNumbering keeps path-to-number state across calls, so numbers stay stable
 * between listings. portListLines takes any PortSource, orders its ports by COM number and formats
 * them in aligned columns with access advice.
 */
#include "link/port_list.h"

#include <libserialport.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "link/daemon_lines.h"
#include "link/network_address.h"

namespace audiodsp {

namespace {

// ttyS2 before ttyS10: the text before the trailing digits, then the digits as a number.
bool naturalLess(const std::string& a, const std::string& b) {
  // Splits off the trailing digits, e.g. "ttyS10" becomes ("ttyS", 10); a name without trailing
  // digits gets number 0 because from_chars on an empty range leaves it unchanged.
  auto split = [](const std::string& s) {
    size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    unsigned long long number = 0;
    std::from_chars(s.data() + digits, s.data() + s.size(), number);
    return std::pair{s.substr(0, digits), number};
  };
  const auto [prefixA, numberA] = split(a);
  const auto [prefixB, numberB] = split(b);
  if (prefixA != prefixB) return prefixA < prefixB;
  if (numberA != numberB) return numberA < numberB;
  // Equal prefix and number with different text, such as "ttyS02" and "ttyS2", falls back to plain
  // text comparison so the order stays strict.
  return a < b;
}

std::string canonical(const std::string& path) {
  std::error_code error;
  const auto resolved = std::filesystem::weakly_canonical(path, error);
  // When resolution fails, the path as given is used, so duplicates are then only caught by
  // identical text.
  return error ? path : resolved.string();
}

std::string text(const char* s) {
  return s != nullptr ? std::string(s) : std::string();
}

std::string usbDescription(const sp_port* port) {
  std::string description = text(sp_get_port_usb_manufacturer(port));
  const std::string product = text(sp_get_port_usb_product(port));
  if (!product.empty()) description += (description.empty() ? "" : " ") + product;
  const std::string serial = text(sp_get_port_usb_serial(port));
  if (!serial.empty()) description += " (" + serial + ")";
  // Used only when libserialport reports none of the USB strings.
  return description.empty() ? text(sp_get_port_description(port)) : description;
}

std::string networkLineDescription(const std::string& url) {
  const auto address = parseNetworkAddress(url);
  if (!address) return "not a valid line address";
  return address->kind == NetworkAddress::Kind::Rfc2217 ? "serial server (RFC 2217)" : "serial server (raw TCP)";
}

}  // namespace

std::vector<PortInfo> ComNumbering::name(const std::vector<FoundPort>& found) {
  std::vector<const FoundPort*> arrivals;
  for (const FoundPort& port : found) {
    // Only paths that have never held a number count as arrivals, so a path that comes back keeps
    // its old number.
    if (numbers_.count(port.path) == 0) arrivals.push_back(&port);
  }
  // stable_sort keeps the given order within a kind; a new USB port listed after a new named path
  // still gets the lower number.
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [](const FoundPort* a, const FoundPort* b) { return a->kind < b->kind; });
  for (const FoundPort* port : arrivals) {
    const int number = nextFree();
    // Once all 255 numbers are taken, the remaining arrivals stay unnumbered and are left out of
    // the result below.
    if (number == 0) break;
    numbers_[port->path] = number;
    // Nothing clears taken_, so a number is never handed to a different path during the program's
    // life.
    taken_[number] = true;
  }
  std::vector<PortInfo> named;
  for (const FoundPort& port : found) {
    // The result follows the order of found, not the order of the numbers.
    const int number = numberOf(port.path);
    if (number != 0) named.push_back({"COM" + std::to_string(number), port.path, port.description});
  }
  return named;
}

int ComNumbering::numberOf(const std::string& path) const {
  const auto it = numbers_.find(path);
  return it != numbers_.end() ? it->second : 0;
}

int ComNumbering::nextFree() const {
  // Picks the lowest number never taken: with COM1 and COM3 held and 2 never used, this returns 2.
  for (int n = kFirst; n <= kLast; ++n) {
    if (!taken_[n]) return n;
  }
  return 0;
}

std::vector<FoundPort> systemSerialPorts() {
  std::vector<FoundPort> found;
  sp_port** list = nullptr;
  // A libserialport failure gives an empty list rather than an error.
  if (sp_list_ports(&list) != SP_OK) return found;
  for (sp_port** port = list; *port != nullptr; ++port) {
    FoundPort entry;
    entry.path = text(sp_get_port_name(*port));
    if (entry.path.empty()) continue;
    // Every non-native transport counts as Usb, so it is numbered after the on-board UARTs.
    if (sp_get_port_transport(*port) == SP_TRANSPORT_NATIVE) {
      entry.kind = PortKind::OnBoard;
      entry.description = text(sp_get_port_description(*port));
    } else {
      entry.kind = PortKind::Usb;
      entry.description = usbDescription(*port);
    }
    found.push_back(std::move(entry));
  }
  sp_free_port_list(list);
  std::sort(found.begin(), found.end(), [](const FoundPort& a, const FoundPort& b) {
    return a.kind != b.kind ? a.kind < b.kind : naturalLess(a.path, b.path);
  });
  return found;
}

SystemPortSource::SystemPortSource(PortListOptions options) : options_(std::move(options)) {}

std::vector<PortInfo> SystemPortSource::ports() {
  std::vector<FoundPort> found = systemSerialPorts();
  std::set<std::string> listed;
  // Canonical paths let a symlink named on the command line match the system's own device, so it
  // is listed only once.
  for (const FoundPort& port : found) listed.insert(canonical(port.path));
  for (const std::string& path : options_.namedPaths) {
    // A line on a serial server is always listed: whether the server answers is found out by
    // opening it, which may take seconds and is not done for a list.
    if (looksLikeNetworkLine(path)) {
      // URLs are compared as given text; they are not looked up or canonicalised.
      if (listed.insert(path).second) found.push_back({path, PortKind::Named, networkLineDescription(path)});
      continue;
    }
    std::error_code error;
    // A path missing now is skipped silently; if it appears on a later call, it is numbered then.
    if (!std::filesystem::exists(path, error) || !listed.insert(canonical(path)).second) continue;
    found.push_back({path, PortKind::Named, "named on the command line"});
  }
  const std::vector<OfferedLine> shared = findSharedLines(options_.daemonDirs);
  for (const OfferedLine& line : shared) {
    bool listedAlready = false;
    for (FoundPort& port : found) {
      // The loop does not stop at the first match, so every entry naming this line is relabelled
      // as shared.
      if (!sameLine(port.path, line.entry.line)) continue;
      port.description = kSharedLineDescription;
      listedAlready = true;
    }
    if (!listedAlready) found.push_back({line.entry.line, PortKind::Shared, kSharedLineDescription});
  }
  if (!options_.demoPath.empty()) {
    found.push_back({options_.demoPath, PortKind::Demo, options_.demoDescription});
  }
  return numbering_.name(found);
}

std::vector<std::string> portListLines(
    PortSource& source, const std::function<std::string(const std::string& path)>& accessAdvice) {
  std::vector<PortInfo> ports = source.ports();
  if (ports.empty()) return {"No serial ports found."};
  auto number = [](const PortInfo& p) {
    int n = 0;
    // Reads the digits after "COM", so "COM12" gives 12; the sort is numeric, putting COM2 before
    // COM10 where text order would not.
    std::from_chars(p.name.data() + std::min<size_t>(3, p.name.size()), p.name.data() + p.name.size(), n);
    return n;
  };
  std::stable_sort(ports.begin(), ports.end(),
                   [&](const PortInfo& a, const PortInfo& b) { return number(a) < number(b); });
  // The widths are taken over all rows first so the columns line up; each column is followed by
  // two spaces, e.g. "COM1" beside "COM10" gets three.
  size_t nameWidth = 0;
  size_t pathWidth = 0;
  size_t descriptionWidth = 0;
  std::vector<std::string> advice;
  for (const PortInfo& p : ports) {
    nameWidth = std::max(nameWidth, p.name.size());
    pathWidth = std::max(pathWidth, p.path.size());
    descriptionWidth = std::max(descriptionWidth, p.description.size());
    // Through the daemon the device's own rights do not matter.
    advice.push_back(p.description == kSharedLineDescription ? std::string() : accessAdvice(p.path));
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < ports.size(); ++i) {
    const PortInfo& p = ports[i];
    std::string line = p.name + std::string(nameWidth - p.name.size() + 2, ' ') + p.path;
    // The path column is padded only when something follows it, so lines carry no trailing spaces.
    if (!p.description.empty() || !advice[i].empty())
      line += std::string(pathWidth - p.path.size() + 2, ' ') + p.description;
    if (!advice[i].empty())
      line += std::string(descriptionWidth - p.description.size() + 2, ' ') + "no access: " + advice[i];
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace audiodsp
