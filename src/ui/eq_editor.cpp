/*
 * Builds the EQ table of six band rows inside RzGroupBox36 and handles its typing, spin clicks,
 * type choice and the "0 dB" button for the output in f_.currentOutput. Each handler checks that
 * the panel is open and sets f_.currentBandSlot to the row's band slot. It changes the value only
 * through f_.frames.edit, then writes the table value back into the field and redraws the band.
 * Values are kept as indices into FreqTable, QTable and GainTable, and the fields show the table
 * entry. fillRows is plugged into f_.panelLoaders, so an opened output's panel shows its bands
 * without storing anything.
 */
#include "ui/eq_editor.h"

#include <algorithm>
#include <string>

#include "graph/band_markers.h"
#include "model/display_format.h"
#include "model/value_tables.h"
#include "ui/band_drag.h"
#include "ui/main_form.h"
#include "ui/numeric_field.h"

namespace audiodsp {
namespace {

// Holds the form's control names for one row; the row's controls are created under these names.
struct RowNames {
  const char* freq;
  const char* q;
  const char* gain;
  const char* type;
  const char* freqSpin;
  const char* qSpin;
  const char* gainSpin;
  const char* freqText;  // the form's texts until the first row fill
};

// One entry per row, in band order, so row i is band i + 1.
constexpr std::array<RowNames, 6> kRowNames = {{
    {"RzEdit94", "RzEdit99", "RzEdit106", "RzComboBox66", "RzSpinButtons82", "RzSpinButtons75",
     "RzSpinButtons70", "19.7"},
    {"RzEdit95", "RzEdit102", "RzEdit107", "RzComboBox67", "RzSpinButtons83", "RzSpinButtons78",
     "RzSpinButtons71", "50"},
    {"RzEdit96", "RzEdit103", "RzEdit108", "RzComboBox72", "RzSpinButtons84", "RzSpinButtons79",
     "RzSpinButtons72", "100"},
    {"RzEdit97", "RzEdit104", "RzEdit109", "RzComboBox73", "RzSpinButtons85", "RzSpinButtons80",
     "RzSpinButtons73", "198"},
    {"RzEdit98", "RzEdit105", "RzEdit110", "RzComboBox74", "RzSpinButtons86", "RzSpinButtons81",
     "RzSpinButtons74", "500"},
    {"RzEdit111", "RzEdit112", "RzEdit113", "RzComboBox75", "RzSpinButtons87", "RzSpinButtons88",
     "RzSpinButtons89", "1000"},
}};

// The EQ table grid inside RzGroupBox36.
constexpr std::array<int, 6> kRowTop = {20, 43, 66, 89, 112, 135};
// Left edges within the group box. Each edit ends where its spin pair starts, so the frequency
// field is 136 - 76 = 60 wide, the same as its header.
constexpr int kFreqLeft = 76, kQLeft = 160, kGainLeft = 244, kTypeLeft = 328;
constexpr int kFreqSpinLeft = 136, kQSpinLeft = 218, kGainSpinLeft = 306;
constexpr int kBandLabelLeft = 36, kBandLabelOffset = 3;
constexpr int kRowHeight = 21, kSpinWidth = 17;

}  // namespace

// Gives the value table of a field kind, indexed by the stored parameter. Gain, and any value
// outside the enum, give GainTable.
std::span<const double> EqEditor::tableOf(Kind kind) {
  switch (kind) {
    case Kind::Frequency:
      return FreqTable;
    case Kind::Q:
      return QTable;
    case Kind::Gain:
      break;
  }
  return GainTable;
}

EqEditor::EqEditor(MainForm& form) : f_(form) {
  // The table is built before the rows are hooked, because hookRow uses the control pointers that
  // buildTable stores in rows_.
  buildTable();
  for (int row = 0; row < kBandsPerOutput; ++row) hookRow(row);
  flat_->onClick = [this] { flatten(); };
  // The panel selection calls this to fill the rows for the output it opens.
  f_.panelLoaders.eqRows = [this](int output) { fillRows(output); };
  // BandDrag is made last, once the rows exist, and it is given this editor.
  drag_ = std::make_unique<BandDrag>(f_, *this);
}

EqEditor::~EqEditor() = default;

void EqEditor::buildTable() {
  Form& form = f_.form;
  GroupBox* box = f_.c.RzGroupBox36;
  const auto header = [&](const char* name, int left, int width, const char* caption) {
    Label& l = form.add<Label>(name, box);
    l.setBounds(left, 3, width, 15);
    l.setCaption(caption);
  };
  header("EqHeaderFreq", kFreqLeft, 60, "Freq(Hz)");
  header("EqHeaderQ", kQLeft, 58, "Q");
  header("EqHeaderGain", kGainLeft, 62, "Gain(dB)");
  header("EqHeaderType", kTypeLeft, 30, "Type");
  // The "0 dB" button sits at the right end of the header line.
  flat_ = &form.add<Button>("RzButton97", box);
  flat_->setBounds(362, 0, 60, 18);
  flat_->setCaption("0 dB");

  for (int row = 0; row < kBandsPerOutput; ++row) {
    const RowNames& n = kRowNames[static_cast<size_t>(row)];
    const int top = kRowTop[static_cast<size_t>(row)];
    Label& number = form.add<Label>("EqBand" + std::to_string(row + 1), box);
    number.setBounds(kBandLabelLeft, top + kBandLabelOffset, 24, 15);
    number.setCaption(" " + std::to_string(row + 1) + " ");
    // Each band number is tinted with its band's colour from kBandColors.
    number.setColor(kBandColors[static_cast<size_t>(row)]);

    Row& r = rows_[static_cast<size_t>(row)];
    // Each field ends where its spin pair starts.
    const auto edit = [&](const char* name, int left, int spinLeft, const char* text) {
      Edit& e = form.add<Edit>(name, box);
      e.setBounds(left, top, spinLeft - left, kRowHeight);
      e.setText(text);
      return &e;
    };
    const auto spin = [&](const char* name, int left) {
      SpinButtons& s = form.add<SpinButtons>(name, box);
      s.setBounds(left, top, kSpinWidth, kRowHeight);
      return &s;
    };
    r.freq = edit(n.freq, kFreqLeft, kFreqSpinLeft, n.freqText);
    r.q = edit(n.q, kQLeft, kQSpinLeft, "1.00");
    r.gain = edit(n.gain, kGainLeft, kGainSpinLeft, "0");
    r.type = &form.add<ComboBox>(n.type, box);
    r.type->setBounds(kTypeLeft, top, 64, kRowHeight);
    // The type list holds the first three BandTypeList names; changeType clamps the index to the
    // same range, 0 to 2.
    r.type->setItems(
        {std::string(BandTypeList[0]), std::string(BandTypeList[1]), std::string(BandTypeList[2])});
    r.type->setItemIndex(0);
    r.freqSpin = spin(n.freqSpin, kFreqSpinLeft);
    r.qSpin = spin(n.qSpin, kQSpinLeft);
    r.gainSpin = spin(n.gainSpin, kGainSpinLeft);
    const std::string band = "Band " + std::to_string(row + 1);
    r.freq->setDescription(band + " frequency");
    r.freqSpin->setDescription(band + " frequency");
    r.q->setDescription(band + " Q");
    r.qSpin->setDescription(band + " Q");
    r.gain->setDescription(band + " gain");
    r.gainSpin->setDescription(band + " gain");
    r.type->setDescription(band + " type");
  }
}

void EqEditor::hookRow(int row) {
  Row& r = rows_[static_cast<size_t>(row)];
  FieldSnapshot& snapshot = f_.fieldSnapshot;
  // Frequency and Q fields take unsigned numbers and the gain field takes signed ones. Each lambda
  // passes commit's result back to hookCommitField.
  hookCommitField(*r.freq, snapshot, KeySet::Unsigned, [this, row] { return commit(row, Kind::Frequency); });
  hookCommitField(*r.q, snapshot, KeySet::Unsigned, [this, row] { return commit(row, Kind::Q); });
  hookCommitField(*r.gain, snapshot, KeySet::Signed, [this, row] { return commit(row, Kind::Gain); });
  r.type->onChange = [this, row] { changeType(row); };
  const auto spinPair = [this, row](SpinButtons* s, Kind kind) {
    s->onDownClick = [this, row, kind] { step(row, kind, -1); };
    s->onUpClick = [this, row, kind] { step(row, kind, +1); };
  };
  spinPair(r.freqSpin, Kind::Frequency);
  spinPair(r.qSpin, Kind::Q);
  spinPair(r.gainSpin, Kind::Gain);
}

// The rows only act for an output whose EQ panel is open.
bool EqEditor::panelOpen() const {
  return f_.currentOutput >= 0 && f_.currentOutput < kOutputCount;
}

ParamKey EqEditor::keyOf(int row, Kind kind) const {
  // A row's gain field edits EqGain, the gain in force, rather than the peq or shelf gain
  // directly.
  const ParamField field = kind == Kind::Frequency ? ParamField::EqFreq
                           : kind == Kind::Q       ? ParamField::EqQ
                                                   : ParamField::EqGain;  // the gain in force
  return {field, f_.currentOutput, row};
}

Edit& EqEditor::field(int row, Kind kind) const {
  const Row& r = rows_[static_cast<size_t>(row)];
  return kind == Kind::Frequency ? *r.freq : kind == Kind::Q ? *r.q : *r.gain;
}

void EqEditor::fillRows(int output) {
  for (int row = 0; row < kBandsPerOutput; ++row) {
    // bandSlotOf gives the row's slot in model.band, and tableEntry turns the stored indices into
    // the values shown.
    const EqBand& band = f_.model.band[static_cast<size_t>(bandSlotOf(output, row))];
    Row& r = rows_[static_cast<size_t>(row)];
    r.freq->setText(formatGeneral(tableEntry(FreqTable, band.freq)));
    r.q->setText(formatGeneral(tableEntry(QTable, band.q)));
    r.type->setItemIndex(listItem(band.type, BandTypeList.size()));
    r.gain->setText(formatGeneral(tableEntry(GainTable, band.gainInForce())));
  }
}

void EqEditor::redrawBand(int slot) {
  // The owning output is slot / kBandsPerOutput: with six bands per output, slot 8 belongs to
  // output 1. Image5 is repainted after the graph is updated.
  f_.graph.bandRedraw(slot / kBandsPerOutput, slot, f_.model.band[static_cast<size_t>(slot)]);
  f_.c.Image5->repaint();
}

void EqEditor::showFrequencyAndGain(int row, int slot) {
  const EqBand& band = f_.model.band[static_cast<size_t>(slot)];
  Row& r = rows_[static_cast<size_t>(row)];
  r.gain->setText(formatGeneral(tableEntry(GainTable, band.gainInForce())));
  r.freq->setText(formatGeneral(tableEntry(FreqTable, band.freq)));
}

bool EqEditor::commit(int row, Kind kind) {
  if (!panelOpen()) return false;
  // The slot is made current before the text is read, so the band becomes current even when
  // nothing is committed.
  const int slot = bandSlotOf(f_.currentOutput, row);
  f_.currentBandSlot = slot;
  Edit& text = field(row, kind);
  // An empty result leaves the model alone and returns false.
  const std::optional<double> typed = readChangedText(text, f_.fieldSnapshot);
  if (!typed) return false;

  const ParamKey key = keyOf(row, kind);
  // snapParam turns the typed number into a table index for the key. The field then shows that
  // table entry, so a typed value is replaced by the one actually stored.
  const int index = snapParam(key, *typed);
  f_.frames.edit(key, index);
  text.setText(formatGeneral(tableOf(kind)[static_cast<size_t>(index)]));
  redrawBand(slot);
  return true;
}

void EqEditor::changeType(int row) {
  if (!panelOpen()) return;
  const int slot = bandSlotOf(f_.currentOutput, row);
  f_.currentBandSlot = slot;
  Row& r = rows_[static_cast<size_t>(row)];
  // The list index is clamped to 0 to 2, the three types listed.
  f_.frames.edit({ParamField::EqType, f_.currentOutput, row}, std::clamp(r.type->itemIndex(), 0, 2));
  // The gain shown depends on the type, so it is read back from the band after the edit as the
  // gain in force.
  r.gain->setText(
      formatGeneral(tableEntry(GainTable, f_.model.band[static_cast<size_t>(slot)].gainInForce())));
  redrawBand(slot);
}

void EqEditor::step(int row, Kind kind, int delta) {
  if (!panelOpen()) return;
  const int slot = bandSlotOf(f_.currentOutput, row);
  f_.currentBandSlot = slot;
  const ParamKey key = keyOf(row, kind);
  const int index = *groupField(f_.model, key);
  const std::span<const double> table = tableOf(kind);
  // top is the last valid index, size - 1.
  const int top = static_cast<int>(table.size()) - 1;
  if (delta < 0 ? index <= 0 : index >= top) return;  // at the end of the range a click does nothing
  f_.frames.edit(key, index + delta);
  field(row, kind).setText(formatGeneral(table[static_cast<size_t>(index + delta)]));
  redrawBand(slot);
}

void EqEditor::flatten() {
  // Flattening needs the device connected; with the port closed the button does nothing.
  if (!panelOpen() || !f_.portOpen()) return;
  f_.showProgressBox({208, 512}, 0);
  // The progress regions are disabled while the frames go out.
  for (Control* box : f_.c.frameProgressRegions()) box->setEnabled(false);
  // Each frame written moves the bar by one step; the sixth closes the box.
  f_.frameProgress = FrameProgress{.on = true, .counter = 0};
  // One undo step, named after the output as "<output> EQ 0 dB", closes when flatten returns,
  // after all six edits.
  const EditHistory::Compound step = f_.history.compound(outputTitle(f_.currentOutput) + " EQ 0 dB");
  for (int row = 0; row < kBandsPerOutput; ++row) {
    const int slot = bandSlotOf(f_.currentOutput, row);
    f_.currentBandSlot = slot;
    // Each band's gain in force is set to the zero-dB index.
    f_.frames.edit({ParamField::EqGain, f_.currentOutput, row}, kGainZeroIndex);
    redrawBand(slot);
  }
  // The fields are given "0" directly rather than reading it back from the table.
  for (Row& r : rows_) r.gain->setText("0");
}

}  // namespace audiodsp
