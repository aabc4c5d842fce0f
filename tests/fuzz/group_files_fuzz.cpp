// The group and bank file loaders on real files: any content is read into lines or refused as
// damaged, never unreadable; what passes as a group or bank file decodes; and lines saved and
// read back are the lines that were saved.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "model/group_file_format.h"
#include "model/group_image.h"

namespace audiodsp::fuzz {
namespace {

// A folder of its own for the run, removed when the fuzzer exits.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_group_files.XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

bool isTextByte(unsigned char b) {
  return b >= 0x20 || b == '\t' || b == '\r' || b == '\n';
}

void checkGroupText(std::string_view text) {
  check(isGroupText(text), "a group line is group text");
  check(decodeImageText(text).has_value() && imageFromText(text).has_value(), "a group line decodes");
}

void load(std::string_view content) {
  static const Folder folder;
  const std::string file = (folder.path / kGroupFileName).string();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(content.data(), std::streamsize(content.size()));

  const FileLines read = readFileLines(file);
  bool text = content.size() <= kMaxGroupFileBytes;
  for (char c : content) text = text && isTextByte(static_cast<unsigned char>(c));
  check(read.status != FileLines::Status::Unreadable, "a written file is readable");
  check((read.status == FileLines::Status::Ok) == text, "exactly the files holding no text are damaged");
  if (read.status != FileLines::Status::Ok) {
    check(read.lines.empty(), "a damaged file gives no lines");
    return;
  }
  size_t chars = 0;
  for (const std::string& line : read.lines) {
    check(line.find_first_of("\r\n") == std::string::npos, "lines hold no line breaks");
    chars += line.size() + 1;
  }
  check(chars <= content.size() + 1, "lines hold no more than the file");

  if (const std::optional<std::string> group = groupFileText(read.lines)) checkGroupText(*group);
  if (isBankFile(read.lines))
    for (const std::string& line : read.lines) checkGroupText(line);

  const std::string saved = (folder.path / kBankFileName).string();
  check(writeFileLines(saved, read.lines).empty(), "lines can be saved");
  const FileLines back = readFileLines(saved);
  check(back.status == FileLines::Status::Ok && back.lines == read.lines, "saved lines read back unchanged");
}

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  audiodsp::fuzz::load(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
