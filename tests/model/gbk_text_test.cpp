/*
 * Checks GBK name text converted both ways. Known GBK and UTF-8 pairs must decode and re-encode
 * byte for byte. Bytes that begin no character decode to one U+FFFD each. Encoding stops at a byte
 * limit without splitting a two-byte character and writes '?' for anything GBK cannot hold.
 */
#include "model/gbk_text.h"

#include <gtest/gtest.h>

namespace audiodsp {
namespace {

struct GbkCase {
  const char* name;
  std::string gbk;
  std::string utf8;
};

class GbkText : public ::testing::TestWithParam<GbkCase> {};

TEST_P(GbkText, DecodesAndEncodesBackToTheSameBytes) {
  const GbkCase& c = GetParam();
  EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8);
  // 20 is the byte limit for the encoded text, and every case here fits within it.
  EXPECT_EQ(utf8ToGbk(c.utf8, 20), c.gbk);
}

INSTANTIATE_TEST_SUITE_P(Names, GbkText,
                         ::testing::Values(GbkCase{"Ascii", "Band 1", "Band 1"},
                                           GbkCase{"Chinese", "\xD6\xD0\xCE\xC4", "中文"},
                                           GbkCase{"Mixed",
                                                   "Live\xD2\xF4\xC1\xBF"
                                                   "2",
                                                   "Live音量2"},
                                           GbkCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GbkText, BytesThatStartNoCharacterShowAsOneReplacementEach) {
  EXPECT_EQ(gbkToUtf8("A\x81"), "A\xEF\xBF\xBD");  // a lead byte cut off at the end
  EXPECT_EQ(gbkToUtf8("\xFF\xFF"
                      "B"),
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "B");
}

TEST(GbkText, EncodingCutsBetweenCharactersAndMarksWhatGbkCannotHold) {
  // Eleven characters need 22 bytes, so the limit of 20 keeps the first ten whole.
  EXPECT_EQ(utf8ToGbk("中文中文中文中文中文中", 20),
            std::string("\xD6\xD0\xCE\xC4")
                .append("\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4"));
  // 'a' takes 1 byte and nine characters take 18 more. The tenth would end at byte 21, so it is
  // dropped rather than split.
  EXPECT_EQ(utf8ToGbk("a中文中文中文中文中文", 20).size(), 19u);  // the tenth character would halve
  EXPECT_EQ(utf8ToGbk("x\xF0\x9F\x98\x80y", 20), "x?y");          // an emoji has no GBK code
  EXPECT_EQ(utf8ToGbk("x\xC3(", 20), "x?(");                      // a broken UTF-8 sequence
}

}  // namespace
}  // namespace audiodsp
