#include "client/group_sources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "model/group_file_format.h"
#include "model/param_edit.h"

namespace audiodsp {
namespace {

constexpr size_t kEndByteAt = kImageFrameSize - 1;
constexpr size_t kCheckByteAt = kImageFrameSize - 2;

// A whole number and nothing else.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

FileLines readSource(const std::string& path) {
  return path == "-" ? readFileLines(STDIN_FILENO) : readFileLines(path);
}

// The checked group text of a file source, and where it stands in the file's data.
struct FileGroup {
  FileLines file;
  std::string text;
  size_t at = 0;  // for a bank slot: where its line begins in file.data
};

Outcome readFileGroup(const GroupSource& source, FileGroup& group) {
  group.file = readSource(source.path);
  if (source.kind == GroupSource::Kind::GroupFile)
    return checkGroupLines(source.path, group.file, group.text);
  std::vector<std::string> lines;
  if (Outcome o = checkBankLines(source.path, group.file, lines); !o.ok()) return o;
  group.text = lines[static_cast<size_t>(source.slot - 1)];
  // Every line of a bank is 664 characters and ends at CR LF, LF or CR.
  const std::string& data = group.file.data;
  size_t at = 0;
  for (int line = 1; line < source.slot; ++line) {
    at += kImageTextSize;
    if (data.compare(at, 2, "\r\n") == 0) {
      at += 2;
    } else {
      ++at;
    }
  }
  group.at = at;
  return {};
}

// The line of a group whose image changed: header and end byte as they stood, the image and the check
// byte (which covers the header) written anew.
std::string lineWith(const std::string& text, const GroupImage& image) {
  std::vector<uint8_t> frame(kImageFrameSize);
  for (size_t k = 0; k < kHeaderSize; ++k) frame[k] = *hexByteAt(text, k);
  std::copy(image.begin(), image.end(), frame.begin() + kDataOffset);
  const uint8_t check = checkByte(std::span(frame).subspan(3, kCheckByteAt - 3));
  return text.substr(0, 2 * kHeaderSize) + toHex(image) + toHex(std::span(&check, 1)) +
         text.substr(2 * kEndByteAt);
}

// No write permission: the system refuses the write, or, as for root, whom it never refuses, the file
// has no write bit at all.
bool readOnly(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;  // the save says what is wrong
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

std::optional<GroupSource> groupSource(const std::string& text, std::string& error) {
  const std::string prefix = kDeviceSourcePrefix;
  if (text.starts_with(prefix)) {
    const auto device = wholeNumber(std::string_view(text).substr(prefix.size()));
    if (!device || *device < 1 || *device > 255) {
      error = text + ": a device is device:ID, with an ID 1..255";
      return std::nullopt;
    }
    return GroupSource{GroupSource::Kind::Device, {}, 0, *device};
  }
  if (text.empty()) {
    error = "an empty file name";
    return std::nullopt;
  }
  const size_t hash = text.rfind('#');
  std::error_code ignored;
  if (hash == std::string::npos || std::filesystem::exists(std::filesystem::symlink_status(text, ignored)))
    return GroupSource{GroupSource::Kind::GroupFile, text, 0, 0};
  const auto slot = wholeNumber(std::string_view(text).substr(hash + 1));
  if (!slot) return GroupSource{GroupSource::Kind::GroupFile, text, 0, 0};
  if (*slot < 1 || *slot > static_cast<int>(kBankGroups) || hash == 0) {
    error = text + ": FILE#N names stored group N of a bank file, 1..20";
    return std::nullopt;
  }
  return GroupSource{GroupSource::Kind::BankSlot, text.substr(0, hash), *slot, 0};
}

Outcome readSourceImage(const GroupSource& source, DeviceClient* client, GroupImage& image) {
  if (source.kind == GroupSource::Kind::Device) {
    std::vector<std::string> lines;
    if (Outcome o = readGroupLines(*client, source.device, lines); !o.ok()) return o;
    image = *imageFromText(lines.front());
    return {};
  }
  FileGroup group;
  if (Outcome o = readFileGroup(source, group); !o.ok()) return o;
  image = *imageFromText(group.text);
  return {};
}

Outcome setGroupFile(const GroupSource& file, const std::vector<std::pair<std::string, std::string>>& values,
                     bool force) {
  if (file.kind == GroupSource::Kind::Device || file.path == "-")
    return {Failure::Usage, "set --file: a group file or FILE#N of a bank file, which is saved again", {}};
  FileGroup group;
  if (Outcome o = readFileGroup(file, group); !o.ok()) return o;
  GroupImage image = *imageFromText(group.text);
  ParamModel model = decodeImage(image);
  SystemBlock settings{};
  const EditBatch batch = editParams(model, settings, values, 0);
  if (!batch.error.empty()) return {Failure::Usage, batch.error, {}};
  if (batch.settings)
    return {Failure::Usage, "device.threshold: kept in the device's settings, not in a group file", {}};
  // Written into the image as the device stores a block it is sent.
  for (const BlockWrite& write : batch.writes) applyBlock(image, write.address, write.payload);
  const std::string line = lineWith(group.text, image);

  if (!force && readOnly(file.path))
    return {Failure::File, saveFailedText(file.path, "it is read-only (--force saves it anyway)"),
            batch.warnings};
  std::string data = group.file.data;
  if (file.kind == GroupSource::Kind::BankSlot || group.file.lines.size() == 1) {
    data.replace(group.at, kImageTextSize, line);
  } else {
    data = line + "\r\n";  // a group that was split over several lines goes back as one
  }
  if (const std::string failure = writeFileData(file.path, data); !failure.empty())
    return {Failure::File, saveFailedText(file.path, failure), batch.warnings};
  return {Failure::None, {}, batch.warnings};
}

}  // namespace audiodsp
