/*
 * Edit is a text field whose selection and caret are byte offsets into UTF-8 text, while maxLength
 * counts characters. Code changes and operator changes both end in changeText, which stores the
 * text, collapses the selection to a caret and runs onChange if the text differs. The operator
 * entry points check input acceptance and take the focus first. typeCharacter lets onKeyPress drop
 * or replace a key, handles backspace as deleting one whole character, and inserts through
 * replaceSelection.
 */
#include "platform/edit.h"

#include <algorithm>
#include <utility>

namespace audiodsp {

namespace {
// Length in bytes of the character that ends at pos (so backspace never splits a UTF-8 sequence).
size_t lastCharLength(const std::string& s, size_t pos) {
  // Needs pos > 0; the caller checks selStart_ first. In "aé" (bytes 61 C3 A9) with pos 3, start
  // steps back from A9 to C3, giving length 2.
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return pos - start;
}

size_t charCount(const std::string& s) {
  // Counts the bytes that are not continuation bytes, so "aé" counts 2.
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
}  // namespace

Edit::Edit(Form& form, Control* parent, std::string name) : Control(form, parent, std::move(name)) {
  setFocusable(true);
  setColor(colors::kWindow);
}

void Edit::setText(const std::string& s) {
  // Setting text from code puts the caret at 0.
  changeText(s, 0);
}

void Edit::setMaxLength(size_t n) {
  if (maxLength_ == n) return;
  maxLength_ = n;
  notify(Property::MaxLength);
}

void Edit::setReadOnly(bool on) {
  if (readOnly_ == on) return;
  readOnly_ = on;
  notify(Property::ReadOnly);
}

void Edit::setSelection(size_t start, size_t length) {
  start = std::min(start, text().size());
  // Past the end, start goes to the end of the text and length becomes 0.
  length = std::min(length, text().size() - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  notify(Property::Selection);
}

void Edit::changeText(const std::string& s, size_t caret) {
  const bool changed = s != text();
  if (changed) Control::setText(s);
  setSelection(caret, 0);
  // onChange runs after the selection is set, so the handler sees the new caret.
  if (changed && onChange) onChange();
}

void Edit::replaceSelection(const std::string& with) {
  std::string s = text();
  s.replace(selStart_, selLength_, with);
  changeText(s, selStart_ + with.size());
}

void Edit::userKey(char key) {
  typeCharacter(std::string(1, key));
}

void Edit::typeCharacter(std::string ch) {
  if (!acceptsInput()) return;
  if (!focused() && !takeFocusFromUser()) return;
  // For a multi-byte character from userInsert, the handler sees only its lead byte.
  char key = ch.front();
  if (onKeyPress) onKeyPress(key);
  // The handler may have dropped the key, or disabled the field (or its box).
  if (key == 0 || key == kKeyEnter || !acceptsInput() || readOnly_) return;
  if (key == kKeyBackspace) {
    if (selLength_ > 0) {
      replaceSelection({});
    } else if (selStart_ > 0) {
      // Selects the last whole character before the caret and deletes it as a selection.
      const size_t n = lastCharLength(text(), selStart_);
      selStart_ -= n;
      selLength_ = n;
      replaceSelection({});
    }
    return;
  }
  // A handler that changes the key types the key it chose.
  if (key != ch.front()) ch = std::string(1, key);
  if (static_cast<unsigned char>(key) < 32 || key == 127) return;
  // A typed character may not take the text over its limit.
  if (maxLength_ > 0 && charCount(text()) - charCount(selectedText()) >= maxLength_) return;
  replaceSelection(ch);
}

void Edit::userType(const std::string& keys) {
  // Each byte goes through as its own key.
  for (char c : keys) userKey(c);
}

void Edit::userInsert(const std::string& s) {
  // Splits the text into whole UTF-8 characters and skips control characters before any handler
  // sees them.
  for (size_t i = 0; i < s.size();) {
    size_t next = i + 1;
    while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead >= 32 && lead != 127) typeCharacter(s.substr(i, next - i));
    i = next;
  }
}

void Edit::userSetText(const std::string& s) {
  // Unlike typing, a read-only field rejects this before any handler runs.
  if (!acceptsInput() || readOnly_) return;
  if (!focused() && !takeFocusFromUser()) return;
  std::string t = s;
  // Cuts at a character boundary. With a limit of 2, "aéb" keeps "aé", which is 3 bytes.
  if (maxLength_ > 0 && charCount(t) > maxLength_) {
    size_t chars = 0;
    size_t end = 0;
    while (end < t.size()) {
      size_t next = end + 1;
      while (next < t.size() && (static_cast<unsigned char>(t[next]) & 0xC0) == 0x80) ++next;
      if (++chars > maxLength_) break;
      end = next;
    }
    t.resize(end);
  }
  changeText(t, t.size());
}

void Edit::userClickAt(size_t pos) {
  if (!acceptsInput()) return;
  if (!focused() && !takeFocusFromUser()) return;
  // The exit handler of the old control may have disabled this one, so input is checked again.
  if (!acceptsInput()) return;
  setCaret(pos);
  if (onClick) onClick();
}

}  // namespace audiodsp
