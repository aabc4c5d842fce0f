// Two group images compared field by field under the named parameters' keys.
#include "model/group_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audiodsp {
namespace {

struct OneField {
  const char* set;    // the key set, as `set` takes it
  const char* value;  // the value typed
  const char* key;    // the key the difference is told under
  const char* left;   // as `get` prints the neutral image's value
  const char* right;  // as `get` prints the value set
};

DeviceParams neutral() {
  return {decodeImage(neutralImage()), 0};
}

// One field changed on the neutral image gives that field alone, for every kind of field.
TEST(GroupDiff, ASingleChangedFieldGivesOneEntryUnderItsKey) {
  const std::vector<OneField> cases = {
      {"high.gain", "-3", "high.gain", "0", "-3"},
      {"mid.mute", "true", "mid.mute", "false", "true"},
      {"low.delay", "1", "low.delay", "0", "1.008"},
      {"main.delay", "0.021", "main.delay", "0", "0.021"},
      {"high.polarity", "-", "high.polarity", "+", "-"},
      {"main.polarity", "-", "main.polarity", "+", "-"},
      {"main.volume", "mute", "main.volume", "0", "Mute"},
      {"main.volume", "-6", "main.volume", "0", "-6"},
      {"main.recoup", "on", "main.recoup", "false", "true"},
      {"main.btl", "on", "main.btl", "false", "true"},
      {"low.hpf.freq", "1000", "low.hpf.freq", "19.7", "1000"},
      {"mid.hpf.slope", "24db-LR", "mid.hpf.slope", "12db-Bworth", "24db-LR"},
      {"main.lpf.freq", "1000", "main.lpf.freq", "21900", "1000"},
      {"high.lpf.slope", "18db-bessel", "high.lpf.slope", "12db-Bworth", "18db-Bessel"},
      {"low.limiter.threshold", "-6", "low.limiter.threshold", "0dBu", "-6dBu"},
      {"high.limiter.attack", "5ms", "high.limiter.attack", "0.5 ms", "5 ms"},
      {"mid.limiter.release", "700", "mid.limiter.release", "90ms", "700ms"},
      {"high.eq3.freq", "1000", "high.eq3.freq", "19.7", "1000"},
      {"main.eq6.q", "2", "main.eq6.q", "1", "2"},
      {"low.eq1.type", "LS", "low.eq1.type", "PEQ", "LS"},
      {"high.eq3.peq-gain", "-2.4", "high.eq3.peq-gain", "0", "-2.4"},
      {"mid.eq2.shelf-gain", "3", "mid.eq2.shelf-gain", "0", "3"},
      // The gain in force is told as the gain it is: a PEQ band's is its peq-gain.
      {"main.eq4.gain", "-1", "main.eq4.peq-gain", "0", "-1"},
  };
  const GroupImage before = neutralImage();
  for (const OneField& c : cases) {
    SCOPED_TRACE(std::string(c.set) + "=" + c.value);
    DeviceParams after = neutral();
    ASSERT_TRUE(setParam(after, c.set, c.value).ok);
    const std::vector<FieldDifference> d = diffImages(before, encodeImage(after.group));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].key, c.key);
    EXPECT_EQ(paramText(d[0].left), c.left);
    EXPECT_EQ(paramText(d[0].right), c.right);
    // The other way round, the sides swap.
    const std::vector<FieldDifference> back = diffImages(encodeImage(after.group), before);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], (FieldDifference{c.key, d[0].right, d[0].left}));
  }
}

TEST(GroupDiff, AShelfBandsGainIsToldAsItsShelfGainAndKeysComeInTheirOrder) {
  DeviceParams left = neutral();
  ASSERT_TRUE(setParam(left, "high.eq3.type", "LS").ok);
  DeviceParams right = left;
  ASSERT_TRUE(setParam(right, "high.eq3.gain", "-2.4").ok);
  ASSERT_TRUE(setParam(right, "high.gain", "-3").ok);
  ASSERT_TRUE(setParam(right, "main.volume", "-60").ok);
  const std::vector<FieldDifference> d = diffImages(encodeImage(left.group), encodeImage(right.group));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(differenceText(d[0]), "high.gain: 0.0 -> -3.0");
  EXPECT_EQ(differenceText(d[1]), "high.eq3.shelf-gain: 0.0 -> -2.4");
  EXPECT_EQ(differenceText(d[2]), "main.volume: 0.0 -> -60.0");
}

// Identical images, and images that differ only where no field lies, give nothing.
TEST(GroupDiff, ImagesAlikeInEveryFieldGiveNothing) {
  const GroupImage image = neutralImage();
  EXPECT_TRUE(diffImages(image, image).empty());
  GroupImage other = image;
  other[5] = 0x11;                    // an unnamed byte of High's output block
  other[24 + 7] = 0x22;               // the unnamed last byte of High's first band
  other[kReservedTailOffset] = 0x33;  // the reserved tail
  other[319] = 0x44;
  EXPECT_TRUE(diffImages(image, other).empty());
  // A band type beyond the list decodes as the high shelf, as the window shows it.
  GroupImage hs = image;
  hs[24 + 1] = 2;
  GroupImage five = image;
  five[24 + 1] = 5;
  EXPECT_TRUE(diffImages(hs, five).empty());
}

}  // namespace
}  // namespace audiodsp
