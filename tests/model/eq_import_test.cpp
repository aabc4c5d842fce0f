// A filter file onto the bands: each value snaps as the same value typed would, shelves by their
// corner, OFF and unfilled bands flat, seven filters refused unless six are picked, the preamp, the
// crossover; and a file written from the bands reads back to the same bands on every output.
#include "model/eq_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/param_table.h"
#include "support/band_sound.h"

namespace audiodsp {
namespace {

// The stored value the window stores for `text` typed under `key`.
int typed(const std::string& key, const std::string& text) {
  // A refused text fails the expectation with the key and the parser's error; the value is still
  // returned, so the caller's own comparison reports too.
  const ParamInput in = readParam(key, text);
  EXPECT_TRUE(in.key) << key << " " << in.error;
  return in.value;
}

// output picks one output to import, and left empty takes the outputs the file's Channel: lines
// name. filters lists 1-based file filter numbers to keep, and empty keeps all. preampToGain moves
// the file's preamp into the output gain.
ImportChoice choice(std::optional<int> output, std::vector<int> filters = {}, bool preampToGain = false) {
  ImportChoice c;
  c.output = output;
  c.filters = std::move(filters);
  c.preampToGain = preampToGain;
  return c;
}

// Every import here first asks the parsed file whether it can be taken under the choice's
// skipUnsupported setting. With the default choice(0) the filters land on High.
EqImport importText(const std::string& text, const ParamModel& current, const ImportChoice& how = choice(0)) {
  const FilterFile file = parseFilterFile(text);
  EXPECT_TRUE(file.takes(how.skipUnsupported)) << text;
  return importFilters(file, current, how);
}

// CRLF lines laid out in REW's fixed columns: a header, then ON and OFF peaks, shelves with and
// without Q, a None line and a peak past every range.
const char* const kRew =
    "Filter Settings file\r\n\r\nRoom EQ V5.20.13\r\nEqualiser: Generic\r\nAverage 1\r\n"
    "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -3.00 dB  Q  2.500\r\n"
    "Filter  2: ON  LS       Fc   80.0 Hz  Gain   2.00 dB  Q  0.80\r\n"
    "Filter  3: OFF PK       Fc    125 Hz  Gain  -4.50 dB  Q  4.000\r\n"
    "Filter  4: ON  None\r\n"
    "Filter  5: ON  HS       Fc   8000 Hz  Gain  -1.50 dB\r\n"
    "Filter  6: ON  PK       Fc  20000 Hz  Gain -30.00 dB  Q 50\r\n";

TEST(EqImport, EachValueSnapsAsTheSameValueTyped) {
  ParamModel current;
  current.band[4].q = 30;  // band 5 is not filled: frequency and Q stay
  current.band[4].freq = 150;
  current.band[4].peqGain = 140;
  current.band[1].q = 20;  // band 2 becomes a shelf: its Q stays
  const EqImport im = importText(kRew, current);
  ASSERT_TRUE(im.errors.empty());
  ASSERT_EQ(im.outputs.size(), 1u);
  const OutputImport& out = im.outputs[0];
  const auto& b = out.bands;
  // PK 63 Hz -3 dB Q 2.5 as typed.
  EXPECT_EQ(b[0].type, 0);
  EXPECT_EQ(b[0].freq, typed("high.eq1.freq", "63"));
  EXPECT_EQ(b[0].freq, 40);  // 62.5 Hz
  EXPECT_EQ(b[0].peqGain, typed("high.eq1.peq-gain", "-3"));
  // Gain indices step 0.2 dB about 120 as 0 dB, so -3 dB is 15 steps down, giving 105, and +2 dB
  // is 130. Index 40 is 62.5 Hz, the step nearest 63 Hz.
  EXPECT_EQ(b[0].peqGain, 105);
  EXPECT_EQ(b[0].q, typed("high.eq1.q", "2.5"));
  // LS with its corner at 80 Hz: f0 = 80 / 1.2727272727 = 62.86 Hz; the file's Q left out.
  EXPECT_EQ(b[1].type, 1);
  // A shelf's file Fc is its corner, so f0 is the corner over 1.2727...: 80 Hz gives 62.86 Hz,
  // which snaps to the same index 40. The LS has no Q to use, so the band keeps the 20 set on
  // current.
  EXPECT_EQ(b[1].freq, typed("high.eq2.freq", "62.857142858"));
  EXPECT_EQ(b[1].freq, 40);
  EXPECT_EQ(b[1].shelfGain, 130);  // +2 dB
  EXPECT_EQ(b[1].q, 20);
  // OFF: a band, flat PEQ at its frequency and Q.
  EXPECT_EQ(b[2].type, 0);
  EXPECT_EQ(b[2].peqGain, kGainZeroIndex);
  EXPECT_EQ(b[2].freq, typed("high.eq3.freq", "125"));
  EXPECT_EQ(b[2].q, typed("high.eq3.q", "4"));
  // None takes no band: the HS is band 4, at f0 = 8000 / 0.76923076923 = 10400 Hz.
  EXPECT_EQ(b[3].type, 2);
  EXPECT_EQ(b[3].freq, typed("high.eq4.freq", "10400.0000001"));
  EXPECT_EQ(b[3].shelfGain, typed("high.eq4.shelf-gain", "-1.5"));
  // Out of range: clamped as typed.
  EXPECT_EQ(b[4].freq, typed("high.eq5.freq", "20000"));
  EXPECT_EQ(b[4].peqGain, 0);
  EXPECT_EQ(b[4].q, kQMaxIndex);
  // Band 6 is flat, frequency and Q as they were.
  EXPECT_EQ(b[5], (EqBand{current.band[5].freq, 0, kGainZeroIndex, kGainZeroIndex, current.band[5].q}));
  EXPECT_EQ(out.flatBands, std::vector<int>{5});
  // There is one result per filter line, the None line included, so filters[3] is file filter 4.
  ASSERT_EQ(out.filters.size(), 6u);
  EXPECT_EQ(out.filters[3].target, FilterResult::Target::Nothing);
  // The applied text shows snapped values, which is why Q 2.5 reads back as 2.4. The requested
  // text keeps the file's own values.
  EXPECT_EQ(appliedText(out.filters[0]), "band 1 PEQ 62.5 Hz -3 dB Q 2.4");
  EXPECT_EQ(requestedText(out.filters[0].requested), "PK 63 Hz -3 dB Q 2.5");
  EXPECT_EQ(appliedText(out.filters[1]), "band 2 LS 62.5 Hz (corner 79.5 Hz) +2 dB");
  EXPECT_EQ(appliedText(out.filters[2]), "band 3 PEQ 125 Hz 0 dB Q 4, flat (off)");
  EXPECT_EQ(appliedText(out.filters[3]), "no band");
}

TEST(EqImport, SevenFiltersDoNotFitUnlessSixArePicked) {
  std::string text;
  // Filter n sits on line n at 100·n Hz.
  for (int n = 1; n <= 8; ++n)
    text += "Filter " + std::to_string(n) + ": ON PK Fc " + std::to_string(100 * n) + " Hz Gain -1 dB Q 2\n";
  const ParamModel current;
  // With nothing picked, the first six filters fill the bands. The error names each leftover
  // filter with its line, and overflow flags the case.
  const EqImport tooMany = importText(text, current);
  EXPECT_EQ(tooMany.errors, std::vector<std::string>{
                                "high: filter 7 (line 7), filter 8 (line 8) do not fit; an output has six "
                                "bands"});
  EXPECT_TRUE(tooMany.overflow);
  // The picked filters fill the bands in the order given, so band 4 holds the 500 Hz filter.
  const EqImport picked = importText(text, current, choice(0, {1, 2, 3, 5, 6, 7}));
  ASSERT_TRUE(picked.errors.empty());
  const std::vector<int> freqs = {100, 200, 300, 500, 600, 700};
  for (int b = 0; b < 6; ++b)
    EXPECT_EQ(picked.outputs[0].bands[b].freq, snapParam({ParamField::EqFreq, 0, 0}, freqs[b])) << b;
  const EqImport unknown = importText(text, current, choice(0, {1, 9}));
  EXPECT_EQ(unknown.errors, std::vector<std::string>{"--filters 9: the file has no filter 9"});
}

TEST(EqImport, CrossoverPreampAndChannels) {
  // A Preamp before any Channel: line holds for every section, and a Preamp inside a section adds
  // to it for that section alone. Low gets -6.1 + 9 = 2.9 dB and Main gets -6.1 dB.
  const char* text =
      "Preamp: -6.1 dB\nChannel: 1\nFilter: ON HP Fc 30 Hz\nFilter: ON PK Fc 50 Hz Gain -3 dB Q 10\n"
      "Channel: low\nFilter: ON LPQ Fc 2000 Hz Q 0.7\nPreamp: +9 dB\nChannel: main\n"
      "Filter: ON HP Fc 80 Hz\nFilter: ON HP Fc 90 Hz\n";
  ParamModel current;
  // The HP line sets the slope index to 0, so this 7 must be overwritten.
  current.crossover[0].hpfSlope = 7;
  current.gain[0] = kLevelZeroIndex;
  // Low's gain tops out at 0.0 dB. From -1 dB, 2.9 dB more would reach +1.9 dB, so the gain stops
  // at the top and the rest is reported.
  current.gain[2] = 190;  // Low at -1 dB
  const EqImport all = importText(text, current, choice(std::nullopt, {}, true));
  // Main's second HP is refused with an error, yet all three outputs are still imported.
  EXPECT_EQ(all.errors,
            std::vector<std::string>{"main: filter 5 (line 10) is a second high-pass; an output has one"});
  ASSERT_EQ(all.outputs.size(), 3u);
  const OutputImport& high = all.outputs[0];
  EXPECT_EQ(high.output, 0);
  EXPECT_EQ(high.crossover.hpfFreq, typed("high.hpf.freq", "30"));
  EXPECT_EQ(high.crossover.hpfSlope, 0);
  EXPECT_EQ(high.bands[0].freq, typed("high.eq1.freq", "50"));
  EXPECT_EQ(high.gain, typed("high.gain", "-6.1"));
  EXPECT_EQ(high.preampNote, "preamp -6.1 dB: gain 0.0 dB -> -6.1 dB");
  const OutputImport& low = all.outputs[1];
  EXPECT_EQ(low.output, 2);
  EXPECT_EQ(low.crossover.lpfFreq, typed("low.lpf.freq", "2000"));
  EXPECT_EQ(low.gain, kLevelLowMaxIndex);
  EXPECT_EQ(low.preampNote,
            "preamp 2.9 dB: gain -1.0 dB -> 0.0 dB (1.9 dB is out of range; 1.9 dB not applied)");
  EXPECT_EQ(all.outputs[2].preampNote, "preamp -6.1 dB: main has no gain; not applied");
  EXPECT_FALSE(all.outputs[2].gain);

  // Only Low's section is read, so Main's second HP raises no error. The preamp stays a note, and
  // with only an LPQ line every band is flat.
  const EqImport justLow = importText(text, current, choice(2));
  ASSERT_TRUE(justLow.errors.empty());
  ASSERT_EQ(justLow.outputs.size(), 1u);
  EXPECT_FALSE(justLow.outputs[0].gain);
  EXPECT_EQ(justLow.outputs[0].preampNote, "preamp 2.9 dB: not applied");
  EXPECT_EQ(justLow.outputs[0].flatBands, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // A default ImportChoice names no output and neither does the file, so the import refuses rather
  // than pick one.
  const EqImport noChannel =
      importFilters(parseFilterFile("Filter: ON PK Fc 50 Hz Gain -3 dB Q 10\n"), current, {});
  EXPECT_EQ(noChannel.errors,
            std::vector<std::string>{"the file names no output (no Channel: line); say which with --output"});
}

TEST(EqImport, SettingsGoThroughTheEditPathToTheSameGroup) {
  ParamModel current;
  // importSettings turns the import into key=value pairs. Set one by one through setParam with no
  // error or warning, they must leave the same group applyImport writes directly.
  const EqImport im = importText(kRew, current);
  ParamModel expected = current;
  applyImport(expected, im);
  DeviceParams params{current, 0};
  for (const auto& [key, value] : importSettings(im)) {
    const SetOutcome o = setParam(params, key, value);
    EXPECT_TRUE(o.ok && o.warning.empty()) << key << "=" << value << " " << o.error << o.warning;
  }
  EXPECT_EQ(params.group, expected);
}

// A group with something in every band of every output, shelves and flat bands among them.
ParamModel sampleGroup() {
  // Each field walks its stored range with its own stride: frequency 0..243, Q 0..179, gains
  // 0..180, and types cycling PEQ, LS, HS, PEQ. Slot 1, for example, is an LS at index 48 with Q
  // 15, PEQ gain 32 and shelf gain 77.
  ParamModel m;
  for (int s = 0; s < kBandSlotCount; ++s) {
    EqBand& b = m.band[s];
    b.freq = (s * 37 + 11) % 244;
    b.type = s % 4 == 1 ? 1 : s % 4 == 2 ? 2 : 0;
    b.q = (s * 13 + 2) % 180;
    b.peqGain = s % 6 == 5 ? kGainZeroIndex : (s * 29 + 3) % 181;  // some flat PEQ bands
    b.shelfGain = (s * 17 + 60) % 181;
  }
  m.band[9].shelfGain = 0;  // -24 dB shelf
  m.band[23].peqGain = 180;
  m.crossover[0] = {50, 0, 200, 0};
  m.crossover[1] = {0, 0, 180, 7};  // 24db-LR: not in these files
  return m;
}

TEST(EqFileRoundTrip, ExportThenImportGivesTheSameBandsOnEveryOutput) {
  const ParamModel group = sampleGroup();
  for (const FilterFormat format : {FilterFormat::Rew, FilterFormat::EqApo}) {
    for (int o = 0; o < kOutputCount; ++o) {
      SCOPED_TRACE(std::string(outputName(o)) + (format == FilterFormat::Rew ? " REW" : " EqAPO"));
      const FilterFileOutput out = filterFileOutput(group, o);
      std::string text;
      for (const std::string& line : writeFilterFile(format, std::span(&out, 1))) text += line + "\r\n";
      const FilterFile file = parseFilterFile(text);
      ASSERT_TRUE(file.takes(false)) << text;
      // Read back onto the group it came from, every field must return unchanged, so each written
      // value must snap back to the index it was written from.
      const EqImport im = importFilters(file, group, choice(o));
      ASSERT_TRUE(im.errors.empty());
      ParamModel back = group;
      applyImport(back, im);
      EXPECT_EQ(back, group) << text;
      // Onto a device that held something else, what sounds is the same.
      ParamModel other;
      // A shelf keeps whatever Q the device held, as the first test shows, so here only the sound
      // of each band is compared.
      applyImport(other, importFilters(file, other, choice(o)));
      for (int b = 0; b < kBandsPerOutput; ++b) {
        testing::expectSoundsAlike(group.band[bandSlotOf(o, b)], other.band[bandSlotOf(o, b)]);
      }
    }
  }
  // All four outputs in one Equalizer APO file, each in its Channel: section.
  std::vector<FilterFileOutput> outs;
  for (int o = 0; o < kOutputCount; ++o) outs.push_back(filterFileOutput(group, o));
  std::vector<std::string> notes;
  std::string text;
  for (const std::string& line : writeFilterFile(FilterFormat::EqApo, outs, &notes)) text += line + "\n";
  EXPECT_EQ(notes, std::vector<std::string>{"mid.lpf 24db-LR has no line in these files; it is not written"});
  const FilterFile file = parseFilterFile(text);
  EXPECT_EQ(file.namedOutputs, kAllOutputs);
  const EqImport im = importFilters(file, group, {});
  ASSERT_TRUE(im.errors.empty());
  ASSERT_EQ(im.outputs.size(), 4u);
  ParamModel back = group;
  applyImport(back, im);
  EXPECT_EQ(back, group);
}

TEST(EqFileWrite, LinesAsEachProgramWritesThem) {
  ParamModel m;
  m.band[0] = {40, 0, 105, 120, 11};  // PEQ 62.5 Hz -3 dB Q 2.4
  m.band[1] = {40, 1, 120, 130, 4};   // LS 62.5 Hz +2 dB
  m.crossover[0] = {15, 0, kFreqMaxIndex, 0};
  const FilterFileOutput out = filterFileOutput(m, 0);
  const std::vector<std::string> rew = writeFilterFile(FilterFormat::Rew, std::span(&out, 1));
  // There are five header lines, then seven filters: six bands and the HP. The LPF at the top
  // index writes no line.
  ASSERT_EQ(rew.size(), 12u);
  EXPECT_EQ(rew[0], "Filter Settings file");
  EXPECT_EQ(rew[2], "audiodsp high output");
  // REW writes gains with two decimals and Q with three. A shelf is written by its corner, 62.5 ×
  // 1.2727... = 79.55 Hz, with no Q.
  EXPECT_EQ(rew[5], "Filter  1: ON  PK       Fc    62.5 Hz  Gain  -3.00 dB  Q 2.400");
  EXPECT_EQ(rew[6], "Filter  2: ON  LS       Fc   79.55 Hz  Gain   2.00 dB");
  // Band 3 holds start-up values: index 57 is 102 Hz, gain index 120 is 0 dB and Q index 4 is 1.
  EXPECT_EQ(rew[7], "Filter  3: ON  PK       Fc     102 Hz  Gain   0.00 dB  Q 1.000");
  EXPECT_EQ(rew[11], "Filter  7: ON  HP       Fc    30.4 Hz");
  const std::vector<std::string> apo = writeFilterFile(FilterFormat::EqApo, std::span(&out, 1));
  // Equalizer APO writes one header line, then the same seven filters with single spaces and
  // trailing zeros dropped.
  ASSERT_EQ(apo.size(), 8u);
  EXPECT_EQ(apo[1], "Filter 1: ON PK Fc 62.5 Hz Gain -3 dB Q 2.4");
  EXPECT_EQ(apo[2], "Filter 2: ON LS Fc 79.55 Hz Gain 2 dB");
  EXPECT_EQ(apo[7], "Filter 7: ON HP Fc 30.4 Hz");
}

}  // namespace
}  // namespace audiodsp
