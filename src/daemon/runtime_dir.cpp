/*
 * Picks and prepares the folder that holds the daemon's line sockets and names each socket in it.
 * makeRuntimeDir creates the folder or adopts the one already there, but only if it is a real
 * directory owned by the running user, and then forces its mode to 0700 or 0750. socketName turns
 * a device path or URL into one safe file name that never collides with the folder's own files.
 */
#include "daemon/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace audiodsp {

std::string serviceRuntimeDir() {
  // systemd gives the first folder of RuntimeDirectory= here; several are separated by ':'.
  const char* given = std::getenv("RUNTIME_DIRECTORY");
  if (given == nullptr || *given == '\0') return "/run/audiodsp";
  const std::string dirs = given;
  // Without a ':' find gives npos, and substr then keeps the whole value.
  return dirs.substr(0, dirs.find(':'));
}

unsigned socketMode(LineAccess access) {
  return access == LineAccess::Group ? 0660 : 0600;
}

std::error_code makeRuntimeDir(const std::string& dir, LineAccess access) {
  const mode_t mode = access == LineAccess::Group ? 0750 : 0700;
  // The umask narrows mkdir's mode, and an existing folder keeps its own mode, so the mode is
  // checked and set again below.
  if (::mkdir(dir.c_str(), mode) < 0 && errno != EEXIST) return {errno, std::generic_category()};
  struct stat st {};
  // lstat does not follow a symlink placed where the folder should be, so such a link fails the
  // directory check.
  if (::lstat(dir.c_str(), &st) < 0) return {errno, std::generic_category()};
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (st.st_uid != ::getuid()) return std::make_error_code(std::errc::permission_denied);
  // The set-id and sticky bits are compared too, and chmod runs only when something differs.
  if ((st.st_mode & 07777) != mode && ::chmod(dir.c_str(), mode) < 0) return {errno, std::generic_category()};
  return {};
}

std::string socketName(const std::string& line) {
  std::string name = line;
  const size_t scheme = line.find("://");
  if (scheme == std::string::npos) {
    // Only a plain path is cut to its last part; a URL keeps its whole text.
    const size_t slash = line.find_last_of('/');
    if (slash != std::string::npos) name = line.substr(slash + 1);
  }
  std::string out;
  for (char ch : name) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                       ch == '.' || ch == '_' || ch == '-';
    if (plain)
      out += ch;
    else if (out.empty() || out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // '.' passes the filter, so "." and ".." can remain and must be replaced.
  if (out.empty() || out == "." || out == ".." || out == "lines.json" || out == kApiSocketName ||
      out == kApiTokenName)
    out = "line";
  return out;
}

}  // namespace audiodsp
