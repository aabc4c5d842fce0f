#pragma once
// Where audiodspctl finds a group without sending anything: a group file, one stored group of a bank
// file, or a device's current group (read only), as `diff` compares them; and the edit of a file's
// group as `set --file` makes it, with no device.
//
// A source is written
//   FILE        a group file ("-" the standard input)
//   FILE#N      stored group N (1..20) of a bank file: the last '#' splits, and only when no file of
//               the whole name exists
//   device:ID   the current group of device ID (1..255) on the line
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/device_client.h"
#include "client/operations.h"
#include "model/group_image.h"

namespace audiodsp {

inline constexpr const char* kDeviceSourcePrefix = "device:";

struct GroupSource {
  enum class Kind { GroupFile, BankSlot, Device };
  Kind kind = Kind::GroupFile;
  std::string path;  // the file of a group file or a bank slot
  int slot = 0;      // 1..20 for a bank slot
  int device = 0;    // 1..255 for a device
};

// How a text names a group; nullopt, with the reason in `error`, for one that names none.
std::optional<GroupSource> groupSource(const std::string& text, std::string& error);

// The image a source holds. A device is read through `client`; files are checked whole and a damaged
// one is refused as a restore refuses it.
Outcome readSourceImage(const GroupSource& source, DeviceClient* client, GroupImage& image);

// Sets every KEY=VALUE of the list on the group of a group file or a bank slot, as `set` sets them on a
// device: the same snapping, warnings and edit path, only the blocks whose bytes change are written into
// the image, as the device stores them. The line keeps its header and end byte and gets its check byte
// again; the rest of the file stays as it was, byte for byte. The file is saved whole or not at all,
// over a symbolic link to the file it points to. A file without write permission is refused, also for
// root, unless `force`.
Outcome setGroupFile(const GroupSource& file, const std::vector<std::pair<std::string, std::string>>& values,
                     bool force);

}  // namespace audiodsp
