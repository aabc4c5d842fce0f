/*
 * Turns a parameter key such as "low.eq3.q" and a typed text into the integer the model stores,
 * and turns a stored integer back into the value shown. The table kParams holds one Descriptor per
 * ParamField, in enum order. Each descriptor gives the outputs that have the field, an accessor to
 * its integer, a Reading that says which words, list texts and unit-tagged numbers it takes, a
 * shown function, and the image block that carries it. parseKey maps a text to a ParamKey.
 * readValue turns text into a stored value by matching flag words first, then list items, then
 * numbers that are clamped and snapped to the nearest table entry. setParam runs readParam and
 * then writes through storedIn.
 */
#include "model/param_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>

#include "model/display_format.h"
#include "model/value_tables.h"

namespace audiodsp {

namespace {

// Positions match the output numbers 0 High .. 3 Main; parseKey takes an output's number from its
// position in this array.
constexpr std::array<std::string_view, kOutputCount> kOutputNames = {"high", "mid", "low", "main"};
constexpr int kLowOutput = 2;  // its gain tops out at 0 dB
constexpr std::string_view kDeviceThresholdKey = "device.threshold";
constexpr std::array<std::string_view, 2> kPolarityTexts = {"+", "-"};
constexpr std::string_view kMuteText = "Mute";  // the master volume at position 0

// ---- tables of the values that have no table of their own in the model

template <size_t N, class F>
std::array<double, N> tableOf(F valueOf) {
  // Entry i is valueOf(i), so a table lines up index for index with the stored values; for
  // example, kDelayMsTable[i] is delayMs(i).
  std::array<double, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = valueOf(static_cast<int>(i));
  return t;
}

// The number a list text starts with: "-6dBu" -> -6, "0.5 ms" -> 0.5.
double leadingNumber(std::string_view text) {
  // Ends the number at the first character that cannot be part of it: in "-6dBu" that is 'd' at 2,
  // giving "-6". With no such character, npos keeps the whole text. A text without a readable
  // leading number counts as 0.
  const size_t end = text.find_first_not_of("-.0123456789");
  return parseDecimal(text.substr(0, end)).value_or(0);
}

template <size_t N>
std::array<double, N> numbersOf(const std::array<std::string_view, N>& texts) {
  // Gives each list text its number at the same index, so a typed number snaps straight to a list
  // item.
  return tableOf<N>([&](int i) { return leadingNumber(texts[static_cast<size_t>(i)]); });
}

// One entry per step count from 0 to kDelayMaxSteps inclusive, so the index NearestIndex returns
// is the stored delay in steps.
constexpr size_t kDelayEntries = kDelayMaxSteps + 1;
const std::array<double, kDelayEntries> kDelayMsTable = tableOf<kDelayEntries>(delayMs);
const std::array<double, kDelayEntries> kDelayMetresTable = tableOf<kDelayEntries>(delayMetres);
const std::array<double, kDelayEntries> kDelayFeetTable = tableOf<kDelayEntries>(delayFeet);
// Slider positions 0..301; position 0 (mute) lies below the range a number is clamped to.
const std::array<double, kMasterVolumeMax + 1> kVolumeTable =
    tableOf<kMasterVolumeMax + 1>(masterVolumeLevel);
// Each limiter table has exactly as many entries as its list, so a snapped index is a valid list
// item.
const std::array<double, LimiterThresholdList.size()> kLimiterThresholdTable =
    numbersOf(LimiterThresholdList);
const std::array<double, LimiterAttackList.size()> kLimiterAttackTable = numbersOf(LimiterAttackList);
const std::array<double, LimiterReleaseList.size()> kLimiterReleaseTable = numbersOf(LimiterReleaseList);
// The threshold list runs from hot to cold; negated degrees make it ascending, and a tie then goes to
// the lower list index as in every other list.
const std::array<double, kTempMaxIndex + 1> kThresholdTable =
    tableOf<kTempMaxIndex + 1>([](int i) { return -static_cast<double>(celsiusOfIndex(i)); });

// ---- how a value is read

// A number in one unit, snapped to a table: brought into [low, high], multiplied by `sign`, then the
// nearest entry.
struct Scale {
  // Holds entries after `sign` is applied, so NearestIndex compares sign times the clamped value
  // against them.
  std::span<const double> table;
  // low and high are in the typed unit, before `sign`; readValue clamps to them and reports them
  // in warnings.
  double low = 0;
  double high = 0;
  std::string_view unit;  // may follow the number, with or without a blank
  // -1 only for the temperature threshold, whose table holds negated degrees.
  double sign = 1;
};

// What a key takes: on/off, the texts of a list (by stored index) and numbers in one or more units
// (the first is the unit that a number without one is read in, and the one the window's fields use).
struct Reading {
  // When set, only on/off words are taken and items and scales are not consulted.
  bool flag = false;
  std::vector<std::string> items;
  std::vector<Scale> scales;
};

template <size_t N>
std::vector<std::string> itemsOf(const std::array<std::string_view, N>& texts) {
  return {texts.begin(), texts.end()};
}

Scale tableScale(std::span<const double> table, std::string_view unit) {
  // The range runs from the table's first entry to its last.
  return {table, table.front(), table.back(), unit};
}

Reading flagReading(int) {
  return {true, {}, {}};
}

Reading freqReading(int) {
  return {false, {}, {tableScale(FreqTable, "Hz")}};
}

Reading slopeReading(int) {
  return {false, itemsOf(SlopeList), {}};
}

Reading bandGainReading(int) {
  return {false, {}, {tableScale(GainTable, "dB")}};
}

// The items are the threshold texts by index. The °C scale clamps between the coldest (last index)
// and hottest (index 0) degrees. With sign -1, typing 68 searches the negated table for -68.
Reading thresholdReading(int) {
  std::vector<std::string> items;
  for (int i = 0; i <= kTempMaxIndex; ++i) items.push_back(thresholdText(i));
  const Scale celsius{kThresholdTable, static_cast<double>(celsiusOfIndex(kTempMaxIndex)),
                      static_cast<double>(celsiusOfIndex(0)), "°C", -1};
  // A copy on the same table, so "68C" without the degree sign is also read; accepted() leaves it
  // out of the message because it shares the table.
  Scale plainC = celsius;
  plainC.unit = "C";
  return {false, std::move(items), {celsius, plainC}};
}

// ---- how a value is shown

// A list choice as its text, or its stored number when the list has no such item.
template <size_t N>
ParamValue listValue(const std::array<std::string_view, N>& texts, int index) {
  // A stored index outside the list is shown as that number, not as a text.
  const int item = listItem(index, N);
  if (item < 0) return static_cast<double>(index);
  return std::string(texts[static_cast<size_t>(item)]);
}

ParamValue flagValue(int stored) {
  // Only 0 and 1 are shown as booleans; any other stored value appears as its number.
  if (stored != 0 && stored != 1) return static_cast<double>(stored);
  return stored == 1;
}

ParamValue freqValue(int stored) {
  return tableEntry(FreqTable, stored);
}

ParamValue slopeValue(int stored) {
  return listValue(SlopeList, stored);
}

ParamValue bandGainValue(int stored) {
  return tableEntry(GainTable, stored);
}

// ---- the descriptors

// Which outputs have a field; Device is the settings' own.
enum class Outputs { Levels, All, Main, Device };

using Stored = int& (*)(ParamModel&, int output, int band);

// Slot is output * 6 + band; output and band are not checked here.
EqBand& bandOf(ParamModel& m, int output, int band) {
  return m.band[static_cast<size_t>(bandSlotOf(output, band))];
}

// One named parameter.
struct Descriptor {
  ParamField field;
  std::string_view name;  // after "OUTPUT." or, for a band field, after "OUTPUT.eqN."
  Outputs outputs;
  bool band;
  // When null, storedIn falls back to DeviceParams::threshold.
  Stored stored;                   // nullptr: the settings' threshold
  Reading (*reading)(int output);  // how a typed value is read
  ParamValue (*shown)(int stored);
  // The block that carries the field; Output stands for Main's own block on Main.
  std::optional<BlockKind> block;
};

// One entry per ParamField, at the field's own position; the static_assert below enforces this,
// because descriptorOf indexes by field.
constexpr std::array<Descriptor, 21> kParams = {{
    {ParamField::Gain, "gain", Outputs::Levels, false,
     [](ParamModel& m, int o, int) -> int& { return m.gain[static_cast<size_t>(o)]; },
     [](int o) {
       // The top of the range depends on the output: low's gain stops at kLevelLowMaxIndex, the
       // others at kLevelMaxIndex.
       return Reading{false,
                      {},
                      {{LevelTable, LevelTable.front(),
                        LevelTable[o == kLowOutput ? kLevelLowMaxIndex : kLevelMaxIndex], "dB"}}};
     },
     [](int v) -> ParamValue { return tableEntry(LevelTable, v); }, BlockKind::Output},
    // Mute true is the on flag at 0; the window's Mute button takes any other on flag for sounding.
    {ParamField::Mute, "mute", Outputs::Levels, false,
     [](ParamModel& m, int o, int) -> int& { return m.on[static_cast<size_t>(o)]; }, flagReading,
     [](int v) -> ParamValue { return v == 0; }, BlockKind::Output},
    {ParamField::Delay, "delay", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.delay[static_cast<size_t>(o)]; },
     [](int) {
       // ms comes first, so a bare number is read in ms. All three tables have kDelayEntries
       // entries, so the snapped index is the step count in every unit.
       return Reading{false,
                      {},
                      {tableScale(kDelayMsTable, "ms"), tableScale(kDelayMetresTable, "m"),
                       tableScale(kDelayFeetTable, "ft")}};
     },
     [](int v) -> ParamValue { return delayMs(v); }, BlockKind::Output},
    {ParamField::Polarity, "polarity", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.polarity[static_cast<size_t>(o)]; },
     [](int) {
       // "+" is item 0 and "-" item 1, the polarity values 0 and 1.
       return Reading{false, itemsOf(kPolarityTexts), {}};
     },
     [](int v) { return listValue(kPolarityTexts, v); }, BlockKind::Output},
    {ParamField::Volume, "volume", Outputs::Main, false,
     [](ParamModel& m, int, int) -> int& { return m.masterVolume; },
     [](int) {
       // "Mute" is item 0, so the text selects slider position 0. The numeric range starts at
       // position 1's level.
       return Reading{false,
                      {std::string(kMuteText)},
                      {{kVolumeTable, masterVolumeLevel(1), kVolumeTable.back(), "dB"}}};
     },
     [](int v) -> ParamValue {
       // Position 0 reads as "Mute"; every other position is shown in dB from masterVolumeLevel.
       if (v == 0) return std::string(kMuteText);
       return masterVolumeLevel(v);
     },
     BlockKind::Main},
    {ParamField::Recoup, "recoup", Outputs::Main, false,
     [](ParamModel& m, int, int) -> int& { return m.recoup; }, flagReading, flagValue, BlockKind::Main},
    {ParamField::Btl, "btl", Outputs::Main, false, [](ParamModel& m, int, int) -> int& { return m.btl; },
     flagReading, flagValue, BlockKind::Main},
    {ParamField::HpfFreq, "hpf.freq", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.crossover[static_cast<size_t>(o)].hpfFreq; },
     freqReading, freqValue, BlockKind::Crossover},
    {ParamField::HpfSlope, "hpf.slope", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.crossover[static_cast<size_t>(o)].hpfSlope; },
     slopeReading, slopeValue, BlockKind::Crossover},
    {ParamField::LpfFreq, "lpf.freq", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.crossover[static_cast<size_t>(o)].lpfFreq; },
     freqReading, freqValue, BlockKind::Crossover},
    {ParamField::LpfSlope, "lpf.slope", Outputs::All, false,
     [](ParamModel& m, int o, int) -> int& { return m.crossover[static_cast<size_t>(o)].lpfSlope; },
     slopeReading, slopeValue, BlockKind::Crossover},
    {ParamField::LimiterThreshold, "limiter.threshold", Outputs::Levels, false,
     [](ParamModel& m, int o, int) -> int& { return m.limiterThreshold[static_cast<size_t>(o)]; },
     [](int) {
       // The text "-6dBu" matches a list item directly; "-6" or "-6 dBu" goes through the number
       // scale built from the same texts.
       return Reading{false, itemsOf(LimiterThresholdList), {tableScale(kLimiterThresholdTable, "dBu")}};
     },
     [](int v) -> ParamValue {
       // The list is one text per dBu; a threshold beyond it is written by the same rule.
       if (listItem(v, LimiterThresholdList.size()) < 0) return formatGeneral(v - 19) + "dBu";
       return std::string(LimiterThresholdList[static_cast<size_t>(v)]);
     },
     BlockKind::Limiter},
    {ParamField::LimiterAttack, "limiter.attack", Outputs::Levels, false,
     [](ParamModel& m, int o, int) -> int& { return m.limiterAttack[static_cast<size_t>(o)]; },
     [](int) {
       // The attack list's texts are matched first; a typed number snaps to the item whose leading
       // number is nearest.
       return Reading{false, itemsOf(LimiterAttackList), {tableScale(kLimiterAttackTable, "ms")}};
     },
     [](int v) { return listValue(LimiterAttackList, v); }, BlockKind::Limiter},
    {ParamField::LimiterRelease, "limiter.release", Outputs::Levels, false,
     [](ParamModel& m, int o, int) -> int& { return m.limiterRelease[static_cast<size_t>(o)]; },
     [](int) {
       return Reading{false, itemsOf(LimiterReleaseList), {tableScale(kLimiterReleaseTable, "ms")}};
     },
     [](int v) { return listValue(LimiterReleaseList, v); }, BlockKind::Limiter},
    {ParamField::EqFreq, "freq", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).freq; }, freqReading, freqValue,
     BlockKind::EqBand},
    {ParamField::EqQ, "q", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).q; },
     [](int) {
       // Q has no unit. readScaled skips empty units when looking for a suffix, so only a bare
       // number reaches this scale.
       return Reading{false, {}, {tableScale(QTable, "")}};
     },
     [](int v) -> ParamValue { return tableEntry(QTable, v); }, BlockKind::EqBand},
    {ParamField::EqType, "type", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).type; },
     [](int) {
       // BandTypeList index is the stored band type that gainInForce tests.
       return Reading{false, itemsOf(BandTypeList), {}};
     },
     [](int v) { return listValue(BandTypeList, v); }, BlockKind::EqBand},
    {ParamField::EqGain, "gain", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).gainInForce(); }, bandGainReading,
     bandGainValue, BlockKind::EqBand},
    {ParamField::EqPeqGain, "peq-gain", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).peqGain; }, bandGainReading,
     bandGainValue, BlockKind::EqBand},
    {ParamField::EqShelfGain, "shelf-gain", Outputs::All, true,
     [](ParamModel& m, int o, int b) -> int& { return bandOf(m, o, b).shelfGain; }, bandGainReading,
     bandGainValue, BlockKind::EqBand},
    {ParamField::Threshold, kDeviceThresholdKey, Outputs::Device, false, nullptr, thresholdReading,
     [](int v) -> ParamValue { return thresholdText(v); }, std::nullopt},
}};

