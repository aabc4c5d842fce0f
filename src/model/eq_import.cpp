/*
 * Maps a parsed filter file onto the group's EQ and describes the result. importFilters picks the
 * outputs and checks the requested filter numbers, then hands each output the filter lines meant
 * for it. importOutput starts from that output's current bands and crossover, fills bands in file
 * order, sets the crossover and sums the preamps. applyImport writes an EqImport into a model,
 * importSettings renders it as key/value settings, and the text and applied* functions report, for
 * each filter, what was asked and what the snapped tables gave.
 */
#include "model/eq_import.h"

#include <algorithm>
#include <cmath>

#include "model/display_format.h"
#include "model/param_table.h"
#include "model/value_tables.h"

namespace audiodsp {
namespace {

// Snaps a value to a table index the same way the named parameter of this field and output would
// be snapped.
int snap(ParamField field, int output, double value) {
  return snapParam(ParamKey{field, output, 0}, value);
}

std::string filterName(const FilterLine& f) {
  return "filter " + std::to_string(f.number) + " (line " + std::to_string(f.line) + ")";
}

// Type 1 gives the low shelf's corner factor and any other value gives the high shelf's. Callers
// pass only 1 or 2.
double cornerOf(int type) {
  return type == 1 ? kLowShelfCorner : kHighShelfCorner;
}

// Precondition: an ON peaking line carries gain and q, an ON shelf carries gain, and an ON HP/LP
// carries fc, since these are dereferenced unchecked. Errors and tooMany are shared across outputs
// and only appended to or set.
OutputImport importOutput(const std::vector<const FilterLine*>& filters, const FilterFile& file,
                          const ParamModel& current, const ImportChoice& choice, int output,
                          std::vector<std::string>& errors, bool& tooMany) {
  OutputImport out;
  out.output = output;
  for (int b = 0; b < kBandsPerOutput; ++b)
    out.bands[static_cast<size_t>(b)] = current.band[static_cast<size_t>(bandSlotOf(output, b))];
  out.crossover = current.crossover[static_cast<size_t>(output)];
  const std::string name(outputName(output));
  // next is the first free band. Bands are given out in the order the lines arrive, so file order
  // decides which filter lands in band 1.
  int next = 0;
  // Lines past the sixth band get no FilterResult. They are collected here and reported together
  // after the loop.
  std::vector<const FilterLine*> overflow;
  // An output has one high-pass and one low-pass. A second ON line of either kind is reported and
  // gets no result.
  bool highPass = false, lowPass = false;
  for (const FilterLine* f : filters) {
    FilterResult r;
    r.requested = *f;
    if (takesBand(*f)) {
      if (next == kBandsPerOutput) {
        overflow.push_back(f);
        continue;
      }
      EqBand& band = out.bands[static_cast<size_t>(next)];
      r.band = next++;
      r.target = FilterResult::Target::Band;
      // Band type encoding: 0 peaking, 1 low shelf, 2 high shelf. This matches the index into
      // BandTypeList.
      const int type = f->kind == FilterKind::LowShelf ? 1 : f->kind == FilterKind::HighShelf ? 2 : 0;
      // A shelf's Fc is its corner; the band holds f0 = Fc / s.
      const double f0 = f->fc ? (type == 0 ? *f->fc : *f->fc / cornerOf(type)) : 0;
      if (f->fc) band.freq = snap(ParamField::EqFreq, output, f0);
      // An OFF line keeps its frequency and any Q but stays a flat peaking band. Its shelf gain is
      // left as it was.
      if (!f->on) {
        band.type = 0;
        band.peqGain = kGainZeroIndex;
        if (f->q) band.q = snap(ParamField::EqQ, output, *f->q);
      } else if (type == 0) {
        band.type = 0;
        band.peqGain = snap(ParamField::EqPeqGain, output, *f->gain);
        band.q = snap(ParamField::EqQ, output, *f->q);
      } else {
        // The device's shelves have a fixed slope: a file's Q for a shelf has nothing to set.
        band.type = type;
        // Only the shelf gain is set. The band's peaking gain and Q keep the values from current.
        band.shelfGain = snap(ParamField::EqShelfGain, output, *f->gain);
      }
      r.applied = band;
    } else if ((f->kind == FilterKind::HighPass || f->kind == FilterKind::LowPass) && f->on) {
      const bool high = f->kind == FilterKind::HighPass;
      if (high ? highPass : lowPass) {
        errors.push_back(name + ": " + filterName(*f) + " is a second " + (high ? "high-pass" : "low-pass") +
                         "; an output has one");
        continue;
      }
      (high ? highPass : lowPass) = true;
      r.target = high ? FilterResult::Target::HighPass : FilterResult::Target::LowPass;
      r.freq = snap(high ? ParamField::HpfFreq : ParamField::LpfFreq, output, *f->fc);
      (high ? out.crossover.hpfFreq : out.crossover.lpfFreq) = r.freq;
      (high ? out.crossover.hpfSlope : out.crossover.lpfSlope) = 0;  // "12db-Bworth"
    }
    // Every line that reaches this point is reported, including the ones that changed nothing.
    out.filters.push_back(r);
  }
  // Example: eight band lines give one error naming filters 7 and 8 with "do not fit". tooMany
  // then raises EqImport::overflow.
  if (!overflow.empty()) {
    std::string list;
    for (const FilterLine* f : overflow) list += (list.empty() ? "" : ", ") + filterName(*f);
    errors.push_back(name + ": " + list + (overflow.size() == 1 ? " does" : " do") +
                     " not fit; an output has six bands");
    tooMany = true;
  }
  // Bands the file did not fill become flat peaking bands with both gains at zero, while their
  // frequency and Q stay. With four band lines, flatBands is {4, 5}.
  for (int b = next; b < kBandsPerOutput; ++b) {
    EqBand& band = out.bands[static_cast<size_t>(b)];
    band.type = 0;
    band.peqGain = kGainZeroIndex;
    band.shelfGain = kGainZeroIndex;
    out.flatBands.push_back(b);
  }

  // The preamp is the sum of every Preamp line whose outputs include this one. For example, -6.1
  // and -1 give -7.1. preampDb is set whether or not it is applied.
  double preamp = 0;
  bool anyPreamp = false;
  for (const PreampLine& p : file.preamps) {
    if (!(p.outputs & (1u << output))) continue;
    preamp += p.db;
    anyPreamp = true;
  }
  if (anyPreamp) {
    out.preampDb = preamp;
    if (!choice.preampToGain) {
      out.preampNote = "preamp " + formatGeneral(preamp) + " dB: not applied";
    } else if (output == kMainOutput) {
      out.preampNote = "preamp " + formatGeneral(preamp) + " dB: main has no gain; not applied";
    } else {
      // The preamp shifts the current gain in dB, and the sum is snapped like a typed gain. If the
      // nearest entry is more than 0.05 dB from the wanted value, the rest is reported, rounded to
      // 0.1 dB. For example, wanting -23.5 and getting -20 reports 3.5 dB not applied.
      const double now = tableEntry(LevelTable, current.gain[static_cast<size_t>(output)]);
      const double wanted = now + preamp;
      const int index = snap(ParamField::Gain, output, wanted);
      out.gain = index;
      const double got = tableEntry(LevelTable, index);
      out.preampNote =
          "preamp " + formatGeneral(preamp) + " dB: gain " + formatDb(now) + " -> " + formatDb(got);
      if (std::abs(got - wanted) > 0.05)
        out.preampNote += " (" + formatDb(wanted) + " is out of range; " +
                          formatGeneral(std::round((wanted - got) * 10) / 10) + " dB not applied)";
    }
  }
  return out;
}

// Only positive values get "+". Zero prints unsigned, and negative values keep their own "-".
std::string withSign(double value) {
  return (value > 0 ? "+" : "") + formatGeneral(value);
}

}  // namespace

// None, HighPass and LowPass never take a band, whether ON or OFF.
bool takesBand(const FilterLine& f) {
  switch (f.kind) {
    case FilterKind::Peaking:
    case FilterKind::LowShelf:
    case FilterKind::HighShelf:
      return true;
    case FilterKind::Unsupported:
      return !f.on;  // an OFF line of any type but None and the crossover's takes a band, flat
    default:
      return false;
  }
}

// Numbers in --filters are checked against problems too, so an unsupported filter's number counts
// as known even though it yields nothing. Any error found before the per-output loop returns with
// no outputs.
EqImport importFilters(const FilterFile& file, const ParamModel& current, const ImportChoice& choice) {
  EqImport result;
  for (const FilterFileProblem& p : file.problems)
    if (p.unsupported && choice.skipUnsupported) result.skipped.push_back(p);
  std::vector<int> outputs;
  if (choice.output) {
    outputs.push_back(*choice.output);
  } else if (file.namedOutputs == 0) {
    // With no Channel: line, every filter's outputs mask is kAllOutputs, so only an explicit
    // output can say where the filters go.
    result.errors.push_back("the file names no output (no Channel: line); say which with --output");
    return result;
  } else {
    for (int o = 0; o < kOutputCount; ++o)
      if (file.namedOutputs & (1u << o)) outputs.push_back(o);
  }
  for (const int n : choice.filters) {
    const bool known =
        std::ranges::any_of(file.filters, [&](const FilterLine& f) { return f.number == n; }) ||
        std::ranges::any_of(file.problems, [&](const FilterFileProblem& p) { return p.number == n; });
    if (!known)
      result.errors.push_back("--filters " + std::to_string(n) + ": the file has no filter " +
                              std::to_string(n));
  }
  // Errors found later, such as overflow, still leave the computed outputs in the result.
  if (!result.errors.empty()) return result;
  for (const int output : outputs) {
    std::vector<const FilterLine*> taken;
    for (const FilterLine& f : file.filters) {
      // A filter whose mask covers several outputs is imported into each of them separately.
      if (!(f.outputs & (1u << output))) continue;
      if (!choice.filters.empty() && std::ranges::find(choice.filters, f.number) == choice.filters.end())
        continue;
      taken.push_back(&f);
    }
    result.outputs.push_back(
        importOutput(taken, file, current, choice, output, result.errors, result.overflow));
  }
  return result;
}

// Bands go to the model's slots through bandSlotOf. The crossover is replaced whole, and the gain
// changes only when the preamp set it.
void applyImport(ParamModel& model, const EqImport& import) {
  for (const OutputImport& out : import.outputs) {
    for (int b = 0; b < kBandsPerOutput; ++b)
      model.band[static_cast<size_t>(bandSlotOf(out.output, b))] = out.bands[static_cast<size_t>(b)];
    model.crossover[static_cast<size_t>(out.output)] = out.crossover;
    if (out.gain) model.gain[static_cast<size_t>(out.output)] = *out.gain;
  }
}

// Each output yields five keys for each of its six bands, such as "high.eq1.freq". Crossover keys
// appear only for filters that set them, and a gain key only when the preamp moved it.
std::vector<std::pair<std::string, std::string>> importSettings(const EqImport& import) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const OutputImport& out : import.outputs) {
    const std::string o(outputName(out.output));
    for (int b = 0; b < kBandsPerOutput; ++b) {
      const EqBand& band = out.bands[static_cast<size_t>(b)];
      const std::string k = o + ".eq" + std::to_string(b + 1) + ".";
      settings.emplace_back(k + "freq", formatGeneral(tableEntry(FreqTable, band.freq)));
      settings.emplace_back(k + "q", formatGeneral(tableEntry(QTable, band.q)));
      settings.emplace_back(k + "type",
                            std::string(BandTypeList[static_cast<size_t>(std::clamp(band.type, 0, 2))]));
      settings.emplace_back(k + "peq-gain", formatGeneral(tableEntry(GainTable, band.peqGain)));
      settings.emplace_back(k + "shelf-gain", formatGeneral(tableEntry(GainTable, band.shelfGain)));
    }
    for (const FilterResult& r : out.filters) {
      if (r.target != FilterResult::Target::HighPass && r.target != FilterResult::Target::LowPass) continue;
      const std::string k = o + (r.target == FilterResult::Target::HighPass ? ".hpf." : ".lpf.");
      settings.emplace_back(k + "freq", formatGeneral(tableEntry(FreqTable, r.freq)));
      // SlopeList[0] is the slope index 0 that importOutput stores for every imported crossover
      // filter.
      settings.emplace_back(k + "slope", std::string(SlopeList[0]));
    }
    if (out.gain) settings.emplace_back(o + ".gain", formatGeneral(tableEntry(LevelTable, *out.gain)));
  }
  return settings;
}

