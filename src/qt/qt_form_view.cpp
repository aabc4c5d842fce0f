/*
 * Mirrors a platform-neutral Form and its controls into Qt widgets, either in a QMainWindow of its
 * own with a menu bar, or embedded in a host widget. build() makes one peer widget or menu action
 * for each control and pushes every property once. After that the form and its controls notify
 * changed(), which applies just the property named. User actions in the widgets go back to the
 * controls through their user* calls. The mirroring_ flag silences those calls while the view
 * itself is setting widget state, so a value the program set is never reported back as a user
 * edit.
 */
#include "qt/qt_form_view.h"

#include <algorithm>
#include <optional>

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include "qt/qt_peers.h"
#include "qt/qt_text_renderer.h"

namespace audiodsp {

namespace {

QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor qc(Color c) {
  return QColor(c.r, c.g, c.b);
}

QStringList itemList(const ListControl& list) {
  QStringList out;
  for (const auto& item : list.items()) out << qs(item);
  return out;
}

Qt::Orientation qtOrientation(const RangeControl& range) {
  return range.orientation() == Orientation::Vertical ? Qt::Vertical : Qt::Horizontal;
}

// The arrow keys move a bar's thumb the way the bar is drawn: right (and up) towards the maximum on a
// horizontal bar, down (and right) on a vertical one, whose minimum is at the top. Qt's scroll bars
// step the other way for left and down, as a scrolled view would move.
std::optional<QAbstractSlider::SliderAction> arrowStep(Qt::Orientation orientation, int key) {
  const bool vertical = orientation == Qt::Vertical;
  switch (key) {
    case Qt::Key_Left:
      return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
      return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_Up:
      // On a vertical bar the minimum is at the top, so Up subtracts a step and Down adds one; on
      // a horizontal bar Up adds and Down subtracts.
      return vertical ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_Down:
      return vertical ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
    default:
      // Any other key gives nullopt, and the slider then handles it as usual.
      return std::nullopt;
  }
}

}  // namespace

QtFormView::QtFormView(Form& form, Kind kind, QWidget* host) : form_(form), kind_(kind), host_(host) {
  if (kind_ == Kind::MainWindow) {
    // The main window has no parent, so the destructor deletes it, and with it every child widget.
    main_ = new QMainWindow();
    main_->setObjectName(qs(form.name()));
    client_ = new QWidget(main_);
    main_->setCentralWidget(client_);
    // Filtering the main window lets eventFilter turn a window close into the form's close.
    main_->installEventFilter(this);
  } else {
    // Embedded, the client widget is a child of the host, so Qt also deletes it when the host
    // goes.
    client_ = new QWidget(host);
  }
  client_->setObjectName(qs(form.name() + "Client"));
  client_->setAutoFillBackground(true);
  build();
  // Kept so the destructor can disconnect it first, before the observers are detached and the
  // widgets deleted.
  focusConnection_ = std::make_unique<QMetaObject::Connection>(
      QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus moves the view makes itself are not reported back to the form as user focus.
        if (mirroring_) return;
        if (Control* c = controlOf(now)) {
          if (form_.focusedControl() != c) form_.userFocus(*c);
          // A control that cannot have the focus (by the program's rules) gives it back.
          if (form_.focusedControl() != c) applyFocus();
        } else if (now == nullptr && QApplication::activeWindow() == window()->window()) {
          form_.clearFocus();
        }
      }));
}

QtFormView::~QtFormView() {
  QObject::disconnect(*focusConnection_);
  for (Control* c : form_.controls()) {
    // Only observers that still point at this view are detached, leaving any that another view has
    // set.
    if (c->observer() == this) c->setObserver(nullptr);
  }
  if (form_.observer() == this) form_.setObserver(nullptr);
  if (main_ != nullptr) {
    main_->removeEventFilter(this);
    // Deleting the main window also deletes client_ and every peer widget, which are its
    // descendants.
    delete main_;
  } else if (!host_.isNull()) {
    // Once the host is gone, host_ reads null and client_ has already been deleted with it as its
    // child. It is therefore deleted here only while the host still exists.
    delete client_;
  }
}