// The table is indexed by field.
static_assert(std::ranges::all_of(kParams, [](const Descriptor& d) {
  // The pointer distance from the array start must equal the enum value, so adding a field out of
  // order fails to compile.
  return &d - kParams.data() == static_cast<std::ptrdiff_t>(d.field);
}));

// No range check: the field comes from a ParamKey, which normally carries a valid enum value.
const Descriptor& descriptorOf(const ParamKey& key) {
  return kParams[static_cast<size_t>(key.field)];
}

bool hasField(Outputs outputs, int output) {
  switch (outputs) {
    case Outputs::Levels:
      return output < kLevelOutputCount;
    case Outputs::Main:
      return output == kMainOutput;
    case Outputs::All:
      return true;
    // Device belongs to no output, so device.threshold is left out of per-output key lists and
    // field messages.
    case Outputs::Device:
      break;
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
    case Outputs::Device:
      break;
  }
  return "the device";
}

// What an output has, for the message about a field it lacks.
std::string fieldsOf(int output) {
  // For "main" this gives "delay, polarity, volume, recoup, btl, hpf.freq, hpf.slope, lpf.freq,
  // lpf.slope, eq1..eq6.freq|q|type|gain|peq-gain|shelf-gain".
  std::string list;
  for (const Descriptor& d : kParams) {
    if (d.band || !hasField(d.outputs, output)) continue;
    list += std::string(d.name) + ", ";
  }
  list += "eq1..eq6.";
  bool first = true;
  for (const Descriptor& d : kParams) {
    if (!d.band) continue;
    list += (first ? "" : "|") + std::string(d.name);
    first = false;
  }
  return list;
}

