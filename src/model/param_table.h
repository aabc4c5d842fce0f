#pragma once
// The named parameters: every field of the current group, and the temperature threshold of the device
// settings, under a key of the form OUTPUT.FIELD. One descriptor per field says which outputs have it,
// where it is stored, how a value is read and shown, and which block carries it; audiodspctl's `get`
// and `set`, and the window's editors through the edit path (param_edit.h), all read it.
//
// Keys, in the order paramKeys() gives them (outputs high, mid, low, main in turn, each in the order
// of its blocks in the image, then the settings):
//
//   O.gain  O.mute                       high, mid, low
//   O.delay  O.polarity                  every output
//   main.volume  main.recoup  main.btl   main
//   O.hpf.freq  O.hpf.slope  O.lpf.freq  O.lpf.slope
//   O.limiter.threshold  O.limiter.attack  O.limiter.release   high, mid, low
//   O.eqN.freq  O.eqN.q  O.eqN.type  O.eqN.gain  O.eqN.peq-gain  O.eqN.shelf-gain   N = 1..6
//   device.threshold
//
// Values are shown as the window shows them: numbers in the table's unit (dB, ms, Hz, Q), list
// choices as the list's text ("PEQ", "24db-LR", "-6dBu", "5 ms", "Mute", "68 °C", "+"), on/off as
// booleans (mute: true is muted, which the window's Mute button shows only for an on flag of 0). A
// value a device holds beyond its control's range is shown as it is: a delay or volume beyond the
// slider in ms or dB, a limiter or temperature threshold beyond its list by the list's own rule
// ("6dBu", "8 °C"), any other list or flag value as the stored number.
//
// A value that is set is snapped as the window snaps a typed value: brought into the control's
// range (with a warning), then the nearest table entry, a tie going to the lower index. List
// values are read as the list's text (case and blanks do not matter) or, where the list stands for
// numbers, as a number with or without its unit ("-6", "5ms", "700", "68").
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/group_image.h"
#include "model/param_model.h"

namespace audiodsp {

// What get and set work on: the current group and the threshold index (0..30) of the settings.
struct DeviceParams {
  ParamModel group;
  int threshold = 0;

  bool operator==(const DeviceParams&) const = default;
};

// A value as shown: a number in the table's unit, a list text, or on/off.
using ParamValue = std::variant<double, std::string, bool>;

// The fields a key can name, in the order of the keys.
enum class ParamField {
  Gain,
  Mute,
  Delay,
  Polarity,
  Volume,
  Recoup,
  Btl,
  HpfFreq,
  HpfSlope,
  LpfFreq,
  LpfSlope,
  LimiterThreshold,
  LimiterAttack,
  LimiterRelease,
  EqFreq,
  EqQ,
  EqType,
  EqGain,
  EqPeqGain,
  EqShelfGain,
  Threshold,
};

// A key, read: its field, the output (0 High .. 3 Main) and, for the eqN fields, the band (0..5).
// The stored value of a key is the integer the model holds for it: a table or list index, the delay
// in steps, the slider position, the on flag for mute, the gain in force for eqN.gain.
struct ParamKey {
  ParamField field = ParamField::Threshold;
  int output = 0;
  int band = 0;

  bool operator==(const ParamKey&) const = default;
};

// Every key, in the order above.
const std::vector<std::string>& paramKeys();

// The key a text names; nullopt when it names none (keyError says why).
std::optional<ParamKey> findParam(std::string_view key);

// The name of a key, as paramKeys() spells it.
std::string paramName(const ParamKey& key);

// Why a text is not a key, in one line naming it ("main.gain: main has no gain ..."); empty for a
// key.
std::string keyError(std::string_view key);

// The model's integer behind a key; nullptr for device.threshold, which lives in the settings block.
int* groupField(ParamModel& group, const ParamKey& key);

// The image block that holds a key's field, so the caller knows which block to write; nullopt for
// device.threshold, which lives in the settings block, and for a text that is no key.
std::optional<ImageBlock> paramBlock(const ParamKey& key);
std::optional<ImageBlock> paramBlock(std::string_view key);

// A number in the key's own unit (dB, Hz, Q, ms) brought into its control's range and snapped to the
// nearest table entry: what the window does with a typed value. Only for keys read as numbers.
int snapParam(const ParamKey& key, double value);

// The value of a key; nullopt when there is no such key.
std::optional<ParamValue> getParam(const DeviceParams& params, std::string_view key);

// The range a number was brought into, in the unit it was typed in.
struct ParamRange {
  double low = 0, high = 0;
  std::string unit;  // "dB", "ms", ...; empty for a plain number (Q)
  double step = 0;   // the smallest step between table entries in the range
};

// The range a number for a key is brought into, in the key's own unit, with its finest step; nullopt
// for a key that takes no number (on/off, lists without numbers).
std::optional<ParamRange> paramRange(const ParamKey& key);

// A key and a typed value, read and snapped; nothing is stored. On an error `key` is empty.
struct ParamInput {
  std::optional<ParamKey> key;
  int value = 0;        // the stored value the text stands for
  std::string warning;  // the value was brought into range
  std::string error;    // the key or the value cannot be read
  std::optional<ParamRange> clamped;  // with the warning: the range it was brought into
};
ParamInput readParam(std::string_view key, std::string_view text);

struct SetOutcome {
  bool ok = false;
  std::string warning;  // the value was brought into range
  std::string error;    // nothing was stored
};

// Reads, snaps and stores one value. On an error the parameters are left as they were.
SetOutcome setParam(DeviceParams& params, std::string_view key, std::string_view text);

// The plain text of a value: "-1.5", "PEQ", "true".
std::string paramText(const ParamValue& value);

}  // namespace audiodsp
