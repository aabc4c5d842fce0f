/*
 * Splits text into lines by scanning from each line break to the next.
 */
#include "platform/text_lines.h"

namespace audiodsp {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // For "a\r\nb" the break is at 1 and CR LF skips two, so the next line starts at 3; a trailing
    // break leaves start at the end, so no empty line follows.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

}  // namespace audiodsp
