#pragma once
// Text taken apart into lines the way the memos and the PC files take it.
#include <string>
#include <vector>

namespace audiodsp {

// Splits text into lines at CR LF, LF or CR; a final line break does not start a further line.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace audiodsp
