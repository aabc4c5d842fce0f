// Undo and redo in the window: every kind of edit is one step, named in the Edit menu; undoing sends
// the frames an edit back to the old value sends and redoing those of the edit again; a drag is one
// step however many moves it has; a preset recall is undone by writing the group that was there; the
// history outlives a disconnect and starts anew at connect. A/B sends only the blocks that differ.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/group_image.h"
#include "model/value_tables.h"
#include "presets/group_files.h"
#include "presets/preset_slots.h"
#include "presets/presets_fixture.h"
#include "ui/edit_history.h"
#include "ui/group_document.h"
#include "window_history_fixture.h"

namespace audiodsp {
namespace {

using testing::HistoryWindow;

struct EditCase {
  const char* what;
  std::function<void(HistoryWindow&)> edit;
  const char* step;                 // the Edit menu's undo caption afterwards
  std::vector<const char*> blocks;  // the keys whose blocks the edit and its undo write, once each
};

// Builds the table once, on the first call, as a function-local static and hands back the same
// vector each time after that. The lambdas capture nothing, so they act only on the window they
// are given.
const std::vector<EditCase>& editCases() {
  static const std::vector<EditCase> cases = {
      {"typed EQ gain",
       [](HistoryWindow& w) {
         // Clicking an output's panel button first makes the panel's fields belong to that output.
         // The expected caption shows that RzButton41 opens High.
         w.f().c.RzButton41->userClick();
         w.type("RzEdit108", "-2.4");
       },
       "Undo High band 3 gain",
       {"high.eq3.gain"}},
      {"arrow on an EQ frequency",
       [](HistoryWindow& w) {
         w.f().c.RzButton53->userClick();
         // One click of the up arrow moves Low band 3's frequency one entry. That must be recorded
         // as one step, the same as a typed value.
         w.get<SpinButtons>("RzSpinButtons84").userClickUp();
       },
       "Undo Low band 3 frequency",
       {"low.eq3.freq"}},
      {"EQ type list",
       [](HistoryWindow& w) {
         w.f().c.RzButton4->userClick();
         // The argument is the row picked in the list, not a stored value.
         w.get<ComboBox>("RzComboBox66").userSelect(2);
       },
       "Undo Main band 1 type",
       {"main.eq1.type"}},
      {"crossover slope list",
       [](HistoryWindow& w) {
         w.f().c.RzButton47->userClick();
         w.get<ComboBox>("RzComboBox71").userSelect(7);
       },
       "Undo Mid LPF slope",
       {"mid.lpf.slope"}},
      {"typed output gain",
       [](HistoryWindow& w) {
         w.f().c.RzButton45->userClick();
         w.type("RzEdit17", "3.5");
       },
       "Undo High gain",
       {"high.gain"}},
      {"delay slider",
       [](HistoryWindow& w) {
         w.f().c.RzButton56->userClick();
         w.get<ScrollBar>("ScrollBar1").userSetPosition(200);
       },
       "Undo Low delay",
       {"low.delay"}},
      {"master volume slider",
       [](HistoryWindow& w) { w.f().c.TrackBar1->userSetPosition(150); },
       "Undo Main volume",
       {"main.volume"}},
      {"master volume slider dragged through 30 positions",
       [](HistoryWindow& w) {
         // The master volume bar is reached through the form's controls rather than looked up by
         // name.
         RangeControl& bar = *w.f().c.TrackBar1;
         // Press and release bound the drag. Every position set between them must fold into the
         // single step captioned "Drag Main volume".
         bar.userPress();
         // p takes 10, 20, ..., 300, which is thirty positions.
         for (int p = 10; p <= 300; p += 10) bar.userSetPosition(p);
         bar.userRelease();
       },
       "Undo Drag Main volume",
       {"main.volume"}},
      {"delay slider dragged through 20 positions",
       [](HistoryWindow& w) {
         w.f().c.RzButton56->userClick();
         ScrollBar& bar = w.get<ScrollBar>("ScrollBar1");
         bar.userPress();
         // p takes 5, 10, ..., 100, which is twenty positions.
         for (int p = 5; p <= 100; p += 5) bar.userSetPosition(p);
         bar.userRelease();
       },
       "Undo Drag Low delay",
       {"low.delay"}},
      {"limiter list",
       [](HistoryWindow& w) {
         w.f().c.RzButton43->userClick();
         w.get<ComboBox>("RzComboBox3").userSelect(4);
       },
       "Undo High limiter attack",
       {"high.limiter.attack"}},
      {"mute button",
       [](HistoryWindow& w) { w.f().c.RzButton52->userClick(); },
       "Undo Mid mute",
       {"mid.mute"}},
      {"band dragged with 40 moves",
       [](HistoryWindow& w) {
         w.f().c.RzButton41->userClick();
         w.dragBand(0, 400, 60, 40);  // the device's bands all stand at 19.7 Hz: band 1 is grabbed
       },
       "Undo Drag High band 1",
       {"high.eq1.freq"}},
  };
  // Callers get a reference to the static, so the table is never copied per test.
  return cases;
}

// Each case gets its own freshly connected window, so no step or queued frame carries over from
// the case before it.
TEST(WindowHistory, EveryKindOfEditIsOneStepUndoneAndRedoneWithItsFrames) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.what);
    HistoryWindow w;
    w.connect();
    // These snapshots of the device's group and the window's model are what the undo must restore
    // byte for byte.
    const SimGroup before = w.device().currentGroup;
    const ParamModel modelBefore = w.f().model;
    // A new connection starts with an empty history, so the item shows plain "Undo" and is
    // disabled.
    EXPECT_EQ(w.f().c.Undo1->caption(), "Undo");
    EXPECT_FALSE(w.f().c.Undo1->enabled());

