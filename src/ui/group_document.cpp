/*
 * Keeps the group image shown by the editors in step with a group file on disk. It handles the
 * File menu's open, save, save-as and send, and a title that shows the file name, slot and a "*".
 * saved_ is the baseline that f_.groupImage is compared with; open, write, some group-applied
 * events and, without a file, disconnecting reset it. A file holds either one group line (slot_ 0)
 * or a bank of kBankGroups lines, where slot n is line n−1. Connecting without an open port,
 * opening a file and quitting all ask before unsaved edits are dropped.
 */
#include "ui/group_document.h"

#include <filesystem>

#include "model/group_file_format.h"
#include "presets/group_files.h"
#include "protocol/frame_codec.h"
#include "ui/main_form.h"

namespace audiodsp {
namespace {

// The index given to hexByteAt to read a stored line's address byte.
constexpr size_t kAddressByte = 3;

std::vector<std::string> slotNames() {
  std::vector<std::string> names;
  // Names start at "Group 1", while choose returns a 0-based index. Picking "Group 3" gives 2,
  // which becomes slot 3 and line index 2.
  for (size_t n = 1; n <= kBankGroups; ++n) names.push_back("Group " + std::to_string(n));
  return names;
}

FileDialogSpec dialogSpec(const char* title, const std::optional<std::string>& path) {
  const std::string name = path ? std::filesystem::path(*path).filename().string() : kGroupFileName;
  return FileDialogSpec{title, name, kGroupFileFilter, "", ""};
}

}  // namespace

GroupDocument::GroupDocument(MainForm& form, GroupFiles& files) : f_(form), files_(files) {
  FormControls& c = f_.c;
  c.Open1->onClick = [this] { open(); };
  c.Save1->onClick = [this] { save(); };
  c.SaveAs1->onClick = [this] { saveAs(); };
  c.Send1->onClick = [this] { sendToDevice(); };
  c.Send1->setEnabled(false);
  // The baseline starts as the current image, so a fresh window has no unsaved edits.
  saved_ = f_.groupImage;

  SessionEvents& events = f_.session.events;
  events.paramChanged.add([this](const ParamChange&) { updateTitle(); });
  events.groupApplied.add([this](const std::string&) { groupApplied(); });
  events.connection.add([this](ConnectionState state) {
    f_.c.Send1->setEnabled(state == ConnectionState::Connected);
    // What was edited while connected, the device has.
    if (state == ConnectionState::Disconnected && !path_) saved_ = f_.groupImage;
    updateTitle();
  });
  f_.form.onCloseQuery = [this] { return mayDiscard(kUnsavedOnQuit); };
  // Connecting shows the device's group in place of the editors' one.
  f_.commands.connect = [this, connect = f_.commands.connect] {
    if (!f_.portOpen() && !mayDiscard(kUnsavedOnConnect)) return;
    if (connect) connect();
  };
  updateTitle();
}

bool GroupDocument::unsaved() const {
  if (f_.groupImage == saved_) return false;
  // A difference counts only when a file is open or the port is closed. While connected without a
  // file, the device already has the edits.
  return path_.has_value() || !f_.portOpen();
}

bool GroupDocument::mayDiscard(const char* question) {
  // The question defaults to No; only a Yes lets the caller drop the edits.
  return !unsaved() ||
         f_.dialogs.question("Notice", question, DialogIcon::Question, Answer::No) == Answer::Yes;
}

void GroupDocument::open() {
  if (!mayDiscard(kUnsavedOnOpen)) return;
  const std::optional<std::string> path = f_.dialogs.openFile(dialogSpec("Open group file", path_));
  if (!path) return;
  const FileLines file = readFileLines(*path);
  if (file.status == FileLines::Status::Unreadable) {
    f_.dialogs.message(readFailedText(*path, file.reason));
    return;
  }
  std::optional<std::string> text;
  int slot = 0;
  if (file.status == FileLines::Status::Ok) {
    text = groupFileText(file.lines);
    // A file that is not one group but is a bank asks for a slot. Cancelling returns before
    // anything changes.
    if (!text && isBankFile(file.lines)) {
      const std::optional<int> chosen = f_.dialogs.choose(kChooseGroupTitle, kChooseOpenText, slotNames(), 0);
      if (!chosen) return;
      slot = *chosen + 1;
      text = file.lines[static_cast<size_t>(*chosen)];
    }
  }
  if (!text) {
    f_.dialogs.message(kFileDamaged);
    return;
  }
  // While opening_ is set, groupApplied leaves path_ and saved_ alone; they are set from the
  // opened file just after.
  opening_ = true;
  f_.closePanel();
  f_.applyImage(*text);
  opening_ = false;
  path_ = *path;
  slot_ = slot;
  // The file's own address, or 0 when it cannot be read. write reuses it as long as a file is
  // open.
  address_ = hexByteAt(*text, kAddressByte).value_or(0);
  saved_ = f_.groupImage;
  updateTitle();
}

std::string GroupDocument::replyLine(int slot, uint8_t address) const {
  // Slot 0 is written with the current-group command, a bank slot with the stored-group command;
  // the slot goes into the frame as well.
  const uint8_t command = slot == 0 ? kCmdCurrentGroup : kCmdStoredGroup;
  return toHex(buildFrame(address, kTypeData, static_cast<uint8_t>(slot), command, 0, f_.groupImage));
}

bool GroupDocument::write(const std::string& path, int slot, std::optional<std::vector<std::string>> bank) {
  // With a file open, the file's address is used. Without one, the address is 0 for a broadcast
  // target or the target's wire address.
  uint8_t address = path_ ? address_ : (f_.session.target().broadcast ? 0 : f_.session.target().wire());
  std::vector<std::string> lines;
  if (slot == 0) {
    lines = {replyLine(0, address)};
  } else {
    if (!bank) {
      // The bank is read again: the other 19 groups are written back as the file has them now.
      const FileLines file = readFileLines(path);
      if (file.status != FileLines::Status::Ok || !isBankFile(file.lines)) {
        const std::string why =
            file.status == FileLines::Status::Ok ? bankFileProblem(file.lines) : file.reason;
        f_.dialogs.message(saveFailedText(path, why.empty() ? kFileDamaged : why));
        return false;
      }
      bank = file.lines;
    }
    std::string& line = (*bank)[static_cast<size_t>(slot - 1)];
    address = hexByteAt(line, kAddressByte).value_or(address);
    line = replyLine(slot, address);
    lines = std::move(*bank);
  }
  const std::string failure = writeFileLines(path, lines);
  if (!failure.empty()) {
    f_.dialogs.message(saveFailedText(path, failure));
    return false;
  }
  path_ = path;
  slot_ = slot;
  address_ = address;
  saved_ = f_.groupImage;
  updateTitle();
  return true;
}

void GroupDocument::save() {
  if (!path_) {
    saveAs();
    return;
  }
  // Rewrites the same path and slot. For a bank, the nullopt makes write read the file again.
  write(*path_, slot_, std::nullopt);
}

void GroupDocument::saveAs() {
  const std::optional<std::string> path = f_.dialogs.saveFile(dialogSpec("Save group file as", path_));
  if (!path) return;
  // An existing bank file takes the group into one of its slots; anything else becomes a group file.
  std::error_code ec;
  if (std::filesystem::exists(*path, ec)) {
    const FileLines file = readFileLines(*path);
    if (file.status == FileLines::Status::Ok && isBankFile(file.lines)) {
      // The preselected slot is the current one when saving again to the same bank, otherwise the
      // first.
      const int current = path_ == path && slot_ > 0 ? slot_ - 1 : 0;
      const std::optional<int> chosen =
          f_.dialogs.choose(kChooseGroupTitle, kChooseSaveText, slotNames(), current);
      if (!chosen) return;
      write(*path, *chosen + 1, file.lines);
      return;
    }
  }
  write(*path, 0, std::nullopt);
}

void GroupDocument::sendToDevice() {
  // The menu item is enabled only while connected, and this check also covers a call with the port
  // closed.
  if (!f_.portOpen()) return;
  files_.sendGroup(f_.groupFrameText());
}

void GroupDocument::groupApplied() {
  if (!opening_) {
    // A group from the device: without a file it is what the device has; with one, the file keeps its
    // name as long as the device's group is the file's.
    if (!path_) {
      saved_ = f_.groupImage;
    } else if (f_.session.state() == ConnectionState::Handshake && f_.groupImage != saved_) {
      path_.reset();
      slot_ = 0;
      saved_ = f_.groupImage;
    }
  }
  updateTitle();
}

void GroupDocument::updateTitle() {
  // With a.txt open at slot 3 and unsaved edits, the title reads "Audio  - a.txt #3 *".
  std::string title = "Audio ";
  if (path_) {
    title += " - " + std::filesystem::path(*path_).filename().string();
    if (slot_ > 0) title += " #" + std::to_string(slot_);
  }
  if (unsaved()) title += " *";
  f_.form.setCaption(title);
}

}  // namespace audiodsp
