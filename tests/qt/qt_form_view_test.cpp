/*
 * Drives Forms of audiodsp controls through QtFormView and checks both directions of the mirror.
 * Property changes on a Control must show on its Qt peer widget or QAction. Input sent to a peer
 * (keys, paste, input-method commits, accessibility text, wheel, mouse, drops, menu triggers,
 * window close) must reach the Control's handlers. The small Window builds one control of each
 * kind and is rebuilt per case where cases must stay apart. MainWindow wires the real MainForm to
 * a VirtualLoop, ScriptedDialogs and a simulated serial line, so names, undo and band fields can
 * be checked on the full window. Peers are fetched with view->peer or view->action and downcast to
 * the expected Qt type.
 */
#include "qt/qt_form_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "link/port_source.h"
#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/scripted_dialogs.h"
#include "platform/virtual_loop.h"
#include "qt/qt_peers.h"
#include "qt_app.h"
#include "sim/sim_serial_device.h"
#include "sim/virtual_line.h"
#include "ui/main_form.h"

namespace audiodsp {
namespace {

// A small window with one control of every kind.
struct Window {
  // Builds the form first and wraps it in a QtFormView last, so the view is made from a form that
  // already holds every control, caption and status panel.
  Window() {
    form.setBounds(0, 0, 400, 339);
    box = &form.add<GroupBox>("Box");
    box->setBounds(5, 5, 300, 200);
    // Controls given box as their parent are children of the group box; the first test checks this
    // through their peers' parent widgets.
    label = &form.add<Label>("Lbl", box);
    button = &form.add<Button>("Btn", box);
    edit = &form.add<Edit>("Ed", box);
    combo = &form.add<ComboBox>("Cb", box);
    list = &form.add<ListBox>("Lb");
    track = &form.add<TrackBar>("Tb");
    scroll = &form.add<ScrollBar>("Sb");
    progress = &form.add<ProgressBar>("Pb");
    status = &form.add<StatusBar>("St");
    image = &form.add<Image>("Img");
    memo = &form.add<Memo>("Memo");
    // Menu items are controls too: Exit1 under FileMenu becomes the single entry of the File menu
    // in the menu bar.
    menu = &form.add<MenuItem>("FileMenu");
    menu->setCaption("File");
    exit = &form.add<MenuItem>("Exit1", menu);
    exit->setCaption("Exit");
    for (Control* c : form.controls()) {
      // Every control but the box and the two menu entries gets the same bounds, which the
      // geometry check reads back from the edit's peer as QRect(10, 20, 80, 21).
      if (c != box && c != menu && c != exit) c->setBounds(10, 20, 80, 21);
    }
    // The one status panel, 120 wide, is the panel the status-panels case rewrites at index 0.
    status->addPanel(120, "Disconnect");
    view = std::make_unique<QtFormView>(form);
  }
  template <class W>
  W* peer(const Control& c) const {
    // dynamic_cast yields nullptr when the peer is of another widget type than W.
    return dynamic_cast<W*>(view->peer(c));
  }

  // Declared first so it exists before the constructor body adds controls, and destroyed after
  // view, which is declared last and so goes first.
  Form form{"TTest", "Audio "};
  GroupBox* box;
  Label* label;
  Button* button;
  Edit* edit;
  ComboBox* combo;
  ListBox* list;
  TrackBar* track;
  ScrollBar* scroll;
  ProgressBar* progress;
  StatusBar* status;
  Image* image;
  Memo* memo;
  MenuItem* menu;
  MenuItem* exit;
  // Held by pointer so it can be created at the end of the constructor body, once the form is
  // filled.
  std::unique_ptr<QtFormView> view;
};

// The whole main window on a simulated line, shown through its Qt peers.
struct MainWindow {
  // Members are built in declaration order: loop, dialogs and line come before the device that
  // uses them, MainForm gets four of them through its FormEnvironment, and the view wraps
  // main.form last.
  VirtualLoop loop;
  ScriptedDialogs dialogs;
  VirtualLine line{SimConfig{}};
  SimSerialDevice wire{loop, line};
  FixedPortSource ports{{{"COM3", "/dev/ttyUSB0", ""}}};
  MainForm main{FormEnvironment{loop, dialogs, wire, ports}};
  QtFormView view{main.form};
};

class QtFormViewTest : public ::testing::Test {
 protected:
  // The application must exist before the window's widgets: ctest runs each test in a process of its own.
  QApplication& app = test::qtApp();
  Window w;
};

TEST_F(QtFormViewTest, WindowHasCaptionClientSizeMenusAndParentsAsTheControls) {
  QMainWindow* main = w.view->mainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), "Audio ");
  // The form's bounds of 400 by 339 are the outer size; the central widget gets them less
  // QtFormView::kFrameWidth and kFrameHeight.
  EXPECT_EQ(main->centralWidget()->size(),
            QSize(400 - QtFormView::kFrameWidth, 339 - QtFormView::kFrameHeight));
  const auto menus = main->menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), "File");
  ASSERT_EQ(menus[0]->menu()->actions().size(), 1);
  EXPECT_EQ(menus[0]->menu()->actions()[0]->text(), "Exit");
  // A control with box as parent sits in the box's peer, one added without a parent sits directly
  // on the central widget.
  EXPECT_EQ(w.view->peer(*w.edit)->parentWidget(), w.view->peer(*w.box));
  EXPECT_EQ(w.view->peer(*w.list)->parentWidget(), main->centralWidget());
  // Geometry is relative to the parent peer: the edit's 10,20 lies inside the group box, not the
  // window.
  EXPECT_EQ(w.view->peer(*w.edit)->geometry(), QRect(10, 20, 80, 21));
}