    c.edit(w);
    // Runs the simulated clock for a second so the edit's frames reach the device before its group
    // is read.
    w.run(1000);
    const SimGroup after = w.device().currentGroup;
    const ParamModel modelAfter = w.f().model;
    // If the edit never reached the device, the undo and redo checks below would prove nothing, so
    // the case stops here.
    ASSERT_NE(after, before);
    EXPECT_EQ(w.f().history.undoCount(), 1u);
    EXPECT_EQ(w.f().c.Undo1->caption(), c.step);
    EXPECT_TRUE(w.f().c.Undo1->enabled());
    std::vector<BlockAddress> expected;
    // The same list is expected from the undo and from the redo. Each key maps to one block write,
    // in this order.
    for (const char* key : c.blocks) expected.push_back(HistoryWindow::blockOfKey(key));

    // Clearing the record of sent frames leaves only the undo's frames for blockWrites to see.
    w.sent.clear();
    w.undo();
    w.run(1000);
    EXPECT_EQ(w.blockWrites(), expected);
    EXPECT_EQ(w.device().currentGroup, before);
    EXPECT_EQ(w.f().model, modelBefore);
    EXPECT_EQ(w.f().c.Undo1->caption(), "Undo");
    // c.step + 4 skips the four letters of "Undo". For example, "Undo High gain" gives " High
    // gain", and the caption must read "Redo High gain".
    EXPECT_EQ(w.f().c.Redo1->caption(), std::string("Redo") + (c.step + 4));

    w.sent.clear();
    w.redo();
    w.run(1000);
    EXPECT_EQ(w.blockWrites(), expected);
    EXPECT_EQ(w.device().currentGroup, after);
    EXPECT_EQ(w.f().model, modelAfter);
    EXPECT_EQ(w.f().c.Undo1->caption(), c.step);
    // After the redo nothing is left to redo, so the item is disabled.
    EXPECT_FALSE(w.f().c.Redo1->enabled());
  }
}

