#pragma once
// Driving the real window in tests as an operator would: Qt input events to its widgets, and the
// message boxes it opens read and closed.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

namespace audiodsp::test {

// Closes every message box the program opens, as an operator would after reading it, and keeps
// what each one said.
class MessageBoxReader {
 public:
  MessageBoxReader() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        texts.push_back(box->text().toStdString());
        titles.push_back(box->windowTitle().toStdString());
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
      }
    });
    timer_.start();
  }
  std::vector<std::string> texts;
  std::vector<std::string> titles;

 private:
  QTimer timer_;
};

inline void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

inline void key(QWidget* w, int code, const QString& text = {}, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent press(QEvent::KeyPress, code, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, code, mods, text);
  QApplication::sendEvent(w, &release);
}

// Clicks into the field, selects all, types the text (digits and '.') and presses Enter, all as key events.
inline void typeAndEnter(QLineEdit* field, const std::string& text) {
  click(field);
  key(field, Qt::Key_A, "a", Qt::ControlModifier);
  for (char ch : text)
    key(field, ch >= '0' && ch <= '9' ? Qt::Key_0 + (ch - '0') : Qt::Key_Period, QString(QChar(ch)));
  key(field, Qt::Key_Return, "\r");
}

}  // namespace audiodsp::test
