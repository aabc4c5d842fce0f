/*
 * Filters keys, reads changed text and wires focus and Enter for committing numeric fields that
 * share one FieldSnapshot. Entering a field takes its text, leaving arms the snapshot and commits,
 * and Enter commits and renews the snapshot when the commit stored a value.
 */
#include "ui/numeric_field.h"

#include <utility>

namespace audiodsp {

bool passesKey(char key, KeySet keys) {
  if (key == kKeyBackspace || key == kKeyEnter || key == '.') return true;
  if (key >= '0' && key <= '9') return true;
  return keys == KeySet::Signed && key == '-';
}

std::optional<double> readChangedText(Edit& field, const FieldSnapshot& snapshot) {
  if (field.text() == snapshot.prevText) return std::nullopt;
  const std::optional<double> value = parseDecimal(field.text());
  if (!value) field.setText(snapshot.prevText);
  return value;
}

void hookCommitField(Edit& field, FieldSnapshot& snapshot, KeySet keys, std::function<bool()> commit) {
  field.onEnter = [&field, &snapshot] { snapshot.take(field.text()); };
  field.onExit = [&snapshot, commit] {
    snapshot.arm();
    commit();
  };
  field.onKeyPress = [&field, &snapshot, keys, commit = std::move(commit)](char& key) {
    if (!passesKey(key, keys)) {
      // The key is taken by reference, so setting it to 0 drops it before it reaches the field;
      // Enter is dropped the same way after it passes.
      key = 0;
      return;
    }
    if (key != kKeyEnter) return;
    key = 0;
    // A second Enter, or the later focus loss, then finds the text unchanged.
    if (commit()) snapshot.prevText = field.text();
  };
}

}  // namespace audiodsp
