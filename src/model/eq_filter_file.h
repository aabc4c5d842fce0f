#pragma once
// Filter files of room measurement software: REW's "Filter Settings" text export, AutoEQ's
// ParametricEQ.txt and Equalizer APO configurations. Read by tokens, never by column or precision:
// "Filter  1: ON  PK  Fc 63,8 Hz  Gain -3.00 dB  Q 2.500", "Filter: ON LSC Fc 105 Hz Gain 6.4 dB",
// "BW Oct 0.167" for a Q, "Preamp: -6.1 dB", "Channel: 2". UTF-8 or Windows-1252, CR LF or LF,
// non-breaking spaces as blanks.
//
// A file is written back in REW's form or Equalizer APO's, one line per band, the shelves with their
// corner frequency (s x f0) and no Q, so that what is written reads back to the same bands.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_model.h"

namespace audiodsp {

// Larger files are refused unread: a filter file is a few kilobytes.
inline constexpr size_t kMaxFilterFileBytes = 1024 * 1024;
// Every output: filters before any Channel: line, or under "Channel: all".
inline constexpr unsigned kAllOutputs = (1u << kOutputCount) - 1;

enum class FilterKind { Peaking, LowShelf, HighShelf, HighPass, LowPass, None, Unsupported };

// One filter line as the file gives it.
struct FilterLine {
  int line = 0;      // 1-based line number in the file
  int number = 0;    // N of "Filter N:", else its place among the file's filter lines
  bool on = true;    // ON or OFF
  std::string type;  // as the file names it: "PK", "LSC", "HP", "None", "Modal"
  FilterKind kind = FilterKind::None;
  std::optional<double> fc, gain, q;  // q also when the file gave a bandwidth
  std::optional<double> bandwidth;    // in octaves, as given
  unsigned outputs = kAllOutputs;     // bit o: the filter is for output o

  bool operator==(const FilterLine&) const = default;
};

struct PreampLine {
  int line = 0;
  double db = 0;
  unsigned outputs = kAllOutputs;
};

// A line that is not taken: a malformed one always stops an import; an unsupported filter may be
// skipped when the user says so.
struct FilterFileProblem {
  int line = 0;
  int number = 0;  // the filter's number for an unsupported filter, else 0
  std::string reason;
  bool unsupported = false;
};

struct FilterFile {
  std::string refusal;              // the file as a whole is not taken (too large, binary, no filter line)
  std::vector<FilterLine> filters;  // every filter line that reads, in file order
  std::vector<PreampLine> preamps;
  std::vector<FilterFileProblem> problems;
  unsigned namedOutputs = 0;  // outputs that a Channel: line names

  // "line 12: Gain: cannot read \"-3,0,0\"", one per problem; unsupported ones only when they count.
  std::vector<std::string> problemTexts(bool skipUnsupported) const;
  bool takes(bool skipUnsupported) const;
};

// Reads the file's bytes. Nothing is returned for a refused file but the refusal.
FilterFile parseFilterFile(std::string_view bytes);

// Reads at most kMaxFilterFileBytes + 1 bytes of a file ("-": the standard input), so a huge file is
// noticed without reading it whole. Empty `error` when read.
struct FileBytes {
  std::string bytes;
  std::string error;
};
FileBytes readFilterFileBytes(const std::string& path);

// Bandwidth in octaves to Q and back: Q = sqrt(2^N) / (2^N - 1).
double qOfBandwidth(double octaves);
double bandwidthOfQ(double q);

enum class FilterFormat { Rew, EqApo };

// One output's EQ as a file holds it.
struct FilterFileOutput {
  int output = 0;  // 0 High .. 3 Main
  std::array<EqBand, kBandsPerOutput> bands{};
  Crossover crossover{};
};

// The lines of a filter file (without line ends) for the outputs: all six bands of each, flat ones as
// 0 dB PK lines, and the crossover filters that the formats can hold (12db-Bworth, not at their off
// positions) as HP and LP. Equalizer APO's form gives each output a "Channel: N" section when there
// are several; REW's form holds one output. `notes` gets what could not be written.
std::vector<std::string> writeFilterFile(FilterFormat format, std::span<const FilterFileOutput> outputs,
                                         std::vector<std::string>* notes = nullptr);

// The bands and crossover of an output of a group.
FilterFileOutput filterFileOutput(const ParamModel& model, int output);

// "high", "mid", "low", "main" for 0..3; the output a name or number 1..4 stands for.
std::string_view outputName(int output);
std::optional<int> outputOfName(std::string_view name);

}  // namespace audiodsp