// Each case changes one property of one control and reads it back off the peer.
struct MirrorCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* what;
  // Applied to a freshly built Window.
  std::function<void(Window&)> change;
  // Reads the peer back and says whether it shows the change.
  std::function<bool(Window&)> shown;
};

TEST_F(QtFormViewTest, PeersMirrorEveryPropertyChange) {
  // A 4 by 3 bitmap filled with red, so the picture case can test two opposite corners.
  auto bits = std::make_shared<Bitmap>(4, 3, colors::kRed);
  const MirrorCase cases[] = {
      {"box caption", [](Window& x) { x.box->setCaption("search result :"); },
       [](Window& x) { return x.peer<QGroupBox>(*x.box)->title() == "search result :"; }},
      {"label caption", [](Window& x) { x.label->setCaption("32 °C"); },
       [](Window& x) { return x.peer<QLabel>(*x.label)->text() == QString::fromUtf8("32 °C"); }},
      {"button caption and accessible name", [](Window& x) { x.button->setCaption("Disconnect"); },
       [](Window& x) {
         auto* b = x.peer<QPushButton>(*x.button);
         return b->text() == "Disconnect" && b->accessibleName() == "Disconnect";
       }},
      {"nameless control is named after itself", [](Window&) {},
       [](Window& x) { return x.view->peer(*x.image)->accessibleName() == "Img"; }},
      {"button colour", [](Window& x) { x.button->setColor(colors::kLightYellow); },
       [](Window& x) {
         return x.peer<QPushButton>(*x.button)->palette().color(QPalette::Button) == QColor(255, 255, 128);
       }},
      {"label font colour", [](Window& x) { x.label->setFontColor(colors::kRed); },
       [](Window& x) {
         return x.peer<QLabel>(*x.label)->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
       }},
      {"hidden", [](Window& x) { x.button->hide(); },
       [](Window& x) { return x.view->peer(*x.button)->isHidden(); }},
      {"disabled box", [](Window& x) { x.box->setEnabled(false); },
       [](Window& x) { return !x.view->peer(*x.box)->isEnabled() && !x.view->peer(*x.edit)->isEnabled(); }},
      {"geometry", [](Window& x) { x.track->setBounds(7, 8, 150, 30); },
       [](Window& x) { return x.view->peer(*x.track)->geometry() == QRect(7, 8, 150, 30); }},
      {"hint", [](Window& x) { x.edit->setHint("band 1 frequency"); },
       [](Window& x) { return x.view->peer(*x.edit)->toolTip() == "band 1 frequency"; }},
      {"edit text and selection",
       [](Window& x) {
         x.edit->setText("1250");
         x.edit->setSelection(1, 2);
       },
       [](Window& x) {
         auto* e = x.peer<QLineEdit>(*x.edit);
         // setSelection takes a start and a length: (1, 2) on 1250 selects two characters from
         // index 1, so the selected text is 25.
         return e->text() == "1250" && e->selectionStart() == 1 && e->selectedText() == "25";
       }},
      {"combo items and selection",
       [](Window& x) {
         x.combo->setItems({"COM1", "COM3"});
         x.combo->setItemIndex(1);
       },
       [](Window& x) {
         auto* c = x.peer<QComboBox>(*x.combo);
         return c->count() == 2 && c->itemText(0) == "COM1" && c->currentIndex() == 1;
       }},
      {"list items and selection",
       [](Window& x) {
         x.list->setItems({"a", "b", "c"});
         x.list->setItemIndex(2);
       },
       [](Window& x) {
         auto* l = x.peer<QListWidget>(*x.list);
         return l->count() == 3 && l->currentRow() == 2;
       }},
      {"track bar range, position, vertical",
       [](Window& x) {
         x.track->setRange(0, 60);
         x.track->setPosition(42);
         x.track->setOrientation(Orientation::Vertical);
       },
       [](Window& x) {
         auto* s = x.peer<QSlider>(*x.track);
         // A vertical bar also has invertedAppearance set, so its minimum is drawn at the top, as
         // the arrow-key test relies on.
         return s->minimum() == 0 && s->maximum() == 60 && s->value() == 42 &&
                s->orientation() == Qt::Vertical && s->invertedAppearance();
       }},
      {"scroll bar position", [](Window& x) { x.scroll->setPosition(77); },
       [](Window& x) { return x.peer<QScrollBar>(*x.scroll)->value() == 77; }},
      {"progress", [](Window& x) { x.progress->setPercent(35); },
       [](Window& x) { return x.peer<QProgressBar>(*x.progress)->value() == 35; }},
      {"status panels", [](Window& x) { x.status->setPanelText(0, "Connect"); },
       [](Window& x) {
         // The status bar's peer is a PeerStatusBar holding one label per panel.
         auto* s = dynamic_cast<PeerStatusBar*>(x.view->peer(*x.status));
         return s->panelLabels().size() == 1 && s->panelLabels()[0]->text() == "Connect";
       }},
      {"field named by its description, not by its value",
       [](Window& x) {
         x.edit->setText("19.7");
         // The field's value changes while its accessible name stays the description; the next
         // case shows that without one the control's own name Ed is used.
         x.edit->setDescription("Band 1 frequency");
       },
       [](Window& x) { return x.view->peer(*x.edit)->accessibleName() == "Band 1 frequency"; }},
      {"undescribed field named by its control, not by its value", [](Window& x) { x.edit->setText("19.7"); },
       [](Window& x) { return x.view->peer(*x.edit)->accessibleName() == "Ed"; }},
      {"memo lines",
       [](Window& x) {
         // Lines are joined with one newline each and none after the last.
         x.memo->setLines({"one", "two"});
       },
       [](Window& x) { return x.peer<QPlainTextEdit>(*x.memo)->toPlainText() == "one\ntwo"; }},
      {"menu entry caption and enabled",
       [](Window& x) {
         x.exit->setCaption("Quit");
         x.exit->setEnabled(false);
       },
       [](Window& x) {
         // A menu item has a QAction rather than a widget peer, reached through view->action.
         return x.view->action(*x.exit)->text() == "Quit" && !x.view->action(*x.exit)->isEnabled();
       }},
      {"form caption", [](Window& x) { x.form.setCaption("Audio 2"); },
       [](Window& x) { return x.view->mainWindow()->windowTitle() == "Audio 2"; }},
      {"picture shown pixel for pixel", [bits](Window& x) { x.image->setPicture(bits); },
       [](Window& x) {
         QWidget* p = x.view->peer(*x.image);
         // Resized to the bitmap's own 4 by 3 before grabbing, so pixels 0,0 and 3,2 of the shot
         // are the picture's corners.
         p->resize(4, 3);
         const QImage shot = p->grab().toImage();
         return shot.pixelColor(0, 0) == QColor(255, 0, 0) && shot.pixelColor(3, 2) == QColor(255, 0, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own Window, so a disabled box or hidden button from one case cannot leak
    // into the next.
    Window fresh;
    c.change(fresh);
    EXPECT_TRUE(c.shown(fresh));
  }
}

// Sends only a KeyPress, synchronously, so the control can be checked right after; text is what
// the peer treats as typed, so callers pass it next to the key code.
void sendKey(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
}

// "Paste" of the field's own context menu, the entry the operator clicks.
void pasteFromContextMenu(QLineEdit* e) {
  // createStandardContextMenu hands over a new menu the caller owns; unique_ptr deletes it once
  // the entry has been triggered.
  std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
  for (QAction* a : menu->actions()) {
    // Matched by the English text with its mnemonic ampersand, so the entry is found only under an
    // untranslated menu.
    if (a->text().startsWith("&Paste")) a->trigger();
  }
}

void commitFromInputMethod(QLineEdit* e, const QString& text) {
  // A QInputMethodEvent with only a commit string inserts the text in one piece, as an input
  // method does when it finishes composing.
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(e, &commit);
}

void setTextByAssistiveTool(QWidget* w, const QString& text) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  ASSERT_NE(iface, nullptr);
  // Sets the whole Value text through the accessibility interface, the route a screen reader or
  // similar tool takes; the function returns void so ASSERT_NE can be used.
  iface->setText(QAccessible::Value, text);
}

// Shows the window and makes it the active one, so that its widgets can really have the focus.
void activate(QMainWindow* window) {
  window->show();
  window->activateWindow();
  // Activation can arrive only after events are processed, so up to 200 passes are made until Qt
  // reports this window active; the ASSERT then makes callers stop through
  // ASSERT_NO_FATAL_FAILURE.
  for (int i = 0; i < 200 && QApplication::activeWindow() != window; ++i) QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), window);
}

