/*
 * Keeps the send table's parameter frames in step with the model. edit stores a value through
 * editParam and rebuilds the frame of the block it touched. store puts a block write into its slot
 * as a full frame addressed to the current target. tell reports changed stored values to onChange
 * under run numbers taken from runs_. takeGroup and takeSettings replace the model or settings
 * from outside and only report the changes.
 */
#include "model/param_frames.h"

#include <algorithm>
#include <optional>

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

int ParamFrames::storedValue(const ParamKey& key) {
  const int* field = groupField(ctx_.model, key);
  return field ? *field : ctx_.system.threshold;
}

void ParamFrames::tell(const ParamKey& key, int oldValue, int newValue, ParamSource source,
                       uint32_t run) const {
  if (oldValue != newValue && ctx_.onChange)
    ctx_.onChange(ParamChange{paramName(key), oldValue, newValue, source, run});
}

void ParamFrames::edit(const ParamKey& key, int value, ParamSource source) {
  ParamKey landing = key;
  if (key.field == ParamField::EqGain) {
    const EqBand& band = ctx_.model.band[static_cast<size_t>(bandSlotOf(key.output, key.band))];
    // eqN.gain has no field of its own, so the change is read and told under the band gain it
    // writes, chosen by comparing gainInForce's address with peqGain's.
    landing.field = &band.gainInForce() == &band.peqGain ? ParamField::EqPeqGain : ParamField::EqShelfGain;
  }
  const int before = storedValue(landing);
  // The slot's frame is built from the model the edit left, which is the write the edit gives.
  build(editParam(ctx_.model, ctx_.system, key, value, ctx_.target.number).slot);
  const int after = storedValue(landing);
  // ++runs_ is evaluated only when something is told, so an edit that changes nothing takes no run
  // number; all steps of a drag share dragRun_.
  if (after != before) tell(landing, before, after, source, source == ParamSource::Drag ? dragRun_ : ++runs_);
}

void ParamFrames::takeGroup(const ParamModel& group) {
  ParamModel before = std::exchange(ctx_.model, group);
  uint32_t run = 0;
  for (const std::string& name : paramKeys()) {
    const std::optional<ParamKey> key = findParam(name);
    int* field = groupField(before, *key);
    // Keys with no group field (the threshold) are left to takeSettings.
    if (!field || key->field == ParamField::EqGain || *field == storedValue(*key)) continue;
    // The run is taken at the first changed key, so a group equal to the model takes no run
    // number.
    if (run == 0) run = ++runs_;
    tell(*key, *field, storedValue(*key), ParamSource::Image, run);
  }
}

void ParamFrames::takeSettings(const SystemBlock& settings) {
  const int before = ctx_.system.threshold;
  ctx_.system = settings;
  if (settings.threshold != before)
    tell(ParamKey{ParamField::Threshold}, before, settings.threshold, ParamSource::Image, ++runs_);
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
