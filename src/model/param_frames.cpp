#include "model/param_frames.h"

#include <algorithm>

namespace audiodsp {

bool ParamFrames::mayBuild() const {
  return enabled_ && ctx_.portOpen && ctx_.portOpen();
}

void ParamFrames::store(int slot, BlockAddress address, const Block& payload) {
  const auto frame = buildFrame(ctx_.target.wire(), kTypeWrite, 0, address.command, address.sub, payload);
  SendTable::Frame& buffer = ctx_.sendTable.frame(slot);
  std::copy(frame.begin(), frame.end(), buffer.begin());
  ctx_.sendTable.mark(slot);
}

void ParamFrames::build(int slot) {
  if (slot == kSystemFrameSlot) {
    buildSystem();
    return;
  }
  const auto block = blockOfSlot(slot);
  if (!block || !mayBuild()) return;
  Block payload = encodeBlock(ctx_.model, *block);
  if (block->kind == BlockKind::Main) {
    // A device volume above the slider's range shows as the slider's end ("0.0 dB"); an edit of the
    // block sends what the operator sees. A whole image passes such a value through unchanged.
    const int volume = ctx_.model.masterVolumeSliderPosition();
    payload[2] = static_cast<uint8_t>(volume & 0xFF);
    payload[3] = static_cast<uint8_t>(volume >> 8);
  }
  store(slot, block->address, payload);
}

void ParamFrames::buildBlock(BlockKind kind, int index) {
  if (const auto block = blockOf(kind, index)) build(block->slot);
}

void ParamFrames::buildOutput(int output) {
  buildBlock(output == kMainOutput ? BlockKind::Main : BlockKind::Output, output);
}

void ParamFrames::buildCrossover(int output) {
  buildBlock(BlockKind::Crossover, output);
}

void ParamFrames::buildLimiter(int output) {
  buildBlock(BlockKind::Limiter, output);
}

void ParamFrames::buildBand(int bandSlot) {
  buildBlock(BlockKind::EqBand, bandSlot);
}

void ParamFrames::buildMain() {
  buildBlock(BlockKind::Main, kMainOutput);
}

void ParamFrames::buildSystem() {
  buildSystem(ctx_.target.number);
}

void ParamFrames::buildSystem(int deviceNumber) {
  if (!mayBuild()) return;
  ctx_.rxText.clear();
  store(kSystemFrameSlot, kSystemBlockAddress, ctx_.system.bytes(static_cast<uint8_t>(deviceNumber)));
  // Device number 0 has no wire address (0 - 1 would be the broadcast address), so the
  // target stays as it is then.
  if (!ctx_.target.broadcast && wireAddress(deviceNumber) && ctx_.onRetarget) ctx_.onRetarget(deviceNumber);
}

}  // namespace audiodsp
