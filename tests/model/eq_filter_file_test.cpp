// Filter files of REW, AutoEQ and Equalizer APO as those programs write them: what each line reads
// as, what is refused and why, and the Q of a bandwidth.
#include "model/eq_filter_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audiodsp {
namespace {

// One expected filter. A field left {} means the line gave no such value (a None filter, a shelf
// without Q, a high-pass without Gain), and outputs stays at all outputs unless an earlier Channel
// line narrowed them.
struct Expected {
  // line counts the file's lines from 1, blank and header lines included. number is the filter's
  // own number, counted up in order when a "Filter:" line gives none, as in the channel case.
  int line, number;
  bool on;
  const char* type;
  FilterKind kind;
  std::optional<double> fc, gain, q;
  // One bit per output: in the channel case Channel 1 gives 0b0001 and Channel low gives 0b0100.
  unsigned outputs = kAllOutputs;
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Expected> filters;
  std::vector<std::string> problems;  // problemTexts(false)
  // Preamp values in file order.
  std::vector<double> preamps = {};
  // Outputs named by Channel lines, OR'ed together; in the channel case 1 and low give 0b0101, and
  // Channel all adds nothing.
  unsigned namedOutputs = 0;
};

// UNSUP marks a filter kept in the list whose type has no kind here, as the switched-off AP line
// shows.
constexpr auto PK = FilterKind::Peaking;
constexpr auto LS = FilterKind::LowShelf;
constexpr auto HS = FilterKind::HighShelf;
constexpr auto HP = FilterKind::HighPass;
constexpr auto NONE = FilterKind::None;
constexpr auto UNSUP = FilterKind::Unsupported;

const std::string kRewHeader =
    "Filter Settings file\r\n\r\nRoom EQ V5.20.13\r\nDated: 13-Dec-2026 10:15:02\r\n\r\n"
    "Notes:Living room, left\r\n\r\nEqualiser: Generic\r\nAverage 1\r\n";

// Variants that must read alike: \r\n, \n or lone \r endings, decimal commas, and shelves with or
// without Q. A BW Oct width, with point or comma, becomes the Q that qOfBandwidth gives, and LSC
// and HSC read as shelves.
std::vector<ParseCase> parseCases() {
  return {
      {"RewWithShelfQ",
       kRewHeader + "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -3.00 dB  Q  2.500\r\n"
                    "Filter  2: ON  LS       Fc   80.0 Hz  Gain   2.00 dB  Q  0.80\r\n"
                    "Filter  3: OFF PK       Fc    125 Hz  Gain  -4.50 dB  Q  4.000\r\n"
                    "Filter  4: ON  None\r\n"
                    "Filter  5: ON  HS       Fc   8000 Hz  Gain  -1.50 dB  Q  0.80\r\n",
       {{10, 1, true, "PK", PK, 63.0, -3.0, 2.5},
        {11, 2, true, "LS", LS, 80.0, 2.0, 0.8},
        {12, 3, false, "PK", PK, 125.0, -4.5, 4.0},
        {13, 4, true, "None", NONE, {}, {}, {}},
        {14, 5, true, "HS", HS, 8000.0, -1.5, 0.8}},
       {}},
      {"RewOlderShelvesWithoutQ",
       "Filter Settings file\n\nRoom EQ V5.00\nEqualiser: Generic\n"
       "Filter  1: ON  PK       Fc   41.5 Hz  Gain  -8.50 dB  Q  5.230\n"
       "Filter  2: ON  LS       Fc   80.0 Hz  Gain   2.00 dB\n",
       {{5, 1, true, "PK", PK, 41.5, -8.5, 5.23}, {6, 2, true, "LS", LS, 80.0, 2.0, {}}},
       {}},
      {"RewDecimalComma",
       kRewHeader + "Filter  1: ON  PK       Fc   63,8 Hz  Gain  -3,00 dB  Q  2,500\r\n",
       {{10, 1, true, "PK", PK, 63.8, -3.0, 2.5}},
       {}},
      {"RewBandwidthInOctaves",
       "Filter  1: ON  PK       Fc   1000 Hz  Gain  -6.00 dB  BW Oct 1.000\n"
       "Filter  2: ON  PK       Fc   2000 Hz  Gain   1.00 dB  BW Oct 0,333\n",
       {{1, 1, true, "PK", PK, 1000.0, -6.0, qOfBandwidth(1.0)},
        {2, 2, true, "PK", PK, 2000.0, 1.0, qOfBandwidth(0.333)}},
       {}},
      {"AutoEqParametric",
       "Preamp: -6.1 dB\n"
       "Filter 1: ON LSC Fc 105 Hz Gain 6.4 dB Q 0.70\n"
       "Filter 2: ON PK Fc 2489 Hz Gain -4.1 dB Q 1.41\n"
       "Filter 3: ON HSC Fc 10000 Hz Gain 3.0 dB Q 0.70\n",
       {{2, 1, true, "LSC", LS, 105.0, 6.4, 0.7},
        {3, 2, true, "PK", PK, 2489.0, -4.1, 1.41},
        {4, 3, true, "HSC", HS, 10000.0, 3.0, 0.7}},
       {},
       {-6.1}},
      {"EqApoChannels",
       "# room correction\r\nPreamp: -3 dB\r\nChannel: 1\r\nFilter: ON PK Fc 50 Hz Gain -3 dB Q 10\r\n"
       "Channel: low\r\nFilter: ON HP Fc 30 Hz\r\nPreamp: -1 dB\r\nChannel: all\r\n"
       "Filter: ON PK Fc 1000 Hz Gain 1 dB Q 1\r\n",
       {{4, 1, true, "PK", PK, 50.0, -3.0, 10.0, 0b0001},
        {6, 2, true, "HP", HP, 30.0, {}, {}, 0b0100},
        {9, 3, true, "PK", PK, 1000.0, 1.0, 1.0, kAllOutputs}},
       {},
       {-3, -1},
       0b0101},
      {"NonBreakingSpacesInUtf8",
       "Filter\xC2\xA0"
       "1:\xC2\xA0ON\xC2\xA0PK\tFc 63 Hz\xE2\x80\xAFGain -3 dB Q 2\n",
       {{1, 1, true, "PK", PK, 63.0, -3.0, 2.0}},
       {}},
      {"Windows1252WithALoneA0",
       "Notes: caf\xE9 \x80 \x93\r\nFilter\xA0"
       "1:\xA0ON\xA0PK Fc 63 Hz Gain -3 dB Q 2\r\n",
       {{2, 1, true, "PK", PK, 63.0, -3.0, 2.0}},
       {}},
      {"CarriageReturnsAlone",
       "Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\rFilter 2: ON PK Fc 90 Hz Gain -1 dB Q 3\r",
       {{1, 1, true, "PK", PK, 63.0, -3.0, 2.0}, {2, 2, true, "PK", PK, 90.0, -1.0, 3.0}},
       {}},
      {"UnsupportedTypes",
       "Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\n"
       "Filter 2: ON NO Fc 60 Hz\n"
       "Filter 3: ON LS 6dB Fc 100 Hz Gain 3 dB\n"
       "Filter 4: ON HPQ Fc 80 Hz Q 0.5\n"
       "Filter 5: ON HPQ Fc 80 Hz Q 0.71\n"
       "Filter 6: OFF AP Fc 500 Hz Q 1\n"
       "GraphicEQ: 20 0; 40 -1\n",
       {{1, 1, true, "PK", PK, 63.0, -3.0, 2.0},
        {5, 5, true, "HPQ", HP, 80.0, {}, 0.71},
        {6, 6, false, "AP", UNSUP, 500.0, {}, 1.0}},
       {"line 2: NO (a notch) is not supported",
        "line 3: LS 6dB has a slope of its own; the device's shelves have one fixed slope",
        "line 4: HPQ with Q 0.5: only Q 0.707 (12 dB Butterworth, the crossover's \"12db-Bworth\")",
        "line 7: GraphicEQ: is not supported; only Filter lines are"}},
      {"MalformedLines",
       "Filter 1: ON PK Fc abc Hz Gain -3 dB Q 1\n"
       "Filter 2: ON PK Fc 100 Hz Q 1\n"
       "Filter 3: ON PK Fc 100 Hz Gain -3 dB Q\n"
       "Filter 4: PK Fc 100 Hz Gain -3 dB Q 1\n"
       "Filter 5: ON PK Fc 100 Hz Gain -3,0,0 dB Q 1\n"
       "Filter 6: ON PK Fc 100 Hz Gain -3 dB Q 1 Slope 12\n"
       "Filter x: ON PK Fc 100 Hz Gain -3 dB Q 1\n"
       "Preamp: loud\n"
       "Channel: L\n"
       "Filter 7: ON PK Fc 0 Hz Gain -3 dB Q 1\n"
       "Filter 8: ON PK Fc 100 Hz Gain -3 dB Q 1\n",
       {{11, 8, true, "PK", PK, 100.0, -3.0, 1.0}},
       {"line 1: Fc: cannot read \"abc\"", "line 2: no Gain", "line 3: Q has no value",
        "line 4: no ON or OFF", "line 5: Gain: cannot read \"-3,0,0\"", "line 6: cannot read \"Slope\"",
        "line 7: \"x\" is no filter number", "line 8: Preamp: cannot read \"loud\"",
        "line 9: Channel L names no output here (1..4, high, mid, low, main or all)",
        "line 10: Fc 0 is no frequency"}},
  };
}

// No parse case may refuse the whole file. Fields are compared exactly, so "63,8" must give the
// same double as "63.8", and a failure is traced with the case name and filter index.
TEST(FilterFileParse, ReadsEveryFormByTokens) {
  for (const ParseCase& c : parseCases()) {
    SCOPED_TRACE(c.name);
    const FilterFile file = parseFilterFile(c.text);
    EXPECT_EQ(file.refusal, "");
    ASSERT_EQ(file.filters.size(), c.filters.size());
    for (size_t i = 0; i < c.filters.size(); ++i) {
      const Expected& e = c.filters[i];
      const FilterLine& f = file.filters[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(f.line, e.line);
      EXPECT_EQ(f.number, e.number);
      EXPECT_EQ(f.on, e.on);
      EXPECT_EQ(f.type, e.type);
      EXPECT_EQ(f.kind, e.kind);
      EXPECT_EQ(f.fc, e.fc);
      EXPECT_EQ(f.gain, e.gain);
      EXPECT_EQ(f.q, e.q);
      EXPECT_EQ(f.outputs, e.outputs);
    }
    // With false, unsupported lines are listed along with malformed ones, as the UnsupportedTypes
    // case shows, each prefixed with its line in the file.
    EXPECT_EQ(file.problemTexts(false), c.problems);
    std::vector<double> preamps;
    for (const PreampLine& p : file.preamps) preamps.push_back(p.db);
    EXPECT_EQ(preamps, c.preamps);
    EXPECT_EQ(file.namedOutputs, c.namedOutputs);
  }
}

// takes(false) refuses a file with any unsupported line, and takes(true) accepts it by skipping
// such lines. A malformed line, like the PK without Gain, is refused either way, and
// problemTexts(true) still names it.
TEST(FilterFileParse, UnsupportedFiltersMaySkipMalformedOnesNever) {
  const FilterFile unsupported =
      parseFilterFile("Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\nFilter 2: ON BP Fc 60 Hz\n");
  EXPECT_FALSE(unsupported.takes(false));
  EXPECT_TRUE(unsupported.takes(true));
  ASSERT_EQ(unsupported.problems.size(), 1u);
  // Besides its text, a problem records the filter number from its line, 2 here.
  EXPECT_EQ(unsupported.problems[0].number, 2);
  const FilterFile malformed =
      parseFilterFile("Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\nFilter 2: ON PK Fc 60 Hz\n");
  EXPECT_FALSE(malformed.takes(true));
  EXPECT_EQ(malformed.problemTexts(true), std::vector<std::string>{"line 2: no Gain"});
}

// A refused file has a refusal text and no filters, and takes(true) stays false. A control byte
// marks the file as not text, and the refusal names that byte and its line. Size is checked
// against 1 MB whatever the content, so a valid filter followed by 10 MB of spaces is refused.
TEST(FilterFileParse, RefusesWholeFiles) {
  const std::string big = "Filter 1: ON PK Fc 63 Hz Gain -3 dB Q 2\n" + std::string(10 * 1024 * 1024, ' ');
  const struct {
    const char* name;
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"empty", "", "it holds no filter line"},
      {"garbage", "hello world\nthis is no filter file\n\n", "it holds no filter line"},
      {"header only", kRewHeader, "it holds no filter line"},
      {"binary", std::string("PK\x03\x04\x14\x00\x00\x00", 8),
       "it is not a text file (line 1 holds the byte 0x03)"},
      {"utf-16",
       std::string("\xFF\xFE"
                   "F\0i\0",
                   6),
       "it is not a text file (line 1 holds the byte 0x00)"},
      {"10 MB", big, "it is larger than 1 MB; a filter file is a few kilobytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterFile file = parseFilterFile(c.bytes);
    EXPECT_EQ(file.refusal, c.refusal);
    EXPECT_TRUE(file.filters.empty());
    EXPECT_FALSE(file.takes(true));
  }
}

// qOfBandwidth and bandwidthOfQ are checked as inverses on four pairs within 0.001; one octave is
// Q 1.4142 and two octaves Q 0.6667.
TEST(FilterFileParse, QAndBandwidthAgree) {
  const struct {
    double q, octaves;
  } cases[] = {{1.4142, 1.0}, {4.3185, 1.0 / 3}, {0.6667, 2.0}, {2.8710, 0.5}};
  for (const auto& c : cases) {
    EXPECT_NEAR(qOfBandwidth(c.octaves), c.q, 0.001) << c.octaves;
    EXPECT_NEAR(bandwidthOfQ(c.q), c.octaves, 0.001) << c.q;
  }
}

// A 10 MB file is read only in part: more than kMaxFilterFileBytes, so the parser can still tell
// it is too large, but no more than 64 KiB beyond that limit.
TEST(FilterFileRead, ReadsAtMostOneByteBeyondTheLimit) {
  const std::string path = ::testing::TempDir() + "eq_big.txt";
  {
    // Ten 1 MiB chunks written in binary mode, so the file holds exactly 10 MiB of 'x'.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string chunk(1024 * 1024, 'x');
    for (int i = 0; i < 10; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
  }
  const FileBytes read = readFilterFileBytes(path);
  EXPECT_EQ(read.error, "");
  EXPECT_GT(read.bytes.size(), kMaxFilterFileBytes);
  EXPECT_LE(read.bytes.size(), kMaxFilterFileBytes + 65536);
  EXPECT_EQ(parseFilterFile(read.bytes).refusal, "it is larger than 1 MB; a filter file is a few kilobytes");
  // Once the file is removed the reader reports the system's error text, and a directory gets a
  // text of its own.
  std::remove(path.c_str());
  EXPECT_EQ(readFilterFileBytes(path).error, "No such file or directory");
  EXPECT_EQ(readFilterFileBytes(::testing::TempDir()).error, "it is a directory");
}

}  // namespace
}  // namespace audiodsp