QWidget* QtFormView::window() const {
  return main_ != nullptr ? static_cast<QWidget*>(main_) : client_;
}

QWidget* QtFormView::peer(const Control& control) const {
  const auto it = peers_.find(&control);
  return it == peers_.end() ? nullptr : it->second.widget;
}

QAction* QtFormView::action(const Control& menuItem) const {
  const auto it = peers_.find(&menuItem);
  return it == peers_.end() ? nullptr : it->second.action;
}

Control* QtFormView::controlOf(QWidget* widget) const {
  // Walks up the parent chain, so a child widget inside a peer, such as a combo box's line edit,
  // maps to its control; the nearest peer wins.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const auto it = controls_.find(w);
    if (it != controls_.end()) return it->second;
  }
  return nullptr;
}

void QtFormView::build() {
  form_.setObserver(this);
  // Each peer is placed in its parent's peer through containerOf. A parent must therefore come
  // before its children in controls(), or a child falls back to the client widget.
  for (Control* c : form_.controls()) makePeer(*c);
  // A label that names a list or field is its buddy: screen readers read the label as its name.
  for (Control* c : form_.controls()) {
    auto* label = dynamic_cast<Label*>(c);
    if (label == nullptr || label->focusControl() == nullptr) continue;
    auto* shown = qobject_cast<QLabel*>(peer(*label));
    if (shown != nullptr) shown->setBuddy(peer(*label->focusControl()));
  }
  // Initial values are pushed with mirroring_ set, so the signals that widgets raise while being
  // filled do not reach the controls as user input.
  mirroring_ = true;
  applyFormGeometry();
  applyColors(form_, client_);
  window()->setWindowTitle(qs(form_.caption()));
  for (Control* c : form_.controls()) applyAll(*c);
  mirroring_ = false;
}

QWidget* QtFormView::containerOf(Control* control) const {
  // Null, the form itself, and a parent with no widget (a menu item) all map to the client widget.
  if (control == nullptr || control == &form_) return client_;
  QWidget* w = peer(*control);
  return w != nullptr ? w : client_;
}