// One notch of the wheel, turned away from the operator, over the middle of the widget.
bool turnWheel(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
  // An event left unaccepted is what lets Qt pass the wheel on to the parent widget, so the return
  // value tells whether the peer took the notch.
  return wheel.isAccepted();
}

TEST_F(QtFormViewTest, EveryControlOfTheMainWindowHasAnAccessibleNameSayingWhatItIs) {
  MainWindow m;
  MainForm& main = m.main;
  QtFormView& view = m.view;
  // Looks a control up by name on the real main form and reads its peer's accessible name; each
  // name passed must be a control of that form.
  const auto nameOf = [&](const char* control) {
    return view.peer(*main.form.find(control))->accessibleName().toStdString();
  };
  const std::pair<const char*, const char*> cases[] = {
      {"RzComboBox1", "COM port"},        {"RzComboBox6", "Device ID"},
      {"Button3", "Disconnect"},          {"RzButton41", "EQ/HPF/LPF"},
      {"RzEdit94", "Band 1 frequency"},   {"RzEdit113", "Band 6 gain"},
      {"RzComboBox75", "Band 6 type"},    {"RzEdit206", "Low-pass frequency"},
      {"RzComboBox71", "Low-pass slope"}, {"RzButton6", "Main polarity"},
      {"TrackBar1", "Master volume"},     {"Image5", "Response graph"},
      {"SpeedButton22", "Close"},         {"RzEdit17", "Gain"},
      {"RzButton7", "BTL Mode"},          {"Button6", "save one group to PC"},
      {"RzLabel32", "Attenuation"},  // shows nothing until connected
      {"RzButton8", "Broadcast Mode"},    {"RzButton46", "High mute"},
      {"RzButton58", "Low mute"},         {"RzButton98", "recoup"},
  };
  for (const auto& [control, name] : cases) EXPECT_EQ(nameOf(control), name) << control;
  // The spin buttons' peer is a PeerSpinButtons with separate up and down widgets, each named for
  // its band, gain and direction.
  auto* spin = dynamic_cast<PeerSpinButtons*>(view.peer(*main.form.find("RzSpinButtons70")));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->up()->accessibleName().toStdString(), "Band 1 gain up");
  EXPECT_EQ(spin->down()->accessibleName().toStdString(), "Band 1 gain down");

  // Only helpers the operator never sees are left with their internal names.
  std::vector<std::string> internal;
  for (Control* c : main.form.controls()) {
    QWidget* peer = view.peer(*c);
    // A peer whose accessible name equals the control's own name was given no readable one;
    // controls without a peer are skipped, and the expected list follows the order of controls().
    if (peer != nullptr && peer->accessibleName().toStdString() == c->name()) internal.push_back(c->name());
  }
  EXPECT_EQ(internal, (std::vector<std::string>{"RzComboBox7", "RzComboBox8", "RzMemo1", "RzMemo2"}));
  // Once RzLabel32 shows something its name follows the caption; before that it read Attenuation.
  main.c.RzLabel32->setCaption("12 dB");
  EXPECT_EQ(nameOf("RzLabel32"), "12 dB");

  // The lists of the device bar are read by the label beside them, not only by the item they show.
  const std::pair<const char*, const char*> labelled[] = {{"RzComboBox1", "COM :"},
                                                          {"RzComboBox6", "Device ID:"}};
  for (const auto& [control, label] : labelled) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.peer(*main.form.find(control)));
    ASSERT_NE(list, nullptr);
    // Exactly one label relation is wanted, whose Name is the visible label text, colon included.
    const auto relations = list->relations(QAccessible::Label);
    ASSERT_EQ(relations.size(), 1) << control;
    EXPECT_EQ(relations[0].first->text(QAccessible::Name).toStdString(), label) << control;
  }

  // The status bar reads as what it is and what it says.
  auto* status = dynamic_cast<PeerStatusBar*>(view.peer(*main.form.find("StatusBar1")));
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->panelLabels().size(), 2u);  // the second one tells why a port did not open
  // Each panel's name puts "Status: " before its text; the second panel, empty here, reads just
  // "Status".
  EXPECT_EQ(status->panelLabels()[0]->accessibleName().toStdString(), "Status: Disconnect");
  EXPECT_EQ(status->panelLabels()[1]->accessibleName().toStdString(), "Status");
  // The two leading spaces are not kept: the name becomes "Status: Connect COM3".
  main.form.get<StatusBar>("StatusBar1").setPanelText(0, "  Connect COM3");
  EXPECT_EQ(status->panelLabels()[0]->accessibleName().toStdString(), "Status: Connect COM3");

  // What the buttons show only by colour or sign, in words, before and after the operator toggles them.
  const auto stateOf = [&](const char* control) {
    return view.peer(*main.form.find(control))->accessibleDescription().toStdString();
  };
  // RzButton7's state description ends with its hint, so the expected strings are built from it
  // rather than spelled out.
  const std::string btlHint = main.c.RzButton7->hint();
  struct StateCase {
    const char* control;
    std::string before;
    std::string after;
  };
  const StateCase states[] = {
      {"RzButton46", "sounding", "muted"},
      {"RzButton52", "sounding", "sounding"},
      {"RzButton6", "+", "-"},
      {"RzButton1", "+", "+"},
      {"RzButton98", "off", "on"},
      {"RzButton7", "off, " + btlHint, "on, " + btlHint},
  };
  for (const auto& c : states) EXPECT_EQ(stateOf(c.control), c.before) << c.control;
  main.c.GroupBox1->show();
  // Queued before the clicks, because clicking RzButton7 raises a question that ScriptedDialogs
  // answers from its queue.
  m.dialogs.answer(Answer::Yes);  // "Switch to BTL mode?"
  for (const char* control : {"RzButton46", "RzButton6", "RzButton98", "RzButton7"})
    main.form.find(control)->userClick();
  // RzButton52 and RzButton1 are not clicked and keep their states, so each description follows
  // only its own button.
  for (const auto& c : states) EXPECT_EQ(stateOf(c.control), c.after) << c.control;
}

