/*
 * Keeps a memo's lines and its text in step: every change to the lines rebuilds the text from them
 * and notifies Property::Lines, and setting the text splits it back into lines.
 */
#include "platform/memo.h"

#include <utility>

namespace audiodsp {

namespace {
// {"a", "b"} gives "a\r\nb\r\n"; an empty list gives an empty text.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}
}  // namespace

Memo::Memo(Form& form, Control* parent, std::string name) : Control(form, parent, std::move(name)) {
  setFocusable(true);
  setColor(colors::kWindow);
}

void Memo::setLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  setTextSilently(joinLines(lines_));
  notify(Property::Lines);
}

void Memo::addLine(std::string line) {
  lines_.push_back(std::move(line));
  setTextSilently(joinLines(lines_));
  notify(Property::Lines);
}

void Memo::setText(const std::string& s) {
  setLines(splitLines(s));
}

void Memo::setReadOnly(bool on) {
  if (readOnly_ == on) return;
  readOnly_ = on;
  notify(Property::ReadOnly);
}

}  // namespace audiodsp