TEST(WindowHistory, UndoAfterADragPutsTheFieldsTheMarkerAndTheCurveBack) {
  HistoryWindow w;  // offline: the window alone, with the start values as a group from outside
  // Offline, a current-group frame carrying a default model is applied straight to the form. This
  // gives the window its start values without a device.
  w.f().applyImage(toHex(buildFrame(0, kTypeData, 0, kCmdCurrentGroup, 0, encodeImage(ParamModel{}))));
  w.f().c.RzButton41->userClick();
  // The marker, the curve bitmap and the third row's frequency and gain texts are captured before
  // the drag, to be compared after the undo.
  const Point marker = w.f().graph.marker(2);
  const Bitmap curve = *w.f().graph.image();
  const std::string freq = w.get<Edit>("RzEdit96").text(), gain = w.get<Edit>("RzEdit108").text();
  // The drag grabs marker 2. The asserts below check that it really moved the marker and the
  // frequency field.
  w.dragBand(2, 400, 60, 40);
  ASSERT_NE(w.f().graph.marker(2), marker);
  ASSERT_NE(w.get<Edit>("RzEdit96").text(), freq);
  // The drag's moves are one step even with no port open.
  EXPECT_EQ(w.f().history.undoCount(), 1u);

  w.undo();
  EXPECT_EQ(w.f().graph.marker(2), marker);
  EXPECT_EQ(w.get<Edit>("RzEdit96").text(), freq);
  EXPECT_EQ(w.get<Edit>("RzEdit108").text(), gain);
  EXPECT_TRUE(*w.f().graph.image() == curve);
  // With no port open the undo changes only the window and sends no frames.
  EXPECT_TRUE(w.sent.empty());
}

TEST(WindowHistory, APresetRecallIsUndoneByWritingTheGroupThatWasThere) {
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  const SimGroup before = w.device().currentGroup;
  // Stored slot 3 gets a group that differs from the current one, so the recall visibly changes
  // the model.
  w.device().storedGroups[3] = testing::distinctGroup(7);
  auto& slots = *f.part<PresetSlots>();
  slots.loadList.userSelect(3);
  slots.loadButton.userClick();
  // The recall is given two seconds to load the group and decode it into the model.
  w.run(2000);
  ASSERT_EQ(f.model, decodeImage(testing::distinctGroup(7)));
  EXPECT_EQ(f.c.Undo1->caption(), "Undo preset recall");

  w.sent.clear();
  w.undo();
  w.run(1000);
  // The group goes out as "load one group to DV" writes a file: the header, then the body.
  ASSERT_GE(w.sentHex().size(), 2u);
  EXPECT_EQ(w.sentHex()[0], "A5A5A500A10028000140");
  // The second frame is 322 bytes, which is 644 hex characters.
  EXPECT_EQ(w.sentHex()[1].size(), 322u * 2);
  EXPECT_EQ(w.device().currentGroup, before);
  EXPECT_EQ(f.model, decodeImage(before));
  EXPECT_EQ(f.c.Redo1->caption(), "Redo preset recall");

  w.redo();
  w.run(1000);
  EXPECT_EQ(w.device().currentGroup, testing::distinctGroup(7));
  EXPECT_EQ(f.model, decodeImage(testing::distinctGroup(7)));
  // The recall, its undo and its redo must all pass without any message box.
  EXPECT_TRUE(w.dialogs.messages().empty());
}

TEST(WindowHistory, AGroupFileLoadedToTheDeviceIsOneStep) {
  testing::TempDir dir;
  // The group file holds the text form of a distinct group followed by a line break.
  const std::string file = dir.write("group", testing::groupText(testing::distinctGroup(5)) + "\r\n");
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  f.c.RzButton58->userClick();  // Low muted first: a step before the load
  w.run(1000);
  const SimGroup before = w.device().currentGroup;
  w.dialogs.chooseFile(file);
  f.part<GroupFiles>()->Button7.userClick();
  w.run(1000);
  ASSERT_EQ(w.device().currentGroup, testing::distinctGroup(5));
  // The mute and the file load make two separate steps.
  EXPECT_EQ(f.history.undoCount(), 2u);
  EXPECT_EQ(f.c.Undo1->caption(), "Undo group load");

  w.sent.clear();
  w.undo();
  w.run(1000);
  // The undo writes the earlier group back in the same file form as a preset recall: first the
  // header frame.
  EXPECT_EQ(w.sentHex().at(0), "A5A5A500A10028000140");
  EXPECT_EQ(w.device().currentGroup, before);
  EXPECT_TRUE(f.model.muted(2));
  // With the load undone, the mute is still in force and is now the top step.
  EXPECT_EQ(f.c.Undo1->caption(), "Undo Low mute");
  w.undo();
  w.run(1000);
  // The second undo takes the mute off on the device as well.
  EXPECT_FALSE(decodeImage(w.device().currentGroup).muted(2));
}

