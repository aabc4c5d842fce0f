/*
 * Checks which reply the program expects for each request it sends, and how received replies are
 * judged. expectedReply reads a request and gives the reply kind, address, group and reply form
 * (type, command, data length and time on the line). checkReply judges received bytes against that
 * expectation. replyInText recognises a reply at the start of received hex text and says whether
 * it is intact.
 */
#include "protocol/request_table.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace audiodsp {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::wire;

// One request with the reply it must raise; when no reply is expected, the fields after reply are
// left at their defaults.
struct RequestCase {
  const char* name;
  Bytes request;
  std::optional<ReplyKind> reply;
  // nullopt means the expectation accepts any group byte.
  std::optional<uint8_t> group = std::nullopt;
  uint8_t type = 0, command = 0;
  uint16_t dataLength = 0;
  // Expected time of the reply on the line in ms. It grows with frame size, for example 21 for a
  // 20-byte reply and 430 for a 412-byte one.
  uint32_t lineMs = 0;
};

TEST(RequestTable, EachRequestExpectsItsReply) {
  const Bytes zeros8(8, 0);
  // Parameter writes, image write headers and anything sent to the broadcast address FF expect no
  // reply.
  const RequestCase cases[] = {
      {"poll", wire("A5 A5 A5 00 A2 00 2B 00 00 00 89 AA"), ReplyKind::Status, 0, 0x52, 0x2B, 8, 21},
      {"system read", wire("A5 A5 A5 04 A2 00 21 00 00 08 00 00 00 00 00 00 00 00 8F AA"), ReplyKind::System,
       0, 0x52, 0x21, 8, 21},
      {"system write", buildFrame(0x00, kTypeWrite, 0, kCmdSystem, 0, zeros8), ReplyKind::SystemAck, 0, 0x51,
       0x21, 0, 13},
      {"names request", wire("A5 A5 A5 10 A2 00 26 00 00 00 94 AA"), ReplyKind::Names, 0, 0x52, 0x26, 400,
       430},
      {"store", storeFrame(0x00, 2, "AB"), ReplyKind::WriteAck, 0, 0x51, 0x00, 0, 13},
      // A recall may be answered with group byte 0 or with the preset's number.
      {"group read of preset 3", wire("A5 A5 A5 00 A2 03 28 00 00 00 89 AA"), ReplyKind::CurrentGroup,
       std::nullopt, 0x52, 0x28, 320, 346},
      {"block read 20", wire("A5 A5 A5 07 A2 14 29 00 00 00 98 AA"), ReplyKind::StoredGroup, 20, 0x52, 0x29,
       320, 346},
      {"parameter write", wire("A5 A5 A5 00 A1 00 00 00 00 08 C8 01 2C 01 01 00 00 00 4C AA"), std::nullopt},
      {"group write header", wire("A5 A5 A5 00 A1 00 28 00 01 40"), std::nullopt},
      {"block write header", wire("A5 A5 A5 00 A1 05 29 00 01 40"), std::nullopt},
      {"poll to broadcast", wire("A5 A5 A5 FF A2 00 2B 00 00 00 76 AA"), std::nullopt},
      {"system write to broadcast", buildFrame(0xFF, kTypeWrite, 0, kCmdSystem, 0, zeros8), std::nullopt},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = expectedReply(c.request);
    ASSERT_EQ(e.has_value(), c.reply.has_value());
    if (!e) continue;
    EXPECT_EQ(e->kind, *c.reply);
    EXPECT_EQ(e->group, c.group);
    // The reply must come from the address the request went to, which is byte 3 of the request.
    EXPECT_EQ(e->address, c.request[3]);
    EXPECT_EQ(e->form().type, c.type);
    EXPECT_EQ(e->form().command, c.command);
    EXPECT_EQ(e->form().dataLength(), c.dataLength);
    EXPECT_EQ(e->form().lineMs(), c.lineMs);
  }
}