// When the file gave a bandwidth, it is shown instead of the Q derived from it, so the text reads
// as the file did. Example: "OFF PK 63.8 Hz -3 dB Q 2.5".
std::string requestedText(const FilterLine& f) {
  std::string text = (f.on ? "" : "OFF ") + f.type;
  if (f.fc) text += " " + formatGeneral(*f.fc) + " Hz";
  if (f.gain) text += " " + withSign(*f.gain) + " dB";
  if (f.bandwidth) {
    text += " BW " + formatGeneral(*f.bandwidth) + " oct";
  } else if (f.q) {
    text += " Q " + formatGeneral(*f.q);
  }
  return text;
}

std::string appliedType(const FilterResult& r) {
  switch (r.target) {
    case FilterResult::Target::Band:
      return std::string(BandTypeList[static_cast<size_t>(std::clamp(r.applied.type, 0, 2))]);
    case FilterResult::Target::HighPass:
      return "HPF " + std::string(SlopeList[0]);
    case FilterResult::Target::LowPass:
      return "LPF " + std::string(SlopeList[0]);
    case FilterResult::Target::Nothing:
      break;
  }
  return "";
}

// Reverses the division in importOutput: a shelf's stored f0 times its corner factor gives the Fc
// in the file's terms. It differs from the request by the table snapping.
std::optional<double> appliedFc(const FilterResult& r) {
  if (r.target == FilterResult::Target::Nothing) return std::nullopt;
  if (r.target != FilterResult::Target::Band) return tableEntry(FreqTable, r.freq);
  const double f0 = tableEntry(FreqTable, r.applied.freq);
  return r.applied.type == 0 ? f0 : f0 * cornerOf(r.applied.type);
}