TEST(WindowHistory, TheHistoryOutlivesADisconnectAndConnectingStartsANewOne) {
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  f.c.RzButton46->userClick();  // High mute
  // The volume edit comes after the mute, so the first undo after the disconnect reverses the
  // volume.
  f.c.TrackBar1->userSetPosition(100);
  w.run(1000);
  ASSERT_EQ(f.history.undoCount(), 2u);

  f.c.Button3->userClick();  // disconnect
  w.run(2500);               // the connect button is back after two seconds
  ASSERT_FALSE(f.portOpen());
  w.sent.clear();
  w.undo();
  // The undone volume returns the slider to 301, and the label shows 0.0 dB.
  EXPECT_EQ(f.c.TrackBar1->position(), 301);
  EXPECT_EQ(f.c.Label1->caption(), "0.0 dB");
  w.undo();
  // Output 0 is High, which the mute clicked above applies to.
  EXPECT_FALSE(f.model.muted(0));
  EXPECT_EQ(f.c.RzButton46->color(), colors::kLightGrey);
  w.redo();
  EXPECT_TRUE(f.model.muted(0));
  EXPECT_EQ(f.c.RzButton46->color(), colors::kRed);
  EXPECT_TRUE(w.sent.empty());  // no port, no frames

  // Connecting asks first: the mute made offline is not on any device or file.
  w.dialogs.answer(Answer::Yes);
  // The Yes answer is queued before connecting, because the connect asks about the unsaved offline
  // step.
  w.connect();
  ASSERT_TRUE(f.portOpen());
  // Exactly one question is asked, the unsaved-on-connect text.
  EXPECT_EQ(w.dialogs.texts(), std::vector<std::string>{kUnsavedOnConnect});
  // Connecting clears both the undo list and the redo list.
  EXPECT_EQ(f.history.undoCount(), 0u);
  EXPECT_EQ(f.history.redoCount(), 0u);
  EXPECT_EQ(f.c.Undo1->caption(), "Undo");
  EXPECT_FALSE(f.c.Undo1->enabled());
  EXPECT_FALSE(f.c.Redo1->enabled());
}

TEST(WindowHistory, ACompoundStepUndoesAllItsChangesAtOnce) {
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  const SimGroup before = w.device().currentGroup;
  {
    // Every change made while step is alive goes into one step with this caption. Leaving the
    // braces ends it.
    EditHistory::Compound step = f.history.compound("Import High EQ");
    for (int band = 0; band < 6; ++band) {
      // Output 0 bands 0 to 5 get frequency indexes 40, 60, ..., 140 and Q indexes 10 to 15.
      f.frames.edit({ParamField::EqFreq, 0, band}, 40 + 20 * band);
      f.frames.edit({ParamField::EqQ, 0, band}, 10 + band);
    }
    f.history.beginStep("nested");  // a nested step stays part of the outer one
    f.frames.edit({ParamField::Gain, 0}, 150);
    f.history.endStep();
  }
  // Five seconds of simulated time let all the queued frames reach the device.
  w.run(5000);
  EXPECT_EQ(f.history.undoCount(), 1u);
  EXPECT_EQ(f.c.Undo1->caption(), "Undo Import High EQ");
  w.sent.clear();
  w.undo();
  w.run(5000);
  // Twelve band edits and one gain edit touch seven blocks, and the undo writes each of those
  // blocks once.
  EXPECT_EQ(w.blockWrites().size(), 7u);  // six bands and the output block
  EXPECT_EQ(w.device().currentGroup, before);

  // A compound step in which nothing changed leaves nothing to undo.
  { EditHistory::Compound empty = f.history.compound("nothing"); }
  // The empty compound adds nothing, and the undo above had already emptied the list.
  EXPECT_EQ(f.history.undoCount(), 0u);
}

