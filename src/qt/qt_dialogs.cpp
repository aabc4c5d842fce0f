/*
 * Carries out the program's dialog interface with Qt widgets. Message boxes and Yes/No questions
 * use QMessageBox, and both file dialogs share one QFileDialog helper. A list choice uses
 * QInputDialog, and a Form is shown modally inside a QDialog through an embedded form view. Every
 * call blocks in its own exec() until the user answers. showModal hooks the form's onClose only
 * while the dialog runs, then puts the previous handler back.
 */
#include "qt/qt_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/form.h"
#include "qt/qt_form_view.h"

namespace audiodsp {

namespace {

QString qs(const std::string& s) {
  // The size is passed explicitly, so the whole std::string is converted, embedded null bytes
  // included.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::Icon qtIcon(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Information:
      return QMessageBox::Information;
    case DialogIcon::Question:
      return QMessageBox::Question;
    case DialogIcon::Warning:
      return QMessageBox::Warning;
    case DialogIcon::Error:
      return QMessageBox::Critical;
    case DialogIcon::None:
      break;
  }
  // DialogIcon::None, and any value outside the listed cases, gives a box with no icon.
  return QMessageBox::NoIcon;
}

std::optional<std::string> runFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, qs(spec.title));
  dialog.setAcceptMode(mode);
  // Opening accepts only a file that exists, while saving also accepts a new name.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The filter reads as its description alone; its pattern still picks the files.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QtDialogs::filterText(spec));
  if (!spec.defaultExtension.empty()) {
    QString suffix = qs(spec.defaultExtension);
    // A default extension written as ".ext" is handed to Qt as "ext".
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
  }
  if (!spec.defaultName.empty()) dialog.selectFile(qs(spec.defaultName));
  // Saving over an existing file asks Qt's own replace question; "No" goes back to choosing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

QString QtDialogs::filterText(const FileDialogSpec& spec) {
  // An empty pattern matches every file. For example, description "Presets" with pattern "*.pre"
  // gives "Presets (*.pre)", and with no pattern gives "Presets (*)".
  const QString pattern = spec.filterPattern.empty() ? QStringLiteral("*") : qs(spec.filterPattern);
  return qs(spec.filterDescription) + " (" + pattern + ")";
}

void QtDialogs::message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, kMessageTitle, qs(text), QMessageBox::Ok, parent_);
  box.exec();
}

Answer QtDialogs::question(const std::string& title, const std::string& text, DialogIcon icon,
                           Answer defaultButton) {
  QMessageBox box(qtIcon(icon), qs(title), qs(text), QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(defaultButton == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
  // Escape, and closing the box, count as No.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<std::string> QtDialogs::openFile(const FileDialogSpec& spec) {
  return runFileDialog(parent_, spec, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtDialogs::saveFile(const FileDialogSpec& spec) {
  return runFileDialog(parent_, spec, QFileDialog::AcceptSave);
}

std::optional<int> QtDialogs::choose(const std::string& title, const std::string& text,
                                     const std::vector<std::string>& items, int current) {
  QStringList list;
  for (const std::string& item : items) list.push_back(qs(item));
  bool ok = false;
  // The list is not editable, and ok is false when the user cancels.
  const QString chosen = QInputDialog::getItem(parent_, qs(title), qs(text), list, current, false, &ok);
  if (!ok) return std::nullopt;
  // The index is found again by the chosen text, so with duplicate items the first match is
  // returned.
  const qsizetype index = list.indexOf(chosen);
  return index < 0 ? std::nullopt : std::optional<int>(static_cast<int>(index));
}

void QtDialogs::showModal(Form& form) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(form.caption()));
  form.show();
  {
    // The view lives only inside this block, so it is destroyed, and with it the widgets it built,
    // before the dialog that hosts them.
    QtFormView view(form, QtFormView::Kind::Embedded, &dialog);
    dialog.setFixedSize(view.window()->size());
    // The form closing (from a handler) closes the dialog.
    auto previous = form.onClose;
    // The lambda holds the dialog by reference, which is valid only while exec() runs; that is why
    // the handler is restored before the block ends.
    form.onClose = [&dialog, previous] {
      if (previous) previous();
      dialog.reject();
    };
    dialog.exec();
    form.onClose = previous;
  }
}

}  // namespace audiodsp