TEST_F(QtFormViewTest, TypedKeysGoThroughTheControlsKeyFilter) {
  std::string changes;
  // Setting k to 0 drops the key: anything other than a digit or backspace never reaches the text.
  w.edit->onKeyPress = [](char& k) {
    if (k != kKeyBackspace && (k < '0' || k > '9')) k = 0;
  };
  w.edit->onChange = [&] { changes += w.edit->text() + ";"; };
  auto* e = w.peer<QLineEdit>(*w.edit);
  sendKey(e, Qt::Key_1, "1");
  sendKey(e, Qt::Key_A, "a");
  sendKey(e, Qt::Key_2, "2");
  sendKey(e, Qt::Key_Backspace, "\b");
  sendKey(e, Qt::Key_5, "5");
  EXPECT_EQ(w.edit->text(), "15");
  EXPECT_EQ(e->text(), "15");
  // Trace: 1 gives "1", a is dropped with no onChange, 2 gives "12", backspace "1", 5 "15", one
  // onChange for each accepted key.
  EXPECT_EQ(changes, "1;12;1;15;");
  // Typing into the peer also moves the form's focused control to the edit.
  EXPECT_EQ(w.form.focusedControl(), w.edit);
}

TEST_F(QtFormViewTest, EnterReachesTheFilterAndDeleteRemovesTheNextCharacter) {
  std::string keys;
  // The filter only records keys; Enter reaches it as kKeyEnter and leaves the text as it is.
  w.edit->onKeyPress = [&](char& k) { keys += k == kKeyEnter ? std::string("<CR>") : std::string(1, k); };
  w.edit->setText("300");
  auto* e = w.peer<QLineEdit>(*w.edit);
  sendKey(e, Qt::Key_Return, "\r");
  EXPECT_EQ(keys, "<CR>");
  EXPECT_EQ(w.edit->text(), "300");
  // Delete carries no text, only its key code; with the caret at the start it removes the first
  // character of 300, leaving 00.
  sendKey(e, Qt::Key_Delete, {});
  EXPECT_EQ(w.edit->text(), "00");
  EXPECT_EQ(e->text(), "00");
}

