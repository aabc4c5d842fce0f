#include "model/group_file_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/text_lines.h"
#include "protocol/frame_codec.h"

namespace audiodsp {
namespace {

std::string systemReason(int error) {
  return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string tooLarge() {
  return "it is larger than " + std::to_string(kMaxGroupFileBytes) + " bytes";
}

// What keeps one line (or a group file's joined text) from being a group: its length or its first
// character that is no hex digit.
std::string groupTextProblem(std::string_view text, const std::string& where) {
  if (text.size() != kImageTextSize)
    return where + " has " + std::to_string(text.size()) + " characters, not " +
           std::to_string(kImageTextSize);
  for (size_t i = 0; i < text.size(); ++i)
    if (hexDigitValue(text[i]) < 0)
      return "character " + std::to_string(i + 1) + " of " + where + " is not a hex digit";
  return {};
}

bool isTextByte(unsigned char b) {
  return b >= 0x20 || b == '\t' || b == '\r' || b == '\n';
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool isGroupText(std::string_view text) {
  if (text.size() != kImageTextSize) return false;
  for (char ch : text)
    if (hexDigitValue(ch) < 0) return false;
  return true;
}

FileLines readFileLines(const std::string& path) {
  FileLines out;
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
    out.status = FileLines::Status::Unreadable;
    out.reason = systemReason(errno);
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    out.status = FileLines::Status::Damaged;
    out.reason = S_ISDIR(info.st_mode) ? kIsDirectory : kNotRegularFile;
    return out;
  }
  if (static_cast<uint64_t>(info.st_size) > kMaxGroupFileBytes) {
    out.status = FileLines::Status::Damaged;
    out.reason = tooLarge();
    return out;
  }
  return readFileLines(file.fd);
}

FileLines readFileLines(int fd) {
  // Read at most one byte past the limit, so a file that grows meanwhile is still refused.
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxGroupFileBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      FileLines out;
      out.status = FileLines::Status::Unreadable;
      out.reason = systemReason(errno);
      return out;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return fileLinesOf(text);
}

FileLines fileLinesOf(std::string_view data) {
  FileLines out;
  if (data.size() > kMaxGroupFileBytes) {
    out.status = FileLines::Status::Damaged;
    out.reason = tooLarge();
    return out;
  }
  for (size_t i = 0; i < data.size(); ++i)
    if (!isTextByte(static_cast<unsigned char>(data[i]))) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(data[i]));
      out.status = FileLines::Status::Damaged;
      out.reason = "line " + std::to_string(splitLines(std::string(data.substr(0, i)) + "x").size()) +
                   " holds a byte that is no text (" + byte + ")";
      return out;
    }
  out.data = std::string(data);
  out.lines = splitLines(out.data);
  return out;
}

std::optional<std::string> groupFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  if (!isGroupText(text)) return std::nullopt;
  return text;
}

std::string groupFileProblem(const std::vector<std::string>& lines) {
  if (lines.empty()) return "it is empty";
  std::string text;
  for (const std::string& line : lines) text += line;
  return groupTextProblem(text,
                          lines.size() == 1 ? "line 1" : "its " + std::to_string(lines.size()) + " lines");
}

std::string bankFileProblem(const std::vector<std::string>& lines) {
  if (lines.size() != kBankGroups)
    return "it has " + std::to_string(lines.size()) + " lines, not " + std::to_string(kBankGroups);
  for (size_t i = 0; i < lines.size(); ++i)
    if (std::string why = groupTextProblem(lines[i], "line " + std::to_string(i + 1)); !why.empty())
      return why;
  return {};
}

bool isBankFile(const std::vector<std::string>& lines) {
  if (lines.size() != kBankGroups) return false;
  for (const std::string& line : lines)
    if (!isGroupText(line)) return false;
  return true;
}

namespace {

// The file a path names once its symbolic links are followed; the path itself when it is none.
std::filesystem::path symlinkTarget(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  // As many hops as the system follows itself; a loop then fails in the write as it would in open().
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, error))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(p, error);
    if (error) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

}  // namespace

std::string writeFileLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  return writeFileData(path, data);
}

std::string writeFileData(const std::string& path, const std::string& data) {
  // Saved over a symbolic link, the file it points to gets the data and the link stays a link: the
  // temporary file goes beside the target, so the rename replaces the target.
  const std::filesystem::path target = symlinkTarget(path);
  if (struct stat existing{}; ::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
    return S_ISDIR(existing.st_mode) ? kIsDirectory : kNotRegularFile;
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd file{::mkstemp(temp.data())};
  if (file.fd < 0) return systemReason(errno);
  // A file that already exists keeps its permissions; a new one gets the usual ones.
  struct stat old {};
  mode_t mode = 0666;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  const bool written = ::fchmod(file.fd, mode) == 0 && writeAll(file.fd, data) && ::fsync(file.fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(file.fd) == 0;
  const int closeError = errno;
  file.fd = -1;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    return systemReason(written ? closeError : writeError);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return systemReason(error);
  }
  return {};
}

std::string saveFailedText(const std::string& path, const std::string& reason) {
  return "Cannot save \"" + path + "\": " + reason + ".";
}

std::string readFailedText(const std::string& path, const std::string& reason) {
  return "Cannot read \"" + path + "\": " + reason + ".";
}

}  // namespace audiodsp