// Appends the XOR of everything from the address on, then the end byte, which turns a header and
// data into a complete frame.
Bytes withCheck(Bytes frame) {
  frame.push_back(checkByte(std::span(frame).subspan(3)));
  frame.push_back(kEndByte);
  return frame;
}
TEST(ReplyCheck, TakesOnlyTheWholeReplyAskedFor) {
  // A poll reply of device 2 (address 01): temperature 0x0C93, attenuation 3.
  const Bytes good =
      withCheck({0xA5, 0xA5, 0xA5, 0x01, 0x52, 0x00, 0x2B, 0x00, 0x00, 0x08, 0, 0, 0x93, 0x0C, 3, 0, 0, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    ReplyCheck check;
  };
  // Each copy spoils one thing: the check byte, the end byte, the address, the command, or the
  // start position (a byte put before the sync).
  Bytes badCheck = good, badEnd = good, otherAddress = good, otherCommand = good, noise = good;
  badCheck[18] ^= 0x01;
  badEnd[19] = 0xAB;
  otherAddress[3] = 0x02;
  otherCommand[6] = 0x21;
  noise.insert(noise.begin(), 0x00);
  // Bytes after a whole reply do not spoil it. A prefix is Incomplete however short it is. Any
  // mismatch in check, end byte, address, command or start position is Damaged.
  const Case cases[] = {
      {"whole", good, ReplyCheck::Whole},
      {"more after it",
       [&] {
         Bytes b = good;
         b.push_back(0xA5);
         return b;
       }(),
       ReplyCheck::Whole},
      {"sync only", Bytes(good.begin(), good.begin() + 3), ReplyCheck::Incomplete},
      {"header only", Bytes(good.begin(), good.begin() + 10), ReplyCheck::Incomplete},
      {"all but the end byte", Bytes(good.begin(), good.end() - 1), ReplyCheck::Incomplete},
      {"wrong check byte", badCheck, ReplyCheck::Damaged},
      {"wrong end byte", badEnd, ReplyCheck::Damaged},
      {"another device", otherAddress, ReplyCheck::Damaged},
      {"another command", otherCommand, ReplyCheck::Damaged},
      {"noise before the sync", noise, ReplyCheck::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectation comes from a poll to address 01, matching the reply built above.
    EXPECT_EQ(checkReply(c.bytes, *expectedReply(pollFrame(0x01))), c.check);
  }
}

TEST(ReplyCheck, ARecalledGroupIsTakenWhateverItsGroupByte) {
  const Bytes image(320, 0x11);
  const auto recall = expectedReply(groupReadFrame(0x00, 3));
  ASSERT_TRUE(recall);
  // A recall's expectation has no group, so group bytes 0, 3 and 8 are all accepted.
  for (uint8_t group : {0, 3, 8}) {
    SCOPED_TRACE(int(group));
    EXPECT_EQ(checkReply(buildFrame(0x00, kTypeData, group, kCmdCurrentGroup, 0, image), *recall),
              ReplyCheck::Whole);
  }
  // A stored group must be the one asked for.
  const auto stored = expectedReply(blockReadFrame(0x00, 5));
  ASSERT_TRUE(stored);
  EXPECT_EQ(checkReply(buildFrame(0x00, kTypeData, 5, kCmdStoredGroup, 0, image), *stored),
            ReplyCheck::Whole);
  // A stored group read does fix the group: asking for slot 5 and getting slot 6 is Damaged.
  EXPECT_EQ(checkReply(buildFrame(0x00, kTypeData, 6, kCmdStoredGroup, 0, image), *stored),
            ReplyCheck::Damaged);
}

struct TextCase {
  const char* name;
  std::string text;
  std::optional<ReplyKind> kind;
  bool intact = true;
};

// How the window recognises replies at the start of its received text: by the fields it has always
// examined, once the whole reply is there; the check byte and the end byte say whether it is intact.
TEST(ReplyInText, RecognisesTheRepliesAndTellsTheDamagedOnes) {
  const std::string status = "A5A5A50052002B0000080000930C0C000000E2AA";
  const std::string group5 = toHex(buildFrame(0x07, kTypeData, 5, kCmdCurrentGroup, 0, Bytes(320, 0x42)));
  const std::string names = toHex(buildFrame(0x00, kTypeData, 0, kCmdNames, 0, Bytes(400, 0)));
  std::string namesOtherLength = names;
  // Characters 16..19 are bytes 8 and 9, the length 0190 (400). Zeroing them also changes the XOR,
  // so the reply is still recognised but is not intact.
  namesOtherLength.replace(16, 4, "0000");  // the names' length field was never examined
  // Recognition goes by header fields alone, so the group reply from address 07 is still taken.
  // Byte 7 set to 1, or an acknowledgement of command 26, gives nothing, and a text one character
  // short is not a reply yet.
  const TextCase cases[] = {
      {"status", status, ReplyKind::Status},
      {"status with more behind it", status + "A5A5", ReplyKind::Status},
      {"status one character short", status.substr(0, 39), std::nullopt},
      {"status with a wrong check byte", status.substr(0, 36) + "E3AA", ReplyKind::Status, false},
      {"status with a wrong end byte", status.substr(0, 38) + "AB", ReplyKind::Status, false},
      {"system acknowledgement", "A5A5A50051002100000070AA", ReplyKind::SystemAck},
      {"write acknowledgement", "A5A5A50051000000000051AA", ReplyKind::WriteAck},
      {"an acknowledgement nobody knows", "A5A5A50051002600000077AA", std::nullopt},
      {"status with sub-address 1", "A5A5A50052002B0100080000930C0C000000E3AA", std::nullopt},
      {"current group of group 5 from another address", group5, ReplyKind::CurrentGroup},
      {"current group with a wrong end byte", group5.substr(0, 662) + "00", ReplyKind::CurrentGroup, false},
      {"names", names, ReplyKind::Names},
      {"names whatever their length field", namesOtherLength, ReplyKind::Names, false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = replyInText(c.text);
    ASSERT_EQ(r.has_value(), c.kind.has_value());
    if (!r) continue;
    EXPECT_EQ(r->kind, *c.kind);
    // textSize is twice the frame's byte count, so the caller can cut exactly one reply off the
    // front of its text.
    EXPECT_EQ(r->textSize, 2 * replyForm(*c.kind).frameSize());
    EXPECT_EQ(r->intact, c.intact);
  }
}

}  // namespace
}  // namespace audiodsp
