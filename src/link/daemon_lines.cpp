/*
 * Finds the lines that running daemons share. Each daemon folder's lines.json maps socket names to
 * a line, its com and the daemon's pid. Decoding rejects the whole file over any bad entry, and
 * reading also drops entries whose process is gone or whose socket is missing. findSharedLines
 * collects the entries of the given folders in order, and sharedLineFor matches an operator's path
 * or URL against them with sameLine.
 */
#include "link/daemon_lines.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "link/network_address.h"

namespace audiodsp {
namespace {

// A socket name from the file must stay a name in its folder.
bool plainFileName(const std::string& name) {
  // A '/' or ".." would point the socket path outside the daemon's folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// kill(pid, 0) finds a process of another user too (a service daemon): it is refused, but it is there.
bool alive(pid_t pid) {
  // pid 0 or a negative pid would make kill address process groups, so those are refused.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool isSocket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

}  // namespace

std::string userRuntimeDir() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR only the service folder is searched.
  if (base == nullptr || *base == '\0') return {};
  return std::string(base) + "/audiodsp";
}

std::vector<std::string> daemonRuntimeDirs() {
  std::vector<std::string> dirs;
  if (std::string user = userRuntimeDir(); !user.empty()) dirs.push_back(std::move(user));
  // This keeps the same folder from being listed twice.
  if (std::find(dirs.begin(), dirs.end(), kServiceRuntimeDir) == dirs.end())
    dirs.push_back(kServiceRuntimeDir);
  return dirs;
}

std::string encodeDaemonLines(const std::vector<DaemonLine>& lines) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // ordered_json keeps the lines' order; a repeated socket name overwrites the earlier entry.
  for (const DaemonLine& l : lines) doc[l.socket] = {{"line", l.line}, {"com", l.com}, {"pid", l.pid}};
  return doc.dump(2) + "\n";
}

std::vector<DaemonLine> decodeDaemonLines(const std::string& text) {
  // Text that does not parse gives a discarded value, which is not an object, so the result is
  // empty.
  const auto doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return {};
  std::vector<DaemonLine> lines;
  for (const auto& [socket, entry] : doc.items()) {
    // One bad entry discards the whole file, not just that entry.
    if (!plainFileName(socket) || !entry.is_object()) return {};
    const auto line = entry.find("line");
    const auto com = entry.find("com");
    const auto pid = entry.find("pid");
    if (line == entry.end() || !line->is_string() || line->get_ref<const std::string&>().empty()) return {};
    if (com != entry.end() && !com->is_string()) return {};
    // The bound keeps the cast to pid_t below from wrapping.
    if (pid == entry.end() || !pid->is_number_integer() || pid->get<long long>() <= 0 ||
        pid->get<long long>() > std::numeric_limits<pid_t>::max())
      return {};
    lines.push_back({socket, line->get<std::string>(), com != entry.end() ? com->get<std::string>() : "",
                     static_cast<pid_t>(pid->get<long long>())});
  }
  return lines;
}

std::vector<DaemonLine> readDaemonLines(const std::string& dir) {
  std::ifstream in(dir + "/" + kLinesFileName);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<DaemonLine> lines = decodeDaemonLines(text.str());
  // Drops entries left by a daemon that died or a socket that was removed.
  std::erase_if(lines, [&](const DaemonLine& l) { return !alive(l.pid) || !isSocket(dir + "/" + l.socket); });
  return lines;
}

std::vector<OfferedLine> findSharedLines(const std::vector<std::string>& dirs) {
  std::vector<OfferedLine> shared;
  for (const std::string& dir : dirs) {
    for (DaemonLine& l : readDaemonLines(dir)) {
      std::string socketPath = dir + "/" + l.socket;
      shared.push_back({std::move(l), std::move(socketPath)});
    }
  }
  return shared;
}

bool sameLine(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // With a URL on either side, both must parse, and kind, port and host, compared without case,
  // must agree.
  if (looksLikeNetworkLine(a) || looksLikeNetworkLine(b)) {
    const auto x = parseNetworkAddress(a);
    const auto y = parseNetworkAddress(b);
    return x && y && x->kind == y->kind && x->port == y->port && lower(x->host) == lower(y->host);
  }
  std::error_code errorA, errorB;
  const bool same = std::filesystem::equivalent(a, b, errorA);
  // equivalent fails when either path does not exist.
  if (!errorA) return same;
  // A device that is gone for now (a pulled adapter) is still the same path.
  return std::filesystem::weakly_canonical(a, errorA) == std::filesystem::weakly_canonical(b, errorB) &&
         !errorA && !errorB;
}

const OfferedLine* sharedLineFor(const std::vector<OfferedLine>& shared, const std::string& line) {
  // The first match wins, so folders listed earlier take precedence.
  for (const OfferedLine& s : shared)
    if (sameLine(s.entry.line, line)) return &s;
  return nullptr;
}

}  // namespace audiodsp
