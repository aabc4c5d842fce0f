#pragma once
// The device keeps its texts (the preset names) in code page 936 (GBK); the window works in UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace audiodsp {

// GBK bytes as UTF-8 text. A byte that starts no valid GBK character shows as U+FFFD, one per byte,
// so a damaged name is still shown at its full length.
std::string gbkToUtf8(std::string_view gbk);

// UTF-8 text as GBK bytes, at most maxBytes of them, cut only between characters. A character GBK
// has no code for (or a broken UTF-8 sequence) becomes '?'.
std::string utf8ToGbk(std::string_view utf8, size_t maxBytes);

}  // namespace audiodsp
