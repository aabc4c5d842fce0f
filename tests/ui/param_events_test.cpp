// Every change of a parameter in the window reaches the session's listeners once, under its
// audiodspctl key, with the stored values before and after and where it came from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/group_image.h"
#include "model/param_table.h"
#include "presets/preset_slots.h"
#include "support/form_fixture.h"

namespace audiodsp {
namespace {

using testing::FormFixture;

// Two listeners on the session, added before anything happens.
struct ChangeLog {
  std::vector<ParamChange> first, second;

  void listen(DeviceSession& session) {
    session.events.paramChanged.add([this](const ParamChange& c) { first.push_back(c); });
    session.events.paramChanged.add([this](const ParamChange& c) { second.push_back(c); });
  }
  void clear() {
    first.clear();
    second.clear();
  }
};

class ParamEventsTest : public ::testing::Test {
 protected:
  ParamEventsTest() {
    fx.startUp();
    log.listen(f().session);
    fx.connect();
    log.clear();
  }
  MainForm& f() { return fx.f(); }
  // The value the window holds for a key.
  int stored(const std::string& key) {
    const ParamKey k = *findParam(key);
    const int* field = groupField(f().model, k);
    return field ? *field : f().systemBlock.threshold;
  }
  void type(const char* field, const std::string& text) {
    Edit& e = fx.get<Edit>(field);
    e.userClick();
    e.selectAll();
    e.userType(text + "\r");
  }
  void dragBand(int slot, std::vector<Point> steps) {
    const Point at = f().graph.marker(slot);
    f().c.Image5->userMouseDown(MouseButton::Left, at.x, at.y);
    for (const Point& p : steps) f().c.Image5->userMouseMove(MouseButton::Left, p.x, p.y);
    f().c.Image5->userMouseUp(MouseButton::Left, steps.back().x, steps.back().y);
  }

