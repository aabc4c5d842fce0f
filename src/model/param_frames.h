#pragma once
// The 36 parameter frames: each edit rebuilds the 20-byte write of the one block that
// holds the changed field into its send-table slot and marks the slot; the send chain
// writes whatever the buffer holds when the slot's turn comes, so several edits of one
// block between two passes go out as one frame with the latest state.
//
//   slots 1..9    High, Mid, Low: output, crossover, limiter blocks (three per output)
//   slots 10..27  High, Mid, Low EQ bands (BandSlot 0..17)
//   slot 28       Main block (recoup, master volume, Main delay and polarity, BTL)
//   slot 29       the SystemBlock (device settings outside the group)
//   slots 30..35  Main EQ bands (BandSlot 18..23)
//   slot 36       Main crossover
#include <functional>
#include <string>
#include <utility>

#include "model/group_image.h"
#include "model/param_change.h"
#include "model/param_edit.h"
#include "model/param_model.h"
#include "protocol/device_blocks.h"
#include "protocol/device_target.h"
#include "protocol/send_table.h"

namespace audiodsp {

// What the builders need from the window that owns them.
struct FrameContext {
  ParamModel& model;  // edits land here
  SystemBlock& system;
  SendTable& sendTable;
  std::function<bool()> portOpen;
  const DeviceTarget& target;  // addresses every frame
  std::string& rxText;         // received text, dropped when the system block is written
  // The device took a new number (outside broadcast mode): the owner makes it the target and the
  // device selector shows it.
  std::function<void(int deviceNumber)> onRetarget;
  // Told once for every stored value that changed, after the change (and its frame) is in.
  std::function<void(const ParamChange&)> onChange;
};

class ParamFrames {
 public:
  explicit ParamFrames(FrameContext context) : ctx_(std::move(context)) {}

  // An editor's change, or with ParamSource::Drag a step of the drag begun last: the value goes into
  // the model through the one edit path (param_edit.h) and the frame of the block that carries it is
  // built. The value is stored even when nothing is built. A value that differs from the one before is
  // told to onChange; eqN.gain is told under the key it lands in (eqN.peq-gain or eqN.shelf-gain, by
  // the band's type), so that the old value given back to that key restores it whatever the type is
  // by then.
  void edit(const ParamKey& key, int value, ParamSource source = ParamSource::Editor);
  // A drag begins: its steps are told as one run.
  void beginDrag() { dragRun_ = ++runs_; }

  // A group that came from outside (the device, a file) becomes the model; nothing is built. Every
  // key whose value changed is told in the order of paramKeys(), all in one run, except eqN.gain,
  // which only names whichever of the two band gains is in force and is told under that one's key.
  void takeGroup(const ParamModel& group);
  // The settings the device reported; a changed threshold is told as one run of its own.
  void takeSettings(const SystemBlock& settings);

  // Builds the frame of slot 1..36 from the model and marks it; other slots do nothing.
  // Nothing is built while the port is closed or building is switched off.
  void build(int slot);

  // The system block with the target's number: drops any partly received reply first.
  void buildSystem();
  // The system block that gives the device a new number; afterwards the new number is the
  // target (outside broadcast mode). The frame itself still goes to the old address, which is
  // how the device learns its new number.
  void buildSystem(int deviceNumber);

  // Switched off while an image is applied, so the controls it sets queue nothing.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

 private:
  bool mayBuild() const;
  void store(const BlockWrite& write);
  int storedValue(const ParamKey& key);
  void tell(const ParamKey& key, int oldValue, int newValue, ParamSource source, uint32_t run) const;

  FrameContext ctx_;
  bool enabled_ = true;
  uint32_t runs_ = 0;     // the last run begun
  uint32_t dragRun_ = 0;  // the run of the drag begun last
};

}  // namespace audiodsp