// Text that comes in one piece goes to the control as if typed: character by character through the
// key filter, in place of the selection; a line break in it never presses Enter.
struct InsertCase {
  const char* what;
  std::function<void(QLineEdit*)> enter;
  const char* text;  // the control's text afterwards
  const char* keys;  // what the key filter saw
};

// Each case starts from "10" with the caret at the end; pasting 2a5 types 2, a and 5, the filter
// drops a, and the text becomes 1025. The CR LF after the clipboard's 2a5 never reaches the
// filter. The assistive tool sets the whole text 12a5: the filter sees only 2a5, the part past the
// kept prefix 1, and the text ends as 125.
TEST_F(QtFormViewTest, PastedInputMethodAndAssistiveTextIsTypedThroughTheKeyFilter) {
  const InsertCase cases[] = {
      {"Ctrl+V",
       [](QLineEdit* e) {
         QApplication::clipboard()->setText("2a5\r\n");
         // The key event carries the control character that Ctrl+V produces as its text, so the
         // peer has to treat it as a paste, not type it.
         sendKey(e, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
       },
       "1025", "2a5"},
      {"Paste of the context menu",
       [](QLineEdit* e) {
         QApplication::clipboard()->setText("2a5");
         pasteFromContextMenu(e);
       },
       "1025", "2a5"},
      {"input method commit", [](QLineEdit* e) { commitFromInputMethod(e, "2a5"); }, "1025", "2a5"},
      {"assistive tool sets the whole text", [](QLineEdit* e) { setTextByAssistiveTool(e, "12a5"); }, "125",
       "2a5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window x;
    std::string keys;
    x.edit->onKeyPress = [&](char& k) {
      keys += k;
      if (k != kKeyBackspace && (k < '0' || k > '9')) k = 0;
    };
    x.edit->setText("10");
    // Caret 2 is after "10", so inserted text appends.
    x.edit->setCaret(2);
    int changes = 0;
    x.edit->onChange = [&] { ++changes; };
    auto* e = x.peer<QLineEdit>(*x.edit);
    c.enter(e);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(x.edit->text(), c.text);
    EXPECT_EQ(e->text().toStdString(), c.text);
    // One onChange for each character the filter lets through: 2 and 5.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(x.form.focusedControl(), x.edit);
  }
}

TEST_F(QtFormViewTest, PastedOrInputMethodNumbersCommitInTheBandFieldsOnEnterAndOnLeaving) {
  MainWindow m;
  MainForm& main = m.main;
  QtFormView& view = m.view;
  // Band indices below are zero-based, so the third band is index 2.
  main.select(0, kEqPanel);  // High
  auto* freq3 = dynamic_cast<QLineEdit*>(view.peer(*main.form.find("RzEdit96")));
  auto* freq4 = dynamic_cast<QLineEdit*>(view.peer(*main.form.find("RzEdit97")));
  ASSERT_TRUE(freq3 != nullptr && freq4 != nullptr);
  constexpr int kBand3 = 2;
  constexpr int kBand4 = 3;

  // With all selected, the paste replaces the field's text rather than inserting into it.
  freq3->selectAll();
  QApplication::clipboard()->setText("1000");
  pasteFromContextMenu(freq3);
  EXPECT_EQ(main.model.band[kBand3].freq, 57);  // nothing is committed while typing
  sendKey(freq3, Qt::Key_Return, "\r");
  EXPECT_EQ(main.model.band[kBand3].freq, 136);  // 1000 Hz
  EXPECT_EQ(freq3->text().toStdString(), "1000");

  freq4->selectAll();
  // The commit leaves the model at its old 80; only leaving the field, by focusing RzEdit96,
  // commits it.
  commitFromInputMethod(freq4, "50");
  EXPECT_EQ(main.model.band[kBand4].freq, 80);
  main.form.userFocus(*main.form.find("RzEdit96"));
  EXPECT_EQ(main.model.band[kBand4].freq, 32);  // 49.6 Hz
  // The field then shows the committed value 49.6, not the 50 that was typed.
  EXPECT_EQ(freq4->text().toStdString(), "49.6");
}

TEST_F(QtFormViewTest, TheWheelMovesOnlyAFocusedListOrBarAndOtherwiseGoesOnToTheWindow) {
  w.combo->setItems({"PEQ", "LS", "HS"});
  w.combo->setItemIndex(1);
  w.track->setRange(0, 301);
  w.track->setPosition(150);
  w.scroll->setRange(0, 412);
  w.scroll->setPosition(200);
  std::vector<std::string> changes;
  // The combo and the bars have different base types, so both casts are tried; each handler
  // records the control's name.
  for (Control* c : std::initializer_list<Control*>{w.combo, w.track, w.scroll}) {
    if (auto* list = dynamic_cast<ListControl*>(c))
      list->onChange = [&changes, c] { changes.push_back(c->name()); };
    if (auto* bar = dynamic_cast<RangeControl*>(c))
      bar->onChange = [&changes, c] { changes.push_back(c->name()); };
  }
  ASSERT_NO_FATAL_FAILURE(activate(w.view->mainWindow()));
  // Focus goes to the edit, so none of the three wheel targets has it.
  w.view->peer(*w.edit)->setFocus();
  for (Control* c : std::initializer_list<Control*>{w.combo, w.track, w.scroll}) {
    SCOPED_TRACE(c->name());
    EXPECT_FALSE(turnWheel(w.view->peer(*c)));  // not taken: the window under it may scroll
  }
  EXPECT_EQ(changes, std::vector<std::string>{});
  EXPECT_EQ(w.combo->itemIndex(), 1);
  EXPECT_EQ(w.track->position(), 150);
  EXPECT_EQ(w.scroll->position(), 200);

  for (Control* c : std::initializer_list<Control*>{w.combo, w.track, w.scroll}) {
    SCOPED_TRACE(c->name());
    QWidget* p = w.view->peer(*c);
    p->setFocus();
    ASSERT_TRUE(p->hasFocus());
    // Focused, each takes the notch and fires one onChange; the combo moves from index 1 to 2,
    // while the bars' new positions are not checked.
    EXPECT_TRUE(turnWheel(p));
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"Cb", "Tb", "Sb"}));
  EXPECT_EQ(w.combo->itemIndex(), 2);
}

