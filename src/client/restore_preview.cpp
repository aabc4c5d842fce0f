/*
 * Previews a restore: each preview function reads the device's current group or its bank, compares
 * every read image with the file's image of the same index, and asks restorePlan for the frames a
 * restore would send. restorePlan keeps one clock in microseconds. Each frame is stamped with that
 * clock, and the clock then moves on by the frame's own line time and by the pauses between
 * pieces, groups and read-back replies.
 */
#include "client/restore_preview.h"

#include "protocol/line_time.h"
#include "protocol/request_table.h"

namespace audiodsp {
namespace {

// One image per text line, index for index, so images[i] pairs with the device's line i.
std::vector<GroupImage> imagesOf(const std::vector<std::string>& lines) {
  std::vector<GroupImage> images;
  for (const std::string& line : lines) images.push_back(*imageFromText(line));
  return images;
}

}  // namespace

RestorePlan restorePlan(uint8_t address, const std::vector<GroupImage>& images, bool stored) {
  RestorePlan plan;
  uint64_t t = 0;
  // Stamps the frame with the current clock, then moves the clock past it, so the next frame never
  // starts before this one is on the line.
  auto send = [&](std::vector<uint8_t> bytes) {
    const uint64_t took = lineMicros(bytes.size());
    plan.frames.push_back({t, std::move(bytes)});
    t += took;
  };
  for (size_t i = 0; i < images.size(); ++i) {
    // Only between images; previewGroupRestore passes a single image, so a group plan never gets
    // this spacing.
    if (i > 0) t += DeviceClient::kStoredGroupSpacingMs * 1000;
    const ImageWrite w =
        stored ? blockWrite(address, static_cast<uint8_t>(i + 1), images[i]) : groupWrite(address, images[i]);
    send(w.header);
    // The pause between a header and its body is in milliseconds, hence the factor of 1000.
    t += (stored ? DeviceClient::kStoredBodyPauseMs : DeviceClient::kGroupBodyPauseMs) * 1000;
    send(w.body);
  }
  const ReplyForm& reply = replyForm(stored ? ReplyKind::StoredGroup : ReplyKind::CurrentGroup);
  for (size_t i = 0; i < images.size(); ++i) {
    send(stored ? blockReadFrame(address, static_cast<uint8_t>(i + 1)) : groupReadFrame(address, 0));
    t += lineMicros(reply.frameSize());
  }
  plan.micros = t;
  return plan;
}

Outcome previewGroupRestore(DeviceClient& client, int device, const std::string& text,
                            RestorePreview& preview) {
  std::vector<std::string> now;
  if (Outcome o = readGroupLines(client, device, now); !o.ok()) return o;
  const std::vector<GroupImage> images = imagesOf({text});
  preview.groups = {{0, diffImages(*imageFromText(now.front()), images.front())}};
  preview.plan = restorePlan(addressOf(device), images, false);
  return {};
}

Outcome previewBankRestore(DeviceClient& client, int device, const std::vector<std::string>& lines,
                           RestorePreview& preview, const Progress& progress) {
  std::vector<std::string> now;
  if (Outcome o = readBankLines(client, device, now, progress); !o.ok()) return o;
  const std::vector<GroupImage> images = imagesOf(lines);
  preview.groups.clear();
  for (size_t i = 0; i < images.size(); ++i)
    preview.groups.push_back({static_cast<int>(i) + 1, diffImages(*imageFromText(now[i]), images[i])});
  preview.plan = restorePlan(addressOf(device), images, true);
  return {};
}

}  // namespace audiodsp
