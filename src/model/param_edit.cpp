#include "model/param_edit.h"

namespace audiodsp {

BlockWrite blockWrite(const ParamModel& model, const ImageBlock& block) {
  Block payload = encodeBlock(model, block);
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

}  // namespace audiodsp