// The arrow keys move a bar's thumb the way it is drawn; vertical bars have their minimum at the top.
TEST_F(QtFormViewTest, ArrowKeysMoveABarTheWayItIsDrawn) {
  struct KeyCase {
    const char* name;
    int key;
    int horizontal;  // position after the key, from 100
    int vertical;
  };
  // Home and End go to the ends 0 and 412 of the range. Left and Right act alike in both
  // orientations; Up and Down swap, as a vertical bar's minimum is at the top: Down on it goes
  // from 100 to 101.
  const KeyCase cases[] = {
      {"Left", Qt::Key_Left, 99, 99},  {"Right", Qt::Key_Right, 101, 101}, {"Up", Qt::Key_Up, 101, 99},
      {"Down", Qt::Key_Down, 99, 101}, {"Home", Qt::Key_Home, 0, 0},       {"End", Qt::Key_End, 412, 412},
  };
  for (RangeControl* bar : std::initializer_list<RangeControl*>{w.scroll, w.track}) {
    bar->setRange(0, 412);
    for (Orientation o : {Orientation::Horizontal, Orientation::Vertical}) {
      bar->setOrientation(o);
      for (const auto& c : cases) {
        SCOPED_TRACE(bar->name() + (o == Orientation::Vertical ? " vertical " : " horizontal ") + c.name);
        bar->setPosition(100);
        sendKey(w.view->peer(*bar), c.key, {});
        EXPECT_EQ(bar->position(), o == Orientation::Vertical ? c.vertical : c.horizontal);
      }
    }
  }
}