struct KeyParse {
  std::optional<ParamKey> key;
  std::string error;
};

KeyParse parseKey(std::string_view key) {
  const std::string named(key);
  // Checked before splitting at the dot, since "device" is not an output name; a default ParamKey
  // already has field Threshold.
  if (key == kDeviceThresholdKey) return {ParamKey{}, {}};
  const size_t dot = key.find('.');
  const auto output = std::find(kOutputNames.begin(), kOutputNames.end(), key.substr(0, dot));
  // Both checks are needed. With no dot, substr(0, npos) is the whole key, which could still equal
  // an output name such as "main".
  if (dot == std::string_view::npos || output == kOutputNames.end()) {
    return {{},
            named + ": no such key; keys are OUTPUT.FIELD with OUTPUT high, mid, low or main, and " +
                std::string(kDeviceThresholdKey)};
  }
  const int o = static_cast<int>(output - kOutputNames.begin());
  std::string_view rest = key.substr(dot + 1);
  const std::string unknown = named + ": no such key; " + std::string(*output) + " has " + fieldsOf(o);

  // Requires "eqN." with N from 1 to 6 plus at least one more character. "low.eq3.q" gives band 2
  // and field q. "eq7.q" falls through to the plain fields and gets the unknown-key message.
  if (rest.size() > 4 && rest.starts_with("eq") && rest[2] >= '1' && rest[2] <= '6' && rest[3] == '.') {
    const int band = rest[2] - '1';
    rest.remove_prefix(4);
    for (const Descriptor& d : kParams) {
      if (d.band && d.name == rest) return {ParamKey{d.field, o, band}, {}};
    }
    return {{}, unknown};
  }
  for (const Descriptor& d : kParams) {
    // The device descriptor is skipped, so "high.device.threshold" is not taken as a key. Band
    // names are skipped too, so "high.gain" means the output gain, not a band gain.
    if (d.band || d.outputs == Outputs::Device || d.name != rest) continue;
    // A known field on the wrong output gets its own message, e.g. "main.gain: main has no gain;
    // gain belongs to high, mid and low".
    if (!hasField(d.outputs, o)) {
      return {{},
              named + ": " + std::string(*output) + " has no " + std::string(d.name) + "; " +
                  std::string(d.name) + " belongs to " + outputsText(d.outputs)};
    }
    return {ParamKey{d.field, o, 0}, {}};
  }
  return {{}, unknown};
}