TEST(WindowHistory, ABSwitchesSendingOnlyTheBlocksThatDiffer) {
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  // A/B stays disabled until Store A has kept a group to switch back to.
  EXPECT_FALSE(f.c.AB1->enabled());
  const SimGroup groupA = w.device().currentGroup;
  f.c.StoreA1->userClick();
  EXPECT_TRUE(f.c.AB1->enabled());
  f.c.RzButton41->userClick();
  w.type("RzEdit108", "-2.4");                    // High band 3
  w.type("RzEdit205", "200");                     // High HPF
  w.get<ComboBox>("RzComboBox69").userSelect(4);  // the same block again
  w.run(2000);
  const SimGroup groupB = w.device().currentGroup;

  // The test requires this order, HPF block first, even though the band 3 gain was typed first.
  // Three edits give only two differing blocks.
  const std::vector<BlockAddress> differing = {HistoryWindow::blockOfKey("high.hpf.freq"),
                                               HistoryWindow::blockOfKey("high.eq3.freq")};
  w.sent.clear();
  f.c.AB1->userClick();
  w.run(2000);
  EXPECT_EQ(w.blockWrites(), differing);
  EXPECT_EQ(w.device().currentGroup, groupA);
  EXPECT_EQ(w.get<Edit>("RzEdit108").text(), "0");  // the open panel shows A
  // Each switch flips the state, so a second click must restore B with the same two writes.
  EXPECT_EQ(f.c.AB1->state(), "A shown");

  w.sent.clear();
  f.c.AB1->userClick();
  w.run(2000);
  EXPECT_EQ(w.blockWrites(), differing);
  EXPECT_EQ(w.device().currentGroup, groupB);
  EXPECT_EQ(w.get<Edit>("RzEdit108").text(), "-2.4");
  EXPECT_EQ(f.c.AB1->state(), "B shown");
}

TEST(WindowHistory, ZeroDbIsOneStepAndItsUndoWritesOnlyTheBandsItChanged) {
  HistoryWindow w;
  w.connect();
  MainForm& f = w.f();
  f.c.RzButton41->userClick();
  w.type("RzEdit107", "3");   // band 2
  w.type("RzEdit110", "-6");  // band 5
  w.run(2000);
  const SimGroup shaped = w.device().currentGroup;
  // RzButton97 is the 0 dB button, as the expected caption "Undo High EQ 0 dB" shows.
  w.get<Button>("RzButton97").userClick();
  w.run(5000);
  ASSERT_EQ(w.get<Edit>("RzEdit107").text(), "0");
  // The two typed gains and the 0 dB flattening make three steps.
  EXPECT_EQ(f.history.undoCount(), 3u);
  EXPECT_EQ(f.c.Undo1->caption(), "Undo High EQ 0 dB");

  w.sent.clear();
  w.undo();
  w.run(2000);
  // Only bands 2 and 5 had gains other than 0, so the undo writes back just those two blocks.
  EXPECT_EQ(w.blockWrites(), (std::vector<BlockAddress>{HistoryWindow::blockOfKey("high.eq2.gain"),
                                                        HistoryWindow::blockOfKey("high.eq5.gain")}));
  EXPECT_EQ(w.device().currentGroup, shaped);
  EXPECT_EQ(w.get<Edit>("RzEdit107").text(), "3");
  EXPECT_EQ(w.get<Edit>("RzEdit110").text(), "-6");
  // With the 0 dB step gone, the band 5 gain edit is the top step again.
  EXPECT_EQ(f.c.Undo1->caption(), "Undo High band 5 gain");
}

// Both gain kinds, peq-gain and shelf-gain, are named "gain". A Drag source puts "Drag" in front
// and names only the band, for example "Drag Low band 2".
TEST(WindowHistory, StepNames) {
  struct Case {
    const char* key;
    ParamSource source;
    const char* name;
  };
  for (const Case& c : {Case{"high.eq3.peq-gain", ParamSource::Editor, "High band 3 gain"},
                        Case{"main.eq6.shelf-gain", ParamSource::Editor, "Main band 6 gain"},
                        Case{"mid.hpf.freq", ParamSource::Editor, "Mid HPF frequency"},
                        Case{"main.volume", ParamSource::Editor, "Main volume"},
                        Case{"main.btl", ParamSource::Editor, "BTL mode"},
                        Case{"device.threshold", ParamSource::Editor, "Temperature threshold"},
                        Case{"low.eq2.freq", ParamSource::Drag, "Drag Low band 2"},
                        Case{"mid.gain", ParamSource::Drag, "Drag Mid gain"}}) {
    // The test fixes the other ParamChange arguments; only the key and the source choose the name.
    EXPECT_EQ(EditHistory::stepName(ParamChange{c.key, 0, 1, c.source, 1}), c.name);
  }
}

}  // namespace
}  // namespace audiodsp
