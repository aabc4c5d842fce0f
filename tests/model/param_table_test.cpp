// The named parameters of get and set: what a typed value becomes, what a device value shows as,
// which block each key lives in, and what is refused.
#include "model/param_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/group_image.h"

namespace audiodsp {
namespace {

using namespace std::string_literals;

// One row per set: shown is compared with getParam's result after setParam, and clamped states
// whether a warning must come back.
struct SetCase {
  const char* key;
  const char* text;
  ParamValue shown;      // what get gives afterwards
  bool clamped = false;  // a warning is expected
};

// Each value is snapped as the window snaps a typed value: into range, then the nearest entry, a
// tie to the lower one.
TEST(ParamKeys, SetThenGetShowsTheSnappedValue) {
  const std::vector<SetCase> cases = {
      {"high.gain", "-1.55", -1.6},  // a tie between -1.6 and -1.5
      {"mid.gain", "3.47 dB", 3.5},
      {"high.gain", "+2.25dB", 2.2},
      {"low.gain", "+3", 0.0, true},  // Low tops out at 0 dB
      {"high.gain", "7", 5.0, true},
      {"mid.gain", "-25", -20.0, true},
      {"high.mute", "true", true},
      {"mid.mute", "on", true},
      {"low.mute", "off", false},
      {"main.delay", "1m", 2.898},  // 138 steps
      {"high.delay", "1 ft", 0.882},
      {"mid.delay", "0.03", 0.021},
      {"low.delay", "2.898ms", 2.898},
      {"low.delay", "9", 8.652, true},
      {"high.polarity", "-", "-"s},
      {"main.polarity", "+", "+"s},
      {"main.eq2.freq", "1000", 1000.0},
      {"high.eq1.freq", "50 Hz", 49.6},
      {"low.eq6.freq", "25000", 21900.0, true},
      {"mid.eq3.q", "1.1", 1.2},
      {"mid.eq3.q", "0.3", 0.2},
      {"main.eq4.type", "hs", "HS"s},
      {"high.eq5.gain", "0.1", 0.0},
      {"high.eq5.peq-gain", "-3.3", -3.2},
      {"low.eq2.shelf-gain", "13", 12.0, true},
      {"high.hpf.freq", "10", 19.7, true},
      {"main.lpf.freq", "20000", 20100.0},
      {"mid.hpf.slope", "24db-LR", "24db-LR"s},
      {"low.lpf.slope", "18DB-bessel", "18db-Bessel"s},
      {"low.limiter.threshold", "-6", "-6dBu"s},
      {"high.limiter.threshold", "0dBu", "0dBu"s},
      {"mid.limiter.threshold", "+3", "0dBu"s, true},
      {"high.limiter.attack", "5ms", "5 ms"s},
      {"mid.limiter.attack", "4", "5 ms"s},
      {"low.limiter.release", "700 ms", "700ms"s},
      {"high.limiter.release", "100", "90ms"s},
      {"main.volume", "mute", "Mute"s},
      {"main.volume", "-30.1", -30.2},
      {"main.volume", "-70", -60.0, true},
      {"main.volume", "0 dB", 0.0},
      {"main.recoup", "true", true},
      {"main.btl", "off", false},
      {"device.threshold", "68 °C", "68 °C"s},
      {"device.threshold", ">=70°C", ">=70 °C"s},
      {"device.threshold", "69", ">=70 °C"s},  // a tie goes to the lower list index
      {"device.threshold", "67C", "68 °C"s},
      {"device.threshold", "5", "10 °C"s, true},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    DeviceParams params;
    // Every case starts from the same master volume of 100, so the results do not depend on the
    // model's default volume.
    params.group.masterVolume = 100;
    const SetOutcome out = setParam(params, c.key, c.text);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(getParam(params, c.key), c.shown);
    EXPECT_EQ(!out.warning.empty(), c.clamped) << out.warning;
    if (c.clamped) {
      // The warning must name the key, so a batch of sets can still tell which one was clamped.
      EXPECT_NE(out.warning.find(c.key), std::string::npos) << out.warning;
    }
  }
}

TEST(ParamKeys, WarningSaysWhatWasTypedAndWhatWasSet) {
  DeviceParams params;
  EXPECT_EQ(setParam(params, "low.gain", "+3").warning,
            "low.gain: 3 dB is out of range (-20 .. 0 dB), set to 0 dB");
  // Limits that come from a conversion read as the readouts show them, not to fifteen digits.
  EXPECT_EQ(setParam(params, "high.delay", "5m").warning,
            "high.delay: 5 m is out of range (0 .. 2.98 m), set to 2.98 m");
  EXPECT_EQ(setParam(params, "high.delay", "100ft").warning,
            "high.delay: 100 ft is out of range (0 .. 9.777 ft), set to 9.777 ft");
}

// A model away from the start-up values, so a key that reads or writes the wrong field shows.
DeviceParams variedParams() {
  DeviceParams p;
  ParamModel& m = p.group;
  for (int o = 0; o < kOutputCount; ++o) {
    // Each output, field and band gets a different value, so reading or writing the wrong index
    // gives a visibly wrong result.
    m.delay[o] = 10 * o + 3;
    m.polarity[o] = o % 2;
    m.crossover[o] = {o + 5, o, 200 - o, 8 - o};
    if (o < kLevelOutputCount) {
      m.gain[o] = 150 + o;
      m.on[o] = o % 2;
      m.limiterThreshold[o] = 10 + o;
      m.limiterAttack[o] = o + 1;
      m.limiterRelease[o] = 6 - o;
    }
  }
  for (int s = 0; s < kBandSlotCount; ++s) m.band[s] = {50 + s, s % 3, 100 + s, 140 - s, 10 + s};
  m.recoup = 1;
  m.masterVolume = 250;
  p.threshold = 12;
  return p;
}

// What get shows, set takes back unchanged: every key, every kind of value.
TEST(ParamKeys, EveryKeyTakesBackWhatItShows) {
  const DeviceParams before = variedParams();
  DeviceParams params = before;
  for (const std::string& key : paramKeys()) {
    SCOPED_TRACE(key);
    const std::optional<ParamValue> shown = getParam(params, key);
    ASSERT_TRUE(shown.has_value());
    // paramText is the exact text setParam must accept, so this round trip checks the parser and
    // the formatter against each other for every key.
    const SetOutcome out = setParam(params, key, paramText(*shown));
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.warning, "");
  }
  // After all the round trips the whole model, threshold included, must still equal the original.
  EXPECT_EQ(params, before);
}

// Every image key changes its own block and nothing else; the threshold changes no block.
TEST(ParamKeys, EachKeyLivesInTheBlockItNames) {
  // Each suffix gets a value that differs from the start-up model. ".gain" cannot match peq-gain
  // or shelf-gain, because those end in "-gain".
  const std::vector<std::pair<std::string, const char*>> otherValue = {
      {".gain", "-3"},       {".mute", "true"},    {".delay", "1"},    {".polarity", "-"},
      {".volume", "-10"},    {".recoup", "true"},  {".btl", "true"},   {".freq", "5040"},
      {".slope", "24db-LR"}, {".threshold", "-6"}, {".attack", "5"},   {".release", "700"},
      {".q", "2"},           {".type", "HS"},      {".peq-gain", "3"}, {".shelf-gain", "3"},
  };
  for (const std::string& key : paramKeys()) {
    SCOPED_TRACE(key);
    DeviceParams params;
    const GroupImage before = encodeImage(params.group);
    const auto value = std::find_if(otherValue.begin(), otherValue.end(),
                                    [&](const auto& v) { return key.ends_with(v.first); });
    ASSERT_NE(value, otherValue.end());
    ASSERT_TRUE(setParam(params, key, value->second).ok);
    const GroupImage after = encodeImage(params.group);

    const std::optional<ImageBlock> block = paramBlock(key);
    // The threshold is held apart from the group image, so it has no block and leaves every image
    // byte alone.
    if (key == "device.threshold") {
      EXPECT_FALSE(block.has_value());
      EXPECT_EQ(after, before);
      EXPECT_NE(params.threshold, DeviceParams{}.threshold);
      continue;
    }
    ASSERT_TRUE(block.has_value());
    // Outside the key's own 8-byte block, every image byte must be unchanged.
    for (size_t i = 0; i < kImageSize; ++i) {
      if (i >= block->offset && i < block->offset + kBlockSize) continue;
      ASSERT_EQ(after[i], before[i]) << "image byte " << i;
    }
    // The value must actually reach the block's bytes; otherwise a key that writes nothing would
    // pass the loop above.
    EXPECT_NE(encodeBlock(params.group, *block), encodeBlock(DeviceParams{}.group, *block));
  }
}

TEST(ParamKeys, EveryKeyIsNamedAsItIsSpelled) {
  for (const std::string& key : paramKeys()) {
    const std::optional<ParamKey> found = findParam(key);
    ASSERT_TRUE(found.has_value()) << key;
    // Every listed key must parse back to itself, so findParam and paramName agree on spelling.
    EXPECT_EQ(paramName(*found), key);
  }
}

TEST(ParamKeys, KeysComeInImageOrderThenTheSettings) {
  const std::vector<std::string>& keys = paramKeys();
  const std::vector<std::string> highHead = {"high.gain",
                                             "high.mute",
                                             "high.delay",
                                             "high.polarity",
                                             "high.hpf.freq",
                                             "high.hpf.slope",
                                             "high.lpf.freq",
                                             "high.lpf.slope",
                                             "high.limiter.threshold",
                                             "high.limiter.attack",
                                             "high.limiter.release",
                                             "high.eq1.freq",
                                             "high.eq1.q",
                                             "high.eq1.type",
                                             "high.eq1.gain",
                                             "high.eq1.peq-gain",
                                             "high.eq1.shelf-gain",
                                             "high.eq2.freq"};
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + highHead.size()), highHead);
  const auto mainAt = std::find(keys.begin(), keys.end(), "main.delay");
  ASSERT_NE(mainAt, keys.end());
  // Main's keys follow the last key of Low, so all of High, Mid and Low come first.
  EXPECT_EQ(*(mainAt - 1), "low.eq6.shelf-gain");
  const std::vector<std::string> mainHead = {
      "main.delay",    "main.polarity",  "main.volume",   "main.recoup",    "main.btl",
      "main.hpf.freq", "main.hpf.slope", "main.lpf.freq", "main.lpf.slope", "main.eq1.freq"};
  EXPECT_EQ(std::vector<std::string>(mainAt, mainAt + mainHead.size()), mainHead);
  EXPECT_EQ(keys[keys.size() - 2], "main.eq6.shelf-gain");
  // The threshold comes last, after every image key.
  EXPECT_EQ(keys.back(), "device.threshold");
}

