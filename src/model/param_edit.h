#pragma once
// The one road of an edit, taken by the window's editors and by every client alike: a key and its
// stored value go into the group (or the settings block), and the frame of the block that carries the
// key is built from the result. The same edit therefore sends the same bytes from wherever it comes.
//
// A block's frame carries the master volume as the slider shows it: a device volume above the
// slider's range goes out as the slider's end with any edit of the Main block. A whole-image upload
// does not come this way and keeps the device's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/group_image.h"
#include "model/param_model.h"
#include "model/param_table.h"
#include "protocol/device_blocks.h"

namespace audiodsp {

inline constexpr int kSystemFrameSlot = 29;
inline constexpr BlockAddress kSystemBlockAddress{kCmdSystem, 0};

// One block write: what goes into the frame after the address byte and the write type.
struct BlockWrite {
  int slot = 0;  // send-table slot of the block's frame
  BlockAddress address;
  Block payload{};

  bool operator==(const BlockWrite&) const = default;
};

// The write of an image block from the model.
BlockWrite blockWrite(const ParamModel& model, const ImageBlock& block);
// The write of the settings block that tells the device its number.
BlockWrite systemWrite(const SystemBlock& system, int deviceNumber);

// The edit: stores `value` (the key's stored value, see ParamKey) and gives the write of the block
// that now carries it. `deviceNumber` goes into the settings block when the key is device.threshold.
BlockWrite editParam(ParamModel& group, SystemBlock& system, const ParamKey& key, int value,
                     int deviceNumber);

// Several KEY=VALUE edits of one group, each read and snapped as `set` reads it and stored through
// editParam: what a device or a file then gets written.
struct EditBatch {
  // The image blocks to write, in image order, each with the last edit that touched it. A block whose
  // bytes the edits leave as they were is left out, unless `unchangedToo`.
  std::vector<BlockWrite> writes;
  // The settings block, when device.threshold was among the keys.
  std::optional<BlockWrite> settings;
  std::vector<std::string> warnings;  // values brought into range
  std::string error;                  // a key or value that cannot be read; nothing more was done
};
EditBatch editParams(ParamModel& group, SystemBlock& system,
                     const std::vector<std::pair<std::string, std::string>>& values, int deviceNumber,
                     bool unchangedToo = false);

}  // namespace audiodsp
