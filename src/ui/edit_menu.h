#pragma once
// The "Edit" menu: undo and redo of every change made in the window, and the A/B comparison.
//
// Every parameter the operator changes (typed, stepped, chosen, slid, clicked or dragged) is recorded
// in the form's EditHistory from the parameter-changed events; a preset recall and a group loaded to
// the device are recorded whole. Undoing a change gives the old value back through the one edit path,
// so the device gets the frames an edit back to that value sends; undoing a whole group writes the
// group that was there before as "load one group to DV" writes a file. Any other group that becomes
// the editor's (the group read at connect, a file opened, the initial data) starts a new history.
//
// "Store as A" keeps the editor's group; "A/B" then swaps the editor's group with the kept one,
// changing (and sending) only the blocks in which the two differ. The swap is a step of the history.
#include <optional>

#include "model/param_model.h"
#include "session/device_session.h"
#include "shell/window_shell.h"
#include "ui/edit_history.h"

namespace audiodsp {

class MainForm;
class GroupFiles;

class EditMenu : public FormPart {
 public:
  EditMenu(MainForm& form, GroupFiles& files);

  void undo();
  void redo();
  void storeA();
  void switchAB();
  // Which group the editor shows since the last A/B: 'A' or 'B'; 0 before any.
  char showing() const { return showing_; }
  const std::optional<ParamModel>& other() const { return other_; }

 private:
  void changed(const ParamChange& change);
  void groupApplied(const std::string& text);
  void replay(const HistoryStep& step, bool back);
  void updateMenu();

  MainForm& f_;
  GroupFiles& files_;
  bool replaying_ = false;
  std::optional<Exchange> exchange_;  // the exchange under way
  std::string groupBefore_;           // the group when a recall or group load began
  std::optional<ParamModel> other_;   // A, or B while A is shown
  char showing_ = 0;
};

}  // namespace audiodsp
