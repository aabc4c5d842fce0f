// What each control of the window is, for screen readers and UI automation: the fields, lists, bars
// and pictures whose window text is a value or nothing, and the buttons whose caption says little.
// Controls with a telling caption ("Connect", "EQ/HPF/LPF", "Load") go by their caption; the EQ
// table describes its rows itself.
#include <string>
#include <utility>

#include "ui/main_form.h"

namespace audiodsp {

namespace {

constexpr std::pair<const char*, const char*> kDescriptions[] = {
    // device bar
    {"GroupBox2", "Device bar"},
    {"RzComboBox1", "COM port"},
    {"Image15", "Connection lamp"},
    {"RzGroupBox9", "Device ID selection"},
    {"RzComboBox6", "Device ID"},
    {"RzGroupBox10", "Broadcast mode"},
    {"RzEdit2", "New device ID"},
    {"RzGroupBox4", "Presets"},
    {"RzComboBox10", "Preset to load"},
    {"RzComboBox11", "Preset slot to save into"},
    {"RzEdit1", "Preset name"},
    // side buttons
    {"GroupBox3", "Group files and device search"},
    {"GroupBox4", "Temperature and attenuation"},
    {"RzLabel29", "Temperature"},
    {"RzLabel32", "Attenuation"},
    // channel panel
    {"GroupBox1", "Channel panel"},
    {"Image12", "Main output"},
    {"Image38", "High output"},
    {"Image1", "Mid output"},
    {"Image4", "Low output"},
    {"Image16", "Separator"},
    {"Image6", "Separator"},
    {"Image7", "Separator"},
    {"Image8", "Separator"},
    {"RzButton46", "High mute"},
    {"RzButton52", "Mid mute"},
    {"RzButton58", "Low mute"},
    {"RzButton6", "Main polarity"},
    {"RzButton1", "High polarity"},
    {"RzButton2", "Mid polarity"},
    {"RzButton3", "Low polarity"},
    {"TrackBar1", "Master volume"},
    // editor panels
    {"RzGroupBox8", "EQ and crossover editor"},
    {"RzGroupBox36", "EQ bands"},
    {"RzButton97", "All band gains to 0 dB"},
    {"RzGroupBox35", "Crossover filters"},
    {"Panel1", "Response graph area"},
    {"Image5", "Response graph"},
    {"RzEdit205", "High-pass frequency"},
    {"RzSpinButtons181", "High-pass frequency"},
    {"RzComboBox69", "High-pass slope"},
    {"RzEdit206", "Low-pass frequency"},
    {"RzSpinButtons182", "Low-pass frequency"},
    {"RzComboBox71", "Low-pass slope"},
    {"RzGroupBox5", "Gain editor"},
    {"Panel2", "Gain fader area"},
    {"Image2", "Gain fader"},
    {"RzEdit17", "Gain"},
    {"SpinButton1", "Gain"},
    {"RzGroupBox6", "Delay editor"},
    {"ScrollBar1", "Delay"},
    {"RzEdit18", "Delay time"},
    {"RzGroupBox7", "Limiter editor"},
    {"RzComboBox2", "Limiter threshold"},
    {"RzComboBox3", "Limiter attack"},
    {"RzComboBox5", "Limiter release"},
    {"RzComboBox9", "Temperature threshold"},
    // search, progress and initial data
    {"RzGroupBox2", "Search result"},
    {"Memo1", "Devices found"},
    {"RzProgressBar2", "Search progress"},
    {"RzProgressBar1", "Data exchange progress"},
    {"RzEdit3", "Initial data source device ID"},
    {"StatusBar1", "Status"},
    // the "x" of every editor panel
    {"SpeedButton22", "Close"},
    {"SpeedButton1", "Close"},
    {"SpeedButton4", "Close"},
    {"SpeedButton17", "Close"},
    {"SpeedButton18", "Close"},
    {"SpeedButton21", "Close"},
    {"SpeedButton3", "Close"},
};

}  // namespace

void MainForm::describeControls() {
  // A name missing from the form is a slip in this table: get() says which.
  for (const auto& [name, what] : kDescriptions) form.get<Control>(name).setDescription(what);
  c.TForm4Image->setDescription("BTL wiring");
  // The lists beside these labels are read by the label, not only by the item they show.
  form.get<Label>("Label2").setFocusControl(c.RzComboBox1);
  c.RzLabel10->setFocusControl(c.RzComboBox6);
  describeStates();
}

void MainForm::describeStates() {
  Button* mute[kLevelOutputCount] = {c.RzButton46, c.RzButton52, c.RzButton58};
  for (int o = 0; o < kLevelOutputCount; ++o) mute[o]->setState(model.muted(o) ? "muted" : "sounding");
  Button* polarity[kOutputCount] = {c.RzButton1, c.RzButton2, c.RzButton3, c.RzButton6};
  for (int o = 0; o < kOutputCount; ++o) polarity[o]->setState(model.inverted(o) ? "-" : "+");
  // Like its colour, the recoup button says nothing new for values other than 0 and 1.
  if (model.recoup == 0 || model.recoup == 1) c.RzButton98->setState(model.recoup == 1 ? "on" : "off");
  c.RzButton7->setState(model.btlOn() ? "on" : "off");
}

}  // namespace audiodsp
