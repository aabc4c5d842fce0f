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
// A file with more than six band filters for the output first opens a window with the filters as a
// list of ticks ("[x]"), a click on a line ticking or unticking it, the first six band filters ticked.
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/form.h"
#include "ui/main_form.h"

namespace audiodsp {

struct EqImport;
struct FilterFile;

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
  void buildPicker();
  // The filters the operator ticks, by their numbers in the file; nothing when the window is cancelled.
  std::optional<std::vector<int>> pickFilters(const FilterFile& file, int output);
  void showTick(int item);

  MainForm& f_;
  Button* import_ = nullptr;
  Button* export_ = nullptr;
  ComboBox* preamp_ = nullptr;  // whether a file's preamp goes into the output's gain

  Form picker_{"EqFilterPicker", "Import filters"};
  ListBox* pickList_ = nullptr;
  std::vector<int> pickNumbers_;  // the filter of each line
  std::vector<std::string> pickTexts_;
  std::vector<bool> ticked_;
  bool picked_ = false;  // the window was left with "Import"
};

}  // namespace audiodsp
