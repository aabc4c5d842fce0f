#pragma once
// The window's undo and redo history. A step is either a set of parameter changes (their keys with
// the values before and after) or a whole group written to the device (the group before and after, as
// the hex text of a group frame). Changes that share a run (the moves of one drag) make one step, and
// so does everything recorded between beginStep() and endStep(); every other change is a step of its
// own.
//
// Grouping several changes into one step, for an action that makes many (an EQ import, "0 dB"):
//
//   {
//     EditHistory::Compound step = form.history.compound("Import High EQ");
//     for (...) form.frames.edit(key, value);  // each change lands in the one step
//   }                                          // the step closes here
//
// or history.beginStep("Import High EQ") ... history.endStep(). Steps may nest; the outermost names
// the step. A compound step in which nothing changed leaves no step behind.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/param_change.h"

namespace audiodsp {

struct HistoryStep {
  std::string name;  // "High band 3 gain", "Drag High band 3", "preset recall"
  // Parameter changes, one per key in the order first changed: the value before the step and after it.
  std::vector<ParamChange> changes;
  // A group written whole: the group frame texts before and after.
  std::optional<std::string> groupBefore, groupAfter;
  uint32_t run = 0;  // the run its changes came in (0 for compound and group steps)

  bool isGroup() const { return groupBefore.has_value(); }
};

class EditHistory {
 public:
  // Told whenever a step came, went or moved between undo and redo (the menu captions follow it).
  std::function<void()> onChanged;

  // Older steps fall off the end beyond this many.
  static constexpr size_t kMaxSteps = 500;

  // A parameter change the operator made; the redo steps go.
  void record(const ParamChange& change);
  // A group written to the device whole (a preset recall, a group file loaded).
  void recordGroup(std::string name, std::string before, std::string after);

  void beginStep(std::string name);
  void endStep();
  class Compound {
   public:
    Compound(EditHistory& history, std::string name) : history_(&history) {
      history.beginStep(std::move(name));
    }
    Compound(Compound&& other) noexcept : history_(other.history_) { other.history_ = nullptr; }
    Compound(const Compound&) = delete;
    Compound& operator=(const Compound&) = delete;
    Compound& operator=(Compound&&) = delete;
    ~Compound() {
      if (history_) history_->endStep();
    }

   private:
    EditHistory* history_;
  };
  [[nodiscard]] Compound compound(std::string name) { return Compound(*this, std::move(name)); }

  // A new history: nothing to undo or redo (a connect, a file opened).
  void clear();

  const HistoryStep* nextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const HistoryStep* nextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  size_t undoCount() const { return undo_.size(); }
  size_t redoCount() const { return redo_.size(); }
  // The step to undo, moved over to the redo side; the caller puts the values back.
  std::optional<HistoryStep> takeUndo();
  // The step to redo, moved back to the undo side; the caller sets the values again.
  std::optional<HistoryStep> takeRedo();

  // The menu captions: "Undo High band 3 gain", or "Undo" when there is nothing to undo.
  std::string undoCaption() const;
  std::string redoCaption() const;

  // The step name of a change: "High band 3 gain", "Main volume", "Drag High band 3".
  static std::string stepName(const ParamChange& change);

 private:
  void push(HistoryStep step);
  void changed() const {
    if (onChanged) onChanged();
  }
  static void add(HistoryStep& step, const ParamChange& change);

  std::vector<HistoryStep> undo_, redo_;
  int depth_ = 0;                    // open compound steps
  std::string compoundName_;         // the outermost one's name
  std::optional<HistoryStep> open_;  // its step, once something changed in it
};

}  // namespace audiodsp