// ---- reading a typed value

std::string lower(std::string_view text) {
  std::string s(text);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A list text compared without case and blanks: "24DB-lr", "5ms" and ">=70°C" name their items.
std::string itemForm(std::string_view text) {
  std::string s = lower(text);
  // Only spaces are removed; other whitespace stays and must match.
  std::erase(s, ' ');
  return s;
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // All-blank or empty text gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number as typed into the window's fields, also with a leading "+".
std::optional<double> readNumber(std::string_view text) {
  // "+5" is read as 5. "+-" and a lone "+" keep their plus and reach parseDecimal as typed.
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
  // Units are tried in list order and matched without case, so "5MS" is ms. "°C" is tried before
  // "C". If the text before a matching unit is not a number, the next unit and then the bare
  // reading are tried.
  for (const Scale& s : scales) {
    if (s.unit.empty() || !lowered.ends_with(lower(s.unit))) continue;
    if (const auto v = readNumber(trimmed(text.substr(0, text.size() - s.unit.size()))))
      return Number{*v, &s};
  }
  // A bare number is read in the first scale's unit.
  if (const auto v = readNumber(text)) return Number{*v, &scales.front()};
  return std::nullopt;
}

int snapped(const Scale& s, double value) {
  // Clamped in the typed unit before the sign is applied, then matched to the nearest entry; the
  // header gives ties to the lower index.
  return NearestIndex(s.table, s.sign * std::clamp(value, s.low, s.high));
}

// A number in a message, to the thousandth as the readouts show it: a limit in metres or feet comes
// from a conversion and would otherwise print fifteen digits.
std::string withUnit(double value, std::string_view unit) {
  // Rounds to three decimals before formatting, e.g. 0.123456 prints as 0.123.
  const std::string number = formatGeneral(std::round(value * 1000) / 1000);
  return unit.empty() ? number : number + " " + std::string(unit);
}

std::string accepted(const Reading& r) {
  if (r.flag) return "true, false, on or off";
  std::string text;
  if (!r.items.empty()) {
    // Lists longer than nine items are given as first .. last instead of item by item.
    const bool ranged = r.items.size() > 9;
    text = ranged ? r.items.front() + " .. " + r.items.back() : "";
    for (size_t i = 0; !ranged && i < r.items.size(); ++i) text += (i ? ", " : "") + r.items[i];
  }
  if (!r.scales.empty()) {
    const Scale& s = r.scales.front();
    const std::string numbers = "a number " + withUnit(s.low, "") + " .. " + withUnit(s.high, s.unit);
    text = text.empty() ? numbers : text + ", or " + numbers;
    for (size_t i = 1; i < r.scales.size(); ++i) {
      // A further unit is named only when it uses a different table; for delay this adds "or with
      // m, or with ft".
      if (r.scales[i].table.data() != s.table.data()) text += ", or with " + std::string(r.scales[i].unit);
    }
  }
  return text;
}

struct Read {
  std::optional<int> stored;
  std::string warning;
  std::optional<ParamRange> clamped;
};

Read readValue(const ParamKey& k, const Reading& r, std::string_view text, std::string_view key) {
  // The flag words are true, on, false and off, in any case; any other text yields no stored
  // value.
  if (r.flag) {
    const std::string word = lower(text);
    if (word != "true" && word != "on" && word != "false" && word != "off") return {};
    const bool set = word == "true" || word == "on";
    // Mute true is the output's on flag at 0.
    return {static_cast<int>(k.field == ParamField::Mute ? !set : set), {}, {}};
  }
  // List items are matched before numbers, so "Mute" or "-6dBu" picks its item even where a scale
  // would also read the text.
  const std::string form = itemForm(text);
  for (size_t i = 0; i < r.items.size(); ++i) {
    if (itemForm(r.items[i]) == form) return {static_cast<int>(i), {}, {}};
  }
  if (r.scales.empty()) return {};
  const std::optional<Number> n = readScaled(text, r.scales);
  if (!n) return {};
  const Scale& s = *n->scale;
  const double value = std::clamp(n->value, s.low, s.high);
  std::string warning;
  std::optional<ParamRange> clamped;
  // The value differs only when the clamp moved it. The warning and the clamped range are in the
  // unit the number was typed in, with step 0.
  if (value != n->value) {
    warning = std::string(key) + ": " + withUnit(n->value, s.unit) + " is out of range (" +
              withUnit(s.low, "") + " .. " + withUnit(s.high, s.unit) + "), set to " +
              withUnit(value, s.unit);
    clamped = ParamRange{s.low, s.high, std::string(s.unit), 0};
  }
  return {snapped(s, value), std::move(warning), std::move(clamped)};
}

int& storedIn(DeviceParams& params, const ParamKey& key) {
  int* field = groupField(params.group, key);
  // groupField returns null only for device.threshold, whose integer lives in DeviceParams itself.
  return field ? *field : params.threshold;
}

}  // namespace

const std::vector<std::string>& paramKeys() {
  // Built once on first call. For each output, its plain fields come in descriptor order, then
  // bands 1 to 6 with every band field each; device.threshold is last.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    for (int o = 0; o < kOutputCount; ++o) {
      const std::string output = std::string(kOutputNames[static_cast<size_t>(o)]) + ".";
      for (const Descriptor& d : kParams) {
        if (!d.band && hasField(d.outputs, o)) list.push_back(output + std::string(d.name));
      }
      for (int band = 1; band <= kBandsPerOutput; ++band) {
        for (const Descriptor& d : kParams) {
          if (d.band) list.push_back(output + "eq" + std::to_string(band) + "." + std::string(d.name));
        }
      }
    }
    list.emplace_back(kDeviceThresholdKey);
    return list;
  }();
  return keys;
}

