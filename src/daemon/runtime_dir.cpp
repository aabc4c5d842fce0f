#include "daemon/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace audiodsp {

std::error_code makeRuntimeDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) < 0 && errno != EEXIST) return {errno, std::generic_category()};
  struct stat st {};
  if (::lstat(dir.c_str(), &st) < 0) return {errno, std::generic_category()};
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (st.st_uid != ::getuid()) return std::make_error_code(std::errc::permission_denied);
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) < 0) return {errno, std::generic_category()};
  return {};
}

std::string socketName(const std::string& line) {
  std::string name = line;
  const size_t scheme = line.find("://");
  if (scheme == std::string::npos) {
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
  if (out.empty() || out == "." || out == ".." || out == "lines.json") out = "line";
  return out;
}

}  // namespace audiodsp
