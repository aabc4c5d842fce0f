// The reading of filter files (REW, AutoEQ, Equalizer APO) on any bytes: a file is refused, or its
// lines read as filters and problems with their line numbers; whatever reads imports onto the bands
// with every index in its table and a finite difference per filter; and the bands written back as a
// file read back to the same bands.
#include <cmath>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "graph/import_difference.h"
#include "model/eq_filter_file.h"
#include "model/eq_import.h"

namespace audiodsp::fuzz {
namespace {

void checkBand(const EqBand& b) {
  check(b.freq >= 0 && b.freq <= kFreqMaxIndex && b.type >= 0 && b.type <= 2 && b.peqGain >= 0 &&
            b.peqGain <= kGainMaxIndex && b.shelfGain >= 0 && b.shelfGain <= kGainMaxIndex && b.q >= 0 &&
            b.q <= kQMaxIndex,
        "an imported band holds indexes of its tables");
}

void read(std::string_view bytes) {
  const FilterFile file = parseFilterFile(bytes);
  if (!file.refusal.empty()) {
    check(file.filters.empty(), "a refused file gives no filters");
    return;
  }
  check(!file.filters.empty() || !file.problems.empty(), "a file that is not refused has a filter line");
  int lines = 1;
  for (const char c : bytes) lines += c == '\n' || c == '\r';
  for (const FilterLine& f : file.filters) {
    check(f.line >= 1 && f.line <= lines && f.number >= 1, "a filter names its line and number");
    check(!f.fc || (std::isfinite(*f.fc) && *f.fc > 0), "a frequency is a positive number");
    check(!f.q || (std::isfinite(*f.q) && *f.q > 0), "a Q is a positive number");
    check(!f.gain || std::isfinite(*f.gain), "a gain is a number");
  }
  for (const FilterFileProblem& p : file.problems)
    check(p.line >= 1 && p.line <= lines && !p.reason.empty(), "a problem names its line");
  if (!file.takes(true)) return;

  ImportChoice choice;
  choice.output = 1;
  choice.skipUnsupported = true;
  choice.preampToGain = true;
  const ParamModel start;
  EqImport im = importFilters(file, start, choice);
  if (!im.errors.empty()) return;
  measureImport(im);
  const OutputImport& out = im.outputs.at(0);
  for (const EqBand& b : out.bands) checkBand(b);
  for (const FilterResult& r : out.filters)
    check(std::isfinite(r.largestDifferenceDb) && r.largestDifferenceDb >= 0,
          "a difference is a finite number");
  if (out.gain) check(*out.gain >= 0 && *out.gain <= kLevelMaxIndex, "the gain is an index of its table");

  ParamModel imported = start;
  applyImport(imported, im);
  for (const FilterFormat format : {FilterFormat::Rew, FilterFormat::EqApo}) {
    const FilterFileOutput written = filterFileOutput(imported, 1);
    std::string text;
    for (const std::string& line : writeFilterFile(format, std::span(&written, 1))) text += line + "\r\n";
    const FilterFile again = parseFilterFile(text);
    check(again.takes(false), "a written file reads");
    ImportChoice same;
    same.output = 1;
    ParamModel back = imported;
    applyImport(back, importFilters(again, imported, same));
    check(back.crossover == imported.crossover && back.gain == imported.gain, "the crossover and gain stay");
    for (int b = 0; b < kBandsPerOutput; ++b) {
      const EqBand& want = imported.band[static_cast<size_t>(bandSlotOf(1, b))];
      const EqBand& got = back.band[static_cast<size_t>(bandSlotOf(1, b))];
      // A flat band is written as a 0 dB PK line whatever its type: it sounds the same.
      const bool flat = want.gainInForce() == kGainZeroIndex;
      check(got.freq == want.freq && got.q == want.q && got.gainInForce() == want.gainInForce() &&
                (flat || got == want),
            "bands written and read back are the same bands");
    }
  }
}

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  audiodsp::fuzz::read(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
