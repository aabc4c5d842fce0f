/*
 * Builds and drives the level editors. The constructor creates the delay pop-up's controls and the
 * three limiter lists, fills the temperature threshold list, and hooks the mute, polarity, volume
 * and slider events. It installs loadPanel as the form's levelPanel loader, so MainForm::select
 * fills the limiter, delay or gain pop-up for the chosen output. Every operator change goes
 * through form_.frames.edit with a ParamField key and form_.currentOutput. The load methods set
 * controls from the model; loadDelay raises sliderGuard so the load is not recorded as an edit.
 */
#include "ui/level_controls.h"

#include <vector>

#include "model/display_format.h"
#include "model/value_tables.h"
#include "platform/controls.h"
#include "ui/main_form.h"
#include "ui/numeric_field.h"

namespace audiodsp {

namespace {

constexpr Color kMutedColor = colors::kRed;
constexpr Color kSoundingColor = colors::kLightGrey;
// One item for each index 0..kTempMaxIndex, so a list item index is the threshold number itself.
constexpr int kThresholdItems = kTempMaxIndex + 1;

enum LimiterField { kThreshold, kAttack, kRelease };

template <size_t N>
std::vector<std::string> itemsOf(const std::array<std::string_view, N>& names) {
  // Copies each string_view of a name table into an owned std::string for a ComboBox item list.
  return {names.begin(), names.end()};
}

}  // namespace

LevelControls::LevelControls(MainForm& form)
    : form_(form),
      gain_(std::make_unique<GainControls>(form)),
      delaySlider_(form.form.add<ScrollBar>("ScrollBar1", form.c.RzGroupBox6)),
      delayText_(form.form.add<Edit>("RzEdit18", form.c.RzGroupBox6)),
      delayMetres_(form.form.add<Label>("RzLabel3", form.c.RzGroupBox6)),
      delayFeet_(form.form.add<Label>("RzLabel20", form.c.RzGroupBox6)),
      threshold_(form.form.add<ComboBox>("RzComboBox9", form.c.RzGroupBox13)) {
  Form& f = form.form;
  FormControls& c = form.c;

  // ---- delay pop-up
  delaySlider_.setBounds(10, 28, 280, 20);
  delaySlider_.setRange(0, kDelayMaxSteps);
  delayText_.setBounds(10, 60, 90, 22);
  delayMetres_.setBounds(110, 64, 80, 16);
  delayFeet_.setBounds(200, 64, 80, 16);
  showDelay(0);
  delaySlider_.onChange = [this] { delayChanged(); };
  // The snapshot taken on entry is restored on exit, so anything typed is dropped when the field
  // loses focus.
  delayText_.onEnter = [this] { form_.fieldSnapshot.take(delayText_.text()); };
  delayText_.onExit = [this] {
    form_.fieldSnapshot.arm();
    delayText_.setText(form_.fieldSnapshot.prevText);
  };
  delayText_.onKeyPress = [this](char& key) {
    // Keys outside the unsigned set are swallowed by setting key to 0.
    if (!passesKey(key, KeySet::Unsigned)) {
      key = 0;
      return;
    }
    if (key != kKeyEnter) return;
    // The text only shows the slider's delay: whatever was typed gives way to the snapshot.
    key = 0;
    delayText_.setText(form_.fieldSnapshot.prevText);
  };

  // ---- limiter pop-up
  const char* limiterNames[3] = {"RzComboBox2", "RzComboBox3", "RzComboBox5"};
  const char* limiterCaptions[3] = {"Threshold", "Attack", "Release"};
  const char* captionNames[3] = {"LimiterThresholdLabel", "LimiterAttackLabel", "LimiterReleaseLabel"};
  const std::vector<std::string> limiterItems[3] = {itemsOf(LimiterThresholdList), itemsOf(LimiterAttackList),
                                                    itemsOf(LimiterReleaseList)};
  for (int k = 0; k < 3; ++k) {
    // The rows sit 32 pixels apart: threshold at 30, attack at 62, release at 94.
    const int top = 30 + 32 * k;
    Label& caption = f.add<Label>(captionNames[k], c.RzGroupBox7);
    caption.setBounds(10, top + 4, 70, 16);
    caption.setCaption(limiterCaptions[k]);
    ComboBox& list = f.add<ComboBox>(limiterNames[k], c.RzGroupBox7);
    list.setBounds(90, top, 130, 21);
    list.setItems(limiterItems[k]);
    list.setItemIndex(0);
    // k is captured by value, so each list reports its own field index: 0 threshold, 1 attack, 2
    // release.
    list.onChange = [this, k, &list] { limiterChanged(k, list.itemIndex()); };
    limiterLists_[static_cast<size_t>(k)] = &list;
  }

  // ---- temperature panel
  c.RzGroupBox13->setCaption("temperature set ");
  threshold_.setBounds(20, 36, 120, 21);
  std::vector<std::string> thresholds;
  for (int i = 0; i < kThresholdItems; ++i) thresholds.push_back(thresholdText(i));
  threshold_.setItems(std::move(thresholds));
  // Until the device reports its threshold the list shows the lowest one.
  threshold_.setItemIndex(kTempMaxIndex);
  threshold_.onChange = [this] { thresholdChanged(); };
  // A system block reply is handed whole to frames.takeSettings. Its fourth byte selects the list
  // item directly, because item index and threshold number are the same.
  form.session.replies().systemBlock.add([this](uint8_t last, uint8_t b1, uint8_t b2, uint8_t threshold) {
    form_.frames.takeSettings(SystemBlock{last, b1, b2, threshold});
    threshold_.setItemIndex(threshold);
  });

  // ---- the rows of the channel panel
  muteButtons_ = {c.RzButton46, c.RzButton52, c.RzButton58};
  polarityButtons_ = {c.RzButton1, c.RzButton2, c.RzButton3, c.RzButton6};
  // Mute buttons cover only the kLevelOutputCount rows. Polarity buttons cover all kOutputCount
  // outputs, including Main's RzButton6.
  for (int o = 0; o < kLevelOutputCount; ++o) {
    muteButtons_[static_cast<size_t>(o)]->onClick = [this, o] { toggleMute(o); };
  }
  for (int o = 0; o < kOutputCount; ++o) {
    polarityButtons_[static_cast<size_t>(o)]->onClick = [this, o] { togglePolarity(o); };
  }
  c.TrackBar1->onChange = [this] { volumeChanged(); };
  // A thumb dragged is one change however many positions it passes (one undo step).
  c.TrackBar1->onPress = [this] { form_.frames.beginDrag(); };
  delaySlider_.onPress = [this] { form_.frames.beginDrag(); };
  // MainForm::select reaches loadPanel only through this hook.
  form.panelLoaders.levelPanel = [this](int panel, int output) { loadPanel(panel, output); };
}

LevelControls::~LevelControls() = default;

void LevelControls::loadPanel(int panel, int output) {
  // Any other panel number is ignored.
  switch (panel) {
    case kLimiterPanel:
      loadLimiter(output);
      break;
    case kDelayPanel:
      loadDelay(output);
      break;
    case kGainPanel:
      gain_->load(output);
      break;
    default:
      break;
  }
}

// The slider's step count drives all three readouts, so text, metres and feet always agree.
void LevelControls::showDelay(int steps) {
  delayText_.setText(formatMs(delayMs(steps)));
  delayMetres_.setCaption(formatMetres(delayMetres(steps)));
  delayFeet_.setCaption(formatFeet(delayFeet(steps)));
}

// Delay accepts all kOutputCount outputs, while the limiter takes only kLevelOutputCount. With
// sliderGuard raised around setPosition, delayChanged returns early, so loading a panel never
// edits the model.
void LevelControls::loadDelay(int output) {
  if (output < 0 || output >= kOutputCount) return;
  const int steps = form_.model.delaySliderPosition(output);
  form_.sliderGuard = true;
  delaySlider_.setPosition(steps);
  showDelay(steps);
  form_.sliderGuard = false;
}

void LevelControls::delayChanged() {
  const int o = form_.currentOutput;
  if (form_.sliderGuard || o < 0 || o >= kOutputCount) return;
  // While the thumb is held, the edit is tagged Drag, so positions after onPress's beginDrag form
  // one undo step; otherwise it is tagged Editor.
  form_.frames.edit({ParamField::Delay, o}, delaySlider_.position(),
                    delaySlider_.held() ? ParamSource::Drag : ParamSource::Editor);
  showDelay(delaySlider_.position());
}

void LevelControls::loadLimiter(int output) {
  if (output < 0 || output >= kLevelOutputCount) return;
  const ParamModel& m = form_.model;
  const int values[3] = {m.limiterThreshold[output], m.limiterAttack[output], m.limiterRelease[output]};
  for (int k = 0; k < 3; ++k) {
    ComboBox& list = *limiterLists_[static_cast<size_t>(k)];
    // listItem turns the stored value into an item index, given how many items the list holds.
    list.setItemIndex(listItem(values[k], static_cast<size_t>(list.itemCount())));
  }
}

void LevelControls::limiterChanged(int field, int index) {
  const int o = form_.currentOutput;
  // An item index of -1 (no selection) is ignored.
  if (o < 0 || o >= kLevelOutputCount || index < 0) return;
  // Field 0 is the threshold and 1 the attack; any other number falls to the release.
  const ParamField key = field == kThreshold ? ParamField::LimiterThreshold
                         : field == kAttack  ? ParamField::LimiterAttack
                                             : ParamField::LimiterRelease;
  form_.frames.edit({key, o}, index);
}

void LevelControls::toggleMute(int output) {
  // The button colour is read from the model after the edit, so it shows whatever state the edit
  // left.
  form_.frames.edit({ParamField::Mute, output}, form_.model.muted(output) ? 1 : 0);
  muteButtons_[static_cast<size_t>(output)]->setColor(form_.model.muted(output) ? kMutedColor
                                                                                : kSoundingColor);
  form_.describeStates();
}

void LevelControls::togglePolarity(int output) {
  // Flips between 0 and 1; any non-zero stored value becomes 0. A value of 1 is shown as "-".
  const int polarity = form_.model.polarity[static_cast<size_t>(output)] == 0 ? 1 : 0;
  form_.frames.edit({ParamField::Polarity, output}, polarity);
  polarityButtons_[static_cast<size_t>(output)]->setCaption(polarity == 1 ? "-" : "+");
  form_.describeStates();
}

void LevelControls::volumeChanged() {
  // Positions set from code while sliderGuard is up are not edits.
  if (form_.sliderGuard) return;
  const int position = form_.c.TrackBar1->position();
  form_.frames.edit({ParamField::Volume, kMainOutput}, position,
                    form_.c.TrackBar1->held() ? ParamSource::Drag : ParamSource::Editor);
  // Label1 follows the slider even with no port open, since the edit changes the model either way.
  form_.c.Label1->setCaption(formatMasterVolume(position));
}

void LevelControls::thresholdChanged() {
  const int index = threshold_.itemIndex();
  // An item index of -1 means nothing is selected, so there is nothing to send.
  if (index < 0) return;
  // Byte 3 carries the device the selector shows, as the device's own number.
  form_.frames.edit({ParamField::Threshold}, index);
}

}  // namespace audiodsp
