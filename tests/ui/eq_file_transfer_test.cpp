// "Import filters…" and "Export filters…" of the EQ panel: the report and the curve shown before
// anything is sent, the six band frames at the send chain's pace after "Yes", the same graph as the
// same bands typed by hand, "No" leaving everything as it was, offline imports, refused lines listed,
// and an export that imports back to the same bands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/display_format.h"
#include "model/eq_filter_file.h"
#include "model/eq_import.h"
#include "support/form_fixture.h"

namespace audiodsp {
namespace {

using testing::FormFixture;

// The filter lines sit after five header lines and use CRLF endings, so the report numbers them 6
// to 11; filter 6 carries no Q.
const char* const kSixBands =
    "Filter Settings file\r\n\r\nRoom EQ V5.20.13\r\nEqualiser: Generic\r\nAverage 1\r\n"
    "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -3.00 dB  Q  2.500\r\n"
    "Filter  2: ON  LS       Fc   80.0 Hz  Gain   2.00 dB  Q  0.80\r\n"
    "Filter  3: ON  PK       Fc    250 Hz  Gain  -4.50 dB  Q  4.000\r\n"
    "Filter  4: ON  PK       Fc   1000 Hz  Gain   3.00 dB  Q  1.410\r\n"
    "Filter  5: ON  PK       Fc   2489 Hz  Gain  -4.10 dB  Q  1.410\r\n"
    "Filter  6: ON  HS       Fc   8000 Hz  Gain  -1.50 dB\r\n";

// Binary mode keeps the CRLF endings byte for byte; the temporary stream is flushed and closed at
// the end of the statement, before the path is returned.
std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// (start time, hex) of the parameter writes the program sent.
std::vector<std::pair<uint64_t, std::string>> blockWrites(const FormFixture& fx) {
  // Only 20-byte frames (40 hex characters) whose fifth byte is A1 count as parameter writes;
  // index i of sentHex() and of fx.sent refer to the same frame.
  std::vector<std::pair<uint64_t, std::string>> out;
  const std::vector<std::string> hex = fx.sentHex();
  for (size_t i = 0; i < hex.size(); ++i)
    if (hex[i].size() == 40 && hex[i].compare(8, 2, "A1") == 0)
      out.emplace_back(fx.sent[i].startMicros, hex[i]);
  return out;
}

class EqFiles : public ::testing::Test {
 protected:
  // Clicking RzButton41 opens the panel that holds the import button and takes dropped files;
  // connecting first is what lets the import send anything.
  void openHighEq(FormFixture& fixture, bool connected) {
    fixture.startUp();
    if (connected) fixture.connect();
    fixture.f().c.RzButton41->userClick();
  }
  // The file choice and the answer are scripted before the click because the dialogs are shown and
  // answered inside the click itself.
  void clickImport(FormFixture& fixture, const std::string& path, Answer answer) {
    fixture.dialogs.chooseFile(path);
    fixture.dialogs.answer(answer);
    fixture.get<Button>("EqImportButton").userClick();
  }
  // The graph's total for output 0 is sampled at columns 42 to 713 inclusive (672 values), so
  // comparing two vectors compares the drawn curve column by column.
  std::vector<double> totals(FormFixture& fixture) {
    std::vector<double> t;
    for (int x = 42; x <= 713; ++x) t.push_back(fixture.f().graph.totalAt(0, x));
    return t;
  }
  FormFixture fx;
};

TEST_F(EqFiles, ImportShowsTheReportThenSendsSixBandFramesAtTheChainsPace) {
  openHighEq(fx, true);
  // Taken before the import, so the comparison at the end of this block shows the curve already
  // changed before the run sends anything.
  const std::vector<double> before = totals(fx);
  const std::string path = writeTemp("six.txt", kSixBands);
  // The question comes while the graph already shows the file's curve, and before anything is sent.
  fx.dialogs.chooseFile(path);
  fx.dialogs.answer(Answer::Yes);
  fx.get<Button>("EqImportButton").userClick();
  const std::vector<std::string> texts = fx.dialogs.texts();
  // Exactly one text is shown: the report, with the question at its end.
  ASSERT_EQ(texts.size(), 1u);
  // Each report line gives the file's values and the band they snap to: 63 Hz becomes 62.5 Hz and
  // Q 2.5 becomes 2.4, with the largest resulting curve difference 0.10 dB.
  EXPECT_NE(texts[0].find("Filter 1 (line 6): PK 63 Hz -3 dB Q 2.5 -> band 1 PEQ 62.5 Hz -3 dB Q 2.4, "
                          "largest difference 0.10 dB\n"),
            std::string::npos)
      << texts[0];
  // For a shelf, the stored band frequency (62.5 Hz) differs from the corner the file names; the
  // report shows both, here an 80 Hz corner landing at 79.5 Hz.
  EXPECT_NE(
      texts[0].find("Filter 2 (line 7): LS 80 Hz +2 dB Q 0.8 -> band 2 LS 62.5 Hz (corner 79.5 Hz) +2 dB"),
      std::string::npos);
  EXPECT_NE(texts[0].find("\nApply these filters to the High output?"), std::string::npos);
  EXPECT_TRUE(fx.dialogs.scriptDone());
  // No run has happened yet, so the changed curve here is the preview shown while the question was
  // open.
  EXPECT_NE(totals(fx), before);

  // Five simulated seconds let the send chain emit all six band frames at its own pace.
  fx.run(5000);
  const auto writes = blockWrites(fx);
  ASSERT_EQ(writes.size(), 6u);
  ParamModel expected;
  ImportChoice high;
  high.output = 0;
  // The expected bands come from the same parse, import and apply steps on a fresh model, with
  // output 0 (High).
  applyImport(expected, importFilters(parseFilterFile(kSixBands), expected, high));
  for (int b = 0; b < 6; ++b) {
    SCOPED_TRACE(b);
    // A5 A5 A5 00 A1 00 00 (03 + band) 00 08, then the band as imported.
    EXPECT_EQ(writes[b].second.substr(0, 20), "A5A5A500A100000" + std::to_string(3 + b) + "0008");
    const EqBand& band = expected.band[b];
    // 16 hex characters plus the terminator. Each gain is written low byte first, then high byte.
    char payload[17];
    std::snprintf(payload, sizeof payload, "%02X%02X%02X%02X%02X%02X%02X%02X", band.freq, band.type,
                  band.peqGain & 0xFF, band.peqGain >> 8, band.shelfGain & 0xFF, band.shelfGain >> 8, band.q,
                  0);
    EXPECT_EQ(writes[b].second.substr(20, 16), payload);
    if (b > 0) {
      // Successive band frames start at least 500 ms apart.
      EXPECT_GE(writes[b].first - writes[b - 1].first, 500'000u);
    }
  }
  for (int b = 0; b < 6; ++b) EXPECT_EQ(fx.f().model.band[b], expected.band[b]) << b;
  // After the writes, byte 24 of the device's current group holds band 1's frequency value.
  EXPECT_EQ(fx.line.device(1)->currentGroup[24], expected.band[0].freq);
  EXPECT_EQ(fx.get<Edit>("RzEdit94").text(), "62.5");
  // Item 1 of band 2's type list is the low shelf, matching the item the typed rows below pick for
  // band 2.
  EXPECT_EQ(fx.get<ComboBox>("RzComboBox67").itemIndex(), 1);

  // The same bands typed by hand into a window of their own, on a device of its own, give the same graph.
  FormFixture typed;
  openHighEq(typed, true);
  struct RowInput {
    const char *freq, *q, *gain, *type;
    int item;
    const char *f, *qv, *g;
  };
  // Band 2 is typed as 62.857 and band 6 as 10400 with their shelf items, not the file's 80 and
  // 8000 Hz; the check below proves these snap to the same stored bands.
  const RowInput rows[] = {
      {"RzEdit94", "RzEdit99", "RzEdit106", "RzComboBox66", 0, "63", "2.5", "-3"},
      {"RzEdit95", "RzEdit102", "RzEdit107", "RzComboBox67", 1, "62.857", "1", "2"},
      {"RzEdit96", "RzEdit103", "RzEdit108", "RzComboBox72", 0, "250", "4", "-4.5"},
      {"RzEdit97", "RzEdit104", "RzEdit109", "RzComboBox73", 0, "1000", "1.41", "3"},
      {"RzEdit98", "RzEdit105", "RzEdit110", "RzComboBox74", 0, "2489", "1.41", "-4.1"},
      {"RzEdit111", "RzEdit112", "RzEdit113", "RzComboBox75", 2, "10400", "1", "-1.5"},
  };
  // Clicking RzEdit94 afterwards moves focus away, and the field commits on losing focus; when the
  // field is RzEdit94 itself, the commit comes when the next field is clicked.
  auto type = [&](const char* name, const char* text) {
    Edit& e = typed.get<Edit>(name);
    e.userClick();
    e.selectAll();
    e.userType(text);
    typed.get<Edit>("RzEdit94").userClick();
  };
  for (const RowInput& r : rows) {
    // The type is chosen before any values are typed, because the values are read under that type.
    typed.get<ComboBox>(r.type).userSelect(r.item);
    type(r.freq, r.f);
    type(r.q, r.qv);
    type(r.gain, r.g);
  }
  for (int b = 0; b < 6; ++b) EXPECT_EQ(typed.f().model.band[b], expected.band[b]) << b;
  // Equal bands must give equal graphs, column for column.
  EXPECT_EQ(totals(typed), totals(fx));
}

TEST_F(EqFiles, NoLeavesTheBandsAndTheGraphAsTheyWere) {
  openHighEq(fx, true);
  const ParamModel held = fx.f().model;
  const std::vector<double> before = totals(fx);
  clickImport(fx, writeTemp("six_no.txt", kSixBands), Answer::No);
  // Three seconds are enough for any frame the import might have queued, yet none may appear.
  fx.run(3000);
  EXPECT_TRUE(blockWrites(fx).empty());
  EXPECT_EQ(fx.f().model, held);
  // An unchanged graph shows that the curve previewed during the question was put back.
  EXPECT_EQ(totals(fx), before);
}

TEST_F(EqFiles, OfflineImportChangesTheWindowAndListsWhatItLeftOut) {
  openHighEq(fx, false);
  // One line of each kind: a preamp, a usable peak, a notch, a peak without Gain, and a high-pass.
  const std::string path =
      writeTemp("mixed.txt",
                "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain -2 dB Q 3\nFilter 2: ON NO Fc 60 Hz\n"
                "Filter 3: ON PK Fc 200 Hz Q 1\nFilter 4: ON HP Fc 80 Hz\n");
  clickImport(fx, path, Answer::Yes);
  const std::string text = fx.dialogs.texts().at(0);
  // Refused lines are listed with their file line number and the reason.
  EXPECT_NE(text.find("Not imported: line 3: NO (a notch) is not supported\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Not imported: line 4: no Gain\n"), std::string::npos);
  // A high-pass goes to the output's crossover high-pass, not to a band: 80 Hz snaps to 81.1 Hz.
  EXPECT_NE(text.find("Filter 4 (line 5): HP 80 Hz -> HPF 12db-Bworth 81.1 Hz"), std::string::npos);
  // Only one band filter survived, so the other five bands are flat. The preamp is not applied
  // because the preamp list is left at its first item.
  EXPECT_NE(text.find("Bands 2 3 4 5 6: flat (not in the file)\nPreamp -6 dB: not applied\n"),
            std::string::npos);
  EXPECT_EQ(fx.f().model.gain[0], ParamModel().gain[0]);
  EXPECT_EQ(fx.f().model.band[0].freq, snapParam({ParamField::EqFreq, 0, 0}, 100));
  EXPECT_EQ(fx.f().model.crossover[0].hpfFreq, snapParam({ParamField::HpfFreq, 0, 0}, 80));
  EXPECT_EQ(fx.get<Edit>("RzEdit205").text(), "81.1");
  // Offline, nothing is sent at all.
  EXPECT_TRUE(fx.sent.empty());

  // The whole import is one step of the Edit menu, undone at once.
  EXPECT_EQ(fx.f().c.Undo1->caption(), "Undo Import High EQ");
  const ParamModel imported = fx.f().model;
  fx.f().c.Undo1->userClick();
  EXPECT_EQ(fx.f().model, ParamModel());
  // Undo returns the whole model to its defaults, including the high-pass field, in one step.
  EXPECT_EQ(fx.get<Edit>("RzEdit205").text(), "19.7");
  fx.f().c.Redo1->userClick();
  EXPECT_EQ(fx.f().model, imported);

  const ParamModel held = fx.f().model;
  fx.dialogs.clearShown();
  fx.dialogs.chooseFile(writeTemp("garbage.txt", "hello\n"));
  // No answer is scripted: the file holds no filter line, so no report is shown and only the
  // message appears.
  fx.get<Button>("EqImportButton").userClick();
  EXPECT_EQ(fx.dialogs.messages(), std::vector<std::string>{"\"" + ::testing::TempDir() +
                                                            "garbage.txt\": it holds no filter line."});
  EXPECT_EQ(fx.f().model, held);
}

TEST_F(EqFiles, ThePreampGoesIntoTheGainWhenTheListSaysSo) {
  openHighEq(fx, true);
  // Item 1 of the preamp list makes the import add the file's preamp to the output gain.
  fx.get<ComboBox>("EqPreampList").userSelect(1);
  const int before = fx.f().model.gain[0];
  clickImport(fx, writeTemp("preamp.txt", "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain -2 dB Q 3\n"),
              Answer::Yes);
  // LevelTable turns a gain index into dB. One index step is 0.1 dB, so −6 dB is 60 steps below
  // the starting index, as checked two lines below.
  const std::string was = formatDb(LevelTable[before]), now = formatDb(LevelTable[before] - 6);
  EXPECT_NE(fx.dialogs.texts().at(0).find("Preamp -6 dB: gain " + was + " -> " + now + "\n"),
            std::string::npos)
      << fx.dialogs.texts().at(0);
  EXPECT_EQ(fx.f().model.gain[0], before - 60);
  fx.run(5000);
  // Six bands and the output block with the new gain index.
  const auto writes = blockWrites(fx);
  // Seven writes: the six bands plus the output block carrying the new gain.
  ASSERT_EQ(writes.size(), 7u);
  // The output block goes first. Its header has 00 where a band block has its band number, and its
  // first payload byte is the new gain index, formatted here as two hex digits.
  EXPECT_EQ(
      writes[0].second.substr(0, 22),
      "A5A5A500A1000000000"
      "8" +
          [&] {
            char b[3];
            std::snprintf(b, sizeof b, "%02X", before - 60);
            return std::string(b);
          }());
}

TEST_F(EqFiles, AFileDroppedOnTheGraphImportsWhileTheEqPanelIsOpen) {
  fx.startUp();
  const std::string path = writeTemp("dropped.txt", kSixBands);
  const ParamModel held = fx.f().model;
  // Before the panel is open, a drop shows nothing and changes nothing.
  fx.f().c.Image5->userDropFile(path);  // no panel open: nothing happens
  EXPECT_TRUE(fx.dialogs.texts().empty());
  EXPECT_EQ(fx.f().model, held);
  fx.f().c.RzButton41->userClick();
  fx.dialogs.answer(Answer::Yes);
  fx.f().c.Image5->userDropFile(path);
  ASSERT_EQ(fx.dialogs.texts().size(), 1u);
  // The high shelf's 8000 Hz is a corner frequency; band 6 stores 10300 Hz, the corner divided by
  // kHighShelfCorner and snapped.
  EXPECT_NE(fx.dialogs.texts()[0].find("Filter 6 (line 11): HS 8000 Hz -1.5 dB -> band 6 HS 10300 Hz"),
            std::string::npos)
      << fx.dialogs.texts()[0];
  EXPECT_EQ(fx.f().model.band[5].type, 2);
  EXPECT_EQ(fx.f().model.band[5].freq, snapParam({ParamField::EqFreq, 0, 5}, 8000 / kHighShelfCorner));
}

// Seven band filters and a high-pass: the window of ticks opens with the first six band filters and
// the high-pass ticked.
TEST_F(EqFiles, MoreThanSixFiltersArePickedByTicks) {
  openHighEq(fx, false);
  std::string seven;
  for (int n = 1; n <= 7; ++n)
    seven += "Filter " + std::to_string(n) + ": ON PK Fc " + std::to_string(300 * n) + " Hz Gain 1 dB Q 2\n";
  seven += "Filter 8: ON HP Fc 40 Hz\n";
  const std::string path = writeTemp("seven.txt", seven);
  const ParamModel held = fx.f().model;

  // Cancelled: nothing changes, nothing more is asked.
  std::vector<std::string> shownItems;
  // The picker is modal, so what the operator does inside it is scripted before the import click.
  fx.dialogs.actInModal([&](Form& picker) {
    shownItems = picker.get<ListBox>("PickList").items();
    picker.get<Button>("PickCancel").userClick();
  });
  fx.dialogs.chooseFile(path);
  fx.get<Button>("EqImportButton").userClick();
  // One entry per filter line, the high-pass included.
  ASSERT_EQ(shownItems.size(), 8u);
  EXPECT_EQ(shownItems[0], "[x] Filter 1 (line 1): PK 300 Hz +1 dB Q 2");
  EXPECT_EQ(shownItems[6], "[ ] Filter 7 (line 7): PK 2100 Hz +1 dB Q 2");
  EXPECT_EQ(shownItems[7], "[x] Filter 8 (line 8): HP 40 Hz");
  EXPECT_EQ(fx.f().model, held);
  // A cancelled picker shows no report either.
  EXPECT_TRUE(fx.dialogs.texts().empty());

  // Filter 4 unticked, filter 7 ticked; a click ticks and a second click on the same line unticks.
  fx.dialogs.actInModal([&](Form& picker) {
    ListBox& list = picker.get<ListBox>("PickList");
    // Clicking entry 3 unticks filter 4, clicking entry 0 twice leaves filter 1 ticked, and
    // clicking entry 6 ticks filter 7. That leaves filters 1, 2, 3, 5, 6 and 7.
    list.userSelect(3);
    list.userSelect(0);
    list.userSelect(0);
    list.userSelect(6);
    shownItems = list.items();
    picker.get<Button>("PickImport").userClick();
  });
  fx.dialogs.chooseFile(path);
  fx.dialogs.answer(Answer::Yes);
  fx.get<Button>("EqImportButton").userClick();
  EXPECT_EQ(shownItems[3], "[ ] Filter 4 (line 4): PK 1200 Hz +1 dB Q 2");
  EXPECT_EQ(shownItems[0], "[x] Filter 1 (line 1): PK 300 Hz +1 dB Q 2");
  EXPECT_TRUE(fx.dialogs.scriptDone());
  // The six kept peaks fill bands 1 to 6 in file order.
  const std::vector<int> freqs = {300, 600, 900, 1500, 1800, 2100};
  for (int b = 0; b < 6; ++b)
    EXPECT_EQ(fx.f().model.band[b].freq, snapParam({ParamField::EqFreq, 0, b}, freqs[b])) << b;
  EXPECT_EQ(fx.f().model.crossover[0].hpfFreq, snapParam({ParamField::HpfFreq, 0, 0}, 40));

  // Seven still ticked: the window says why and nothing changes.
  const ParamModel now = fx.f().model;
  fx.dialogs.clearShown();
  // A fresh picker again starts with the first six ticked, so ticking filter 7 makes seven band
  // filters. No answer is scripted because no report is reached.
  fx.dialogs.actInModal([&](Form& picker) {
    picker.get<ListBox>("PickList").userSelect(6);
    picker.get<Button>("PickImport").userClick();
  });
  fx.dialogs.chooseFile(path);
  fx.get<Button>("EqImportButton").userClick();
  EXPECT_EQ(fx.dialogs.messages(),
            std::vector<std::string>{"high: filter 7 (line 7) does not fit; an output has "
                                     "six bands.\nNothing was changed."});
  EXPECT_EQ(fx.f().model, now);
}

TEST_F(EqFiles, ExportWritesTheBandsThatImportBack) {
  openHighEq(fx, false);
  clickImport(fx, writeTemp("six_export.txt", kSixBands), Answer::Yes);
  const ParamModel held = fx.f().model;
  const std::string path = ::testing::TempDir() + "exported.txt";
  // Any earlier file is removed, so what is read back can only be what this export wrote.
  std::remove(path.c_str());
  fx.dialogs.chooseFile(path);
  fx.get<Button>("EqExportButton").userClick();
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  // The export writes the snapped values (62.5 Hz, Q 2.400) in the same column layout as the
  // imported file.
  EXPECT_NE(text.str().find("Filter  1: ON  PK       Fc    62.5 Hz  Gain  -3.00 dB  Q 2.400\r\n"),
            std::string::npos)
      << text.str();
  ParamModel back = held;
  ImportChoice high;
  high.output = 0;
  // Re-importing the export onto the held model must reproduce it exactly, which proves the round
  // trip loses nothing.
  applyImport(back, importFilters(parseFilterFile(text.str()), held, high));
  EXPECT_EQ(back, held);
}

}  // namespace
}  // namespace audiodsp