std::optional<ParamKey> findParam(std::string_view key) {
  return parseKey(key).key;
}

std::string paramName(const ParamKey& key) {
  const Descriptor& d = descriptorOf(key);
  if (d.outputs == Outputs::Device) return std::string(d.name);
  std::string name = std::string(kOutputNames[static_cast<size_t>(key.output)]) + ".";
  // Bands are stored from 0 and named from 1, the reverse of parseKey's rest[2] - '1'.
  if (d.band) name += "eq" + std::to_string(key.band + 1) + ".";
  return name + std::string(d.name);
}

std::string keyError(std::string_view key) {
  return parseKey(key).error;
}

int* groupField(ParamModel& group, const ParamKey& key) {
  const Descriptor& d = descriptorOf(key);
  // Calls the descriptor's accessor, so the pointer refers into `group` and lives only as long as
  // it does.
  return d.stored ? &d.stored(group, key.output, key.band) : nullptr;
}

std::optional<ImageBlock> paramBlock(const ParamKey& key) {
  const std::optional<BlockKind> kind = descriptorOf(key).block;
  if (!kind) return std::nullopt;
  // Band fields take their block from the band slot, not from the output.
  if (*kind == BlockKind::EqBand) return blockOf(*kind, bandSlotOf(key.output, key.band));
  // Main has no output block: its delay and polarity live in the Main block.
  if (*kind == BlockKind::Output && key.output == kMainOutput) return blockOf(BlockKind::Main, kMainOutput);
  // Crossover and limiter blocks are picked by output number.
  return blockOf(*kind, key.output);
}

