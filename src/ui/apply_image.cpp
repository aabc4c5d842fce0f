// ApplyImage, the window's part: a group that came from outside (the device, a PC file, another device)
// becomes the editor's state. Only the controls that always show model values are set here; a panel
// reads the model afresh when it next opens. The session then drops the frames queued before it. The
// same showing of the model serves undo, which changes the model behind the editors.
#include "model/display_format.h"
#include "model/group_image.h"
#include "protocol/frame_codec.h"
#include "ui/main_form.h"

namespace audiodsp {

void MainForm::showImage(const std::string& text) {
  frames.setEnabled(false);
  // The image is taken whole or not at all: a text that cannot be read leaves the editor as it was.
  if (std::optional<ParamModel> decoded = decodeImageText(text)) {
    frames.takeGroup(*decoded);
    // The bytes beyond the decoded ones are carried as they came; a text without them has none.
    const std::optional<GroupImage> image = imageFromText(text);
    groupImage = image ? *image : encodeImage(*decoded);
    showModelValues();
  }
  frames.setEnabled(true);
}

void MainForm::showModelValues() {
  sliderGuard = true;
  c.TrackBar1->setPosition(model.masterVolumeSliderPosition());
  c.Label1->setCaption(formatMasterVolume(c.TrackBar1->position()));
  sliderGuard = false;

  Button* polarity[kOutputCount] = {c.RzButton1, c.RzButton2, c.RzButton3, c.RzButton6};
  for (int o = 0; o < kOutputCount; ++o) polarity[o]->setCaption(model.inverted(o) ? "-" : "+");
  Button* mute[kLevelOutputCount] = {c.RzButton46, c.RzButton52, c.RzButton58};
  for (int o = 0; o < kLevelOutputCount; ++o)
    mute[o]->setColor(model.muted(o) ? colors::kRed : colors::kLightGrey);
  // Other recoup values are the device's own business; the button keeps its colour for them.
  if (model.recoup == 0) c.RzButton98->setColor(colors::kLightGrey);
  if (model.recoup == 1) c.RzButton98->setColor(colors::kRed);
  showBtlPresentation(model.btlOn());
  describeStates();

  for (int o = 0; o < kOutputCount; ++o) {
    currentOutput = o;
    for (int b = 0; b < kBandsPerOutput; ++b) {
      currentBandSlot = bandSlotOf(o, b);
      const EqBand& band = model.band[currentBandSlot];
      graph.bandRedraw(o, currentBandSlot, band.type, band.freq, band.gainInForce(), band.q);
    }
    const Crossover& x = model.crossover[o];
    graph.drawHighPass(o, x.hpfFreq, x.hpfSlope);
    graph.drawLowPass(o, x.lpfFreq, x.lpfSlope);
  }
}

std::string MainForm::groupFrameText() const {
  const DeviceTarget& target = session.target();
  return toHex(
      buildFrame(target.broadcast ? 0 : target.wire(), kTypeData, 0, kCmdCurrentGroup, 0, groupImage));
}

void MainForm::showModel() {
  const int output = currentOutput, panel = currentPanel, bandSlot = currentBandSlot;
  frames.setEnabled(false);
  showModelValues();
  currentOutput = output;
  currentBandSlot = bandSlot;
  // Selecting the open panel again reloads it from the model and redraws its output.
  if (panel != kNoPanel && panel != kSearchResultPanel && output >= 0) select(output, panel);
  frames.setEnabled(true);
}

}  // namespace audiodsp
