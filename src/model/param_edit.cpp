/*
 * Turns an edit into the block write that carries it. editParam stores a value in the group or,
 * for a key with no group field, in the settings block's threshold. It then builds the write from
 * the model it left. editParams applies several such edits and keeps one write per block.
 */
#include "model/param_edit.h"

#include <map>

namespace audiodsp {

BlockWrite blockWrite(const ParamModel& model, const ImageBlock& block) {
  Block payload = encodeBlock(model, block);
  // Bytes 2 and 3 of the Main block hold the master volume, low byte first; the slider position
  // replaces them in the frame only, not in the model.
  if (block.kind == BlockKind::Main) {
    // The operator sees a volume beyond the slider as the slider's end ("0.0 dB"); an edit sends that.
    const int volume = model.masterVolumeSliderPosition();
    payload[2] = static_cast<uint8_t>(volume & 0xFF);
    payload[3] = static_cast<uint8_t>(volume >> 8);
  }
  return {block.slot, block.address, payload};
}

BlockWrite systemWrite(const SystemBlock& system, int deviceNumber) {
  return {kSystemFrameSlot, kSystemBlockAddress, system.bytes(static_cast<uint8_t>(deviceNumber))};
}

BlockWrite editParam(ParamModel& group, SystemBlock& system, const ParamKey& key, int value,
                     int deviceNumber) {
  if (int* field = groupField(group, key)) {
    *field = value;
    return blockWrite(group, *paramBlock(key));
  }
  system.threshold = static_cast<uint8_t>(value);
  return systemWrite(system, deviceNumber);
}

EditBatch editParams(ParamModel& group, SystemBlock& system,
                     const std::vector<std::pair<std::string, std::string>>& values, int deviceNumber,
                     bool unchangedToo) {
  const ParamModel before = group;
  EditBatch batch;
  std::map<int, BlockWrite> writes;  // by slot: the last edit of a block carries all of them
  for (const auto& [key, value] : values) {
    const ParamInput in = readParam(key, value);
    // Stops at the first pair that cannot be read; the pairs before it are already stored in group
    // and system.
    if (!in.key) {
      batch.error = in.error;
      return batch;
    }
    if (!in.warning.empty()) batch.warnings.push_back(in.warning);
    const BlockWrite write = editParam(group, system, *in.key, in.value, deviceNumber);
    if (write.slot == kSystemFrameSlot) {
      batch.settings = write;
    } else {
      writes[write.slot] = write;
    }
  }
  for (const ImageBlock& block : imageBlocks()) {
    const auto write = writes.find(block.slot);
    if (write == writes.end()) continue;
    // The check compares the block as encoded from the models before and after, so an edit that
    // sets a value it already had writes nothing.
    if (!unchangedToo && encodeBlock(group, block) == encodeBlock(before, block)) continue;
    batch.writes.push_back(write->second);
  }
  return batch;
}

}  // namespace audiodsp
