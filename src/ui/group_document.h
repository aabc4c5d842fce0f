#pragma once
// The editors' group as a document: "Open group file…" puts a group file, or one group of a bank file,
// into the editors and the graph without sending anything; "Save group file" and "Save group file as…"
// write the editors' group as a device's reply line for it, into a group file or into one slot of a
// bank file (the other 19 lines kept as they were); "Send to device" writes it to the connected
// device as "load one group to DV" writes a file. All of it works without a device.
//
// The title bar names the file and marks unsaved changes. Quitting, opening another file or
// connecting (which shows the device's group instead) asks first while there are any. Without a file
// the group counts as unsaved only for changes made while no device had them.
#include <optional>
#include <string>

#include "model/group_image.h"
#include "session/device_session.h"
#include "shell/window_shell.h"

namespace audiodsp {

class MainForm;
class GroupFiles;

inline constexpr const char* kUnsavedOnQuit = "The group has unsaved changes. Quit without saving them?";
inline constexpr const char* kUnsavedOnOpen =
    "The group has unsaved changes. Open another group without saving them?";
inline constexpr const char* kUnsavedOnConnect =
    "The group has unsaved changes. Connect and show the device's group without saving them?";
inline constexpr const char* kChooseGroupTitle = "Bank file";
inline constexpr const char* kChooseOpenText = "Which of the bank file's 20 groups?";
inline constexpr const char* kChooseSaveText = "Into which of the bank file's 20 groups?";

class GroupDocument : public FormPart {
 public:
  GroupDocument(MainForm& form, GroupFiles& files);

  void open();
  void save();
  void saveAs();
  void sendToDevice();

  // The file the group came from or went to last; its bank slot (1..20), 0 for a group file.
  const std::optional<std::string>& path() const { return path_; }
  int slot() const { return slot_; }
  bool unsaved() const;

 private:
  // Whether whatever is about to replace the group may: no unsaved changes, or the operator says so.
  bool mayDiscard(const char* question);
  bool write(const std::string& path, int slot, std::optional<std::vector<std::string>> bank);
  std::string replyLine(int slot, uint8_t address) const;
  void groupApplied();
  void updateTitle();

  MainForm& f_;
  GroupFiles& files_;
  std::optional<std::string> path_;
  int slot_ = 0;
  uint8_t address_ = 0;   // the address byte of the file's line
  GroupImage saved_{};    // the group as the file (or, without one, the device) has it
  bool opening_ = false;  // a file's group is being applied
};

}  // namespace audiodsp
