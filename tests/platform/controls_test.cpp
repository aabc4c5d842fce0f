/*
 * Tests the platform control layer against one fixed window of nested controls, built fresh in
 * each test. Each test drives the window through the operator-side user* calls or the code-side
 * setters, then checks which handlers ran, in what order, and what state the controls ended in. A
 * parameterized suite crosses each input kind with each way of blocking it. The other suites cover
 * focus movement, typing through a key filter, list selection, range clamping, observer notices,
 * colour values, form lookup and closing. Handlers are plain std::function members, assigned
 * before the action they should see.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/controls.h"

namespace audiodsp {
namespace {

// A small window: the device bar GroupBox2 holds a panel with the controls, so input can be blocked by
// the control itself, its box or the box's box.
struct Window {
  // Members initialize in declaration order, so form exists before the add calls below. Each add
  // registers a control under its name, with the optional second argument as its parent.
  Form form{"Form1", "Audio "};
  // No parent argument, so the box sits directly on the form; FormLookup checks that panel is its
  // only child.
  GroupBox& box = form.add<GroupBox>("GroupBox2");
  Panel& panel = form.add<Panel>("Panel1", &box);
  Edit& edit = form.add<Edit>("RzEdit94", &panel);
  Edit& other = form.add<Edit>("RzEdit95", &panel);
  Button& button = form.add<Button>("Button3", &panel);
  SpeedButton& speed = form.add<SpeedButton>("SpeedButton17", &panel);
  ComboBox& combo = form.add<ComboBox>("RzComboBox6", &panel);
  SpinButtons& spin = form.add<SpinButtons>("RzSpinButtons82", &panel);
  ScrollBar& scroll = form.add<ScrollBar>("ScrollBar1", &panel);
  TrackBar& track = form.add<TrackBar>("TrackBar1", &panel);
  Image& image = form.add<Image>("Image5", &panel);
  // exitItem is nested under fileMenu, so the menu's enabled and visible state gates the item.
  MenuItem& fileMenu = form.add<MenuItem>("File");
  MenuItem& exitItem = form.add<MenuItem>("Exit1", &fileMenu);
  // outside is not under the box, so it stays usable when the box is disabled or hidden; the
  // observer and exit-handler tests rely on that.
  Edit& outside = form.add<Edit>("RzEdit1");
};

// Pairing each action with its target lets the blocking test disable or hide exactly the control
// the action touches.
struct InputCase {
  const char* name;
  // Does the operator's action, returns whether its handler ran.
  std::function<bool(Window&)> act;
  // The control acted on.
  std::function<Control&(Window&)> target;
};

// Each action helper installs a handler that sets a local flag, then drives the control as the
// operator would. It returns true only if that handler ran; the handler outlives the flag, but the
// Window is dropped at the end of the test.
bool clickButton(Window& w) {
  bool ran = false;
  w.button.onClick = [&] { ran = true; };
  w.button.userClick();
  return ran;
}
bool clickSpeed(Window& w) {
  bool ran = false;
  w.speed.onClick = [&] { ran = true; };
  w.speed.userClick();
  return ran;
}
// This success also needs the key to land in the text, so a blocked field fails on both counts.
bool typeKey(Window& w) {
  bool ran = false;
  w.edit.onKeyPress = [&](char&) { ran = true; };
  w.edit.userKey('5');
  return ran && w.edit.text() == "5";
}
// No handler here; success is judged by the text alone, so a blocked userSetText must leave the
// field empty.
bool setEditText(Window& w) {
  w.edit.userSetText("12");
  return w.edit.text() == "12";
}
// userFocus is the operator path; success needs both the onEnter handler and focused().
bool focusEdit(Window& w) {
  bool ran = false;
  w.edit.onEnter = [&] { ran = true; };
  w.form.userFocus(w.edit);
  return ran && w.edit.focused();
}
// setItems is code-side and, per the Lists tests, silent, so only userSelect can set the flag.
bool selectItem(Window& w) {
  bool ran = false;
  w.combo.setItems({"1", "2"});
  w.combo.onChange = [&] { ran = true; };
  w.combo.userSelect(1);
  return ran && w.combo.itemIndex() == 1;
}
bool spinUp(Window& w) {
  bool ran = false;
  w.spin.onUpClick = [&] { ran = true; };
  w.spin.userClickUp();
  return ran;
}
bool spinDown(Window& w) {
  bool ran = false;
  w.spin.onDownClick = [&] { ran = true; };
  w.spin.userClickDown();
  return ran;
}
bool dragScroll(Window& w) {
  bool ran = false;
  w.scroll.onChange = [&] { ran = true; };
  w.scroll.userSetPosition(7);
  return ran && w.scroll.position() == 7;
}
bool dragTrack(Window& w) {
  bool ran = false;
  w.track.onChange = [&] { ran = true; };
  w.track.userSetPosition(3);
  return ran && w.track.position() == 3;
}
// rec makes one recorder per event kind. The inner lambda captures seen by reference and what by
// value, which is a pointer to a string literal and outlives the call.
bool mouseOnImage(Window& w) {
  std::vector<std::string> seen;
  auto rec = [&](const char* what) {
    return [&seen, what](MouseButton, int x, int y) {
      seen.push_back(std::string(what) + std::to_string(x) + "," + std::to_string(y));
    };
  };
  w.image.onMouseDown = rec("down");
  w.image.onMouseMove = rec("move");
  w.image.onMouseUp = rec("up");
  w.image.userMouseDown(MouseButton::Left, 101, 86);
  // A y of -3 lies outside the image and must still reach the handlers unchanged.
  w.image.userMouseMove(MouseButton::Left, 110, -3);
  w.image.userMouseUp(MouseButton::Left, 110, -3);
  // The expected log also fixes the order: down, then move, then up.
  return seen == std::vector<std::string>{"down101,86", "move110,-3", "up110,-3"};
}

// Each name becomes the prefix of a generated test name, so names must be unique and valid
// identifiers.
const InputCase kInputs[] = {
    {"ButtonClick", clickButton, [](Window& w) -> Control& { return w.button; }},
    {"SpeedButtonClick", clickSpeed, [](Window& w) -> Control& { return w.speed; }},
    {"EditKey", typeKey, [](Window& w) -> Control& { return w.edit; }},
    {"EditSetText", setEditText, [](Window& w) -> Control& { return w.edit; }},
    {"Focus", focusEdit, [](Window& w) -> Control& { return w.edit; }},
    {"ListSelect", selectItem, [](Window& w) -> Control& { return w.combo; }},
    {"SpinUp", spinUp, [](Window& w) -> Control& { return w.spin; }},
    {"SpinDown", spinDown, [](Window& w) -> Control& { return w.spin; }},
    {"ScrollBar", dragScroll, [](Window& w) -> Control& { return w.scroll; }},
    {"TrackBar", dragTrack, [](Window& w) -> Control& { return w.track; }},
    {"ImageMouse", mouseOnImage, [](Window& w) -> Control& { return w.image; }},
};

// None leaves everything usable; each other value blocks at exactly one level: the control, its
// panel, or its group box.
enum class Block { None, ControlDisabled, ControlHidden, PanelDisabled, BoxDisabled, BoxHidden };

// Used as the suffix of generated test names; "?" is reached only by a value outside the enum.
const char* blockName(Block b) {
  switch (b) {
    case Block::None:
      return "Free";
    case Block::ControlDisabled:
      return "ControlDisabled";
    case Block::ControlHidden:
      return "ControlHidden";
    case Block::PanelDisabled:
      return "PanelDisabled";
    case Block::BoxDisabled:
      return "BoxDisabled";
    case Block::BoxHidden:
      return "BoxHidden";
  }
  return "?";
}

class InputBlocking : public ::testing::TestWithParam<std::tuple<InputCase, Block>> {};

TEST_P(InputBlocking, DisabledOrHiddenControlOrAncestorIgnoresInput) {
  // The parameter is a tuple of (input case, block).
  const auto& [input, block] = GetParam();
  Window w;
  // Only the named level is blocked; for PanelDisabled, BoxDisabled and BoxHidden the target's own
  // flags stay as they were.
  switch (block) {
    case Block::None:
      break;
    case Block::ControlDisabled:
      input.target(w).setEnabled(false);
      break;
    case Block::ControlHidden:
      input.target(w).hide();
      break;
    case Block::PanelDisabled:
      w.panel.setEnabled(false);
      break;
    case Block::BoxDisabled:
      w.box.setEnabled(false);
      break;
    case Block::BoxHidden:
      w.box.hide();
      break;
  }
  // The handler must run only in the free case. For example, ButtonClick_BoxHidden expects false
  // because an ancestor of the button is hidden.
  EXPECT_EQ(input.act(w), block == Block::None);
  // Blocking changes nothing about the control's own flags.
  EXPECT_EQ(input.target(w).enabled(), block != Block::ControlDisabled);
}

// Combine yields 11 × 6 = 66 tests, named like "EditKey_PanelDisabled".
INSTANTIATE_TEST_SUITE_P(Inputs, InputBlocking,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::Values(Block::None, Block::ControlDisabled,
                                                              Block::ControlHidden, Block::PanelDisabled,
                                                              Block::BoxDisabled, Block::BoxHidden)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  blockName(std::get<1>(info.param));
                         });

// Only the first click, with the menu enabled and shown, counts. The menu is re-enabled before
// hide, so the third click shows that hiding alone blocks the item.
TEST(Menu, DisabledMenuBlocksItsEntries) {
  Window w;
  int ran = 0;
  w.exitItem.onClick = [&] { ++ran; };
  w.exitItem.userClick();
  w.fileMenu.setEnabled(false);
  w.exitItem.userClick();
  w.fileMenu.setEnabled(true);
  w.fileMenu.hide();
  w.exitItem.userClick();
  EXPECT_EQ(ran, 1);
}

// Each lambda captures e by value, so every handler logs the name of its own edit.
TEST(Focus, MovesFireExitOnTheOldThenEnterOnTheNew) {
  Window w;
  std::vector<std::string> log;
  for (Edit* e : {&w.edit, &w.other}) {
    e->onEnter = [&log, e] { log.push_back("enter " + e->name()); };
    e->onExit = [&log, e] { log.push_back("exit " + e->name()); };
  }
  // Nothing held the focus before, so this logs only an enter.
  w.form.userFocus(w.edit);
  w.form.userFocus(w.edit);  // already there: nothing
  // setFocus is the code path; it returns true when the focus is taken and still fires exit on the
  // old holder, then enter on the new one.
  EXPECT_TRUE(w.form.setFocus(w.other));
  // clearFocus fires exit on the holder and leaves no control focused.
  w.form.clearFocus();
  EXPECT_EQ(log,
            (std::vector<std::string>{"enter RzEdit94", "exit RzEdit94", "enter RzEdit95", "exit RzEdit95"}));
  EXPECT_EQ(w.form.focusedControl(), nullptr);
}

// userType focuses the edit first, so the click on the button moves the focus and runs the edit's
// onExit with "50" before onClick. The track handler must stay silent because the track is never
// touched.
TEST(Focus, ClickingAFocusableControlCommitsTheFieldBeforeTheClick) {
  Window w;
  std::vector<std::string> log;
  w.edit.onExit = [&] { log.push_back("exit " + w.edit.text()); };
  w.button.onClick = [&] { log.push_back("click"); };
  w.track.onChange = [&] { log.push_back("track"); };
  w.edit.userType("50");
  w.button.userClick();
  EXPECT_EQ(w.form.focusedControl(), &w.button);
  EXPECT_EQ(log, (std::vector<std::string>{"exit 50", "click"}));
}

// Spin buttons, speed buttons, images and group boxes take no focus, so acting on them must
// neither move the focus nor fire exit on the edit.
TEST(Focus, ControlsThatTakeNoFocusLeaveItWhereItIs) {
  Window w;
  int exits = 0;
  w.edit.onExit = [&] { ++exits; };
  w.form.userFocus(w.edit);
  w.spin.userClickUp();
  w.speed.userClick();
  w.image.userMouseDown(MouseButton::Left, 1, 1);
  w.form.userFocus(w.box);  // a group box never takes the focus
  EXPECT_EQ(w.form.focusedControl(), &w.edit);
  EXPECT_EQ(exits, 0);
}

// setFocus returns false and leaves the focus with other, both when the target is disabled and
// when an ancestor of it is hidden.
TEST(Focus, DisabledOrHiddenControlCannotTakeIt) {
  Window w;
  w.form.userFocus(w.other);
  w.edit.setEnabled(false);
  EXPECT_FALSE(w.form.setFocus(w.edit));
  w.edit.setEnabled(true);
  w.box.hide();
  EXPECT_FALSE(w.form.setFocus(w.edit));
  EXPECT_EQ(w.form.focusedControl(), &w.other);
}

// While the focus moves to edit, the exit handler of outside moves it to other. The redirect wins:
// edit gets neither enter nor exit, and other ends up focused.
TEST(Focus, ExitHandlerMovingTheFocusOnWins) {
  Window w;
  std::vector<std::string> log;
  w.form.userFocus(w.outside);
  w.outside.onExit = [&] {
    log.push_back("exit RzEdit1");
    w.form.setFocus(w.other);
  };
  w.edit.onEnter = [&] { log.push_back("enter RzEdit94"); };
  w.edit.onExit = [&] { log.push_back("exit RzEdit94"); };
  w.other.onEnter = [&] { log.push_back("enter RzEdit95"); };
  w.form.userFocus(w.edit);
  EXPECT_EQ(log, (std::vector<std::string>{"exit RzEdit1", "enter RzEdit95"}));
  EXPECT_EQ(w.form.focusedControl(), &w.other);
}

// The key filter of a frequency field: backspace, Enter, "." and digits pass.
void frequencyFilter(char& key, std::vector<char>& enters) {
  // Setting the key to 0 is how a filter drops a key. Enter is logged first, so tests can count it
  // even though it inserts nothing.
  if (key == kKeyEnter) {
    enters.push_back(key);
    key = 0;
    return;
  }
  // For example '-' and 'a' become 0, while '.' and backspace pass unchanged.
  if (key != kKeyBackspace && key != '.' && (key < '0' || key > '9')) key = 0;
}

// The selection is set before typing. maxLength 0 means no limit, as the cases with 0 show. caret
// is the expected caret after typing, and enters is how many Enter keys the filter saw.
struct TypingCase {
  const char* name;
  std::string before;
  size_t selStart, selLength;
  std::string keys;
  size_t maxLength;
  std::string after;
  size_t caret;
  int enters;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

// setText runs before the handlers are installed, so its change is not counted. The selection is
// set after userFocus, so it is the one in effect when typing starts.
TEST_P(Typing, KeysPassTheFilterThenEditAtTheCaret) {
  const TypingCase& c = GetParam();
  Window w;
  std::vector<char> enters;
  int changes = 0;
  w.edit.setText(c.before);
  w.edit.setMaxLength(c.maxLength);
  w.form.userFocus(w.edit);
  w.edit.setSelection(c.selStart, c.selLength);
  w.edit.onKeyPress = [&](char& key) { frequencyFilter(key, enters); };
  w.edit.onChange = [&] { ++changes; };
  w.edit.userType(c.keys);
  EXPECT_EQ(w.edit.text(), c.after);
  EXPECT_EQ(w.edit.caret(), c.caret);
  EXPECT_EQ(static_cast<int>(enters.size()), c.enters);
  // onChange must fire exactly when the text differs; for example EnterGoesToTheHandlerOnly keeps
  // "50" and expects no change.
  EXPECT_EQ(changes > 0, c.after != c.before);
}

// Worked examples: "21900" with positions 1–3 ("190") selected, then backspace, gives "20" with
// the caret at 1. "123" with limit 4 takes only the "4" of "456". Replacing 2 of "1234" with "9"
// gives "934", within the limit.
INSTANTIATE_TEST_SUITE_P(
    Edits, Typing,
    ::testing::Values(TypingCase{"DigitsAppend", "", 0, 0, "19.7", 0, "19.7", 4, 0},
                      TypingCase{"LettersAndMinusDropped", "", 0, 0, "1a-2 x", 0, "12", 2, 0},
                      TypingCase{"EnterGoesToTheHandlerOnly", "50", 2, 0, "\r", 0, "50", 2, 1},
                      TypingCase{"BackspaceDeletesBeforeTheCaret", "1000", 2, 0, "\b", 0, "100", 1, 0},
                      TypingCase{"BackspaceAtTheStartDoesNothing", "1000", 0, 0, "\b", 0, "1000", 0, 0},
                      TypingCase{"BackspaceDeletesTheSelection", "21900", 1, 3, "\b", 0, "20", 1, 0},
                      TypingCase{"TypingReplacesTheSelection", "1000", 0, 4, "5", 0, "5", 1, 0},
                      TypingCase{"InsertAtTheCaret", "100", 1, 0, "5", 0, "1500", 2, 0},
                      TypingCase{"MaxLengthStopsTyping", "123", 3, 0, "456", 4, "1234", 4, 0},
                      TypingCase{"MaxLengthAllowsReplacingASelection", "1234", 0, 2, "9", 4, "934", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With no onKeyPress handler, \x01, escape, tab and carriage return insert nothing; only the
// letters remain.
TEST(Edit, WithoutFilterControlCharactersOtherThanBackspaceInsertNothing) {
  Window w;
  w.edit.userType(std::string("a\x01\x1b\tb\r", 6));
  EXPECT_EQ(w.edit.text(), "ab");
}

// The click gives the edit focus. The test relies on the caret then being at the end, so a single
// backspace must remove both bytes of the last character.
TEST(Edit, BackspaceRemovesAWholeMultiByteCharacter) {
  Window w;
  w.edit.setText("a\xC2\xB0");  // "a°"
  w.edit.userClick();
  w.edit.userKey(kKeyBackspace);
  EXPECT_EQ(w.edit.text(), "a");
}

// A key sent to an unfocused field first moves the focus (exit on the old field, enter on the new)
// and only then runs the key handler.
TEST(Edit, FirstKeyIntoAnUnfocusedFieldFocusesItFirst) {
  Window w;
  std::vector<std::string> log;
  w.form.userFocus(w.other);
  w.other.onExit = [&] { log.push_back("exit other"); };
  w.edit.onEnter = [&] { log.push_back("enter edit"); };
  w.edit.onKeyPress = [&](char& k) { log.push_back(std::string("key ") + k); };
  w.edit.userKey('7');
  EXPECT_EQ(log, (std::vector<std::string>{"exit other", "enter edit", "key 7"}));
}

// In a read-only field onKeyPress still runs for all three keys, backspace included, but neither
// typing nor userSetText alters the text.
TEST(Edit, ReadOnlyFieldSeesKeysButKeepsItsText) {
  Window w;
  w.edit.setText("0.000 Ms");
  w.edit.setReadOnly(true);
  int keys = 0;
  w.edit.onKeyPress = [&](char&) { ++keys; };
  w.edit.userType("12\b");
  w.edit.userSetText("9");
  EXPECT_EQ(w.edit.text(), "0.000 Ms");
  EXPECT_EQ(keys, 3);
}

// userClickAt(2) places the caret before onClick runs. The first click's handler selects all 6
// characters of "Band 1". The second click, with armed false, leaves a plain caret at 2, so a
// click clears the earlier selection.
TEST(Edit, ClickPlacesTheCaretThenRunsOnClickWhichMaySelectAll) {
  Window w;
  w.edit.setText("Band 1");
  bool armed = true;
  w.edit.onClick = [&] {
    if (armed) {
      w.edit.selectAll();
      armed = false;
    }
  };
  w.edit.userClickAt(2);
  EXPECT_EQ(w.edit.selStart(), 0u);
  EXPECT_EQ(w.edit.selLength(), 6u);
  w.edit.userClickAt(2);
  EXPECT_EQ(w.edit.selLength(), 0u);
  EXPECT_EQ(w.edit.caret(), 2u);
}

// setText fires onChange only on a real change, so the identical second call stays silent, and it
// is not cut to the limit. userSetText is cut to 3 characters.
TEST(Edit, TextFromCodeRunsOnChangeAndIgnoresMaxLength) {
  Window w;
  int changes = 0;
  w.edit.onChange = [&] { ++changes; };
  w.edit.setMaxLength(3);
  w.edit.setText("21900");
  w.edit.setText("21900");
  EXPECT_EQ(w.edit.text(), "21900");
  EXPECT_EQ(changes, 1);
  w.edit.userSetText("123456");  // pasting obeys the limit
  EXPECT_EQ(w.edit.text(), "123");
}

// Pasted text goes in as typed: each character through the key filter, over the selection, up to
// the limit; line breaks never reach the filter as Enter, and a character of several bytes stays whole.
TEST(Edit, InsertedTextIsTypedCharacterByCharacterThroughTheKeyFilter) {
  // text is the expected result after replacing the selected "8.0". keys is what the filter
  // received, before it changed anything.
  struct Case {
    const char* what;
    const char* inserted;
    std::function<void(char&)> filter;
    size_t maxLength;
    const char* text;  // from "-8.0 dB" with "8.0" selected
    const char* keys;  // what the filter saw
  };
  // digits drops non-digits, any passes everything, and upper rewrites lowercase letters, showing
  // that a filter can change the key it is given.
  const auto digits = [](char& k) {
    if (k < '0' || k > '9') k = 0;
  };
  const auto any = [](char&) {};
  const auto upper = [](char& k) {
    if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
  };
  // Carriage return, line feed, tab and backspace never reach the filter, so only 3 and 4 do. For
  // a character of several bytes the filter sees only its first byte, and that verdict keeps or
  // drops the whole character. With limit 7, "-8.0 dB" minus 3 selected characters leaves 4, so
  // only "123" fits.
  const Case cases[] = {
      {"filter drops letters", "1a2", digits, 0, "-12 dB", "1a2"},
      {"line breaks and tabs left out", "3\r\n\t4\b", digits, 0, "-34 dB", "34"},
      {"filter changes the key", "ab", upper, 0, "-AB dB", "ab"},
      {"several-byte character kept whole", "5\xC2\xB0", any, 0, "-5\xC2\xB0 dB", "5\xC2"},
      {"several-byte character dropped whole", "5\xC2\xB0", digits, 0, "-5 dB", "5\xC2"},
      {"limit", "123456", any, 7, "-123 dB", "123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.edit.setText("-8.0 dB");
    w.edit.setMaxLength(c.maxLength);
    w.edit.setSelection(1, 3);
    std::string keys;
    // keys is appended before the filter runs, so it shows what came in: "ab" even when upper
    // turns the keys into "AB".
    w.edit.onKeyPress = [&](char& k) {
      keys += k;
      c.filter(k);
    };
    w.edit.userInsert(c.inserted);
    EXPECT_EQ(w.edit.text(), c.text);
    EXPECT_EQ(keys, c.keys);
    // Inserting text also gives the edit the focus.
    EXPECT_TRUE(w.edit.focused());
  }
}

// setItemIndex from code fires no onChange, but userSelect does, even for the index already
// selected. userSelect with 3 or -1, both outside the three items, is ignored and leaves index 1.
TEST(Lists, SelectionFromCodeIsSilentAndTheOperatorsIsNot) {
  Window w;
  int changes = 0;
  w.combo.onChange = [&] { ++changes; };
  w.combo.setItems({"PEQ", "LS", "HS"});
  w.combo.setItemIndex(2);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(w.combo.text(), "HS");
  w.combo.userSelect(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(w.combo.text(), "LS");
  w.combo.userSelect(1);  // picking the selected item again still reports
  EXPECT_EQ(changes, 2);
  w.combo.userSelect(3);  // no such item
  w.combo.userSelect(-1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(w.combo.itemIndex(), 1);
}

// An index past the end clears the selection to -1 with empty text, rather than keeping index 1.
TEST(Lists, ItemIndexOutsideTheListSelectsNothing) {
  Window w;
  w.combo.setItems({">=70 °C", "68 °C"});
  w.combo.setItemIndex(1);
  w.combo.setItemIndex(40);
  EXPECT_EQ(w.combo.itemIndex(), -1);
  EXPECT_EQ(w.combo.text(), "");
}

// setItem on the selected index updates the shown text, and setItem past the end is ignored.
// setItems clears the selection. indexOf matches whole text, so "COM10" is at 1; item(7) past the
// end gives "".
TEST(Lists, ReplacingItemsDropsTheSelectionAndSetItemKeepsIt) {
  Window w;
  w.combo.setItems({"Usr0:", "Usr1:", "Usr2:"});
  w.combo.setItemIndex(1);
  w.combo.setItem(1, "Usr1:Band 1");
  EXPECT_EQ(w.combo.itemIndex(), 1);
  EXPECT_EQ(w.combo.text(), "Usr1:Band 1");
  w.combo.setItem(5, "nothing");
  EXPECT_EQ(w.combo.items(), (std::vector<std::string>{"Usr0:", "Usr1:Band 1", "Usr2:"}));
  w.combo.setItems({"COM1", "COM10", "COM2"});
  EXPECT_EQ(w.combo.itemIndex(), -1);
  EXPECT_EQ(w.combo.text(), "");
  w.combo.setItemIndex(w.combo.itemCount() - 1);
  EXPECT_EQ(w.combo.text(), "COM2");
  EXPECT_EQ(w.combo.indexOf("COM10"), 1);
  EXPECT_EQ(w.combo.item(7), "");
}

// An exact match selects that item, so "12" selects index 2, not "1". Unmatched text sets -1 but
// keeps the text, and each accepted text fires onChange. Once the combo is not editable,
// userSetText is ignored.
TEST(Lists, EditableComboTakesTypedText) {
  Window w;
  w.combo.setEditable(true);
  w.combo.setItems({"1", "2", "12"});
  int changes = 0;
  w.combo.onChange = [&] { ++changes; };
  w.combo.userSetText("12");
  EXPECT_EQ(w.combo.itemIndex(), 2);
  w.combo.userSetText("99");
  EXPECT_EQ(w.combo.itemIndex(), -1);
  EXPECT_EQ(w.combo.text(), "99");
  EXPECT_EQ(changes, 2);
  w.combo.setEditable(false);
  w.combo.userSetText("1");  // a list without typing takes no text
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(w.combo.text(), "99");
}

// position is the expected final position; changes is the expected onChange count.
struct RangeCase {
  const char* name;
  std::function<void(RangeControl&)> act;
  int position;
  int changes;
};

class Bars : public ::testing::TestWithParam<RangeCase> {};

// Both bar kinds run each case. The range 0..301 and position 100 are set before onChange is
// installed, so only the action's changes count.
TEST_P(Bars, PositionFromCodeRunsOnChangeWhenItMoves) {
  const RangeCase& c = GetParam();
  for (const char* kind : {"ScrollBar", "TrackBar"}) {
    SCOPED_TRACE(kind);
    Window w;
    // The cast gives both branches of the conditional the same RangeControl& type.
    RangeControl& bar = std::string(kind) == "ScrollBar" ? static_cast<RangeControl&>(w.scroll) : w.track;
    bar.setRange(0, 301);
    bar.setPosition(100);
    int changes = 0;
    bar.onChange = [&] { ++changes; };
    c.act(bar);
    EXPECT_EQ(bar.position(), c.position);
    EXPECT_EQ(changes, c.changes);
  }
}

// Worked examples: 400 clamps to 301 and fires once. setMax(50) pulls 100 down to 50 and fires.
// setRange(0, 412) still contains 100, so nothing fires.
INSTANTIATE_TEST_SUITE_P(
    Positions, Bars,
    ::testing::Values(RangeCase{"Moved", [](RangeControl& b) { b.setPosition(250); }, 250, 1},
                      RangeCase{"Unchanged", [](RangeControl& b) { b.setPosition(100); }, 100, 0},
                      RangeCase{"ClampedHigh", [](RangeControl& b) { b.setPosition(400); }, 301, 1},
                      RangeCase{"ClampedLow", [](RangeControl& b) { b.setPosition(-5); }, 0, 1},
                      RangeCase{"RangeShrinkMovesIt", [](RangeControl& b) { b.setMax(50); }, 50, 1},
                      RangeCase{"RangeAroundItKeepsIt", [](RangeControl& b) { b.setRange(0, 412); }, 100, 0},
                      RangeCase{"ByTheOperator", [](RangeControl& b) { b.userSetPosition(7); }, 7, 1},
                      RangeCase{"OperatorClamped", [](RangeControl& b) { b.userSetPosition(999); }, 301, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Logs the control name and property of each notice, in arrival order.
struct Recorder : ControlObserver {
  std::vector<std::pair<std::string, Property>> seen;
  void changed(Control& c, Property p) override { seen.emplace_back(c.name(), p); }
};

// A setter called again with the same value reports nothing. setBounds and moveTo each report
// Geometry, and moveTo keeps the size, so (8,8,300,90) moved to 208,232 becomes a Rect of
// 208,232,508,322 with width 300. The refused focus on the button is not reported; the focus
// moving to outside is reported once, by the form.
TEST(Observer, ReportsRealChangesOnly) {
  Window w;
  Recorder rec;
  ProgressBar& bar = w.form.add<ProgressBar>("RzProgressBar1", &w.box);
  StatusBar& status = w.form.add<StatusBar>("StatusBar1");
  status.addPanel(200, "Disconnect");
  for (Control* c : std::vector<Control*>{&w.button, &w.box, &bar, &status, &w.form}) c->setObserver(&rec);
  w.button.setColor(colors::kLightGrey);
  w.button.setColor(colorFromValue(14737632));  // the same grey
  w.button.setCaption("Connect");
  w.button.setCaption("Connect");
  w.box.setEnabled(false);
  w.box.setEnabled(false);
  w.box.setBounds(8, 8, 300, 90);
  w.box.moveTo(208, 232);
  // 150 clamps to 100 and is reported; the following setPercent(100) changes nothing, so exactly
  // two Percent entries appear.
  bar.setPercent(96);
  bar.setPercent(150);
  bar.setPercent(100);
  status.setPanelText(0, "  Connect COM3");
  // Panel 3 does not exist, so this is ignored and reports nothing; panelText(3) then reads "".
  status.setPanelText(3, "no such panel");
  w.form.userFocus(w.button);  // inside the disabled box: refused, nothing reported
  w.form.userFocus(w.outside);
  EXPECT_EQ(rec.seen, (std::vector<std::pair<std::string, Property>>{{"Button3", Property::Color},
                                                                     {"Button3", Property::Text},
                                                                     {"GroupBox2", Property::Enabled},
                                                                     {"GroupBox2", Property::Geometry},
                                                                     {"GroupBox2", Property::Geometry},
                                                                     {"RzProgressBar1", Property::Percent},
                                                                     {"RzProgressBar1", Property::Percent},
                                                                     {"StatusBar1", Property::Panels},
                                                                     {"Form1", Property::Focus}}));
  EXPECT_EQ(bar.percent(), 100);
  EXPECT_EQ(status.panelText(0), "  Connect COM3");
  EXPECT_EQ(status.panelText(3), "");
  EXPECT_EQ(w.box.geometry(), (Rect{208, 232, 508, 322}));
  EXPECT_EQ(w.box.width(), 300);
}

// The image keeps the same shared bitmap, so a pixel set through grid is seen through picture().
// setPicture and repaint each report Picture, even though repaint sets no new value.
TEST(ImagePicture, ShowsTheBitmapItHoldsAndReportsEveryRepaint) {
  Window w;
  Recorder rec;
  w.image.setObserver(&rec);
  auto grid = std::make_shared<Bitmap>(720, 249, colors::kBlack);
  w.image.setPicture(grid);
  grid->setPixel(42, 18, colors::kRed);
  w.image.repaint();
  ASSERT_EQ(w.image.picture(), grid);
  EXPECT_EQ(w.image.picture()->pixel(42, 18), colors::kRed);
  EXPECT_EQ(rec.seen, (std::vector<std::pair<std::string, Property>>{{"Image5", Property::Picture},
                                                                     {"Image5", Property::Picture}}));
}

// colorFromValue takes red from the low byte, so 255 is red; colorValue turns kGreen back into
// 0x008000.
TEST(Colour, WindowColourValuesHaveRedInTheLowByte) {
  EXPECT_EQ(colorFromValue(255), colors::kRed);
  EXPECT_EQ(colorFromValue(14737632), rgb(224, 224, 224));
  EXPECT_EQ(colorValue(colors::kGreen), 0x008000u);
  EXPECT_EQ(colorValue(colors::kLightYellow), 0x80FFFFu);
}

// find returns nullptr for an unknown name. get<T> throws out_of_range when the control has a
// different kind, and add throws invalid_argument for a name already in use.
TEST(FormLookup, FindsByNameAndKind) {
  Window w;
  EXPECT_EQ(w.form.find("RzEdit94"), &w.edit);
  EXPECT_EQ(w.form.find("RzEdit999"), nullptr);
  EXPECT_EQ(&w.form.get<Edit>("RzEdit94"), &w.edit);
  EXPECT_THROW(w.form.get<Button>("RzEdit94"), std::out_of_range);
  EXPECT_THROW(w.form.add<Button>("RzEdit94"), std::invalid_argument);
  EXPECT_EQ(w.form.caption(), "Audio ");
  EXPECT_EQ(w.edit.parent(), &w.panel);
  EXPECT_EQ(w.panel.parent(), &w.box);
  EXPECT_EQ(w.box.children(), (std::vector<Control*>{&w.panel}));
}

// close runs onClose and hides the form; its controls then report not showing, because showing
// depends on the ancestors too.
TEST(FormClose, HidesAndRunsOnClose) {
  Window w;
  bool closed = false;
  w.form.onClose = [&] { closed = true; };
  w.form.close();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(w.form.visible());
  EXPECT_FALSE(w.button.showing());
}

}  // namespace
}  // namespace audiodsp