  FormFixture fx;
  ChangeLog log;
};

TEST_F(ParamEventsTest, EachKindOfEditIsToldOnceWithItsValuesAndSource) {
  struct Case {
    const char* name;
    std::function<void()> open;  // the panel the edit needs, opened first
    std::function<void()> edit;
    std::vector<std::string> keys;  // one change each, in this order
    ParamSource source;
  };
  const auto click = [this](const char* name) { return [this, name] { fx.get<Button>(name).userClick(); }; };
  const auto pick = [this](const char* list, int item) {
    return [this, list, item] { fx.get<ComboBox>(list).userSelect(item); };
  };
  const std::vector<Case> cases = {
      {"typed field",
       click("RzButton45"),
       [this] { type("RzEdit17", "-3.3"); },
       {"high.gain"},
       ParamSource::Editor},
      {"list", click("RzButton43"), pick("RzComboBox3", 6), {"high.limiter.attack"}, ParamSource::Editor},
      {"slider",
       [] {},
       [this] { f().c.TrackBar1->userSetPosition(200); },
       {"main.volume"},
       ParamSource::Editor},
      {"delay slider",
       click("RzButton50"),
       [this] { fx.get<ScrollBar>("ScrollBar1").userSetPosition(138); },
       {"mid.delay"},
       ParamSource::Editor},
      {"mute button", [] {}, click("RzButton52"), {"mid.mute"}, ParamSource::Editor},
      {"spin arrow",
       click("RzButton41"),
       [this] { fx.get<SpinButtons>("RzSpinButtons182").userClickDown(); },
       {"high.lpf.freq"},
       ParamSource::Editor},
      // One step moves the frequency and the gain in force (the band is a PEQ).
      {"band drag",
       [] {},
       [this] {
         dragBand(0, {{f().graph.marker(0).x + 40, f().graph.marker(0).y - 30}});
       },
       {"high.eq1.freq", "high.eq1.peq-gain"},
       ParamSource::Drag},
      {"BTL switch",
       [this] { fx.dialogs.answer(Answer::Yes); },
       click("RzButton7"),
       {"main.btl"},
       ParamSource::Editor},
      {"threshold", click("RzButton11"), pick("RzComboBox9", 4), {"device.threshold"}, ParamSource::Editor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    log.clear();
    std::vector<int> before;
    for (const std::string& key : c.keys) before.push_back(stored(key));
    c.edit();
    ASSERT_EQ(log.first.size(), c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const ParamChange& change = log.first[i];
      EXPECT_EQ(change.key, c.keys[i]);
      EXPECT_EQ(change.oldValue, before[i]);
      EXPECT_EQ(change.newValue, stored(c.keys[i]));
      EXPECT_NE(change.newValue, change.oldValue);
      EXPECT_EQ(change.source, c.source);
      EXPECT_EQ(change.run, log.first.front().run);
    }
    EXPECT_EQ(log.second, log.first);
  }
}

// A listener tells the steps of a drag from separate edits by their run; giving the old value of each
// change back, latest first, restores the window and the device as they were.
TEST_F(ParamEventsTest, TheStepsOfOneDragShareARunAndUndoThroughTheEditPath) {
  f().c.RzButton41->userClick();  // High's EQ panel
  const ParamModel start = f().model;
  // Every band of the factory group sits at one place, and the lowest band is the one grabbed.
  const Point at = f().graph.marker(0);
  dragBand(0, {{at.x + 30, at.y - 20}, {at.x + 60, at.y - 30}});
  const size_t firstDrag = log.first.size();
  dragBand(0, {{at.x + 90, at.y + 10}});
  const size_t secondDrag = log.first.size() - firstDrag;
  fx.get<Button>("RzButton45").userClick();
  type("RzEdit17", "-6");
  // Both drags moved the frequency and the gain, the first one twice.
  ASSERT_EQ(firstDrag, 4u);
  ASSERT_EQ(secondDrag, 2u);
  ASSERT_EQ(log.first.size(), 7u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log.first[i].source, ParamSource::Drag);
    EXPECT_TRUE(log.first[i].key.starts_with("high.eq1.")) << log.first[i].key;
    EXPECT_EQ(log.first[i].run, log.first[i < 4 ? 0 : 4].run);
  }
  EXPECT_NE(log.first[4].run, log.first[0].run);
  EXPECT_EQ(log.first[6].key, "high.gain");
  EXPECT_EQ(log.first[6].source, ParamSource::Editor);
  EXPECT_NE(log.first[6].run, log.first[4].run);

  const std::vector<ParamChange> changes = log.first;
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) f().frames.edit(*findParam(c->key), c->oldValue);
  EXPECT_EQ(f().model, start);
  fx.run(2000);
  EXPECT_EQ(decodeImage(fx.line.device(1)->currentGroup), start);
}

TEST_F(ParamEventsTest, AGroupFromTheDeviceTellsEachChangedKeyAsOneRunOfTheImage) {
  ParamModel recalled = f().model;
  recalled.crossover[1].hpfFreq += 7;
  recalled.masterVolume = 120;
  const GroupImage image = encodeImage(recalled);
  std::copy(image.begin(), image.end(), fx.line.device(1)->storedGroups[0].begin());
  const ParamModel before = f().model;

  PresetSlots& slots = *f().part<PresetSlots>();
  slots.loadList.userSelect(0);
  slots.loadButton.userClick();
  fx.run(2000);
  ASSERT_EQ(f().model, recalled);
  ASSERT_EQ(log.first.size(), 2u);
  const uint32_t run = log.first[0].run;
  EXPECT_EQ(log.first[0], (ParamChange{"mid.hpf.freq", before.crossover[1].hpfFreq,
                                       recalled.crossover[1].hpfFreq, ParamSource::Image, run}));
  EXPECT_EQ(log.first[1], (ParamChange{"main.volume", before.masterVolume, 120, ParamSource::Image, run}));
  EXPECT_EQ(log.second, log.first);
}

}  // namespace
}  // namespace audiodsp
