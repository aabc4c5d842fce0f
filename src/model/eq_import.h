#pragma once
// A filter file onto an output's EQ: frequency, gain and Q each snap to the nearest table entry
// exactly as the same value typed into the window would (a tie goes to the lower entry), a shelf's
// Fc is taken as the device's corner s x f0, and the filters fill bands 1..6 in file order. An
// import replaces the output's EQ: "None" lines take no band, OFF lines take a band and leave it
// flat, bands the file does not fill become flat. HP and LP set the output's crossover filter as
// "12db-Bworth". Nothing here talks to a device; the result is the bands and what became of each
// filter of the file.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/eq_filter_file.h"
#include "model/param_model.h"

namespace audiodsp {

struct ImportChoice {
  std::optional<int> output;  // the output to set; none: every output the file's Channel: lines name
  std::vector<int> filters;   // the filters to take, by their numbers in the file; empty: all
  bool skipUnsupported = false;
  bool preampToGain = false;  // add the file's preamp to the output's gain (High, Mid, Low)
};

// What one filter of the file became.
struct FilterResult {
  enum class Target { Band, HighPass, LowPass, Nothing };
  FilterLine requested;
  Target target = Target::Nothing;
  int band = 0;                    // 0..5 for a band
  EqBand applied;                  // for a band: the band as imported
  int freq = 0;                    // for the crossover: the FreqTable index
  double largestDifferenceDb = 0;  // between the requested and the applied response, 20 Hz .. 20 kHz
};

struct OutputImport {
  int output = 0;
  std::array<EqBand, kBandsPerOutput> bands{};
  Crossover crossover{};
  std::vector<FilterResult> filters;
  std::vector<int> flatBands;      // bands 0..5 the file did not fill
  std::optional<double> preampDb;  // the sum of the preamps for this output
  std::optional<int> gain;         // the output's new LevelTable index, when the preamp went into it
  std::string preampNote;          // the preamp reported, clamped, or left out, in words
};

struct EqImport {
  std::vector<OutputImport> outputs;
  std::vector<std::string> errors;         // nothing may be written: filters that do not fit, a bad choice
  std::vector<FilterFileProblem> skipped;  // unsupported filters left out on request
  bool overflow = false;                   // an output got more than six band filters: the user may pick six
};

// Whether a filter takes one of the six bands: PK, LS and HS and their kin, and an OFF line of any
// type but None, HP and LP.
bool takesBand(const FilterLine& f);

// Maps a file that takes (file.takes(choice.skipUnsupported)) onto the group `current`: the bands'
// frequency and Q it does not set, and the output gains, come from there.
EqImport importFilters(const FilterFile& file, const ParamModel& current, const ImportChoice& choice);

// The group with the import in it.
void applyImport(ParamModel& model, const EqImport& import);

// The import as KEY=VALUE settings of audiodspctl's keys, each value the table entry itself, so the
// edit path snaps it to the index the import chose: every band field, the crossover filters the file
// set and the gain the preamp changed.
std::vector<std::pair<std::string, std::string>> importSettings(const EqImport& import);

// "PK 63 Hz -3 dB Q 2.5" as the file asked; "band 1 PEQ 62.5 Hz -3 dB Q 2.4" as applied.
std::string requestedText(const FilterLine& f);
std::string appliedText(const FilterResult& r);
// The type as applied: "PEQ", "LS", "HS", "HPF 12db-Bworth", "LPF 12db-Bworth", or "" for nothing.
std::string appliedType(const FilterResult& r);
// The applied frequency in the file's terms (a shelf's corner s x f0), gain and Q, where they apply.
std::optional<double> appliedFc(const FilterResult& r);
std::optional<double> appliedGain(const FilterResult& r);
std::optional<double> appliedQ(const FilterResult& r);

}  // namespace audiodsp
