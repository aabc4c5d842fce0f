#pragma once
// The crossover box RzGroupBox35 of the EQ/HPF/LPF panel: high-pass and low-pass frequency of the
// output being edited (fields RzEdit205 / RzEdit206 with their spin pairs) and their slopes (lists
// RzComboBox69 / RzComboBox71); and the "recoup" toggle RzButton98 of the channel panel.
//
// A filter change goes through the edit path, which stores it and builds the output's crossover block;
// then the graph is repainted with that filter's curve, the output's total and its band markers.
#include <array>

#include "model/param_table.h"
#include "ui/main_form.h"

namespace audiodsp {

class CrossoverEditor : public FormPart {
 public:
  enum Filter { kHighPass = 0, kLowPass = 1 };

  explicit CrossoverEditor(MainForm& form);

  // Shows the output's two frequencies and slopes (the EQ/HPF/LPF selection); stores nothing.
  void loadPanel(int output);

 private:
  struct Row {
    Edit* field;
    SpinButtons* spin;
    ComboBox* slope;
  };

  int output() const;  // CurrentOutput when a panel is open, else -1
  int freqIndex(int output, Filter filter) const;
  int slope(int output, Filter filter) const;
  static ParamKey freqKey(int output, Filter filter);
  void showFrequency(int output, Filter filter);
  bool commit(Filter filter);
  void step(Filter filter, int delta);
  void slopeChanged(Filter filter);
  void refresh(int output, Filter filter);
  void toggleRecoup();

  MainForm& form_;
  std::array<Row, 2> rows_{};
};

}  // namespace audiodsp
