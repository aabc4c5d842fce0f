#pragma once
// A parameter that changed its value, as undo, a cache of the device's state or a push to other
// clients want it: the key's name, the stored values before and after, and where the change came from.
//
// The values are the stored ones (ParamKey): the old value given back to the edit path restores the
// parameter exactly, also where the device held something the controls cannot show.
#include <cstdint>
#include <string>

namespace audiodsp {

enum class ParamSource {
  Editor,  // a field typed, an arrow or spin step, a list, a slider, a button, the threshold list
  Drag,    // a step of a band marker or gain fader drag
  Image,   // a group applied from the device or a file, or the settings the device reported
};

struct ParamChange {
  std::string key;  // audiodspctl's name, such as "high.eq3.freq"
  int oldValue = 0;
  int newValue = 0;
  ParamSource source = ParamSource::Editor;
  // Changes that belong together share a run: the steps of one drag, the keys of one applied group.
  // Every other change has a run of its own. Runs are numbered upwards in the order they begin.
  uint32_t run = 0;

  bool operator==(const ParamChange&) const = default;
};

}  // namespace audiodsp
