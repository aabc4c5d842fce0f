#include "model/param_frames.h"

#include <algorithm>

namespace audiodsp {

bool ParamFrames::mayBuild() const {
  return enabled_ && ctx_.portOpen && ctx_.portOpen();
}

void ParamFrames::store(const BlockWrite& write) {
  const auto frame =
      buildFrame(ctx_.target.wire(), kTypeWrite, 0, write.address.command, write.address.sub, write.payload);
  SendTable::Frame& buffer = ctx_.sendTable.frame(write.slot);
  std::copy(frame.begin(), frame.end(), buffer.begin());
  ctx_.sendTable.mark(write.slot);
}

void ParamFrames::edit(const ParamKey& key, int value) {
  // The slot's frame is built from the model the edit left, which is the write the edit gives.
  build(editParam(ctx_.model, ctx_.system, key, value, ctx_.target.number).slot);
}

void ParamFrames::build(int slot) {
  if (slot == kSystemFrameSlot) {
    buildSystem();
    return;
  }
  const auto block = blockOfSlot(slot);
  if (!block || !mayBuild()) return;
  store(blockWrite(ctx_.model, *block));
}

void ParamFrames::buildSystem() {
  buildSystem(ctx_.target.number);
}

void ParamFrames::buildSystem(int deviceNumber) {
  if (!mayBuild()) return;
  ctx_.rxText.clear();
  store(systemWrite(ctx_.system, deviceNumber));
  // Device number 0 has no wire address (0 - 1 would be the broadcast address), so the
  // target stays as it is then.
  if (!ctx_.target.broadcast && wireAddress(deviceNumber) && ctx_.onRetarget) ctx_.onRetarget(deviceNumber);
}

}  // namespace audiodsp
