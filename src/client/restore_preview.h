#pragma once
// What a restore would do, told before anything is sent: the fields it would change on the device, the
// frames it would send and how long they take on the line. Only reads go out.
#include <cstdint>
#include <string>
#include <vector>

#include "client/device_client.h"
#include "client/operations.h"
#include "model/group_diff.h"

namespace audiodsp {

// One frame a restore sends, and when it leaves, counted from the first.
struct PlannedFrame {
  uint64_t atMicros = 0;
  std::vector<uint8_t> bytes;
};

// The frames of a restore in the order it sends them, as DeviceClient writes them (each image in two
// pieces with its pause, the stored groups a second apart), then the requests that read the groups back.
// `micros`: the whole time on the line, the read-back replies included, but not the time the device
// itself takes to answer each of them.
struct RestorePlan {
  std::vector<PlannedFrame> frames;
  uint64_t micros = 0;
};
// The current group (slot 0), or stored groups 1..n from the first image on; `address` the wire address.
RestorePlan restorePlan(uint8_t address, const std::vector<GroupImage>& images, bool stored);

// The fields one group would change: slot 0 the current group, 1..20 a stored group.
struct GroupChanges {
  int slot = 0;
  std::vector<FieldDifference> differences;  // the device's value on the left, the file's on the right
};

struct RestorePreview {
  std::vector<GroupChanges> groups;
  RestorePlan plan;
};

// Reads the device's current group, or its 20 stored groups, and compares them with the file's.
Outcome previewGroupRestore(DeviceClient& client, int device, const std::string& text,
                            RestorePreview& preview);
Outcome previewBankRestore(DeviceClient& client, int device, const std::vector<std::string>& lines,
                           RestorePreview& preview, const Progress& progress);

}  // namespace audiodsp
