/*
 * Keeps the undo and redo stacks of parameter and group steps, and names each step for the menu.
 * record() either adds a change to the open compound step, merges it into the last step of the
 * same drag run, or pushes a new step. push() is the only way onto the undo stack, so every new
 * step clears the redo side and is capped at kMaxSteps. takeUndo() and takeRedo() only move steps
 * between the stacks; putting the values back is left to the caller. Every change to the stacks
 * ends in changed().
 */
#include "ui/edit_history.h"

#include "model/display_format.h"
#include "model/param_table.h"

namespace audiodsp {
namespace {

// Gives the readable name of a parameter from its key. Bands are shown from 1, so key.band 2 reads
// "<output> band 3 frequency". The three gain fields of a band share one name, and a field not
// listed falls through to paramName().
std::string fieldName(const ParamKey& key) {
  const std::string output = outputTitle(key.output);
  const std::string band = output + " band " + std::to_string(key.band + 1);
  switch (key.field) {
    case ParamField::Gain:
      return output + " gain";
    case ParamField::Mute:
      return output + " mute";
    case ParamField::Delay:
      return output + " delay";
    case ParamField::Polarity:
      return output + " polarity";
    case ParamField::Volume:
      return "Main volume";
    case ParamField::Recoup:
      return "Recoup";
    case ParamField::Btl:
      return "BTL mode";
    case ParamField::HpfFreq:
      return output + " HPF frequency";
    case ParamField::HpfSlope:
      return output + " HPF slope";
    case ParamField::LpfFreq:
      return output + " LPF frequency";
    case ParamField::LpfSlope:
      return output + " LPF slope";
    case ParamField::LimiterThreshold:
      return output + " limiter threshold";
    case ParamField::LimiterAttack:
      return output + " limiter attack";
    case ParamField::LimiterRelease:
      return output + " limiter release";
    case ParamField::EqFreq:
      return band + " frequency";
    case ParamField::EqQ:
      return band + " Q";
    case ParamField::EqType:
      return band + " type";
    case ParamField::EqGain:
    case ParamField::EqPeqGain:
    case ParamField::EqShelfGain:
      return band + " gain";
    case ParamField::Threshold:
      return "Temperature threshold";
  }
  return paramName(key);
}

// These are the fields of one band, so a drag that touches any of them gets the same step name.
bool isBandField(ParamField f) {
  return f == ParamField::EqFreq || f == ParamField::EqQ || f == ParamField::EqType ||
         f == ParamField::EqGain || f == ParamField::EqPeqGain || f == ParamField::EqShelfGain;
}

}  // namespace

// change.key is a parameter name, and one that findParam doesn't know is used as the step name as
// it stands. A band drag is named by the band alone, because its moves are merged into one step
// whichever band fields they touch.
std::string EditHistory::stepName(const ParamChange& change) {
  const std::optional<ParamKey> key = findParam(change.key);
  if (!key) return change.key;
  if (change.source != ParamSource::Drag) return fieldName(*key);
  if (isBandField(key->field)) {
    return "Drag " + outputTitle(key->output) + " band " + std::to_string(key->band + 1);
  }
  return "Drag " + fieldName(*key);
}

// Merges by key: a key already in the step keeps its first oldValue and takes the new newValue, so
// gain changes 0→3 and then 3→5 become one change 0→5. New keys go at the end, so each key appears
// once, in the order it was first changed.
void EditHistory::add(HistoryStep& step, const ParamChange& change) {
  for (ParamChange& c : step.changes) {
    if (c.key == change.key) {
      c.newValue = change.newValue;
      return;
    }
  }
  step.changes.push_back(change);
}

void EditHistory::record(const ParamChange& change) {
  // Inside a compound step the change only joins the open step. That step is created on the first
  // change with the outermost name, and nothing is pushed or announced until endStep().
  if (depth_ > 0) {
    if (!open_) open_ = HistoryStep{compoundName_, {}, std::nullopt, std::nullopt, 0};
    add(*open_, change);
    return;
  }
  // The moves of one drag come in one run: they continue the step the drag began.
  if (!undo_.empty() && redo_.empty() && !undo_.back().isGroup() && undo_.back().run != 0 &&
      undo_.back().run == change.run) {
    // The merge needs an empty redo side: after an undo, the last undo step is an older one, and
    // the change would be folded into it. Group steps and run 0 never merge.
    add(undo_.back(), change);
    changed();
    return;
  }
  // A change outside a run or a compound step is a step of its own. It carries its run, so later
  // moves of the same drag can join it.
  HistoryStep step{stepName(change), {}, std::nullopt, std::nullopt, change.run};
  add(step, change);
  push(std::move(step));
}

void EditHistory::recordGroup(std::string name, std::string before, std::string after) {
  push(HistoryStep{std::move(name), {}, std::move(before), std::move(after), 0});
}

void EditHistory::beginStep(std::string name) {
  // Only the outermost beginStep names the step and drops any leftover open step; inner calls only
  // count the depth.
  if (depth_++ == 0) {
    compoundName_ = std::move(name);
    open_.reset();
  }
}

void EditHistory::endStep() {
  // An endStep with no compound step open is ignored, and inner ones only count down. When the
  // outermost one closes, the step is pushed only if something changed in it.
  if (depth_ == 0 || --depth_ > 0) return;
  if (open_) push(std::move(*open_));
  open_.reset();
}

void EditHistory::push(HistoryStep step) {
  redo_.clear();
  undo_.push_back(std::move(step));
  // Beyond kMaxSteps the oldest step goes: the 501st push drops the first step.
  if (undo_.size() > kMaxSteps) undo_.erase(undo_.begin());
  changed();
}

void EditHistory::clear() {
  undo_.clear();
  redo_.clear();
  // depth_ is left as it is, so a compound step still open gathers its next changes into a fresh
  // open step.
  open_.reset();
  changed();
}

std::optional<HistoryStep> EditHistory::takeUndo() {
  if (undo_.empty()) return std::nullopt;
  HistoryStep step = std::move(undo_.back());
  undo_.pop_back();
  // The step is copied onto the redo stack and returned; the form's values stay as they are until
  // the caller replays it.
  redo_.push_back(step);
  changed();
  return step;
}

std::optional<HistoryStep> EditHistory::takeRedo() {
  if (redo_.empty()) return std::nullopt;
  HistoryStep step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(step);
  changed();
  return step;
}

std::string EditHistory::undoCaption() const {
  return undo_.empty() ? "Undo" : "Undo " + undo_.back().name;
}

std::string EditHistory::redoCaption() const {
  return redo_.empty() ? "Redo" : "Redo " + redo_.back().name;
}

}  // namespace audiodsp