std::optional<double> appliedGain(const FilterResult& r) {
  if (r.target != FilterResult::Target::Band) return std::nullopt;
  return tableEntry(GainTable, r.applied.gainInForce());
}

std::optional<double> appliedQ(const FilterResult& r) {
  if (r.target != FilterResult::Target::Band || r.applied.type != 0) return std::nullopt;
  return tableEntry(QTable, r.applied.q);
}

// "nothing (off)" covers an OFF high-pass or low-pass, the only other lines that get
// Target::Nothing.
std::string appliedText(const FilterResult& r) {
  switch (r.target) {
    case FilterResult::Target::Nothing:
      return r.requested.kind == FilterKind::None ? "no band" : "nothing (off)";
    case FilterResult::Target::HighPass:
    case FilterResult::Target::LowPass:
      return appliedType(r) + " " + formatGeneral(*appliedFc(r)) + " Hz";
    case FilterResult::Target::Band:
      break;
  }
  const EqBand& b = r.applied;
  std::string text = "band " + std::to_string(r.band + 1) + " " + appliedType(r) + " " +
                     formatGeneral(tableEntry(FreqTable, b.freq)) + " Hz";
  // The corner is rounded to 0.1 Hz because f0 times the factor rarely lands on a round number.
  if (b.type != 0) text += " (corner " + formatGeneral(std::round(*appliedFc(r) * 10) / 10) + " Hz)";
  text += " " + withSign(*appliedGain(r)) + " dB";
  if (b.type == 0) text += " Q " + formatGeneral(*appliedQ(r));
  if (!r.requested.on) text += ", flat (off)";
  return text;
}

}  // namespace audiodsp