void QtFormView::makePeer(Control& control) {
  control.setObserver(this);
  Peer p;
  QWidget* parent = containerOf(control.parent());
  if (auto* item = dynamic_cast<MenuItem*>(&control)) {
    // Menu items exist only in the main-window kind. An embedded form gets no peer for them, and
    // apply() then finds nothing to do for them.
    if (main_ == nullptr) return;
    // An item directly on the form becomes a top-level menu, and its action is the menu's own
    // action.
    if (item->parent() == &form_) {
      p.menu = main_->menuBar()->addMenu(qs(item->caption()));
      p.action = p.menu->menuAction();
    } else {
      const auto it = peers_.find(item->parent());
      // A nested item needs its parent's menu to exist already; otherwise it gets no peer.
      if (it == peers_.end() || it->second.menu == nullptr) return;
      if (item->separator()) {
        p.action = it->second.menu->addSeparator();
      } else {
        p.action = it->second.menu->addAction(qs(item->caption()));
        QList<QKeySequence> keys;
        for (const std::string& k : item->shortcuts()) keys.push_back(QKeySequence::fromString(qs(k)));
        p.action->setShortcuts(keys);
        connect(p.action, &QAction::triggered, this, [item] { item->userClick(); });
      }
    }
    peers_[&control] = p;
    return;
  }
  QWidget* w = nullptr;
  // The tests run in order, and the first type the control matches decides its widget.
  if (dynamic_cast<GroupBox*>(&control)) {
    w = new QGroupBox(parent);
  } else if (dynamic_cast<Panel*>(&control)) {
    w = new QFrame(parent);
  } else if (dynamic_cast<Label*>(&control)) {
    w = new QLabel(parent);
  } else if (dynamic_cast<SpeedButton*>(&control)) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [&control] { control.userClick(); });
    w = b;
  } else if (dynamic_cast<Button*>(&control)) {
    auto* b = new QPushButton(parent);
    connect(b, &QPushButton::clicked, this, [&control] { control.userClick(); });
    w = b;
  } else if (auto* spin = dynamic_cast<SpinButtons*>(&control)) {
    w = new PeerSpinButtons(*spin, parent);
  } else if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
    auto* box = new QComboBox(parent);
    box->setEditable(combo->editable());
    box->setMaxVisibleItems(20);
    // Filtered for the wheel rule in eventFilter.
    box->installEventFilter(this);
    connect(box, &QComboBox::activated, this, [this, combo](int i) {
      if (!mirroring_) combo->userSelect(i);
    });
    if (combo->editable()) {
      connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, combo](const QString& s) {
        if (!mirroring_) combo->userSetText(s.toStdString());
      });
    }
    w = box;
  } else if (auto* list = dynamic_cast<ListBox*>(&control)) {
    auto* box = new QListWidget(parent);
    connect(box, &QListWidget::currentRowChanged, this, [this, list](int row) {
      // row is -1 when the list is cleared or has no current row, and that is not passed on as a
      // selection.
      if (!mirroring_ && row >= 0) list->userSelect(row);
    });
    w = box;
  } else if (auto* edit = dynamic_cast<Edit*>(&control)) {
    w = new PeerLineEdit(*edit, parent);
  } else if (dynamic_cast<Memo*>(&control)) {
    auto* memo = new QPlainTextEdit(parent);
    // Memos are read only, and their text comes only from the control's lines.
    memo->setReadOnly(true);
    w = memo;
  } else if (auto* range = dynamic_cast<RangeControl*>(&control)) {
    QAbstractSlider* slider = nullptr;
    if (dynamic_cast<TrackBar*>(&control)) {
      auto* s = new QSlider(parent);
      s->setTickPosition(QSlider::TicksBelow);
      slider = s;
    } else {
      slider = new QScrollBar(parent);
    }
    // The filter gives sliders and scroll bars the wheel rule and the arrow directions of
    // arrowStep.
    slider->installEventFilter(this);
    connect(slider, &QAbstractSlider::valueChanged, this, [this, range](int v) {
      // valueChanged also fires when apply() sets the value; mirroring_ keeps that from being
      // reported as a user move.
      if (!mirroring_) range->userSetPosition(v);
    });
    connect(slider, &QAbstractSlider::sliderPressed, this, [range] { range->userPress(); });
    connect(slider, &QAbstractSlider::sliderReleased, this, [range] { range->userRelease(); });
    w = slider;
  } else if (dynamic_cast<ProgressBar*>(&control)) {
    auto* bar = new QProgressBar(parent);
    // Percent values are set as they are, on a 0..100 scale.
    bar->setRange(0, 100);
    w = bar;
  } else if (auto* status = dynamic_cast<StatusBar*>(&control)) {
    w = new PeerStatusBar(*status, parent);
  } else if (auto* image = dynamic_cast<Image*>(&control)) {
    w = new PeerImage(*image, parent);
  } else {
    // Any other control gets a plain QWidget.
    w = new QWidget(parent);
  }
  w->setObjectName(qs(control.name()));
  // A control that cannot be focused takes no focus by Tab or by click.
  w->setFocusPolicy(control.focusable() ? Qt::StrongFocus : Qt::NoFocus);
  p.widget = w;
  peers_[&control] = p;
  // The reverse map, from widget to control, is what controlOf and the focus handler use.
  controls_[w] = &control;
}

void QtFormView::changed(Control& control, Property property) {
  const bool was = mirroring_;
  // The flag is saved and restored rather than cleared, because changed() can be reached while
  // build() or applyFocus() already has it set.
  mirroring_ = true;
  apply(control, property);
  mirroring_ = was;
}

