#pragma once
// "Import filters…" (or a file dropped on the graph) and "Export filters…" of the EQ/HPF/LPF panel: a filter
// file of REW, AutoEQ or Equalizer APO onto the open output's bands, and those bands out to a file in REW's
// form.
//
// An import first shows the result: the graph draws the output as the file would leave it, and a
// question lists every filter as asked for and as applied with the largest difference between the
// two, and every line that is not taken. "Yes" applies the bands as edits would (each band's frame
// goes through the send chain; offline only the window changes); "No" puts the graph back. A list
// beside the buttons says whether the file's preamp goes into the output's gain (High, Mid, Low).
#include "platform/controls.h"
#include "ui/main_form.h"

namespace audiodsp {

struct EqImport;

class EqFileTransfer : public FormPart {
 public:
  // Adds the two buttons under the crossover rows (RzGroupBox35).
  explicit EqFileTransfer(MainForm& form);

  // The button asks for the file; a file dropped on the graph is taken as it is.
  void importFilters();
  void importFile(const std::string& path);
  void exportFilters();

 private:
  // The output drawn with these bands and crossover filters, without storing them.
  void draw(int output, const std::array<EqBand, kBandsPerOutput>& bands, const Crossover& crossover);
  void apply(const EqImport& import);

  MainForm& f_;
  Button* import_ = nullptr;
  Button* export_ = nullptr;
  ComboBox* preamp_ = nullptr;  // whether a file's preamp goes into the output's gain
};

}  // namespace audiodsp