TEST_F(QtFormViewTest, UserInputOnPeersReachesTheControlsEvents) {
  std::vector<std::string> events;
  w.button->onClick = [&] { events.push_back("click"); };
  w.combo->setItems({"COM1", "COM2"});
  w.combo->onChange = [&] { events.push_back("combo " + std::to_string(w.combo->itemIndex())); };
  w.track->setRange(0, 10);
  w.track->onChange = [&] { events.push_back("track " + std::to_string(w.track->position())); };
  w.exit->onClick = [&] { events.push_back("exit"); };
  w.image->onMouseDown = [&](MouseButton b, int x, int y) {
    events.push_back("down " + std::to_string(b == MouseButton::Right) + " " + std::to_string(x) + "," +
                     std::to_string(y));
  };
  w.list->setItems({"a", "b"});
  w.list->onChange = [&] { events.push_back("list " + std::to_string(w.list->itemIndex())); };

  w.peer<QPushButton>(*w.button)->click();
  // Emitting activated directly stands for the user picking index 1 from the popup.
  Q_EMIT w.peer<QComboBox>(*w.combo)->activated(1);
  // A single step from the start of the range 0 to 10 gives position 1, hence "track 1".
  w.peer<QSlider>(*w.track)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  w.view->action(*w.exit)->trigger();
  // A right press at 12,7 in the peer's coordinates arrives at onMouseDown as MouseButton::Right
  // with the same x and y.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 7), QPointF(12, 7), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w.view->peer(*w.image), &press);
  // Selecting a row on the peer counts as input and fires onChange, unlike setItemIndex from code.
  w.peer<QListWidget>(*w.list)->setCurrentRow(1);

  EXPECT_EQ(events,
            (std::vector<std::string>{"click", "combo 1", "track 1", "exit", "down 1 12,7", "list 1"}));
  EXPECT_EQ(w.combo->itemIndex(), 1);
}

TEST_F(QtFormViewTest, ALocalFileDroppedOnAnImageReachesItsHandler) {
  QWidget* peer = w.view->peer(*w.image);
  QMimeData data;
  // Only the local file URL reaches the handler, as a plain path; the other URL is left out.
  data.setUrls({QUrl::fromLocalFile("/tmp/room eq.txt"), QUrl("https://example.org/x.txt")});
  // Without a handler the image turns drags away.
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &refused);
  EXPECT_FALSE(refused.isAccepted());
  std::vector<std::string> dropped;
  // With a handler set, the same drag is accepted and the drop delivers the path.
  w.image->onFileDrop = [&](const std::string& path) { dropped.push_back(path); };
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &drop);
  EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/room eq.txt"});
}