void QtFormView::applyAll(Control& control) {
  // Geometry comes first, so orientation and size are set before range and position. Visible comes
  // last, so a widget appears only once its text, items and values are in place.
  for (Property p :
       {Property::Geometry, Property::Text, Property::Color, Property::Font, Property::Hint,
        Property::Description, Property::State, Property::Items, Property::ItemIndex, Property::Selection,
        Property::Range, Property::Position, Property::Lines, Property::Percent, Property::Panels,
        Property::Picture, Property::Enabled, Property::Visible}) {
    apply(control, p);
  }
}

void QtFormView::applyFormGeometry() {
  if (main_ != nullptr) {
    // The form's size includes a frame of kFrameWidth by kFrameHeight, which is taken off for the
    // client area. The main window is then the client area plus the menu bar's height.
    const QSize size(form_.width() - kFrameWidth, form_.height() - kFrameHeight);
    client_->setFixedSize(size);
    main_->setFixedSize(size.width(), size.height() + main_->menuBar()->sizeHint().height());
  } else {
    client_->setFixedSize(form_.width(), form_.height());
  }
}

void QtFormView::applyFocus() {
  Control* focused = form_.focusedControl();
  QWidget* w = focused != nullptr ? peer(*focused) : nullptr;
  const bool was = mirroring_;
  mirroring_ = true;
  if (w != nullptr) {
    w->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* current = QApplication::focusWidget(); current != nullptr && controlOf(current)) {
    current->clearFocus();
  }
  mirroring_ = was;
}

void QtFormView::applyAccessibleName(Control& control) {
  QWidget* w = peer(control);
  if (w == nullptr) return;
  // The text of a field, list or memo is its value, which a screen reader announces on its own; a
  // label is read by what it shows, and by its description only while it shows nothing.
  const bool textIsValue = dynamic_cast<Edit*>(&control) != nullptr ||
                           dynamic_cast<ListControl*>(&control) != nullptr ||
                           dynamic_cast<Memo*>(&control) != nullptr;
  const bool shown = !textIsValue && !control.caption().empty();
  // Order of choice: a label's shown caption, then the description, then any other shown caption,
  // then the hint, then the name. For example, a button captioned OK with description "Confirm"
  // reads as "Confirm", and an edit with neither description nor hint reads as its name.
  const std::string& name = shown && dynamic_cast<Label*>(&control) != nullptr ? control.caption()
                            : !control.description().empty()                   ? control.description()
                            : shown                                            ? control.caption()
                            : !control.hint().empty()                          ? control.hint()
                                                                               : control.name();
  // A caption broken onto two lines ("Broadcast\rMode") reads as one.
  w->setAccessibleName(qs(name).replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' ')));
}

void QtFormView::applyAccessibleDescription(Control& control) {
  QWidget* w = peer(control);
  if (w == nullptr) return;
  // What the control shows only by colour or sign comes first; the hint stays after it.
  const std::string& state = control.state();
  const std::string& hint = control.hint();
  // For example, state "muted" with hint "Channel 1" reads "muted, Channel 1", and either one
  // alone reads as itself.
  w->setAccessibleDescription(qs(state.empty() ? hint : hint.empty() ? state : state + ", " + hint));
}

void QtFormView::applyColors(Control& control, QWidget* w) {
  QPalette pal = w->palette();
  const QColor back = qc(control.color());
  const QColor ink = qc(control.fontColor());
  const bool fieldDefault = control.color() == colors::kButtonFace;  // fields are white unless coloured
  if (dynamic_cast<Button*>(&control)) {
    pal.setColor(QPalette::Button, back);
    pal.setColor(QPalette::ButtonText, ink);
  } else if (dynamic_cast<Edit*>(&control) || dynamic_cast<ListControl*>(&control) ||
             dynamic_cast<Memo*>(&control)) {
    if (!fieldDefault) pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::ButtonText, ink);
  } else if (dynamic_cast<Label*>(&control)) {
    pal.setColor(QPalette::WindowText, ink);
    const Control* under = control.parent();
    // A label fills its background only when its colour differs from its parent's; otherwise it
    // shows through to the parent.
    const bool own = under != nullptr && under->color() != control.color();
    pal.setColor(QPalette::Window, back);
    w->setAutoFillBackground(own);
  } else if (dynamic_cast<Image*>(&control) || dynamic_cast<ProgressBar*>(&control)) {
    // Images and progress bars keep their palette as Qt set it.
    return;
  } else {
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, ink);
    w->setAutoFillBackground(true);
  }
  w->setPalette(pal);
}

