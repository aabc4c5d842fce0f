#include "qt/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <string>

#include "qt_app.h"

namespace audiodsp {
namespace {

// What an open file dialog offers in its file type list, read while it is shown; then it is cancelled.
struct FileTypeReader {
  FileTypeReader() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) shown = types->currentText();
        filters = dialog->nameFilters();
        dialog->reject();
      }
    });
    timer.start();
  }
  QTimer timer;
  QString shown;
  QStringList filters;
};

TEST(QtDialogsTest, FileDialogsShowTheFilterDescriptionAloneAndListEveryFile) {
  test::qtApp();
  QtDialogs dialogs;
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    FileTypeReader reader;
    const FileDialogSpec spec{"", "K_7146", "K_7146文档", "", ""};
    EXPECT_EQ(save ? dialogs.saveFile(spec) : dialogs.openFile(spec), std::nullopt);
    EXPECT_EQ(reader.shown.toStdString(), "K_7146文档");
    EXPECT_EQ(reader.filters, QStringList{"K_7146文档 (*)"});  // the pattern still lists every file
  }
}

}  // namespace
}  // namespace audiodsp
