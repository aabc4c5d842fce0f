#pragma once
// Which reply each request of the program brings, what that reply looks like and how long it takes on
// the line; how a reply is checked against its request (the client's whole check), and how the window
// recognises replies at the start of its received hex text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/frame_codec.h"

namespace audiodsp {

// The replies the device sends.
enum class ReplyKind { Status, System, SystemAck, WriteAck, Names, CurrentGroup, StoredGroup };

struct ReplyForm {
  ReplyKind kind;
  uint8_t type;
  uint8_t command;
  // The window compares the group byte (always 0 in this reply) ...
  bool groupExamined;
  // ... and the sub-address and length fields.
  bool restExamined;

  // Its data bytes, by its type and command.
  uint16_t dataLength() const;
  size_t frameSize() const { return kFrameOverhead + dataLength(); }
  // Time the whole reply takes on the line, in whole milliseconds rounded up.
  uint32_t lineMs() const;
};
const ReplyForm& replyForm(ReplyKind kind);

// What a request is answered with.
struct ExpectedReply {
  ReplyKind kind;
  // The group byte the reply must carry; nullopt where it varies. A device answering a preset recall
  // may send group 0 or the preset's number.
  std::optional<uint8_t> group;
  uint8_t address;  // the device that answers, under the address it was asked by
  const ReplyForm& form() const { return replyForm(kind); }
};

// The reply to a request frame as the program sends it, from its address, type, group and command;
// nullopt when none comes: parameter and image writes, and every frame to the broadcast address.
std::optional<ExpectedReply> expectedReply(std::span<const uint8_t> request);

// Where the reply at the start of `bytes` stands against what was expected: not yet whole, whole and
// as expected (every header field, the check byte and the end byte), or anything else (damaged).
// What follows the reply is not looked at.
enum class ReplyCheck { Incomplete, Whole, Damaged };
ReplyCheck checkReply(std::span<const uint8_t> bytes, const ExpectedReply& expected);

// ---- received hex text, two characters a byte

// True when the text starts with the sync, or with as much of it as has come: a reply cut right
// after its first bytes stays and the rest of it completes it.
bool startsLikeFrame(std::string_view text);

// A reply recognised at the start of received text.
struct TextReply {
  ReplyKind kind;
  size_t textSize = 0;
  bool intact = false;  // its check byte and end byte are right
};

// The reply whose header stands at the start of `text`, once all of it has come; the sync is not
// tested here. Only the fields the window has always examined are compared (ReplyForm).
std::optional<TextReply> replyInText(std::string_view text);

// The data bytes of a reply held as text; bytes that are not hex read as 0.
std::vector<uint8_t> replyData(std::string_view text, ReplyKind kind);

}  // namespace audiodsp
