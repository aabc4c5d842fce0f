/*
 * Turns text keys such as "low.eq3.q" or "device.threshold" into the stored integers of a
 * DeviceParams, and turns them back. parseKey splits a key into a Key of field, output and band,
 * and fieldOf gives the integer that Key names, for reading or writing. setParam reads typed text
 * through readingOf and readValue as a flag, a list item or a number snapped to the nearest entry
 * of a table. getParam turns the stored integer back into a number, a text or a flag. paramBlock
 * names the image block that holds a key's field, and paramKeys lists every key.
 */
#include "client/param_keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include "model/display_format.h"
#include "model/value_tables.h"

namespace audiodsp {

namespace {

// The position in this array is the output number that parseKey hands on and that every per-output
// array is indexed by. Reordering it moves each key onto another output's stored values.
constexpr std::array<std::string_view, kOutputCount> kOutputNames = {"high", "mid", "low", "main"};
constexpr int kLowOutput = 2;  // its gain tops out at 0 dB
constexpr std::string_view kDeviceThresholdKey = "device.threshold";
constexpr std::array<std::string_view, 2> kPolarityTexts = {"+", "-"};
constexpr std::string_view kMuteText = "Mute";  // the master volume at position 0

// Threshold is the device-wide setting kept outside the group. A Key left at its default names it,
// and fieldOf, readingOf and getParam reach it by breaking out of their switches.
enum class Field {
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

// Which outputs have a field.
enum class Outputs { Levels, All, Main };

// name is the key text after "OUTPUT." (or after "eqN." in kBandFields); outputs limits the
// outputs parseKey accepts it on.
struct FieldName {
  std::string_view name;
  Field field;
  Outputs outputs;
};

// The fields of an output in image order: output block, Main block, crossover, limiter.
constexpr std::array<FieldName, 14> kFields = {{
    {"gain", Field::Gain, Outputs::Levels},
    {"mute", Field::Mute, Outputs::Levels},
    {"delay", Field::Delay, Outputs::All},
    {"polarity", Field::Polarity, Outputs::All},
    {"volume", Field::Volume, Outputs::Main},
    {"recoup", Field::Recoup, Outputs::Main},
    {"btl", Field::Btl, Outputs::Main},
    {"hpf.freq", Field::HpfFreq, Outputs::All},
    {"hpf.slope", Field::HpfSlope, Outputs::All},
    {"lpf.freq", Field::LpfFreq, Outputs::All},
    {"lpf.slope", Field::LpfSlope, Outputs::All},
    {"limiter.threshold", Field::LimiterThreshold, Outputs::Levels},
    {"limiter.attack", Field::LimiterAttack, Outputs::Levels},
    {"limiter.release", Field::LimiterRelease, Outputs::Levels},
}};

// The fields of each band, O.eqN.<name>.
constexpr std::array<FieldName, 6> kBandFields = {{
    {"freq", Field::EqFreq, Outputs::All},
    {"q", Field::EqQ, Outputs::All},
    {"type", Field::EqType, Outputs::All},
    {"gain", Field::EqGain, Outputs::All},
    {"peq-gain", Field::EqPeqGain, Outputs::All},
    {"shelf-gain", Field::EqShelfGain, Outputs::All},
}};

// parseKey returns this default for device.threshold, so output and band go unused there. band
// counts from 0, while the key text counts eq bands from 1.
struct Key {
  Field field = Field::Threshold;
  int output = 0;
  int band = 0;  // 0..5 for the eqN fields
};

bool hasField(Outputs outputs, int output) {
  // Levels means the outputs numbered below kLevelOutputCount, and Main means only kMainOutput.
  // The final return is reached only for a value outside the enum.
  switch (outputs) {
    case Outputs::Levels:
      return output < kLevelOutputCount;
    case Outputs::Main:
      return output == kMainOutput;
    case Outputs::All:
      return true;
  }
  return false;
}

std::string outputsText(Outputs outputs) {
  switch (outputs) {
    case Outputs::Levels:
      return "high, mid and low";
    case Outputs::Main:
      return "main";
    case Outputs::All:
      return "every output";
  }
  return {};
}

// What an output has, for the message about a field it lacks.
std::string fieldsOf(int output) {
  std::string list;
  for (const FieldName& f : kFields) {
    if (!hasField(f.outputs, output)) continue;
    list += std::string(f.name) + ", ";
  }
  // The band fields are offered to every output and joined with "|", so each such message ends
  // "eq1..eq6.freq|q|type|gain|peq-gain|shelf-gain".
  list += "eq1..eq6.";
  for (size_t i = 0; i < kBandFields.size(); ++i) list += (i ? "|" : "") + std::string(kBandFields[i].name);
  return list;
}

struct KeyParse {
  std::optional<Key> key;
  std::string error;
};

KeyParse parseKey(std::string_view key) {
  // device.threshold is matched whole first; otherwise the output is the text before the first
  // dot. Example: "low.eq3.q" gives output "low" at index 2, rest "eq3.q", band 2 and Field::EqQ.
  // A rest of "eq3." with nothing after it, or a band digit outside 1..6, is not taken as a band.
  // It falls through to the plain fields, finds no match there and gets the unknown-key message.
  const std::string named(key);
  if (key == kDeviceThresholdKey) return {Key{}, {}};
  const size_t dot = key.find('.');
  const auto output = std::find(kOutputNames.begin(), kOutputNames.end(), key.substr(0, dot));
  // Without a dot, substr(0, npos) is the whole key and could equal an output name, so the dot is
  // checked too; "main" alone is refused here.
  if (dot == std::string_view::npos || output == kOutputNames.end()) {
    return {{},
            named + ": no such key; keys are OUTPUT.FIELD with OUTPUT high, mid, low or main, and " +
                std::string(kDeviceThresholdKey)};
  }
  const int o = static_cast<int>(output - kOutputNames.begin());
  std::string_view rest = key.substr(dot + 1);
  // Built before the branches because both the band path and the plain-field path end with it.
  const std::string unknown = named + ": no such key; " + std::string(*output) + " has " + fieldsOf(o);

  if (rest.size() > 4 && rest.starts_with("eq") && rest[2] >= '1' && rest[2] <= '6' && rest[3] == '.') {
    const int band = rest[2] - '1';
    rest.remove_prefix(4);
    for (const FieldName& f : kBandFields) {
      if (f.name == rest) return {Key{f.field, o, band}, {}};
    }
    return {{}, unknown};
  }
  for (const FieldName& f : kFields) {
    if (f.name != rest) continue;
    // A known field on the wrong output gets its own message, naming the outputs the field belongs
    // to.
    if (!hasField(f.outputs, o)) {
      return {{},
              named + ": " + std::string(*output) + " has no " + std::string(f.name) + "; " +
                  std::string(f.name) + " belongs to " + outputsText(f.outputs)};
    }
    return {Key{f.field, o, 0}, {}};
  }
  return {{}, unknown};
}

// The stored integer behind a key. P is DeviceParams, const or not.
template <class P>
auto& fieldOf(P& params, const Key& k) {
  // Returning a reference lets getParam read and setParam assign through the same switch; with a
  // const DeviceParams the reference is const.
  auto& m = params.group;
  const auto o = static_cast<size_t>(k.output);
  // Resolved for every key before the switch. Non-band keys carry band 0, so this slot is returned
  // only by the eq cases.
  auto& band = m.band[static_cast<size_t>(bandSlotOf(k.output, k.band))];
  switch (k.field) {
    case Field::Gain:
      return m.gain[o];
    case Field::Mute:
      return m.on[o];
    case Field::Delay:
      return m.delay[o];
    case Field::Polarity:
      return m.polarity[o];
    case Field::Volume:
      return m.masterVolume;
    case Field::Recoup:
      return m.recoup;
    case Field::Btl:
      return m.btl;
    case Field::HpfFreq:
      return m.crossover[o].hpfFreq;
    case Field::HpfSlope:
      return m.crossover[o].hpfSlope;
    case Field::LpfFreq:
      return m.crossover[o].lpfFreq;
    case Field::LpfSlope:
      return m.crossover[o].lpfSlope;
    case Field::LimiterThreshold:
      return m.limiterThreshold[o];
    case Field::LimiterAttack:
      return m.limiterAttack[o];
    case Field::LimiterRelease:
      return m.limiterRelease[o];
    case Field::EqFreq:
      return band.freq;
    case Field::EqQ:
      return band.q;
    case Field::EqType:
      return band.type;
    case Field::EqGain:
      // "gain" reads and writes whatever gainInForce refers to, while peq-gain and shelf-gain
      // always reach their own stored values.
      return band.gainInForce();
    case Field::EqPeqGain:
      return band.peqGain;
    case Field::EqShelfGain:
      return band.shelfGain;
    case Field::Threshold:
      break;
  }
  // Only device.threshold lands here, and it lives in params.threshold rather than in the group.
  return params.threshold;
}

// ---- tables of the values that have no table of their own in the model

template <size_t N, class F>
std::array<double, N> tableOf(F valueOf) {
  std::array<double, N> t{};
  // Entry i is valueOf(i), so an entry's index is the stored integer that gives its value, and
  // NearestIndex on these tables yields stored values directly.
  for (size_t i = 0; i < N; ++i) t[i] = valueOf(static_cast<int>(i));
  return t;
}

// The number a list text starts with: "-6dBu" -> -6, "0.5 ms" -> 0.5.
double leadingNumber(std::string_view text) {
  // Keeps the leading run of digits, '-' and '.'. A run that does not read as a decimal gives 0.
  const size_t end = text.find_first_not_of("-.0123456789");
  return parseDecimal(text.substr(0, end)).value_or(0);
}

template <size_t N>
std::array<double, N> numbersOf(const std::array<std::string_view, N>& texts) {
  // Keeps list order, so a typed number snaps to the index of the list item that begins with that
  // number.
  return tableOf<N>([&](int i) { return leadingNumber(texts[static_cast<size_t>(i)]); });
}

// Stored delays run 0..kDelayMaxSteps inclusive, hence the extra entry. The three tables are the
// same steps in three units, so a delay in m or ft lands on a stored step as ms does.
constexpr size_t kDelayEntries = kDelayMaxSteps + 1;
const std::array<double, kDelayEntries> kDelayMsTable = tableOf<kDelayEntries>(delayMs);
const std::array<double, kDelayEntries> kDelayMetresTable = tableOf<kDelayEntries>(delayMetres);
const std::array<double, kDelayEntries> kDelayFeetTable = tableOf<kDelayEntries>(delayFeet);
// Slider positions 0..301; position 0 (mute) lies below the range a number is clamped to.
const std::array<double, kMasterVolumeMax + 1> kVolumeTable =
    tableOf<kMasterVolumeMax + 1>(masterVolumeLevel);
// Taken from the list texts, so a bare number finds the same index as the item that begins with
// it.
const std::array<double, LimiterThresholdList.size()> kLimiterThresholdTable =
    numbersOf(LimiterThresholdList);
const std::array<double, LimiterAttackList.size()> kLimiterAttackTable = numbersOf(LimiterAttackList);
const std::array<double, LimiterReleaseList.size()> kLimiterReleaseTable = numbersOf(LimiterReleaseList);
// The threshold list runs from hot to cold; negated degrees make it ascending, and a tie then goes to
// the lower list index as in every other list.
const std::array<double, kTempMaxIndex + 1> kThresholdTable =
    tableOf<kTempMaxIndex + 1>([](int i) { return -static_cast<double>(celsiusOfIndex(i)); });

// ---- reading a value

// A number in one unit, snapped to a table: brought into [low, high], multiplied by `sign`, then the
// nearest entry.
struct Scale {
  // In stored order, so the index of the nearest entry is the value that gets stored.
  std::span<const double> table;
  // low and high clamp the typed number in its own unit, before sign is applied.
  double low = 0;
  double high = 0;
  std::string_view unit;  // may follow the number, with or without a blank
  // -1 only for the threshold scales, whose table holds negated degrees.
  double sign = 1;
};

// What a key takes: on/off, the texts of a list (by stored index) and numbers in one or more units
// (the first is the unit that a number without one is read in).
struct Reading {
  // An on/off field sets flag. Otherwise items are matched before scales, and an item's position
  // in the vector is its stored value.
  bool flag = false;
  std::vector<std::string> items;
  std::vector<Scale> scales;
};

template <size_t N>
std::vector<std::string> itemsOf(const std::array<std::string_view, N>& texts) {
  return {texts.begin(), texts.end()};
}

Scale tableScale(std::span<const double> table, std::string_view unit) {
  // The clamp range runs from the table's first entry to its last, so the table must not descend;
  // std::clamp needs low not above high.
  return {table, table.front(), table.back(), unit};
}

Reading readingOf(const Key& k) {
  switch (k.field) {
    case Field::Gain:
      // The upper bound depends on the output: low stops at kLevelLowMaxIndex and the others at
      // kLevelMaxIndex. The search still runs over the whole LevelTable.
      return {false,
              {},
              {{LevelTable, LevelTable.front(),
                LevelTable[k.output == kLowOutput ? kLevelLowMaxIndex : kLevelMaxIndex], "dB"}}};
    case Field::Mute:
    case Field::Recoup:
    case Field::Btl:
      return {true, {}, {}};
    case Field::Delay:
      // A number without a unit is read as milliseconds; "m" and "ft" select the other two tables.
      return {false,
              {},
              {tableScale(kDelayMsTable, "ms"), tableScale(kDelayMetresTable, "m"),
               tableScale(kDelayFeetTable, "ft")}};
    case Field::Polarity:
      return {false, itemsOf(kPolarityTexts), {}};
    case Field::Volume:
      // "Mute" is the only list item, at index 0, so typing "mute" stores 0. Numbers are clamped
      // from masterVolumeLevel(1), the level at position 1, up to the top.
      return {
          false, {std::string(kMuteText)}, {{kVolumeTable, masterVolumeLevel(1), kVolumeTable.back(), "dB"}}};
    case Field::HpfFreq:
    case Field::LpfFreq:
    case Field::EqFreq:
      return {false, {}, {tableScale(FreqTable, "Hz")}};
    case Field::HpfSlope:
    case Field::LpfSlope:
      return {false, itemsOf(SlopeList), {}};
    case Field::LimiterThreshold:
      return {false, itemsOf(LimiterThresholdList), {tableScale(kLimiterThresholdTable, "dBu")}};
    case Field::LimiterAttack:
      return {false, itemsOf(LimiterAttackList), {tableScale(kLimiterAttackTable, "ms")}};
    case Field::LimiterRelease:
      return {false, itemsOf(LimiterReleaseList), {tableScale(kLimiterReleaseTable, "ms")}};
    case Field::EqQ:
      // Q has no unit, so readScaled skips the suffix loop and reads the whole text as a number.
      return {false, {}, {tableScale(QTable, "")}};
    case Field::EqType:
      return {false, itemsOf(BandTypeList), {}};
    case Field::EqGain:
    case Field::EqPeqGain:
    case Field::EqShelfGain:
      return {false, {}, {tableScale(GainTable, "dB")}};
    case Field::Threshold:
      break;
  }
  // device.threshold offers each index's text as an item, plus two scales that share one table and
  // one range and differ only in accepting "°C" or a plain "C". The range runs from the last
  // index's degrees to the first's, because the list runs hot to cold. Example: a bare "68" is
  // read in °C, stays in range, becomes -68 through sign, and NearestIndex picks the index whose
  // negated degrees lie closest.
  std::vector<std::string> items;
  for (int i = 0; i <= kTempMaxIndex; ++i) items.push_back(thresholdText(i));
  const Scale celsius{kThresholdTable, static_cast<double>(celsiusOfIndex(kTempMaxIndex)),
                      static_cast<double>(celsiusOfIndex(0)), "°C", -1};
  Scale plainC = celsius;
  plainC.unit = "C";
  return {false, std::move(items), {celsius, plainC}};
}

std::string lower(std::string_view text) {
  std::string s(text);
  // Each char goes through unsigned char because std::tolower on a negative char is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A list text compared without case and blanks: "24DB-lr", "5ms" and ">=70°C" name their items.
std::string itemForm(std::string_view text) {
  std::string s = lower(text);
  // Only spaces are removed, not tabs.
  std::erase(s, ' ');
  return s;
}

std::string_view trimmed(std::string_view text) {
  // Trims spaces only, and an all-space text gives an empty view. Example: "  5 ms " becomes "5
  // ms".
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number as typed into the window's fields, also with a leading "+".
std::optional<double> readNumber(std::string_view text) {
  // Drops a leading "+" unless a "-" follows, so "+6" reads as 6, while "+-6" goes to parseDecimal
  // with its "+" still on.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return parseDecimal(text);
}

struct Number {
  double value;
  const Scale* scale;
};

// The number and the scale its unit names; a number without a unit is read in the first scale.
std::optional<Number> readScaled(std::string_view text, const std::vector<Scale>& scales) {
  const std::string lowered = lower(text);
  for (const Scale& s : scales) {
    // A scale is tried only when its unit ends the text, compared without case, and the number
    // before the unit is trimmed of spaces. If that number does not read, the next scale is tried,
    // and last of all the whole text in the first scale.
    if (s.unit.empty() || !lowered.ends_with(lower(s.unit))) continue;
    if (const auto v = readNumber(trimmed(text.substr(0, text.size() - s.unit.size()))))
      return Number{*v, &s};
  }
  // The scale pointer points into `scales`, so the Number holds only while that vector lives;
  // readValue uses it within the same call.
  if (const auto v = readNumber(text)) return Number{*v, &scales.front()};
  return std::nullopt;
}

std::string withUnit(double value, std::string_view unit) {
  // An empty unit adds neither a blank nor text, so accepted can print a range's low end bare and
  // put the unit after its high end only.
  return unit.empty() ? formatGeneral(value) : formatGeneral(value) + " " + std::string(unit);
}

std::string accepted(const Reading& r) {
  if (r.flag) return "true, false, on or off";
  std::string text;
  if (!r.items.empty()) {
    // More than nine items are summarised as first .. last instead of listed one by one.
    const bool ranged = r.items.size() > 9;
    text = ranged ? r.items.front() + " .. " + r.items.back() : "";
    for (size_t i = 0; !ranged && i < r.items.size(); ++i) text += (i ? ", " : "") + r.items[i];
  }
  if (!r.scales.empty()) {
    const Scale& s = r.scales.front();
    const std::string numbers = "a number " + withUnit(s.low, "") + " .. " + withUnit(s.high, s.unit);
    text = text.empty() ? numbers : text + ", or " + numbers;
    for (size_t i = 1; i < r.scales.size(); ++i) {
      // Later scales are named only when they search another table. Delay thus adds "or with m, or
      // with ft", while the threshold's plain "C" scale shares the °C table and goes unmentioned.
      if (r.scales[i].table.data() != s.table.data()) text += ", or with " + std::string(r.scales[i].unit);
    }
  }
  return text;
}

struct Read {
  std::optional<int> stored;
  std::string warning;
};

Read readValue(const Key& k, const Reading& r, std::string_view text, std::string_view key) {
  if (r.flag) {
    const std::string word = lower(text);
    // Flags accept only true, on, false and off, in any case. Anything else returns no stored
    // value, which setParam turns into its cannot-read message.
    if (word != "true" && word != "on" && word != "false" && word != "off") return {};
    const bool set = word == "true" || word == "on";
    // Mute true is the output's on flag at 0.
    return {static_cast<int>(k.field == Field::Mute ? !set : set), {}};
  }
  const std::string form = itemForm(text);
  // List items are tried before numbers, so a text naming an item takes that item's index even if
  // it would also read as a number.
  for (size_t i = 0; i < r.items.size(); ++i) {
    if (itemForm(r.items[i]) == form) return {static_cast<int>(i), {}};
  }
  if (r.scales.empty()) return {};
  const std::optional<Number> n = readScaled(text, r.scales);
  if (!n) return {};
  const Scale& s = *n->scale;
  // Clamped in the scale's own unit. A changed value still gets stored, along with a warning that
  // names the typed value, the range and what was set.
  const double value = std::clamp(n->value, s.low, s.high);
  std::string warning;
  if (value != n->value) {
    warning = std::string(key) + ": " + withUnit(n->value, s.unit) + " is out of range (" +
              withUnit(s.low, "") + " .. " + withUnit(s.high, s.unit) + "), set to " +
              withUnit(value, s.unit);
  }
  // sign turns the threshold's degrees to match its negated table before the nearest entry is
  // chosen.
  return {NearestIndex(s.table, s.sign * value), std::move(warning)};
}

// A list choice as its text, or its stored number when the list has no such item.
template <size_t N>
ParamValue listValue(const std::array<std::string_view, N>& texts, int index) {
  const int item = listItem(index, N);
  // A stored number outside the list comes back as a double instead of failing, so getParam
  // reports any stored value.
  if (item < 0) return static_cast<double>(index);
  return std::string(texts[static_cast<size_t>(item)]);
}

ParamValue flagValue(int stored, bool inverted) {
  // Values other than 0 and 1 come back as numbers. inverted serves mute, where a stored on flag
  // of 1 reads as mute false.
  if (stored != 0 && stored != 1) return static_cast<double>(stored);
  return (stored == 1) != inverted;
}

}  // namespace

const std::vector<std::string>& paramKeys() {
  // Built once on the first call and kept from then on. Each output lists the kFields it has, then
  // every band field of each band, and device.threshold comes last.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    for (int o = 0; o < kOutputCount; ++o) {
      const std::string output = std::string(kOutputNames[static_cast<size_t>(o)]) + ".";
      for (const FieldName& f : kFields) {
        if (hasField(f.outputs, o)) list.push_back(output + std::string(f.name));
      }
      for (int band = 1; band <= kBandsPerOutput; ++band) {
        for (const FieldName& f : kBandFields) {
          list.push_back(output + "eq" + std::to_string(band) + "." + std::string(f.name));
        }
      }
    }
    list.emplace_back(kDeviceThresholdKey);
    return list;
  }();
  return keys;
}

std::string keyError(std::string_view key) {
  // Empty when the key parses.
  return parseKey(key).error;
}

std::optional<ParamValue> getParam(const DeviceParams& params, std::string_view key) {
  const std::optional<Key> k = parseKey(key).key;
  if (!k) return std::nullopt;
  const int v = fieldOf(params, *k);
  // Delay is always given in ms. The master volume is given as its level, or as the text "Mute" at
  // position 0, which paramValuesJson turns into null and a flag.
  switch (k->field) {
    case Field::Gain:
      return tableEntry(LevelTable, v);
    case Field::Mute:
      return flagValue(v, true);
    case Field::Recoup:
    case Field::Btl:
      return flagValue(v, false);
    case Field::Delay:
      return delayMs(v);
    case Field::Polarity:
      return listValue(kPolarityTexts, v);
    case Field::Volume:
      if (v == 0) return std::string(kMuteText);
      return masterVolumeLevel(v);
    case Field::HpfFreq:
    case Field::LpfFreq:
    case Field::EqFreq:
      return tableEntry(FreqTable, v);
    case Field::HpfSlope:
    case Field::LpfSlope:
      return listValue(SlopeList, v);
    case Field::LimiterThreshold:
      // The list is one text per dBu; a threshold beyond it is written by the same rule.
      if (listItem(v, LimiterThresholdList.size()) < 0) return formatGeneral(v - 19) + "dBu";
      return std::string(LimiterThresholdList[static_cast<size_t>(v)]);
    case Field::LimiterAttack:
      return listValue(LimiterAttackList, v);
    case Field::LimiterRelease:
      return listValue(LimiterReleaseList, v);
    case Field::EqQ:
      return tableEntry(QTable, v);
    case Field::EqType:
      return listValue(BandTypeList, v);
    case Field::EqGain:
    case Field::EqPeqGain:
    case Field::EqShelfGain:
      return tableEntry(GainTable, v);
    case Field::Threshold:
      break;
  }
  // Only device.threshold reaches here, shown as its list text.
  return thresholdText(v);
}

SetOutcome setParam(DeviceParams& params, std::string_view key, std::string_view text) {
  const KeyParse parsed = parseKey(key);
  if (!parsed.key) return {false, {}, parsed.error};
  const Reading reading = readingOf(*parsed.key);
  // The value is trimmed of spaces before reading, but the error message quotes the text as given.
  const std::string_view value = trimmed(text);
  Read read = readValue(*parsed.key, reading, value, key);
  if (!read.stored) {
    return {false,
            {},
            std::string(key) + ": cannot read \"" + std::string(text) + "\"; takes " + accepted(reading)};
  }
  // params changes only once a value has been read. A clamped value is stored as well, and its
  // warning goes back in the second member.
  fieldOf(params, *parsed.key) = *read.stored;
  return {true, std::move(read.warning), {}};
}

std::optional<ImageBlock> paramBlock(std::string_view key) {
  const std::optional<Key> k = parseKey(key).key;
  // Unknown keys give nullopt here, and device.threshold gives nullopt at the end, having no image
  // block.
  if (!k) return std::nullopt;
  const int o = k->output;
  switch (k->field) {
    case Field::Gain:
    case Field::Mute:
      return blockOf(BlockKind::Output, o);
    case Field::Delay:
    case Field::Polarity:
      // The main output keeps its delay and polarity in the Main block; the other outputs keep
      // them in their Output block.
      return o == kMainOutput ? blockOf(BlockKind::Main, o) : blockOf(BlockKind::Output, o);
    case Field::Volume:
    case Field::Recoup:
    case Field::Btl:
      return blockOf(BlockKind::Main, kMainOutput);
    case Field::HpfFreq:
    case Field::HpfSlope:
    case Field::LpfFreq:
    case Field::LpfSlope:
      return blockOf(BlockKind::Crossover, o);
    case Field::LimiterThreshold:
    case Field::LimiterAttack:
    case Field::LimiterRelease:
      return blockOf(BlockKind::Limiter, o);
    case Field::EqFreq:
    case Field::EqQ:
    case Field::EqType:
    case Field::EqGain:
    case Field::EqPeqGain:
    case Field::EqShelfGain:
      // Band blocks are numbered by bandSlotOf, the same slot fieldOf writes, so this block
      // carries the changed band.
      return blockOf(BlockKind::EqBand, bandSlotOf(o, k->band));
    case Field::Threshold:
      break;
  }
  return std::nullopt;
}

std::string paramText(const ParamValue& value) {
  if (const double* number = std::get_if<double>(&value)) return formatGeneral(*number);
  // Flags come out as "true" or "false", words readValue accepts back; numbers go through
  // formatGeneral.
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return std::get<std::string>(value);
}

}  // namespace audiodsp
