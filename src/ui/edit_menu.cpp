/*
 * Connects the Edit menu items to the form's EditHistory and the session's events, and replays
 * history steps through the form. Parameter changes reach the history through paramChanged. Whole
 * groups come through groupApplied and are judged by the exchange under way, as marked by
 * exchangeBegun and exchangeEnded. replaying_ is set while undo or redo puts values back, so those
 * edits are not recorded again. The A/B pair keeps one group in other_ and swaps it with the
 * form's model as one compound step.
 */
#include "ui/edit_menu.h"

#include "model/group_image.h"
#include "model/param_table.h"
#include "presets/group_files.h"
#include "ui/main_form.h"

namespace audiodsp {

EditMenu::EditMenu(MainForm& form, GroupFiles& files) : f_(form), files_(files) {
  FormControls& c = f_.c;
  c.Undo1->onClick = [this] { undo(); };
  c.Redo1->onClick = [this] { redo(); };
  c.StoreA1->onClick = [this] { storeA(); };
  c.AB1->onClick = [this] { switchAB(); };
  f_.history.onChanged = [this] { updateMenu(); };
  SessionEvents& events = f_.session.events;
  events.paramChanged.add([this](const ParamChange& change) { changed(change); });
  events.groupApplied.add([this](const std::string& text) { groupApplied(text); });
  // A preset recall or a group load first takes a snapshot of the group frame text, which becomes
  // the before side of its group step.
  events.exchangeBegun.add([this](Exchange e) {
    exchange_ = e;
    if (e == Exchange::PresetRecall || e == Exchange::LoadGroup) groupBefore_ = f_.groupFrameText();
  });
  events.exchangeEnded.add([this](Exchange, ExchangeEnding) { exchange_.reset(); });
  updateMenu();
}

// Image changes come with a whole group and are handled by groupApplied. Changes made while
// replaying would otherwise push new steps and clear the redo side.
void EditMenu::changed(const ParamChange& change) {
  if (replaying_ || change.source == ParamSource::Image) return;
  f_.history.record(change);
}

void EditMenu::groupApplied(const std::string& text) {
  if (replaying_) return;
  // Two texts count as the same when they decode to equal images.
  const bool same = imageFromText(groupBefore_) == imageFromText(text);
  if ((exchange_ == Exchange::PresetRecall || exchange_ == Exchange::LoadGroup) && same) {
    // The editor already showed this group (a file opened, then sent): nothing to take back.
  } else if (exchange_ == Exchange::PresetRecall) {
    f_.history.recordGroup("preset recall", groupBefore_, text);
  } else if (exchange_ == Exchange::LoadGroup) {
    f_.history.recordGroup("group load", groupBefore_, text);
  } else {
    // The group read at connect, a file opened, the initial data: the history starts here.
    other_.reset();
    showing_ = 0;
    f_.history.clear();
  }
}

void EditMenu::undo() {
  if (std::optional<HistoryStep> step = f_.history.takeUndo()) replay(*step, true);
}

void EditMenu::redo() {
  if (std::optional<HistoryStep> step = f_.history.takeRedo()) replay(*step, false);
}

void EditMenu::replay(const HistoryStep& step, bool back) {
  replaying_ = true;
  if (step.isGroup()) {
    const std::string& text = back ? *step.groupBefore : *step.groupAfter;
    // With the device connected, the earlier group is sent as a group file would be. Otherwise the
    // panel is closed and the image is applied to the editor alone.
    if (f_.portOpen()) {
      files_.sendGroup(text);
    } else {
      f_.closePanel();
      f_.applyImage(text);
    }
  } else {
    // Back: the old values in the reverse order of the changes; forward: the new ones in order.
    const auto put = [this](const ParamChange& change, int value) {
      if (const std::optional<ParamKey> key = findParam(change.key)) f_.frames.edit(*key, value);
    };
    bool threshold = false;
    // Each key appears once in a step, so on undo each key gets back exactly its value from before
    // the step.
    if (back) {
      for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) put(*it, it->oldValue);
    } else {
      for (const ParamChange& change : step.changes) put(change, change.newValue);
    }
    // When the temperature threshold is among the changes, its list is set from the system block
    // after showModel.
    for (const ParamChange& change : step.changes) threshold |= change.key == "device.threshold";
    f_.showModel();
    if (threshold) f_.get<ComboBox>("RzComboBox9").setItemIndex(f_.systemBlock.threshold);
  }
  replaying_ = false;
}

void EditMenu::storeA() {
  // The current model becomes A, and the editor goes on to show what will be B.
  other_ = f_.model;
  showing_ = 'B';
  updateMenu();
}

void EditMenu::switchAB() {
  if (!other_) return;
  // target is copied before other_ is overwritten, so the two groups swap: afterwards other_ holds
  // the group shown until now.
  ParamModel target = *other_;
  other_ = f_.model;
  {
    // Each differing key goes through the edit path; keys of one block share its frame, so only the
    // blocks that differ go out, once each.
    EditHistory::Compound step = f_.history.compound("A/B");
    for (const std::string& name : paramKeys()) {
      const std::optional<ParamKey> key = findParam(name);
      // EqGain, the band's gain in force, is skipped here. A key with no field in either model is
      // skipped as well.
      if (!key || key->field == ParamField::EqGain) continue;
      const int* want = groupField(target, *key);
      const int* now = groupField(f_.model, *key);
      if (want && now && *want != *now) f_.frames.edit(*key, *want);
    }
  }
  // After Store as A, showing_ is 'B', so the first swap shows 'A' and each later swap flips it.
  showing_ = showing_ == 'A' ? 'B' : 'A';
  f_.showModel();
  updateMenu();
}

void EditMenu::updateMenu() {
  FormControls& c = f_.c;
  c.Undo1->setCaption(f_.history.undoCaption());
  c.Undo1->setEnabled(f_.history.nextUndo() != nullptr);
  c.Redo1->setCaption(f_.history.redoCaption());
  c.Redo1->setEnabled(f_.history.nextRedo() != nullptr);
  c.AB1->setEnabled(other_.has_value());
  // There is no state text until Store as A has been used.
  c.AB1->setState(showing_ == 'A' ? "A shown" : showing_ == 'B' ? "B shown" : "");
}

}  // namespace audiodsp
