/*
 * kReplies describes each reply by ReplyKind, and kRequests maps each request the program sends to
 * the reply it draws and the rule for that reply's group byte. expectedReply classifies a frame
 * about to be sent, and checkReply judges received bytes against that expectation. replyInText
 * looks for a known reply at the start of hex text, and replyData takes that reply's data bytes
 * out of the text.
 */
#include "protocol/request_table.h"

#include <array>
#include <string_view>

#include "protocol/frame_reader.h"
#include "protocol/line_time.h"

namespace audiodsp {
namespace {

// In the order of ReplyKind.
constexpr std::array<ReplyForm, 7> kReplies{{
    {ReplyKind::Status, kTypeData, kCmdStatus, true, true},
    {ReplyKind::System, kTypeData, kCmdSystem, true, true},
    {ReplyKind::SystemAck, kTypeAck, kCmdSystem, true, true},
    {ReplyKind::WriteAck, kTypeAck, 0, true, true},
    {ReplyKind::Names, kTypeData, kCmdNames, true, false},
    {ReplyKind::CurrentGroup, kTypeData, kCmdCurrentGroup, false, false},
    {ReplyKind::StoredGroup, kTypeData, kCmdStoredGroup, false, false},
}};

// replyForm indexes kReplies by ReplyKind, so the table must list the kinds in enum order; the
// static_assert stops the build if it does not.
constexpr bool inKindOrder() {
  for (size_t i = 0; i < kReplies.size(); ++i)
    if (static_cast<size_t>(kReplies[i].kind) != i) return false;
  return true;
}
static_assert(inKindOrder());

// The group byte a reply carries: 0, the request's own, or any.
enum class GroupRule { Zero, Requested, Any };

// A row covers the commands firstCommand..lastCommand inclusive. A reply of nullopt means the
// request draws no reply.
struct RequestRow {
  uint8_t type;
  uint8_t firstCommand, lastCommand;
  std::optional<ReplyKind> reply;
  GroupRule group = GroupRule::Zero;
};

// Every request the program sends; nothing answers anything sent to the broadcast address.
constexpr std::array<RequestRow, 10> kRequests{{
    {kTypeRequest, kCmdStatus, kCmdStatus, ReplyKind::Status},  // poll
    {kTypeRequest, kCmdSystem, kCmdSystem, ReplyKind::System},  // system read
    {kTypeRequest, kCmdNames, kCmdNames, ReplyKind::Names},     // names request
    {kTypeRequest, kCmdCurrentGroup, kCmdCurrentGroup, ReplyKind::CurrentGroup,
     GroupRule::Any},  // group read, recall
    {kTypeRequest, kCmdStoredGroup, kCmdStoredGroup, ReplyKind::StoredGroup,
     GroupRule::Requested},                                           // block read
    {kTypeWrite, kCmdSystem, kCmdSystem, ReplyKind::SystemAck},       // system write
    {kTypeWrite, kCmdStoreName, kCmdStoreName, ReplyKind::WriteAck},  // store
    {kTypeWrite, 0x00, 0x0A, std::nullopt},                           // parameter blocks
    {kTypeWrite, kCmdCurrentGroup, kCmdCurrentGroup, std::nullopt},   // group write
    {kTypeWrite, kCmdStoredGroup, kCmdStoredGroup, std::nullopt},     // block write
}};

constexpr size_t kTypeByte = 4, kGroupByte = 5, kCommandByte = 6, kSubByte = 7, kLengthByte = 8;

// The length field is sent high byte first; hexWordAt reads low byte first.
constexpr uint16_t byteSwapped(uint16_t v) {
  return static_cast<uint16_t>(v << 8 | v >> 8);
}

// A byte that is missing or not hex reads as 0.
uint8_t textByte(std::string_view text, size_t frameByte) {
  return hexByteAt(text, frameByte).value_or(0);
}

}  // namespace

// A type and command pair the protocol does not use gives 0.
uint16_t ReplyForm::dataLength() const {
  return frameDataLength(type, command).value_or(0);
}

// Rounded up to whole milliseconds; e.g. 20 bytes take 200000/9600 = 20.83 ms, which gives 21.
uint32_t ReplyForm::lineMs() const {
  return static_cast<uint32_t>(lineMillis(frameSize()));
}

const ReplyForm& replyForm(ReplyKind kind) {
  return kReplies[static_cast<size_t>(kind)];
}

std::optional<ExpectedReply> expectedReply(std::span<const uint8_t> request) {
  // Short frames and broadcast frames expect no reply. Otherwise the first row that matches the
  // type and command decides.
  if (request.size() < kHeaderSize || request[3] == kBroadcastAddress) return std::nullopt;
  for (const RequestRow& row : kRequests) {
    const uint8_t command = request[kCommandByte];
    if (row.type != request[kTypeByte] || command < row.firstCommand || command > row.lastCommand) continue;
    if (!row.reply) return std::nullopt;
    std::optional<uint8_t> group;
    // Zero expects group 0 and Requested expects the request's own group byte (a block read of
    // group 7 expects 7). Any leaves the group empty, so checkReply accepts any group.
    if (row.group == GroupRule::Zero) group = 0;
    if (row.group == GroupRule::Requested) group = request[kGroupByte];
    return ExpectedReply{*row.reply, group, request[3]};
  }
  return std::nullopt;
}

ReplyCheck checkReply(std::span<const uint8_t> bytes, const ExpectedReply& e) {
  const ReplyForm& form = e.form();
  const FrameAt at = frameAt(bytes);
  // Header fields are compared before a Partial frame is accepted, so a reply already wrong in its
  // header is reported Damaged without waiting for the rest.
  if (at.state == FrameState::NoFrame) return ReplyCheck::Damaged;
  if (bytes.size() < kHeaderSize) return ReplyCheck::Incomplete;
  if (bytes[3] != e.address || bytes[kTypeByte] != form.type || bytes[kCommandByte] != form.command ||
      bytes[kSubByte] != 0 || (e.group && bytes[kGroupByte] != *e.group))
    return ReplyCheck::Damaged;
  if (at.state == FrameState::Partial) return ReplyCheck::Incomplete;
  return at.state == FrameState::Whole ? ReplyCheck::Whole : ReplyCheck::Damaged;
}

bool startsLikeFrame(std::string_view text) {
  static constexpr std::string_view kSync = "A5A5A5";
  // Text shorter than the sync still counts if it could grow into it: "A5A" gives true, "A4" gives
  // false.
  if (text.size() < kSync.size()) return kSync.starts_with(text);
  return text.starts_with(kSync);
}

std::optional<TextReply> replyInText(std::string_view text) {
  // The text has always been compared as it stands, so a field reads as a byte only when it is hex.
  auto is = [text](size_t frameByte, uint8_t value) { return hexByteAt(text, frameByte) == value; };
  for (const ReplyForm& form : kReplies) {
    if (!is(kTypeByte, form.type) || !is(kCommandByte, form.command)) continue;
    // Forms with their flags set must also carry group 0, and sub-address 0 with the length their
    // type and command demand; the others match on type and command alone.
    if (form.groupExamined && !is(kGroupByte, 0)) continue;
    if (form.restExamined &&
        !(is(kSubByte, 0) && hexWordAt(text, kLengthByte) == byteSwapped(form.dataLength())))
      continue;
    const size_t size = form.frameSize();
    // The first matching form decides. If its whole frame is not yet in the text, the result is
    // nullopt and no other form is tried.
    if (text.size() < 2 * size) return std::nullopt;
    uint8_t check = 0;
    bool hex = true;
    // The check is recomputed over frame bytes 3 .. size-3. intact holds only when all of these
    // are hex and both the check byte and the end byte match.
    for (size_t i = 3; i < size - 2; ++i) {
      const auto b = hexByteAt(text, i);
      hex = hex && b.has_value();
      check ^= b.value_or(0);
    }
    const bool intact = hex && is(size - 2, check) && is(size - 1, kEndByte);
    return TextReply{form.kind, 2 * size, intact};
  }
  return std::nullopt;
}

// Data starts at frame byte 10, which is text character 20. The result always has the form's data
// length; missing or non-hex bytes are 0.
std::vector<uint8_t> replyData(std::string_view text, ReplyKind kind) {
  std::vector<uint8_t> data(replyForm(kind).dataLength());
  for (size_t j = 0; j < data.size(); ++j) data[j] = textByte(text, kDataOffset + j);
  return data;
}

}  // namespace audiodsp
