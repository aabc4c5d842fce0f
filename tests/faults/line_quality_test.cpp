// A poor line under a connected window: noisy, lost and split replies while the window polls for a
// minute and the operator edits. The window keeps the link (or says why it lost it and gets it back on
// the next press), the edits reach the device's group, and once the line is clean again the readouts
// are right again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/faults_fixture.h"

namespace audiodsp::testing {
namespace {

struct LineCase {
  const char* name;
  double byteNoise;     // share of reply bytes changed on the way
  bool noisyHandshake;  // the noise is there from the first press on, not only once connected
  double dropP;         // share of replies lost
  bool split;           // replies come in 2..4 pieces with gaps of up to 80 ms
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class LineQuality : public ::testing::TestWithParam<LineCase> {
 protected:
  static SimConfig config(const LineCase& c) {
    SimConfig cfg = simDevices({1});
    cfg.dropP = c.dropP;
    cfg.split = c.split;
    cfg.attenuationDb = 12;
    cfg.seed = 7;
    return cfg;
  }
  LineQuality() : fx(config(GetParam())), noisy(fx.wire, 11) {}
  // The window's link is routed through `noisy`, which goes before `fx`: close the window first.
  ~LineQuality() override { fx.form.reset(); }

  // Lost replies may cost the link ("interrupt.") or a handshake; a line that only garbles or splits
  // what it carries must never.
  void expectOnlyTheRulesMessages(size_t from) {
    for (const std::string& m : messagesSince(fx.dialogs, from)) {
      if (GetParam().dropP > 0) {
        EXPECT_TRUE(m == kInterrupt || m == kNoAnswerAtAll || m == kHandshakeCut) << m;
      } else {
        ADD_FAILURE() << "unexpected message: " << m;
      }
    }
  }
  // Reconnects when the link was lost; false when it was not.
  bool recoverIfLost() {
    if (fx.f().portOpen()) return false;
    EXPECT_GT(connectPersistently(fx, 10), 0) << "the same window must connect again";
    return true;
  }

  FormFixture fx;
  NoisyWire noisy;
};

TEST_P(LineQuality, StaysUsableAndEditsReachTheDevice) {
  const LineCase& c = GetParam();
  MainForm& f = fx.open();
  f.session.routePath(kDemoPath, noisy);
  SimDevice& device = *fx.line.device(1);
  device.currentGroup = distinctGroup(3);
  fx.run(6000);  // the start-up search

  if (c.noisyHandshake) {
    // A group or names reply garbled on the way is not taken: the handshake runs into its own
    // time-out (connectPersistently allows only its messages), and the editor never shows a garbled
    // group. Once the line is clean a handshake gets through.
    const ParamModel before = f.model;
    noisy.byteNoise = c.byteNoise;
    if (connectPersistently(fx, 3) > 0) {
      f.c.Button3->userClick();
      fx.run(2100);
    }
    EXPECT_TRUE(f.model == before || f.model == decodeImage(device.currentGroup));
    noisy.byteNoise = 0;
  }
  const size_t startMessages = fx.dialogs.messages().size();
  ASSERT_GT(connectPersistently(fx, 10), 0);
  EXPECT_EQ(f.model, decodeImage(device.currentGroup));

  noisy.byteNoise = c.byteNoise;
  int reconnects = 0;
  for (int second = 0; second < 60; ++second) {
    fx.run(1000);
    reconnects += recoverIfLost();
  }

  // Edits go out while the noise goes on; an edit whose link was lost before it went out is gone with
  // the link (the reconnect shows the device's group again), so it is made again.
  bool landed = false;
  for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
    const ParamModel expected = makeEdits(f, f.model);
    fx.run(2000);
    if (recoverIfLost()) {
      ++reconnects;
      continue;
    }
    landed = true;
    expectDeviceShows(fx, expected);
  }
  EXPECT_TRUE(landed);
  if (c.dropP == 0) {
    EXPECT_EQ(reconnects, 0);
  }
  expectOnlyTheRulesMessages(startMessages);

  // The line clears: the next polls show the device's readouts again.
  noisy.byteNoise = 0;
  fx.run(1500);
  reconnects += recoverIfLost();
  fx.run(1500);
  EXPECT_TRUE(f.portOpen());
  EXPECT_EQ(f.c.RzLabel32->caption(), "12 dB");
  EXPECT_EQ(f.c.RzLabel29->caption(),
            "32 \xC2\xB0"
            "C");
  if (c.byteNoise > 0) {
    EXPECT_GT(noisy.changed, 0);
  }
  RecordProperty("reconnects", reconnects);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineQuality,
                         ::testing::Values(LineCase{"Noise1PercentOfBytes", 0.01, false, 0, false},
                                           LineCase{"Noise5PercentOfBytes", 0.05, false, 0, false},
                                           LineCase{"Noise1PercentFromTheFirstPress", 0.01, true, 0, false},
                                           LineCase{"Noise5PercentFromTheFirstPress", 0.05, true, 0, false},
                                           LineCase{"ThirdOfRepliesLost", 0, false, 0.3, false},
                                           LineCase{"RepliesSplitIntoPieces", 0, false, 0, true},
                                           LineCase{"SplitLostAndNoisy", 0.01, false, 0.1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace audiodsp::testing
