/*
 * Builds two rows of controls, high-pass then low-pass, in RzGroupBox35. Each row has a frequency
 * field, spin buttons and a slope list, and it also wires the recoup button. Each handler works on
 * the current output. It sends the change through form_.frames.edit, rewrites the row from the
 * model and redraws that filter on the response graph. loadPanel is registered as the crossover
 * panel loader and fills both rows from the model.
 */
#include "ui/crossover_editor.h"

#include <string>
#include <vector>

#include "model/display_format.h"
#include "model/value_tables.h"
#include "platform/controls.h"
#include "ui/main_form.h"
#include "ui/numeric_field.h"

namespace audiodsp {

namespace {

constexpr Color kRecoupOnColor = colors::kRed;
constexpr Color kRecoupOffColor = colors::kLightGrey;

struct RowControls {
  const char* caption;
  const char* field;
  const char* fieldText;
  const char* spin;
  const char* slope;
  const char* label;
};

// The row index is cast to Filter and also indexes rows_, so the order here must match the Filter
// values for high-pass and low-pass.
constexpr RowControls kRows[2] = {
    {"HPF", "RzEdit205", "19.7", "RzSpinButtons181", "RzComboBox69", "HpfLabel"},
    {"LPF", "RzEdit206", "21900", "RzSpinButtons182", "RzComboBox71", "LpfLabel"},
};

}  // namespace

CrossoverEditor::CrossoverEditor(MainForm& form) : form_(form) {
  Form& f = form.form;
  const std::vector<std::string> slopes(SlopeList.begin(), SlopeList.end());
  for (int r = 0; r < 2; ++r) {
    const RowControls& names = kRows[r];
    const Filter filter = static_cast<Filter>(r);
    // Rows sit 36 px apart, at y 30 and 66, and each caption is 4 px lower than its row.
    const int top = 30 + 36 * r;
    Label& caption = f.add<Label>(names.label, form.c.RzGroupBox35);
    caption.setBounds(8, top + 4, 32, 16);
    caption.setCaption(names.caption);
    Row& row = rows_[static_cast<size_t>(r)];
    row.field = &f.add<Edit>(names.field, form.c.RzGroupBox35);
    row.field->setBounds(44, top, 60, 21);
    row.field->setText(names.fieldText);
    row.spin = &f.add<SpinButtons>(names.spin, form.c.RzGroupBox35);
    row.spin->setBounds(104, top, 18, 21);
    row.slope = &f.add<ComboBox>(names.slope, form.c.RzGroupBox35);
    row.slope->setBounds(130, top, 140, 21);
    row.slope->setItems(slopes);
    row.slope->setItemIndex(0);

    hookCommitField(*row.field, form.fieldSnapshot, KeySet::Unsigned,
                    [this, filter] { return commit(filter); });
    row.spin->onDownClick = [this, filter] { step(filter, -1); };
    row.spin->onUpClick = [this, filter] { step(filter, +1); };
    row.slope->onChange = [this, filter] { slopeChanged(filter); };
  }
  form.c.RzButton98->onClick = [this] { toggleRecoup(); };
  form.panelLoaders.crossover = [this](int output) { loadPanel(output); };
}

int CrossoverEditor::output() const {
  const int o = form_.currentOutput;
  // Any current output outside 0..kOutputCount-1 gives -1, and every handler then returns without
  // editing.
  return o >= 0 && o < kOutputCount ? o : -1;
}

int CrossoverEditor::freqIndex(int output, Filter filter) const {
  const Crossover& x = form_.model.crossover[static_cast<size_t>(output)];
  return filter == kHighPass ? x.hpfFreq : x.lpfFreq;
}

int CrossoverEditor::slope(int output, Filter filter) const {
  const Crossover& x = form_.model.crossover[static_cast<size_t>(output)];
  return filter == kHighPass ? x.hpfSlope : x.lpfSlope;
}

ParamKey CrossoverEditor::freqKey(int output, Filter filter) {
  return {filter == kHighPass ? ParamField::HpfFreq : ParamField::LpfFreq, output};
}

void CrossoverEditor::showFrequency(int output, Filter filter) {
  // The field shows the FreqTable value at the stored index, not the index itself.
  rows_[filter].field->setText(formatGeneral(tableEntry(FreqTable, freqIndex(output, filter))));
}

void CrossoverEditor::loadPanel(int output) {
  if (output < 0 || output >= kOutputCount) return;
  for (Filter filter : {kHighPass, kLowPass}) {
    showFrequency(output, filter);
    rows_[filter].slope->setItemIndex(listItem(slope(output, filter), SlopeList.size()));
  }
}

bool CrossoverEditor::commit(Filter filter) {
  const int o = output();
  if (o < 0) return false;
  // When no text comes back, nothing is edited and the commit reports false.
  const auto typed = readChangedText(*rows_[filter].field, form_.fieldSnapshot);
  if (!typed) return false;
  const ParamKey key = freqKey(o, filter);
  form_.frames.edit(key, snapParam(key, *typed));
  // The field is rewritten with the snapped table value, so text that falls between table entries
  // is replaced.
  showFrequency(o, filter);
  refresh(o, filter);
  return true;
}

void CrossoverEditor::step(Filter filter, int delta) {
  const int o = output();
  if (o < 0) return;
  const int index = freqIndex(o, filter);
  // Steps stop at the ends: down at index 0 and up at kFreqMaxIndex do nothing. Otherwise index 5
  // stepped up becomes 6.
  if (delta < 0 ? index <= 0 : index >= kFreqMaxIndex) return;
  form_.frames.edit(freqKey(o, filter), index + delta);
  showFrequency(o, filter);
  refresh(o, filter);
}

void CrossoverEditor::slopeChanged(Filter filter) {
  const int o = output();
  const int item = rows_[filter].slope->itemIndex();
  if (o < 0 || item < 0) return;
  // The list index is stored as the slope value, so SlopeList's order must be the order of slope
  // values.
  form_.frames.edit({filter == kHighPass ? ParamField::HpfSlope : ParamField::LpfSlope, o}, item);
  refresh(o, filter);
}

void CrossoverEditor::refresh(int output, Filter filter) {
  ResponseGraph& graph = form_.graph;
  // The background is repainted, then only the changed filter's curve and the markers are drawn.
  graph.paintBackground();
  if (filter == kHighPass) {
    graph.drawHighPass(output, freqIndex(output, filter), slope(output, filter));
  } else {
    graph.drawLowPass(output, freqIndex(output, filter), slope(output, filter));
  }
  graph.drawMarkers(output);
  form_.c.Image5->repaint();
}

void CrossoverEditor::toggleRecoup() {
  // Only 1 turns off. Any other value, such as 0 or 2, becomes 1, and the button turns red.
  const int recoup = form_.model.recoup == 1 ? 0 : 1;
  form_.frames.edit({ParamField::Recoup, kMainOutput}, recoup);
  form_.c.RzButton98->setColor(recoup == 1 ? kRecoupOnColor : kRecoupOffColor);
  form_.describeStates();
}

}  // namespace audiodsp
