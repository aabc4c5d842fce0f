/*
 * Answers the program's dialogs from queues filled beforehand: each dialog is recorded in shown_
 * first, then takes the front entry of its queue of answers, files, choices or modal actions, and
 * throws UnscriptedDialog when that queue is empty. A save dialog may also ask the replace
 * question, which uses a queued answer of its own.
 */
#include "platform/scripted_dialogs.h"

#include <filesystem>

#include "platform/form.h"

namespace audiodsp {

// Messages and questions in the order shown; file, choice and modal records are left out.
std::vector<std::string> ScriptedDialogs::texts() const {
  std::vector<std::string> out;
  for (const DialogRecord& r : shown_) {
    if (r.kind == DialogRecord::Kind::Message || r.kind == DialogRecord::Kind::Question)
      out.push_back(r.text);
  }
  return out;
}

std::vector<std::string> ScriptedDialogs::messages() const {
  std::vector<std::string> out;
  for (const DialogRecord& r : shown_) {
    if (r.kind == DialogRecord::Kind::Message) out.push_back(r.text);
  }
  return out;
}

void ScriptedDialogs::message(const std::string& text) {
  shown_.push_back({DialogRecord::Kind::Message, {}, text});
}

Answer ScriptedDialogs::question(const std::string& title, const std::string& text, DialogIcon icon,
                                 Answer defaultButton) {
  shown_.push_back({DialogRecord::Kind::Question, title, text, icon, defaultButton});
  // The question is recorded before the throw, so shown_ still lists it when no answer is queued.
  if (answers_.empty()) {
    throw UnscriptedDialog("unscripted question \"" + title + "\": \"" + text + "\"");
  }
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

std::optional<std::string> ScriptedDialogs::nextFile(const char* dialog, const FileDialogSpec& spec) {
  if (files_.empty()) {
    throw UnscriptedDialog(std::string("unscripted ") + dialog + " \"" + spec.title + "\" (default name \"" +
                           spec.defaultName + "\")");
  }
  std::optional<std::string> f = std::move(files_.front());
  files_.pop_front();
  return f;
}

std::optional<std::string> ScriptedDialogs::openFile(const FileDialogSpec& spec) {
  shown_.push_back({DialogRecord::Kind::OpenFile, spec.title, spec.defaultName});
  return nextFile("open dialog", spec);
}

std::optional<std::string> ScriptedDialogs::saveFile(const FileDialogSpec& spec) {
  shown_.push_back({DialogRecord::Kind::SaveFile, spec.title, spec.defaultName});
  for (;;) {
    std::optional<std::string> path = nextFile("save dialog", spec);
    if (!path) return path;
    // As the real dialog: a name typed without an extension gets the default one.
    if (!spec.defaultExtension.empty() && !std::filesystem::path(*path).has_extension()) {
      *path += "." + spec.defaultExtension;
    }
    std::error_code ec;
    // A path that does not exist, or whose check fails and sets ec, is returned without asking.
    if (!std::filesystem::exists(*path, ec)) return path;
    // An existing file uses up one queued answer; any answer but Yes takes the next queued file
    // and asks again, so a script that refuses a replace needs a further file.
    if (question(kReplaceQuestionTitle, replaceQuestionText(*path), DialogIcon::Warning, Answer::No) ==
        Answer::Yes) {
      return path;
    }
  }
}

std::optional<int> ScriptedDialogs::choose(const std::string& title, const std::string& text,
                                           const std::vector<std::string>& items, int current) {
  shown_.push_back({DialogRecord::Kind::Choice, title, text});
  if (choices_.empty()) throw UnscriptedDialog("unscripted choice \"" + title + "\": \"" + text + "\"");
  std::optional<int> c = choices_.front();
  choices_.pop_front();
  // A queued index outside items, such as 3 for 3 items, is a script error; a queued nullopt
  // passes through.
  if (c && (*c < 0 || *c >= static_cast<int>(items.size()))) {
    throw UnscriptedDialog("scripted choice " + std::to_string(*c) + " is not one of the " +
                           std::to_string(items.size()) + " items");
  }
  (void)current;
  return c;
}

void ScriptedDialogs::showModal(Form& form) {
  shown_.push_back({DialogRecord::Kind::Modal, form.caption(), {}});
  if (modalActs_.empty()) return;
  // Shown as the real dialog shows it, so its controls take the operator's clicks.
  form.show();
  // The action leaves the queue before it runs, so a nested showModal inside it takes the next
  // one.
  const std::function<void(Form&)> act = std::move(modalActs_.front());
  modalActs_.pop_front();
  act(form);
}

}  // namespace audiodsp