std::optional<ImageBlock> paramBlock(std::string_view key) {
  const std::optional<ParamKey> k = findParam(key);
  if (!k) return std::nullopt;
  return paramBlock(*k);
}

int snapParam(const ParamKey& key, double value) {
  // Uses the first scale only. The key must take numbers: a list without numbers has no scale, and
  // front() on that empty vector is not allowed.
  return snapped(descriptorOf(key).reading(key.output).scales.front(), value);
}

std::optional<ParamRange> paramRange(const ParamKey& key) {
  const Reading reading = descriptorOf(key).reading(key.output);
  if (reading.scales.empty()) return std::nullopt;
  const Scale& s = reading.scales.front();
  ParamRange range{std::min(s.low, s.high), std::max(s.low, s.high), std::string(s.unit), 0};
  // Tables run either way (the threshold's from hot to cold, negated); the step is a distance.
  for (size_t i = 1; i < s.table.size(); ++i) {
    // Sign brings threshold entries back to degrees, matching the range. Only pairs with both
    // entries inside the range count toward the step.
    const double a = s.sign * s.table[i - 1], b = s.sign * s.table[i];
    if (std::min(a, b) < range.low - 1e-9 || std::max(a, b) > range.high + 1e-9) continue;
    const double d = std::abs(b - a);
    if (d > 1e-9 && (range.step == 0 || d < range.step)) range.step = d;
  }
  // Rounded to a millionth so a step computed from converted units does not print long fractions.
  range.step = std::round(range.step * 1e6) / 1e6;
  return range;
}

