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
  switch (f.kind) {
    case FilterKind::Peaking:
      chain.add(peakingSection(*f.fc, *f.gain, *f.q));
      break;
    case FilterKind::LowShelf:
      chain.add(lowShelfSection(*f.fc / kLowShelfCorner, *f.gain));
      break;
    case FilterKind::HighShelf:
      chain.add(highShelfSection(*f.fc / kHighShelfCorner, *f.gain));
      break;
    case FilterKind::HighPass:
      return highPassChainAt(*f.fc, 0);
    case FilterKind::LowPass:
      return lowPassChainAt(*f.fc, 0);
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