void QtFormView::apply(Control& control, Property property) {
  // The form itself has no peer, so its properties go to the window and to the client widget.
  if (&control == &form_) {
    switch (property) {
      case Property::Text:
        window()->setWindowTitle(qs(form_.caption()));
        break;
      case Property::Geometry:
        applyFormGeometry();
        break;
      case Property::Visible:
        // Only a main window is shown or hidden here; an embedded view is shown with its host.
        if (main_ != nullptr) main_->setVisible(form_.visible());
        break;
      case Property::Enabled:
        window()->setEnabled(form_.enabled());
        break;
      case Property::Color:
      case Property::Font:
        applyColors(form_, client_);
        client_->setFont(qtFont(form_.font()));
        break;
      case Property::Focus:
        applyFocus();
        break;
      default:
        break;
    }
    return;
  }
  const auto it = peers_.find(&control);
  if (it == peers_.end()) return;
  const Peer& p = it->second;
  // A menu item's peer is an action, and only its text, visibility and enabled state are applied.
  if (p.action != nullptr) {
    switch (property) {
      case Property::Text:
        if (!p.action->isSeparator()) p.action->setText(qs(control.caption()));
        break;
      case Property::Visible:
        p.action->setVisible(control.visible());
        break;
      case Property::Enabled:
        // A top-level menu is disabled as a menu as well, which greys out the items under it.
        if (p.menu != nullptr) p.menu->setEnabled(control.enabled());
        p.action->setEnabled(control.enabled());
        break;
      default:
        break;
    }
    return;
  }
  QWidget* w = p.widget;
  switch (property) {
    case Property::Visible:
      w->setVisible(control.visible());
      break;
    case Property::Enabled:
      w->setEnabled(control.enabled());
      break;
    case Property::Geometry:
      w->setGeometry(control.left(), control.top(), control.width(), control.height());
      if (auto* range = dynamic_cast<RangeControl*>(&control)) {
        // Both widget kinds made for a RangeControl derive from QAbstractSlider, which is what the
        // static cast relies on.
        auto* slider = static_cast<QAbstractSlider*>(w);
        slider->setOrientation(qtOrientation(*range));
        // The system's vertical bars have their minimum at the top.
        if (dynamic_cast<QSlider*>(w))
          slider->setInvertedAppearance(range->orientation() == Orientation::Vertical);
      }
      // The status bar lays its panels out again for the new size.
      if (auto* status = dynamic_cast<PeerStatusBar*>(w)) status->showPanels();
      break;
    case Property::Text:
      if (auto* box = dynamic_cast<QGroupBox*>(w)) {
        box->setTitle(qs(control.caption()));
      } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        label->setText(qs(control.caption()));
      } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        // A carriage return in a caption breaks it onto a second line ("Broadcast\rMode").
        button->setText(qs(control.caption()).replace(QChar('\r'), QChar('\n')));
      } else if (auto* edit = dynamic_cast<PeerLineEdit*>(w)) {
        edit->showState();
      } else if (auto* combo = dynamic_cast<QComboBox*>(w); combo && combo->isEditable()) {
        // The edit text is set only when it differs, so text the user has just typed is not
        // written back over itself.
        if (combo->currentText() != qs(control.text())) combo->setEditText(qs(control.text()));
      }
      // A caption is one source of the accessible name, so a text change may change the name.
      applyAccessibleName(control);
      break;
    case Property::Color:
    case Property::Font:
      applyColors(control, w);
      w->setFont(qtFont(control.font()));
      break;
    case Property::Hint:
      w->setToolTip(qs(control.hint()));
      applyAccessibleName(control);
      applyAccessibleDescription(control);
      break;
    case Property::State:
      applyAccessibleDescription(control);
      break;
    case Property::Description:
      applyAccessibleName(control);
      if (auto* status = dynamic_cast<PeerStatusBar*>(w)) status->showPanels();
      if (auto* spin = dynamic_cast<PeerSpinButtons*>(w)) spin->nameButtons();
      break;
    case Property::Items:
    case Property::ItemIndex: {
      auto* list = dynamic_cast<ListControl*>(&control);
      if (list == nullptr) break;
      if (auto* combo = dynamic_cast<QComboBox*>(w)) {
        // Only Items rebuilds the entries; ItemIndex moves the selection alone.
        if (property == Property::Items) {
          combo->clear();
          combo->addItems(itemList(*list));
        }
        combo->setCurrentIndex(list->itemIndex());
        // An editable combo with no item selected shows the control's free text instead.
        if (combo->isEditable() && list->itemIndex() < 0) combo->setEditText(qs(control.text()));
      } else if (auto* box = dynamic_cast<QListWidget*>(w)) {
        if (property == Property::Items) {
          box->clear();
          box->addItems(itemList(*list));
        }
        // This raises currentRowChanged, which mirroring_ stops from reaching userSelect.
        box->setCurrentRow(list->itemIndex());
      }
      break;
    }
    case Property::Selection:
    case Property::ReadOnly:
    case Property::MaxLength:
      if (auto* edit = dynamic_cast<PeerLineEdit*>(w)) edit->showState();
      break;
    case Property::Range:
    case Property::Position:
      if (auto* range = dynamic_cast<RangeControl*>(&control)) {
        auto* slider = static_cast<QAbstractSlider*>(w);
        slider->setRange(range->min(), range->max());
        slider->setValue(range->position());
        // A tick per position would run together into a solid bar on a long range.
        if (auto* s = dynamic_cast<QSlider*>(slider))
          s->setTickInterval(std::max(1, (range->max() - range->min()) / 20));
      }
      break;
    case Property::Lines:
      if (auto* memo = dynamic_cast<Memo*>(&control)) {
        QStringList lines;
        for (const auto& line : memo->lines()) lines << qs(line);
        // The lines are joined with newlines and replace the whole text.
        static_cast<QPlainTextEdit*>(w)->setPlainText(lines.join('\n'));
      }
      break;
    case Property::Percent:
      if (auto* bar = dynamic_cast<ProgressBar*>(&control))
        static_cast<QProgressBar*>(w)->setValue(bar->percent());
      break;
    case Property::Panels:
      if (auto* status = dynamic_cast<PeerStatusBar*>(w)) status->showPanels();
      break;
    case Property::Picture:
      // Only a repaint is scheduled here.
      w->update();
      break;
    case Property::Focus:
      // Focus is set for the form as a whole, through applyFocus.
      break;
  }
}

bool QtFormView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    // Scrolling over the window never changes a setting: a list or bar acts on the wheel only while
    // it has the focus; otherwise the wheel goes on to what lies under it.
    auto* w = qobject_cast<QWidget*>(watched);
    // The main window itself is exempt from the wheel rule.
    if (w != nullptr && w != main_ && !w->hasFocus()) {
      event->ignore();
      // Both parts are needed: returning true keeps the unfocused widget from acting, and the
      // ignored state lets Qt pass the wheel on to the parent.
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(watched)) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Only plain or keypad arrows are remapped; with any other modifier the slider's own key
      // handling applies.
      if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
        if (const auto step = arrowStep(slider->orientation(), key->key())) {
          // triggerAction steps by the slider's single step and emits valueChanged, which reaches
          // userSetPosition.
          slider->triggerAction(*step);
          return true;
        }
      }
    }
  }
  if (watched == main_ && event->type() == QEvent::Close) {
    // Closing the window is the form's close: the program decides what happens (it ends the program).
    event->ignore();
    // Qt's own close is ignored, so the window stays unless the form's close handling acts on it.
    form_.close();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace audiodsp
