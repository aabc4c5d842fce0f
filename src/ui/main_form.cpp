/*
 * Builds the main window. The member initialisers wire the session, the frame builders' context
 * and the graph. The body subscribes to session events, then runs buildLayout, hookChannelPanel,
 * formCreate, constructParts and describeControls, in that order. Channel-panel selection lives in
 * currentOutput and currentPanel: select closes the previous pop-up, colours the pressed button,
 * titles and loads the new pop-up through panelLoaders and places it. closeCurrentPanel undoes all
 * of this. The remaining methods form the WindowShell side that device exchanges call (lock,
 * progress box, panel close), plus the BTL switch and the connection lamp.
 */
#include "ui/main_form.h"

#include "model/display_format.h"
#include "model/param_edit.h"
#include "model/value_tables.h"
#include "platform/canvas.h"
#include "shell/line_loss_message.h"

namespace audiodsp {
namespace {

constexpr Color kSelected = colors::kLightYellow;
constexpr Color kIdle = colors::kLightGrey;

}  // namespace

MainForm::MainForm(FormEnvironment env)
    : loop(env.loop),
      dialogs(env.dialogs),
      ports(env.ports),
      session(env.loop, env.device),
      frames(FrameContext{model, systemBlock, session.frameQueue(), [this] { return session.portOpen(); },
                          session.target(), session.receivedText(),
                          [this](int number) {
                            // Device numbers start at 1, so device n is list item n-1. c is
                            // value-initialised, so RzComboBox6 stays null until buildLayout has
                            // run.
                            session.setTarget(DeviceTarget::device(number));
                            if (c.RzComboBox6) c.RzComboBox6->setItemIndex(number - 1);
                          },
                          [this](const ParamChange& change) { session.events.paramChanged(change); }}),
      graph(env.text),
      Timer13(env.loop, "Timer13", 1000, true) {
  SessionEvents& events = session.events;
  // The connect/disconnect command runs only while the link is open, so it disconnects.
  events.lineLost.add([this](LineLoss loss) {
    connectCommand();
    dialogs.message(lineLossMessage(loss));
  });
  events.slotWritten.add([this] {
    // Each written slot advances frameProgress. The first callback moves RzProgressBar1; the
    // second runs at the end of the run, hiding the box and re-enabling the regions the run
    // locked.
    frameProgress.frameWritten([this](int percent) { c.RzProgressBar1->setPercent(percent); },
                               [this] {
                                 hideProgressBox();
                                 for (Control* box : c.frameProgressRegions()) box->setEnabled(true);
                               });
  });
  events.groupApplied.add([this](const std::string& text) { showImage(text); });
  // Each edit writes its block into the editors' image as the block's frame writes it into a device.
  events.paramChanged.add([this](const ParamChange& change) {
    // Image-sourced changes come from applying a group whose bytes are already in groupImage, so
    // they are not written again. Keys for which paramBlock returns no block leave the image
    // untouched.
    if (change.source == ParamSource::Image) return;
    if (const std::optional<ImageBlock> block = paramBlock(change.key)) {
      const BlockWrite write = blockWrite(model, *block);
      applyBlock(groupImage, write.address, write.payload);
    }
  });
  events.status.add([this](uint16_t reading, uint8_t db) {
    c.RzLabel29->setCaption(formatTemperature(reading));
    c.RzLabel32->setCaption(formatAttenuation(db));
  });
  session.replies().lockSelectors.add([this] {
    c.RzComboBox6->setEnabled(false);
    c.RzComboBox1->setEnabled(false);
  });
  // Every 1000 ms the lamp is redrawn from the port state, so it catches a link that opens or
  // closes without an event here.
  Timer13.onTimer = [this] { drawLamp(); };

  // buildLayout must come first, because the following steps dereference the pointers in c.
  buildLayout();
  hookChannelPanel();
  formCreate();
  constructParts();
  describeControls();
}

void MainForm::formCreate() {
  // The window opens showing only the search progress box.
  for (Control* r : c.mainRegions()) r->hide();
  c.RzProgressBar2->setPercent(0);
  c.RzGroupBox3->show();

  // groupImage is encoded from the fresh model, so image and model start out equal.
  model = ParamModel{};  // band, crossover and output start values, BTL off, all outputs on
  groupImage = encodeImage(model);
  sliderGuard = false;
  frameProgress = FrameProgress{};
  session.setTarget(DeviceTarget{});
  for (int slot = 0; slot < kBandSlotCount; ++slot)
    graph.setMarker(slot, startMarker(slot % kBandsPerOutput));
  // With -1 and kNoPanel, panelButton returns null, so the first select has no button to reset.
  currentOutput = -1;
  currentPanel = kNoPanel;

  c.RzGroupBox1->moveTo(208, 504);
  c.RzGroupBox2->moveTo(7, 232);
  c.RzGroupBox3->moveTo(176, 232);
  c.RzGroupBox8->moveTo(7, 232);
  c.GroupBox1->moveTo(7, 98);
  c.GroupBox2->moveTo(7, 2);

  keepGraphPanel = false;
  graph.paintBackground();
  c.Image5->setPicture(graph.image());
  form.resize(750, 753);

  // The fader picture is composed once: the background at 0,0, then the knob at 73,56 on a 163x250
  // bitmap.
  faderImage = std::make_shared<Bitmap>(163, 250);
  Canvas fader(*faderImage);
  fader.draw(0, 0, *pictures.faderBackground);
  fader.draw(73, 56, *pictures.faderKnob);
  c.Image2->setPicture(faderImage);
  c.GraphPanel->setDoubleBuffered(true);
  c.FaderPanel->setDoubleBuffered(true);
  lampImage = std::make_shared<Bitmap>(25, 25);
  c.Image15->setPicture(lampImage);
  midImage = std::make_shared<Bitmap>(30, 30, colors::kButtonFace);
  c.Image1->setPicture(midImage);
  showBtlPresentation(false);
  drawLamp();
}

Point MainForm::startMarker(int band) {
  // band must lie in 0..kBandsPerOutput-1; every marker starts at y 86.
  static constexpr int kX[kBandsPerOutput] = {101, 177, 236, 294, 371, 429};
  return Point{kX[band], 86};
}

void MainForm::hookChannelPanel() {
  struct Sel {
    Button* button;
    int output;
    int panel;
  };
  const Sel sels[] = {
      {c.RzButton41, 0, kEqPanel},      {c.RzButton47, 1, kEqPanel},      {c.RzButton53, 2, kEqPanel},
      {c.RzButton4, 3, kEqPanel},       {c.RzButton43, 0, kLimiterPanel}, {c.RzButton49, 1, kLimiterPanel},
      {c.RzButton55, 2, kLimiterPanel}, {c.RzButton44, 0, kDelayPanel},   {c.RzButton50, 1, kDelayPanel},
      {c.RzButton56, 2, kDelayPanel},   {c.RzButton5, 3, kDelayPanel},    {c.RzButton45, 0, kGainPanel},
      {c.RzButton51, 1, kGainPanel},    {c.RzButton57, 2, kGainPanel},    {c.RzButton11, 0, kTempPanel},
  };
  // s is captured by value, so each button keeps its own output and panel.
  for (const Sel& s : sels) s.button->onClick = [this, s] { select(s.output, s.panel); };
  for (SpeedButton* close :
       {c.SpeedButton22, c.SpeedButton17, c.SpeedButton18, c.SpeedButton21, c.SpeedButton4, c.SpeedButton1})
    close->onClick = [this] { closePanel(); };
  c.RzButton7->onClick = [this] { btlSwitch(); };
  c.BTL1->onClick = [this] { dialogs.showModal(btlForm); };
  c.N9->onClick = [this] { dialogs.message("API for Version K_7146_6.2.8\rbuilt on 2013-12-16"); };
  c.Exit1->onClick = [this] { form.close(); };
  c.Button3->onClick = [this] { connectCommand(); };
}

Button* MainForm::panelButton(int output, int panel) const {
  switch (panel) {
    case kEqPanel: {
      Button* b[] = {c.RzButton41, c.RzButton47, c.RzButton53, c.RzButton4};
      // Outputs beyond a row's buttons give null; for example, limiter output 3 has no button,
      // since Main has no limiter.
      return output >= 0 && output < 4 ? b[output] : nullptr;
    }
    case kLimiterPanel: {
      Button* b[] = {c.RzButton43, c.RzButton49, c.RzButton55};
      return output >= 0 && output < 3 ? b[output] : nullptr;
    }
    case kDelayPanel: {
      Button* b[] = {c.RzButton44, c.RzButton50, c.RzButton56, c.RzButton5};
      return output >= 0 && output < 4 ? b[output] : nullptr;
    }
    case kGainPanel: {
      Button* b[] = {c.RzButton45, c.RzButton51, c.RzButton57};
      return output >= 0 && output < 3 ? b[output] : nullptr;
    }
    case kTempPanel:
      return c.RzButton11;
    default:
      return nullptr;
  }
}

void MainForm::closeCurrentPanel() {
  // The button is looked up before currentOutput and currentPanel are reset below.
  Button* b = panelButton(currentOutput, currentPanel);
  switch (currentPanel) {
    case kEqPanel:
      // When keepGraphPanel is set, the EQ box stays visible instead of being hidden and shown
      // again by the next EQ selection.
      if (!keepGraphPanel) c.RzGroupBox8->hide();
      break;
    case kLimiterPanel:
      c.RzGroupBox7->hide();
      break;
    case kDelayPanel:
      c.RzGroupBox6->hide();
      break;
    case kGainPanel:
      c.RzGroupBox5->hide();
      break;
    case kSearchResultPanel:
      c.RzGroupBox2->hide();
      break;
    case kTempPanel:
      c.RzGroupBox13->hide();
      break;
    default:
      break;
  }
  // Panels without a button, such as kSearchResultPanel, return null here and are skipped.
  if (b) b->setColor(kIdle);
  keepGraphPanel = false;
  currentOutput = -1;
  currentPanel = kNoPanel;
}

void MainForm::select(int output, int panel) {
  // When an EQ selection replaces an open EQ panel, the flag is up only for the close, so
  // RzGroupBox8 stays shown. Reselecting the same output and panel closes nothing.
  if (panel == kEqPanel) keepGraphPanel = true;
  if (currentPanel != panel || currentOutput != output) closeCurrentPanel();
  if (panel == kEqPanel) keepGraphPanel = false;
  currentPanel = panel;
  currentOutput = output;
  Button* pressed = panelButton(output, panel);
  if (pressed) pressed->setColor(kSelected);
  const std::string name = outputTitle(output);
  switch (panel) {
    case kEqPanel:
      c.RzLabel19->setCaption(name + "--EQ");
      c.RzLabel18->setCaption(name + "--H/LPF");
      break;
    case kLimiterPanel:
      c.RzLabel5->setCaption(name + "--Limiter");
      break;
    case kDelayPanel:
      // The Main delay panel has always been titled so.
      c.RzLabel4->setCaption(output == kMainOutput ? "Mian--Delay" : name + "--Delay");
      break;
    case kGainPanel:
      c.RzLabel2->setCaption(name + "--Gain");
      break;
    default:
      break;
  }
  GroupBox* box = nullptr;
  switch (panel) {
    case kEqPanel:
      c.RzGroupBox35->show();
      // The loaders are installed by the parts; a loader that was never installed just leaves its
      // rows as they were.
      if (panelLoaders.eqRows) panelLoaders.eqRows(output);
      if (panelLoaders.crossover) panelLoaders.crossover(output);
      redrawOutput(output);
      box = c.RzGroupBox8;
      break;
    case kLimiterPanel:
    case kDelayPanel:
    case kGainPanel:
      if (panelLoaders.levelPanel) panelLoaders.levelPanel(panel, output);
      box = panel == kLimiterPanel ? c.RzGroupBox7 : panel == kDelayPanel ? c.RzGroupBox6 : c.RzGroupBox5;
      // The pop-up opens at the pressed button's bottom-right corner. The button's position is
      // relative to GroupBox1, so GroupBox1's offset is added.
      box->moveTo(c.GroupBox1->left() + pressed->left() + pressed->width(),
                  c.GroupBox1->top() + pressed->top() + pressed->height());
      break;
    case kTempPanel:
      c.RzGroupBox13->moveTo(7, 232);
      box = c.RzGroupBox13;
      break;
    default:
      break;
  }
  // Unknown panels show no box but still become currentPanel.
  if (box) box->show();
}

void MainForm::redrawOutput(int output) {
  graph.paintBackground();
  graph.drawTotal(output);
  graph.drawMarkers(output);
  c.Image5->repaint();
}

void MainForm::btlSwitch() {
  const bool on = model.btlOn();
  // Any answer but Yes, including the default No, leaves BTL unchanged. The open panel is closed
  // first, because BTL hides the Mid row's buttons.
  if (dialogs.question("Notice", on ? "Cancel the BTL model?" : "Switch to BTL mode?", DialogIcon::Question,
                       Answer::No) != Answer::Yes)
    return;
  closePanel();
  frames.edit({ParamField::Btl, kMainOutput}, on ? 0 : 1);
  // The presentation follows the model after the edit rather than the value that was requested.
  showBtlPresentation(model.btlOn());
  describeStates();
}

void MainForm::showBtlPresentation(bool on) {
  // BTL on hides the Mid row's selection and polarity buttons and Image7. The icon bitmap is
  // filled before drawing, so no trace of the other icon remains.
  for (Control* ctl : {static_cast<Control*>(c.RzButton52), static_cast<Control*>(c.RzButton51),
                       static_cast<Control*>(c.RzButton47), static_cast<Control*>(c.RzButton49),
                       static_cast<Control*>(c.RzButton50), static_cast<Control*>(c.RzButton2),
                       static_cast<Control*>(c.Image7)})
    ctl->setVisible(!on);
  Canvas icon(*midImage);
  midImage->fill(colors::kButtonFace);
  icon.draw(0, 0, on ? *pictures.btlIcon : *pictures.midIcon);
  c.Image1->repaint();
  c.RzButton7->setColor(on ? colors::kGreen : kIdle);
}

void MainForm::setExchangeLock(bool locked) {
  // Locking disables every region in exchangeLockRegions; unlocking enables them all again.
  for (Control* ctl : c.exchangeLockRegions()) ctl->setEnabled(!locked);
}

void MainForm::showProgressBox(BoxPlace place, int percent) {
  c.RzGroupBox1->moveTo(place.left, place.top);
  c.RzProgressBar1->setPercent(percent);
  c.RzGroupBox1->show();
}

void MainForm::setProgress(int percent) {
  c.RzProgressBar1->setPercent(percent);
}

void MainForm::closePanel() {
  keepGraphPanel = false;
  closeCurrentPanel();
}

void MainForm::hideProgressBox() {
  c.RzGroupBox1->hide();
}

void MainForm::connectCommand() {
  // Until the connection control installs the command, this does nothing.
  if (commands.connect) commands.connect();
}

void MainForm::drawLamp() {
  Canvas lamp(*lampImage);
  // The lamp's picture is chosen from session.portOpen() each time it is drawn.
  lamp.draw(0, 0, portOpen() ? *pictures.lampOn : *pictures.lampOff);
  c.Image15->repaint();
}

}  // namespace audiodsp
