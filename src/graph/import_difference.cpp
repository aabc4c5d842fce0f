#include "graph/import_difference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/response_curves.h"
#include "model/value_tables.h"

namespace audiodsp {
namespace {

// 1/48 octave apart from 20 Hz to 20 kHz: finer than any band of the table, cheap to evaluate.
constexpr int kPoints = 479;
constexpr double kSampleRate = 96000;

SectionChain requestedChain(const FilterLine& f) {
  SectionChain chain;
  if (!f.on) return chain;  // switched off: flat
  // A file may ask for anything; at 96 kHz a filter beyond these bounds has no response worth the
  // name (above Nyquist, or gains whose powers overflow), so it is measured at the bound.
  const double fc = std::clamp(f.fc.value_or(1000), 1.0, 47000.0);
  const double gain = std::clamp(f.gain.value_or(0), -100.0, 100.0);
  const double q = std::clamp(f.q.value_or(1), 0.01, 1000.0);
  switch (f.kind) {
    case FilterKind::Peaking:
      chain.add(peakingSection(fc, gain, q));
      break;
    case FilterKind::LowShelf:
      chain.add(lowShelfSection(fc / kLowShelfCorner, gain));
      break;
    case FilterKind::HighShelf:
      chain.add(highShelfSection(fc / kHighShelfCorner, gain));
      break;
    case FilterKind::HighPass:
      return highPassChainAt(fc, 0);
    case FilterKind::LowPass:
      return lowPassChainAt(fc, 0);
    default:
      break;
  }
  return chain;
}

SectionChain appliedChain(const FilterResult& r) {
  SectionChain chain;
  switch (r.target) {
    case FilterResult::Target::Band:
      chain.add(bandSection(r.applied.type, tableEntry(FreqTable, r.applied.freq),
                            tableEntry(GainTable, r.applied.gainInForce()), tableEntry(QTable, r.applied.q)));
      break;
    case FilterResult::Target::HighPass:
      return highPassChain(r.freq, 0);
    case FilterResult::Target::LowPass:
      return lowPassChain(r.freq, 0);
    case FilterResult::Target::Nothing:
      break;
  }
  return chain;
}

}  // namespace

double largestDifferenceDb(const FilterResult& result) {
  const SectionChain want = requestedChain(result.requested);
  const SectionChain got = appliedChain(result);
  double largest = 0;
  for (int i = 0; i < kPoints; ++i) {
    const double f = 20 * std::pow(1000.0, static_cast<double>(i) / (kPoints - 1));
    const double w = 2 * std::numbers::pi * f / kSampleRate;
    const double c = std::cos(w), s = std::sin(w);
    largest = std::max(largest, std::abs(want.db(c, s) - got.db(c, s)));
  }
  return largest;
}

void measureImport(EqImport& import) {
  for (OutputImport& out : import.outputs)
    for (FilterResult& r : out.filters) r.largestDifferenceDb = largestDifferenceDb(r);
}

}  // namespace audiodsp
