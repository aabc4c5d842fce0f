/*
 * Adds the filter file import and export buttons and the preamp choice to RzGroupBox35, and also
 * imports a file dropped on Image5. An import reads and parses the file and runs importFilters for
 * the open output. If more filters were found than the output can take, the operator picks which
 * ones to use. The result is previewed on the graph and a report is shown as a question. Only a
 * Yes stores the bands, crossover and gain through f_.frames.edit as one undo step; any other
 * answer redraws the stored values. Export writes the open output's EQ as a REW filter file.
 */
#include "ui/eq_file_transfer.h"

#include <cstdio>

#include "graph/import_difference.h"
#include "model/display_format.h"
#include "model/eq_filter_file.h"
#include "model/eq_import.h"
#include "model/group_file_format.h"

namespace audiodsp {
namespace {

constexpr const char* kImportTitle = "Import filters";

// The question's text: each filter asked for and applied, then what is not taken.
std::string reportText(const FilterFile& file, const EqImport& import) {
  // Only the first output of the import is reported, since importFile sets a single choice.output.
  const OutputImport& out = import.outputs.at(0);
  std::string text;
  for (const FilterResult& r : out.filters) {
    text += "Filter " + std::to_string(r.requested.number) + " (line " + std::to_string(r.requested.line) +
            "): " + requestedText(r.requested) + " -> " + appliedText(r);
    // A largest difference is given only for filters that were applied to something.
    if (r.target != FilterResult::Target::Nothing) {
      char diff[48];
      std::snprintf(diff, sizeof diff, ", largest difference %.2f dB", r.largestDifferenceDb);
      text += diff;
    }
    text += "\n";
  }
  if (!out.flatBands.empty()) {
    text += "Bands";
    // Flat bands are numbered from 0 and shown from 1.
    for (const int b : out.flatBands) text += " " + std::to_string(b + 1);
    text += ": flat (not in the file)\n";
  }
  if (!out.preampNote.empty()) text += "P" + out.preampNote.substr(1) + "\n";
  // The problems the parser found in the file follow, one line each.
  for (const std::string& problem : file.problemTexts(false)) text += "Not imported: " + problem + "\n";
  return text;
}

}  // namespace

EqFileTransfer::EqFileTransfer(MainForm& form) : f_(form) {
  import_ = &f_.form.add<Button>("EqImportButton", f_.c.RzGroupBox35);
  import_->setBounds(8, 112, 130, 24);
  import_->setCaption("Import filters…");
  import_->setDescription("Import EQ filters from a REW, AutoEQ or Equalizer APO file");
  import_->onClick = [this] { importFilters(); };
  export_ = &f_.form.add<Button>("EqExportButton", f_.c.RzGroupBox35);
  export_->setBounds(146, 112, 130, 24);
  export_->setCaption("Export filters…");
  export_->setDescription("Export the EQ bands as a REW filter file");
  export_->onClick = [this] { exportFilters(); };
  // A dropped file takes the same path as the button, without the open dialog.
  f_.c.Image5->onFileDrop = [this](const std::string& path) { importFile(path); };
  buildPicker();
  preamp_ = &f_.form.add<ComboBox>("EqPreampList", f_.c.RzGroupBox35);
  preamp_->setBounds(8, 140, 268, 21);
  // Index 1 makes importFile set choice.preampToGain; index 0 only reports the preamp.
  preamp_->setItems({"Preamp: report only", "Preamp: into the output's gain"});
  preamp_->setItemIndex(0);
  preamp_->setDescription("What an imported file's preamp does");
}

void EqFileTransfer::buildPicker() {
  picker_.setBounds(0, 0, 600, 262);
  Label& note = picker_.add<Label>("PickNote");
  note.setBounds(8, 8, 584, 16);
  note.setCaption(
      "An output has six bands. Click a filter to tick or untick it; the ticked ones are imported.");
  pickList_ = &picker_.add<ListBox>("PickList");
  pickList_->setBounds(8, 28, 584, 190);
  pickList_->setDescription("Filters of the file");
  // Each click flips the clicked filter's tick and redraws its line.
  pickList_->onChange = [this] {
    const int item = pickList_->itemIndex();
    if (item < 0 || item >= static_cast<int>(ticked_.size())) return;
    ticked_[static_cast<size_t>(item)] = !ticked_[static_cast<size_t>(item)];
    showTick(item);
    // No line stays selected, so a second click on the same line unticks it again.
    pickList_->setItemIndex(-1);
  };
  Button& ok = picker_.add<Button>("PickImport");
  ok.setBounds(392, 226, 96, 26);
  ok.setCaption("Import");
  // Only Import sets picked_. Cancel or closing the window leaves it false, and the pick is
  // dropped.
  ok.onClick = [this] {
    picked_ = true;
    picker_.close();
  };
  Button& cancel = picker_.add<Button>("PickCancel");
  cancel.setBounds(496, 226, 96, 26);
  cancel.setCaption("Cancel");
  cancel.onClick = [this] { picker_.close(); };
}

void EqFileTransfer::showTick(int item) {
  const auto i = static_cast<size_t>(item);
  pickList_->setItem(item, (ticked_[i] ? "[x] " : "[ ] ") + pickTexts_[i]);
}

// Lists the file's filters for this output and pre-ticks every filter that takes no band, plus
// band filters up to kBandsPerOutput. With eight band filters, the first six are ticked and the
// last two are not.
std::optional<std::vector<int>> EqFileTransfer::pickFilters(const FilterFile& file, int output) {
  pickNumbers_.clear();
  pickTexts_.clear();
  ticked_.clear();
  int bands = 0;
  for (const FilterLine& f : file.filters) {
    // outputs is a bit mask, so output 2 tests bit value 4.
    if (!(f.outputs & (1u << output))) continue;
    const bool band = takesBand(f);
    ticked_.push_back(!band || bands < kBandsPerOutput);
    if (band && bands < kBandsPerOutput) ++bands;
    pickNumbers_.push_back(f.number);
    pickTexts_.push_back("Filter " + std::to_string(f.number) + " (line " + std::to_string(f.line) +
                         "): " + requestedText(f));
  }
  // The list is filled with blank lines first, then showTick writes each line with its tick.
  std::vector<std::string> items(pickTexts_.size());
  pickList_->setItems(items);
  for (size_t i = 0; i < items.size(); ++i) showTick(static_cast<int>(i));
  picked_ = false;
  // picked_ is read once showModal returns.
  f_.dialogs.showModal(picker_);
  if (!picked_) return std::nullopt;
  std::vector<int> numbers;
  for (size_t i = 0; i < ticked_.size(); ++i)
    if (ticked_[i]) numbers.push_back(pickNumbers_[i]);
  // Returns the file numbers of the ticked filters in file order, or an empty list when none is
  // ticked.
  return numbers;
}

// Draws an output's bands and crossover from the given values rather than the stored ones. It is
// used for the preview and to put the stored state back.
void EqFileTransfer::draw(int output, const std::array<EqBand, kBandsPerOutput>& bands,
                          const Crossover& crossover) {
  for (int b = 0; b < kBandsPerOutput; ++b)
    f_.graph.bandRedraw(output, bandSlotOf(output, b), bands[static_cast<size_t>(b)]);
  f_.graph.drawHighPass(output, crossover.hpfFreq, crossover.hpfSlope);
  f_.graph.drawLowPass(output, crossover.lpfFreq, crossover.lpfSlope);
  f_.redrawOutput(output);
}

void EqFileTransfer::importFilters() {
  // Acts only for an output in range whose EQ panel is open.
  if (f_.currentOutput < 0 || f_.currentOutput >= kOutputCount || f_.currentPanel != kEqPanel) return;
  const auto path =
      f_.dialogs.openFile({kImportTitle, "", "Filter files (REW, AutoEQ, Equalizer APO)", "*.txt", ""});
  if (path) importFile(*path);
}

void EqFileTransfer::importFile(const std::string& path) {
  const int output = f_.currentOutput;
  // The same check is made here, because a file dropped on the graph comes straight to importFile.
  if (output < 0 || output >= kOutputCount || f_.currentPanel != kEqPanel) return;
  const FileBytes bytes = readFilterFileBytes(path);
  // A read error, or a refusal from the parser, ends the import with a message; nothing is drawn
  // or stored.
  if (!bytes.error.empty()) return f_.dialogs.message(readFailedText(path, bytes.error));
  const FilterFile file = parseFilterFile(bytes.bytes);
  if (!file.refusal.empty()) return f_.dialogs.message("\"" + path + "\": " + file.refusal + ".");
  // The window takes what it can and lists the rest.
  ImportChoice choice;
  choice.output = output;
  // Unsupported filters are skipped and reported rather than failing the whole import.
  choice.skipUnsupported = true;
  choice.preampToGain = preamp_->itemIndex() == 1;
  EqImport import = audiodsp::importFilters(file, f_.model, choice);
  // When there are more filters than the output can take, the operator picks some and the import
  // runs again with only those numbers. Cancelling ends the import.
  if (import.overflow) {
    const auto picked = pickFilters(file, output);
    if (!picked) return;
    choice.filters = *picked;
    import = audiodsp::importFilters(file, f_.model, choice);
  }
  // Any error stops the import before drawing, so the model and the graph keep their state.
  if (!import.errors.empty()) {
    std::string text;
    for (const std::string& e : import.errors) text += e + ".\n";
    return f_.dialogs.message(text + "Nothing was changed.");
  }
  // Fills in each filter's largestDifferenceDb, which the report shows.
  measureImport(import);
  const OutputImport& out = import.outputs.at(0);
  // For the preview, the imported bands and crossover are drawn before the question, while the
  // model is left untouched.
  draw(output, out.bands, out.crossover);
  const std::string question =
      reportText(file, import) + "\nApply these filters to the " + outputTitle(output) + " output?";
  if (f_.dialogs.question(kImportTitle, question, DialogIcon::Question, Answer::Yes) != Answer::Yes) {
    // Any answer but Yes redraws the output's stored bands and crossover over the preview.
    std::array<EqBand, kBandsPerOutput> held{};
    for (int b = 0; b < kBandsPerOutput; ++b)
      held[static_cast<size_t>(b)] = f_.model.band[static_cast<size_t>(bandSlotOf(output, b))];
    draw(output, held, f_.model.crossover[static_cast<size_t>(output)]);
    return;
  }
  apply(import);
}

void EqFileTransfer::apply(const EqImport& import) {
  const OutputImport& out = import.outputs.at(0);
  const int o = out.output;
  // One undo step for the whole import.
  const EditHistory::Compound step = f_.history.compound("Import " + outputTitle(o) + " EQ");
  // Every band goes the editors' way, one frame per band: the block's last build carries all of it.
  for (int b = 0; b < kBandsPerOutput; ++b) {
    const EqBand& band = out.bands[static_cast<size_t>(b)];
    // The band is made current before its five edits, as the EQ editor does for its own edits.
    f_.currentBandSlot = bandSlotOf(o, b);
    f_.frames.edit({ParamField::EqType, o, b}, band.type);
    f_.frames.edit({ParamField::EqFreq, o, b}, band.freq);
    f_.frames.edit({ParamField::EqQ, o, b}, band.q);
    // Both stored gains are set here, not EqGain.
    f_.frames.edit({ParamField::EqPeqGain, o, b}, band.peqGain);
    f_.frames.edit({ParamField::EqShelfGain, o, b}, band.shelfGain);
  }
  const Crossover& was = f_.model.crossover[static_cast<size_t>(o)];
  // The crossover is edited only when some value differs, and then all four keys are set.
  if (out.crossover != was) {
    f_.frames.edit({ParamField::HpfFreq, o}, out.crossover.hpfFreq);
    f_.frames.edit({ParamField::HpfSlope, o}, out.crossover.hpfSlope);
    f_.frames.edit({ParamField::LpfFreq, o}, out.crossover.lpfFreq);
    f_.frames.edit({ParamField::LpfSlope, o}, out.crossover.lpfSlope);
  }
  // The output gain changes only when the import produced a gain.
  if (out.gain) f_.frames.edit({ParamField::Gain, o}, *out.gain);
  // The rows and the crossover panel are refilled from the model when their loaders are plugged
  // in.
  if (f_.panelLoaders.eqRows) f_.panelLoaders.eqRows(o);
  if (f_.panelLoaders.crossover) f_.panelLoaders.crossover(o);
  draw(o, out.bands, out.crossover);
}

void EqFileTransfer::exportFilters() {
  const int output = f_.currentOutput;
  if (output < 0 || output >= kOutputCount || f_.currentPanel != kEqPanel) return;
  // The default file name is the output's name followed by "_filters.txt".
  const auto path = f_.dialogs.saveFile({"Export filters", std::string(outputName(output)) + "_filters.txt",
                                         "REW filter settings", "*.txt", "txt"});
  if (!path) return;
  const FilterFileOutput out = filterFileOutput(f_.model, output);
  std::vector<std::string> notes;
  // One output is passed as a one-element span, and notes collects the remarks the writer makes.
  const std::vector<std::string> lines = writeFilterFile(FilterFormat::Rew, std::span(&out, 1), &notes);
  if (const std::string why = writeFileLines(*path, lines); !why.empty())
    return f_.dialogs.message(saveFailedText(*path, why));
  // Notes are shown only after the file has been written, one message each.
  for (const std::string& note : notes) f_.dialogs.message(note + ".");
}

}  // namespace audiodsp
