// The largest difference between what a filter file asked for and what the device's band or
// crossover filter gives, over 20 Hz .. 20 kHz, with the device's own response formulas.
#include "graph/import_difference.h"

#include <gtest/gtest.h>

#include <string>

namespace audiodsp {
namespace {

double difference(const std::string& filterLine, int output = 0) {
  const FilterFile file = parseFilterFile(filterLine + "\n");
  EXPECT_TRUE(file.takes(false)) << filterLine;
  ImportChoice choice;
  choice.output = output;
  EqImport im = importFilters(file, ParamModel{}, choice);
  EXPECT_TRUE(im.errors.empty());
  measureImport(im);
  return im.outputs.at(0).filters.at(0).largestDifferenceDb;
}

TEST(ImportDifference, ZeroWhereTheFileHoldsTableValues) {
  for (const char* line :
       {"Filter 1: ON PK Fc 62.5 Hz Gain -3 dB Q 2.4", "Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1",
        "Filter 1: ON HP Fc 30.4 Hz", "Filter 1: ON LP Fc 5040 Hz",
        "Filter 1: OFF PK Fc 63 Hz Gain -9 dB Q 3", "Filter 1: ON None"})
    EXPECT_LT(difference(line), 1e-9) << line;
  // A shelf's corner at s x f0 of a table frequency: 1.2727272727 x 62.5, 0.76923076923 x 10000.
  EXPECT_LT(difference("Filter 1: ON LS Fc 79.54545454375 Hz Gain 4 dB"), 1e-6);
  EXPECT_LT(difference("Filter 1: ON HS Fc 7692.3076923 Hz Gain -4 dB"), 1e-6);
}

TEST(ImportDifference, SnappingAndClampingShowAsTheyAre) {
  const struct {
    const char* line;
    double low, high;
  } cases[] = {
      // 63 Hz snaps to 62.5 Hz and Q 2.5 to 2.4: a small step of the table.
      {"Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2.5", 0.01, 0.3},
      // -30 dB is clamped to -24 dB: about 6 dB at the centre (the graph's dB is 0.998 of a decibel).
      {"Filter 1: ON PK Fc 1000 Hz Gain -30 dB Q 1", 5.9, 6.0},
      // 30 Hz snaps to 30.4 Hz.
      {"Filter 1: ON HP Fc 30 Hz", 0.05, 0.5},
      // A shelf of +15 dB is clamped to +12 dB, its f0 of 78.57 Hz snaps to 78.7 Hz.
      {"Filter 1: ON LS Fc 100 Hz Gain 15 dB", 2.9, 3.3},
  };
  for (const auto& c : cases) {
    const double d = difference(c.line);
    EXPECT_GT(d, c.low) << c.line;
    EXPECT_LT(d, c.high) << c.line;
  }
}

}  // namespace
}  // namespace audiodsp
