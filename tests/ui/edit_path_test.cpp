// The same edit sends the same bytes from the window's editors and from audiodspctl set: every key, on
// a device whose Main volume lies above the slider's range and whose High on flag is neither 0 nor 1.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "client/operations.h"
#include "model/group_image.h"
#include "model/param_table.h"
#include "support/form_fixture.h"

namespace audiodsp {
namespace {

using testing::ClientFixture;
using testing::FormFixture;

// The group both devices start from, away from the start-up values. The window edits the gain in force
// of a band, so a key that names one of the two gains finds its band of the matching type.
SimGroup startGroup(const ParamKey& key) {
  ParamModel m;
  for (int o = 0; o < kOutputCount; ++o) {
    m.delay[o] = 20 * o + 7;
    m.polarity[o] = o % 2;
    m.crossover[o] = {o + 5, o, 200 - o, 8 - o};
    if (o < kLevelOutputCount) {
      m.gain[o] = 150 + o;
      m.on[o] = 1;
      m.limiterThreshold[o] = 10 + o;
      m.limiterAttack[o] = o + 1;
      m.limiterRelease[o] = 6 - o;
    }
  }
  for (int s = 0; s < kBandSlotCount; ++s) m.band[s] = {50 + s, s % 3, 100 + s, 140 - s, 10 + s};
  m.on[0] = 5;           // sounding, as the Mute button shows it
  m.on[2] = 0;           // muted
  m.masterVolume = 400;  // the slider shows its end, 0.0 dB
  EqBand& band = m.band[static_cast<size_t>(bandSlotOf(key.output, key.band))];
  if (key.field == ParamField::EqPeqGain) band.type = 0;
  if (key.field == ParamField::EqShelfGain && band.type == 0) band.type = 1;
  return encodeImage(m);
}

constexpr std::array<const char*, 6> kFreqFields = {"RzEdit94", "RzEdit95", "RzEdit96",
                                                    "RzEdit97", "RzEdit98", "RzEdit111"};
constexpr std::array<const char*, 6> kQFields = {"RzEdit99",  "RzEdit102", "RzEdit103",
                                                 "RzEdit104", "RzEdit105", "RzEdit112"};
constexpr std::array<const char*, 6> kGainFields = {"RzEdit106", "RzEdit107", "RzEdit108",
                                                    "RzEdit109", "RzEdit110", "RzEdit113"};
constexpr std::array<const char*, 6> kTypeLists = {"RzComboBox66", "RzComboBox67", "RzComboBox72",
                                                   "RzComboBox73", "RzComboBox74", "RzComboBox75"};

// The operator's edit of a key in the window: open the output's panel, then type, pick or click.
void editInWindow(FormFixture& w, const ParamKey& k) {
  const auto o = static_cast<size_t>(k.output);
  const auto b = static_cast<size_t>(k.band);
  const auto click = [&](std::array<const char*, 4> buttons) { w.get<Button>(buttons[o]).userClick(); };
  const auto type = [&](const char* field, const std::string& text) {
    Edit& e = w.get<Edit>(field);
    e.userClick();
    e.selectAll();
    e.userType(text + "\r");
  };
  const auto pick = [&](const char* list, int item) { w.get<ComboBox>(list).userSelect(item); };
  const auto openEq = [&] { click({"RzButton41", "RzButton47", "RzButton53", "RzButton4"}); };
  const auto openLimiter = [&] { click({"RzButton43", "RzButton49", "RzButton55", nullptr}); };
  MainForm& f = w.f();
  switch (k.field) {
    case ParamField::Gain:
      click({"RzButton45", "RzButton51", "RzButton57", nullptr});
      type("RzEdit17", "-3.3");
      break;
    case ParamField::Mute:
      click({"RzButton46", "RzButton52", "RzButton58", nullptr});
      break;
    case ParamField::Delay:
      click({"RzButton44", "RzButton50", "RzButton56", "RzButton5"});
      w.get<ScrollBar>("ScrollBar1").userSetPosition(138);
      break;
    case ParamField::Polarity:
      click({"RzButton1", "RzButton2", "RzButton3", "RzButton6"});
      break;
    case ParamField::Volume:
      f.c.TrackBar1->userSetPosition(200);
      break;
    case ParamField::Recoup:
      f.c.RzButton98->userClick();
      break;
    case ParamField::Btl:
      w.dialogs.answer(Answer::Yes);
      f.c.RzButton7->userClick();
      break;
    case ParamField::HpfFreq:
      openEq();
      type("RzEdit205", "1000");
      break;
    case ParamField::HpfSlope:
      openEq();
      pick("RzComboBox69", 7);
      break;
    case ParamField::LpfFreq:
      openEq();
      type("RzEdit206", "5040");
      break;
    case ParamField::LpfSlope:
      openEq();
      pick("RzComboBox71", 4);
      break;
    case ParamField::LimiterThreshold:
      openLimiter();
      pick("RzComboBox2", 3);
      break;
    case ParamField::LimiterAttack:
      openLimiter();
      pick("RzComboBox3", 6);
      break;
    case ParamField::LimiterRelease:
      openLimiter();
      pick("RzComboBox5", 0);
      break;
    case ParamField::EqFreq:
      openEq();
      type(kFreqFields[b], "1000");
      break;
    case ParamField::EqQ:
      openEq();
      type(kQFields[b], "1.5");
      break;
    case ParamField::EqType:
      openEq();
      pick(kTypeLists[b], (f.model.band[static_cast<size_t>(bandSlotOf(k.output, k.band))].type + 1) % 3);
      break;
    case ParamField::EqGain:
    case ParamField::EqPeqGain:
    case ParamField::EqShelfGain:
      openEq();
      type(kGainFields[b], "-7.3");
      break;
    case ParamField::Threshold:
      f.c.RzButton11->userClick();
      pick("RzComboBox9", 4);
      break;
  }
}

// Block writes (20-byte frames of type A1) among hex frames.
std::vector<std::string> blockWrites(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  for (const std::string& h : frames)
    if (h.size() == 40 && h.compare(8, 2, "A1") == 0) out.push_back(h);
  return out;
}

TEST(EditPath, EveryKeySendsTheSameBytesFromTheWindowAndFromAudiodspctlSet) {
  for (const std::string& key : paramKeys()) {
    SCOPED_TRACE(key);
    const ParamKey k = *findParam(key);
    const SimGroup start = startGroup(k);

    FormFixture window;
    window.line.device(1)->currentGroup = start;
    window.startUp();
    window.connect();
    editInWindow(window, k);
    window.run(1000);
    const std::vector<std::string> fromWindow = blockWrites(window.sentHex());
    ASSERT_EQ(fromWindow.size(), 1u) << "the window sent no edit";
    EXPECT_TRUE(window.dialogs.messages().empty());

    // audiodspctl sets the value the window shows after its edit, in the text get prints.
    const MainForm& f = window.f();
    const std::string text = paramText(*getParam(DeviceParams{f.model, f.systemBlock.threshold}, key));
    ClientFixture ctl(testing::simDevices({1}));
    ctl.line.device(1)->currentGroup = start;
    const Outcome set = setParams(ctl.client, 1, {{key, text}});
    ASSERT_TRUE(set.ok()) << key << "=" << text << ": " << set.message;
    EXPECT_TRUE(set.warnings.empty());
    std::vector<std::string> fromCtl;
    for (const WireEvent& e : ctl.sent) fromCtl.push_back(toHex(e.bytes));
    EXPECT_EQ(blockWrites(fromCtl), fromWindow) << key << "=" << text;
    EXPECT_EQ(ctl.line.device(1)->currentGroup, window.line.device(1)->currentGroup);
    EXPECT_EQ(ctl.line.device(1)->systemBlock, window.line.device(1)->systemBlock);
  }
}

}  // namespace
}  // namespace audiodsp
