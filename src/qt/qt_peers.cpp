#include "qt/qt_peers.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/bitmap.h"

namespace audiodsp {

namespace {

QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<MouseButton> buttonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

size_t utf8Length(const QString& s) {
  return static_cast<size_t>(s.toUtf8().size());
}

// The button a move reports: the one held, else the left one (moves without a button are reported too,
// and handlers that drag keep their own state of whether a drag is on).
MouseButton heldButton(Qt::MouseButtons held) {
  if (held & Qt::RightButton) return MouseButton::Right;
  if (held & Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

}  // namespace

PeerLineEdit::PeerLineEdit(Edit& edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { reportSelection(); });
  connect(this, &QLineEdit::selectionChanged, this, [this] { reportSelection(); });
  connect(this, &QLineEdit::textChanged, this, [this] { takeTextChange(); });
}

void PeerLineEdit::showState() {
  const bool was = mirroring_;
  mirroring_ = true;
  const QString text = qs(edit_.text());
  if (this->text() != text) setText(text);
  const int start = static_cast<int>(edit_.selStart());
  const int length = static_cast<int>(edit_.selLength());
  if (length > 0) {
    setSelection(start, length);
  } else {
    setCursorPosition(start);
  }
  setReadOnly(edit_.readOnly());
  mirroring_ = was;
}

void PeerLineEdit::reportSelection() {
  if (mirroring_) return;
  // The widget is in the middle of an edit (an input method moves the caret before it reports the new
  // text): the text change that follows brings the control along.
  if (text() != qs(edit_.text())) return;
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
  edit_.setSelection(static_cast<size_t>(start), static_cast<size_t>(length));
}

void PeerLineEdit::takeTextChange() {
  if (mirroring_) return;
  const QString was = qs(edit_.text());
  const QString now = text();
  if (now == was) return;
  // What the widget changed: the part between the unchanged head and tail.
  qsizetype head = 0;
  while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
  qsizetype tail = 0;
  while (tail < was.size() - head && tail < now.size() - head &&
         was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  const QString inserted = now.mid(head, now.size() - head - tail);
  const size_t start = utf8Length(was.left(head));
  if (inserted.isEmpty()) {
    edit_.userSetText(now.toStdString());
    edit_.setCaret(start);
  } else {
    edit_.setSelection(start, utf8Length(was.mid(head, was.size() - head - tail)));
    edit_.userInsert(inserted.toStdString());
  }
  // What the key filter dropped leaves the widget again.
  showState();
}

bool PeerLineEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // A key a menu entry of the window has (Ctrl+Z: undo the last change) goes to that entry, not to
    // the field's own text undo: the field commits only on Enter or leaving it, and a band dragged on
    // the graph leaves the focus in a field.
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QAction* action : window()->findChildren<QAction*>()) {
      if (action->isEnabled() && action->shortcuts().contains(pressed)) {
        event->ignore();
        return true;
      }
    }
  }
  return QLineEdit::event(event);
}

void PeerLineEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace:
      edit_.userKey(kKeyBackspace);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      edit_.userKey(kKeyEnter);
      return;
    default:
      break;
  }
  const QString typed = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!command && typed.size() == 1 && typed[0].unicode() >= 0x20 && typed[0].unicode() < 0x7F) {
    edit_.userKey(static_cast<char>(typed[0].unicode()));
    return;
  }
  // Caret moves, selecting, copying: the widget does them and reports the new selection; deleting,
  // cutting and pasting change its text, which then goes to the control.
  QLineEdit::keyPressEvent(event);
}

void PeerLineEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) edit_.userClickAt(static_cast<size_t>(cursorPosition()));
}

PeerImage::PeerImage(Image& image, QWidget* parent) : QWidget(parent), image_(image) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAcceptDrops(true);
}

namespace {

// The first local file a drag carries, or an empty text.
QString droppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void PeerImage::dragEnterEvent(QDragEnterEvent* event) {
  if (image_.takesFileDrops() && !droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PeerImage::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  image_.userDropFile(QFile::encodeName(path).toStdString());
}

void PeerImage::paintEvent(QPaintEvent*) {
  const auto& bitmap = image_.picture();
  if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return;
  const QImage pixels(bitmap->bits(), bitmap->width(), bitmap->height(), bitmap->bytesPerLine(),
                      QImage::Format_RGB888);
  QPainter painter(this);
  painter.drawImage(0, 0, pixels);
}

void PeerImage::mousePressEvent(QMouseEvent* event) {
  if (const auto b = buttonOf(event->button())) {
    const QPoint p = event->position().toPoint();
    image_.userMouseDown(*b, p.x(), p.y());
  }
}

void PeerImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  image_.userMouseMove(heldButton(event->buttons()), p.x(), p.y());
}

void PeerImage::mouseReleaseEvent(QMouseEvent* event) {
  if (const auto b = buttonOf(event->button())) {
    const QPoint p = event->position().toPoint();
    image_.userMouseUp(*b, p.x(), p.y());
  }
}

PeerStatusBar::PeerStatusBar(StatusBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {}

void PeerStatusBar::showPanels() {
  const auto& panels = bar_.panels();
  while (labels_.size() > panels.size()) {
    delete labels_.back();
    labels_.pop_back();
  }
  while (labels_.size() < panels.size()) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(2);
    label->show();
    labels_.push_back(label);
  }
  int left = 0;
  for (size_t i = 0; i < panels.size(); ++i) {
    labels_[i]->setText(qs(panels[i].text));
    // Read as what the bar is and what the panel shows: "Status: Connect COM3".
    const std::string& what = bar_.description().empty() ? bar_.name() : bar_.description();
    const QString shown = qs(panels[i].text).trimmed();
    labels_[i]->setAccessibleName(shown.isEmpty() ? qs(what) : qs(what) + ": " + shown);
    // The last panel takes the rest of the bar, as the system's status bar draws it.
    const int width =
        i + 1 == panels.size() ? std::max(panels[i].width, this->width() - left) : panels[i].width;
    labels_[i]->setGeometry(left, 0, width, height());
    left += panels[i].width;
  }
}

PeerSpinButtons::PeerSpinButtons(SpinButtons& spin, QWidget* parent)
    : QWidget(parent), spin_(spin), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
  }
  nameButtons();
  connect(up_, &QToolButton::clicked, this, [&spin] { spin.userClickUp(); });
  connect(down_, &QToolButton::clicked, this, [&spin] { spin.userClickDown(); });
}

void PeerSpinButtons::nameButtons() {
  const std::string& what = spin_.description().empty() ? spin_.name() : spin_.description();
  up_->setAccessibleName(QString::fromStdString(what + " up"));
  down_->setAccessibleName(QString::fromStdString(what + " down"));
}

void PeerSpinButtons::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace audiodsp
