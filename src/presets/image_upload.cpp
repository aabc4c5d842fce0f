/*
 * Builds image write frames from a group's hex text and sends them in two halves. The header comes
 * from a frame built around an empty image, and the body from a frame built from the parsed text.
 */
#include "presets/image_upload.h"

#include "model/group_image.h"
#include "session/device_session.h"

namespace audiodsp {

std::optional<ImageWrite> imageWriteFrame(std::string_view text, uint8_t address, int target) {
  const std::optional<GroupImage> image = imageFromText(text);
  if (!image) return std::nullopt;
  // Target 0 uses the current-group write; any other target is passed on as the slot of a
  // stored-group write.
  if (target == kCurrentGroupTarget) return groupWrite(address, *image);
  return blockWrite(address, static_cast<uint8_t>(target), *image);
}

void sendImageHeader(DeviceSession& session, int target) {
  if (!session.portOpen()) return;
  // The header does not depend on the image, which goes with the body.
  const GroupImage none{};
  const ImageWrite frame = target == kCurrentGroupTarget
                               ? groupWrite(session.target().wire(), none)
                               : blockWrite(session.target().wire(), static_cast<uint8_t>(target), none);
  session.sendNow(frame.header);
}

bool imageUpload(DeviceSession& session, std::string_view text, int target) {
  // Without a port the text is not parsed at all and the result is false.
  if (!session.portOpen()) return false;
  const std::optional<ImageWrite> frame = imageWriteFrame(text, session.target().wire(), target);
  if (!frame) return false;
  session.sendNow(frame->body);
  return true;
}

}  // namespace audiodsp