std::optional<ParamValue> getParam(const DeviceParams& params, std::string_view key) {
  const std::optional<ParamKey> k = findParam(key);
  if (!k) return std::nullopt;
  // storedIn and the accessors need a non-const model, so they work on a copy and the caller's
  // params are not touched.
  DeviceParams held = params;  // the accessors hand out writable fields
  return descriptorOf(*k).shown(storedIn(held, *k));
}

ParamInput readParam(std::string_view key, std::string_view text) {
  const KeyParse parsed = parseKey(key);
  if (!parsed.key) return {{}, 0, {}, parsed.error, {}};
  const Reading reading = descriptorOf(*parsed.key).reading(parsed.key->output);
  // The text is trimmed before reading, while any error message below quotes it as the caller gave
  // it.
  Read read = readValue(*parsed.key, reading, trimmed(text), key);
  if (!read.stored) {
    return {{},
            0,
            {},
            std::string(key) + ": cannot read \"" + std::string(text) + "\"; takes " + accepted(reading),
            {}};
  }
  return {parsed.key, *read.stored, std::move(read.warning), {}, std::move(read.clamped)};
}

SetOutcome setParam(DeviceParams& params, std::string_view key, std::string_view text) {
  ParamInput in = readParam(key, text);
  if (!in.key) return {false, {}, std::move(in.error)};
  // Stored only after a successful read, so on an error params are unchanged.
  storedIn(params, *in.key) = in.value;
  return {true, std::move(in.warning), {}};
}

std::string paramText(const ParamValue& value) {
  // Numbers go through formatGeneral, flags become "true" or "false", and texts are returned as
  // they are.
  if (const double* number = std::get_if<double>(&value)) return formatGeneral(*number);
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return std::get<std::string>(value);
}

}  // namespace audiodsp