// A list whose click handler rewrites the clicked line and drops the selection (a list of ticks): each
// click on a line reaches the handler, also a second one on the same line.
TEST_F(QtFormViewTest, AListRewrittenByItsClickHandlerTakesTheNextClickOnTheSameLine) {
  w.view->mainWindow()->show();
  w.list->setItems({"[ ] a", "[ ] b"});
  std::vector<int> clicks;
  w.list->onChange = [&] {
    const int i = w.list->itemIndex();
    clicks.push_back(i);
    const std::string text = w.list->item(i);
    // Flips the mark at position 1 of the clicked line and keeps the text from position 3 on; the
    // next line clears the selection.
    w.list->setItem(i, (text[1] == 'x' ? "[ ]" : "[x]") + text.substr(3));
    w.list->setItemIndex(-1);
  };
  auto* box = w.peer<QListWidget>(*w.list);
  auto click = [&](int row) {
    // Press and release go to the viewport at the centre of the row's rectangle, where QListWidget
    // takes its mouse input.
    const QPoint at = box->visualItemRect(box->item(row)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, box->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &release);
  };
  // The first click turns "[ ] b" into "[x] b", the second on the same line turns it back, and the
  // click on row 0 marks a.
  click(1);
  click(1);
  click(0);
  EXPECT_EQ(clicks, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(w.list->items(), (std::vector<std::string>{"[x] a", "[ ] b"}));
  EXPECT_EQ(box->item(0)->text(), "[x] a");
  EXPECT_EQ(box->currentRow(), -1);
}

TEST_F(QtFormViewTest, ChangesFromCodeAreNotReportedBackAsInput) {
  int changes = 0;
  w.combo->setItems({"x", "y"});
  w.combo->onChange = [&] { ++changes; };
  w.combo->setItemIndex(1);  // code selection never runs onChange
  w.list->setItems({"x", "y"});
  w.list->onChange = [&] { ++changes; };
  w.list->setItemIndex(1);
  EXPECT_EQ(changes, 0);
  int moves = 0;
  w.scroll->onChange = [&] { ++moves; };
  w.scroll->setPosition(30);  // one onChange, from the control itself, not a second from the peer
  EXPECT_EQ(moves, 1);
}

TEST_F(QtFormViewTest, InputOnDisabledControlsIsIgnored) {
  int clicks = 0;
  w.button->onClick = [&] { ++clicks; };
  // Disabling the box disables the button inside it, so the peer's click is dropped until the box
  // is enabled again.
  w.box->setEnabled(false);
  w.peer<QPushButton>(*w.button)->click();
  EXPECT_EQ(clicks, 0);
  w.box->setEnabled(true);
  w.peer<QPushButton>(*w.button)->click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(QtFormViewTest, ClosingTheWindowIsTheFormsClose) {
  int closes = 0;
  w.form.onClose = [&] { ++closes; };
  w.view->mainWindow()->show();
  w.view->mainWindow()->close();
  // Closing the Qt window runs the form's onClose once and leaves both the form and the window
  // hidden.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(w.form.visible());
  EXPECT_FALSE(w.view->mainWindow()->isVisible());
}

TEST_F(QtFormViewTest, TheFileAndEditMenusWithTheirShortcutsAndTheUndoStepInTheCaption) {
  MainWindow m;
  MainForm& main = m.main;
  QMainWindow* window = m.view.mainWindow();
  const auto menus = window->menuBar()->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text(), "File");
  EXPECT_EQ(menus[1]->text(), "Edit");
  EXPECT_EQ(menus[2]->text(), "Help");
  QStringList file, edit;
  // Separators are listed as "-" so entries and separators are checked in one order.
  for (QAction* a : menus[0]->menu()->actions()) file.push_back(a->isSeparator() ? "-" : a->text());
  for (QAction* a : menus[1]->menu()->actions()) edit.push_back(a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(file, (QStringList{"Open group file\u2026", "Save group file", "Save group file as\u2026", "-",
                               "Send to device", "-", "Exit"}));
  EXPECT_EQ(edit, (QStringList{"Undo", "Redo", "-", "Store as A", "A/B"}));
  QAction* undo = m.view.action(*main.c.Undo1);
  QAction* redo = m.view.action(*main.c.Redo1);
  EXPECT_EQ(undo->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
  EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                    QKeySequence(Qt::CTRL | Qt::Key_Y)}));
  // Nothing has been done yet, so Undo starts disabled.
  EXPECT_FALSE(undo->isEnabled());

  for (Control* region : main.c.mainRegions()) region->show();  // as after the start-up search
  // An edit names the step; the action undoes it.
  main.c.RzButton46->userClick();
  EXPECT_EQ(undo->text(), "Undo High mute");
  EXPECT_TRUE(undo->isEnabled());
  // A pending undo step adds " *" to the caption "Audio ", giving two spaces.
  EXPECT_EQ(window->windowTitle(), "Audio  *");
  main.c.RzButton58->userClick();
  EXPECT_EQ(undo->text(), "Undo Low mute");
  undo->trigger();
  // The first undo takes back Low mute; the second takes back High mute, so the redo after it sets
  // muted(0) again.
  EXPECT_FALSE(main.model.muted(2));
  EXPECT_EQ(undo->text(), "Undo High mute");
  EXPECT_EQ(redo->text(), "Redo Low mute");
  undo->trigger();
  // Undoing back to the start removes the mark from the caption.
  EXPECT_EQ(window->windowTitle(), "Audio ");
  redo->trigger();
  EXPECT_TRUE(main.model.muted(0));

  // In a field the window's undo and redo keys stay the window's; the field keeps its other keys.
  QWidget* field = m.view.peer(*main.form.find("RzEdit94"));
  ASSERT_NE(field, nullptr);
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool fieldTakesIt;
  };
  for (const KeyCase& c :
       {KeyCase{Qt::Key_Z, Qt::ControlModifier, false},
        KeyCase{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false},
        KeyCase{Qt::Key_Y, Qt::ControlModifier, false}, KeyCase{Qt::Key_A, Qt::ControlModifier, true}}) {
    QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
    // Sent ignored first: a field that accepts it keeps the key for itself, one that leaves it
    // ignored lets the window's shortcut fire; Ctrl+A stays the field's select-all.
    override.ignore();
    QCoreApplication::sendEvent(field, &override);
    EXPECT_EQ(override.isAccepted(), c.fieldTakesIt) << c.key;
  }
}

TEST_F(QtFormViewTest, ClosingTheWindowAsksTheFormWhetherItMay) {
  int closes = 0;
  bool may = false;
  // onCloseQuery returning false refuses the close: onClose does not run and the window stays
  // visible until it returns true.
  w.form.onCloseQuery = [&] { return may; };
  w.form.onClose = [&] { ++closes; };
  w.view->mainWindow()->show();
  w.view->mainWindow()->close();
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(w.view->mainWindow()->isVisible());
  may = true;
  w.view->mainWindow()->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(w.view->mainWindow()->isVisible());
}

}  // namespace
}  // namespace audiodsp