// Values beyond the controls, as a device may hold them, are shown and never refused.
TEST(ParamKeys, DeviceValuesBeyondTheControlsShowAsTheyAre) {
  struct Case {
    std::function<void(DeviceParams&)> hold;
    const char* key;
    ParamValue shown;
  };
  const std::vector<Case> cases = {
      {[](DeviceParams& p) { p.group.masterVolume = 500; }, "main.volume", 39.8},
      {[](DeviceParams& p) { p.group.delay[1] = 600; }, "mid.delay", 12.6},
      {[](DeviceParams& p) { p.group.band[4].type = 7; }, "high.eq5.type", 7.0},
      {[](DeviceParams& p) {
         p.group.band[4].type = 7;
         p.group.band[4].shelfGain = 130;
       },
       "high.eq5.gain", 2.0},  // any type but PEQ has the shelf gain in force
      {[](DeviceParams& p) { p.group.limiterThreshold[2] = 25; }, "low.limiter.threshold", "6dBu"s},
      {[](DeviceParams& p) { p.group.limiterAttack[0] = 9; }, "high.limiter.attack", 9.0},
      {[](DeviceParams& p) { p.group.limiterRelease[1] = 200; }, "mid.limiter.release", 200.0},
      {[](DeviceParams& p) { p.group.crossover[3].hpfSlope = 12; }, "main.hpf.slope", 12.0},
      // The window's Mute button shows any on flag but 0 as sounding.
      {[](DeviceParams& p) { p.group.on[0] = 2; }, "high.mute", false},
      {[](DeviceParams& p) { p.group.on[1] = 5; }, "mid.mute", false},
      {[](DeviceParams& p) { p.group.on[2] = 0; }, "low.mute", true},
      {[](DeviceParams& p) { p.group.polarity[3] = 5; }, "main.polarity", 5.0},
      {[](DeviceParams& p) { p.group.recoup = 2; }, "main.recoup", 2.0},
      {[](DeviceParams& p) { p.threshold = 31; }, "device.threshold", "8 °C"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DeviceParams params;
    c.hold(params);
    EXPECT_EQ(getParam(params, c.key), c.shown);
  }
}

// A key that is not one, or a value that cannot be read, is refused with the model untouched and a
// one-line reason naming the key.
TEST(ParamKeys, RefusesUnknownKeysAndUnreadableValues) {
  struct Case {
    const char* key;
    const char* text;
    const char* reason;  // part of the error
  };
  const std::vector<Case> cases = {
      {"main.gain", "-3", "main.gain: main has no gain; gain belongs to high, mid and low"},
      {"main.mute", "true", "main has no mute"},
      {"high.volume", "-10", "high.volume: high has no volume; volume belongs to main"},
      {"high.foo", "1", "high.foo: no such key; high has gain, mute, delay"},
      {"high.eq7.freq", "1000", "no such key"},
      {"high.eq1.level", "1", "eq1..eq6.freq|q|type|gain|peq-gain|shelf-gain"},
      {"side.gain", "1", "OUTPUT high, mid, low or main"},
      {"gain", "1", "no such key"},
      {"device.temp", "50", "no such key"},
      {"high.gain", "abc", "high.gain: cannot read \"abc\"; takes a number -20 .. 5 dB"},
      {"high.gain", "", "cannot read"},
      {"high.gain", "+-3", "cannot read"},
      {"high.gain", "1e3", "cannot read"},
      {"high.mute", "maybe", "takes true, false, on or off"},
      {"high.polarity", "x", "takes +, -"},
      {"high.eq1.type", "notch", "takes PEQ, LS, HS"},
      {"high.eq1.q", "--1", "cannot read"},
      {"high.hpf.slope", "24db", "12db-Bworth"},
      {"main.volume", "loud", "takes Mute, or a number -60 .. 0 dB"},
      {"high.delay", "1km", "0 .. 8.652 ms, or with m, or with ft"},
      {"high.limiter.attack", "fast", "0.5 ms, 1 ms"},
      {"device.threshold", "hot", ">=70 °C .. 10 °C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    DeviceParams params = variedParams();
    const SetOutcome out = setParam(params, c.key, c.text);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find(c.reason), std::string::npos) << out.error;
    // Errors must stay on one line.
    EXPECT_EQ(out.error.find('\n'), std::string::npos);
    // A refused set must leave the whole model exactly as it was.
    EXPECT_EQ(params, variedParams());
  }
  // Keys that do not exist have no value, no block and a non-empty error, and the empty string
  // counts as such a key.
  for (const char* key : {"main.gain", "high.eq7.freq", "side.gain", ""}) {
    EXPECT_FALSE(getParam(DeviceParams{}, key).has_value()) << key;
    EXPECT_FALSE(paramBlock(key).has_value()) << key;
    EXPECT_NE(keyError(key), "") << key;
  }
  // A valid key gives an empty error, so callers can test the string for emptiness.
  EXPECT_EQ(keyError("main.eq3.peq-gain"), "");
}

// The band's type decides which gain eqN.gain shows and sets; the other is kept apart.
TEST(ParamKeys, BandGainFollowsTheTypeWhilePeqAndShelfGainAddressEach) {
  DeviceParams p;
  const auto set = [&p](const char* key, const char* text) { ASSERT_TRUE(setParam(p, key, text).ok) << key; };
  const auto shown = [&p](const char* key) { return getParam(p, key); };
  set("mid.eq2.peq-gain", "-3");
  set("mid.eq2.shelf-gain", "6");
  // In PEQ mode the plain gain shows the PEQ gain, even though the shelf gain was set last.
  EXPECT_EQ(shown("mid.eq2.gain"), ParamValue(-3.0));
  set("mid.eq2.type", "LS");
  // Switching the type to LS changes only which stored gain the plain key addresses.
  EXPECT_EQ(shown("mid.eq2.gain"), ParamValue(6.0));
  set("mid.eq2.gain", "1");
  EXPECT_EQ(shown("mid.eq2.shelf-gain"), ParamValue(1.0));
  EXPECT_EQ(shown("mid.eq2.peq-gain"), ParamValue(-3.0));
  set("mid.eq2.type", "PEQ");
  EXPECT_EQ(shown("mid.eq2.gain"), ParamValue(-3.0));
  set("mid.eq2.gain", "-4");
  EXPECT_EQ(shown("mid.eq2.shelf-gain"), ParamValue(1.0));
  // Gain steps are 0.2 dB up from -24, so -4 dB is index 100.
  EXPECT_EQ(p.group.band[bandSlotOf(1, 1)].peqGain, 100);  // -4 dB
}

TEST(ParamKeys, PlainTextOfValues) {
  EXPECT_EQ(paramText(-1.5), "-1.5");
  // Whole numbers print without a decimal point, which is why the same text reads back through
  // setParam.
  EXPECT_EQ(paramText(1000.0), "1000");
  EXPECT_EQ(paramText(0.021), "0.021");
  EXPECT_EQ(paramText(ParamValue("PEQ"s)), "PEQ");
  EXPECT_EQ(paramText(true), "true");
  EXPECT_EQ(paramText(false), "false");
}

// The range and finest step a control offers (what a remote slider is built from).
TEST(ParamKeys, RangeAndStepOfNumbers) {
  struct Case {
    const char* key;
    double low, high, step;
    const char* unit;
  };
  for (const Case& c : std::vector<Case>{{"high.gain", -20, 5, 0.1, "dB"},
                                         {"low.gain", -20, 0, 0.1, "dB"},
                                         {"main.volume", -60, 0, 0.2, "dB"},
                                         {"mid.eq2.peq-gain", -24, 12, 0.2, "dB"}}) {
    // Only numeric keys have a range. The step is the control's finest move; for example, the
    // volume moves 0.2 dB while the gains move 0.1 dB.
    const auto range = paramRange(*findParam(c.key));
    ASSERT_TRUE(range) << c.key;
    EXPECT_DOUBLE_EQ(range->low, c.low) << c.key;
    EXPECT_DOUBLE_EQ(range->high, c.high) << c.key;
    EXPECT_DOUBLE_EQ(range->step, c.step) << c.key;
    EXPECT_EQ(range->unit, c.unit) << c.key;
  }
  // Flags and named choices get no range, so a remote control has to offer them as lists.
  EXPECT_FALSE(paramRange(*findParam("high.mute")));
  EXPECT_FALSE(paramRange(*findParam("low.eq1.type")));
}

}  // namespace
}  // namespace audiodsp
