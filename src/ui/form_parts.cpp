// The parts of the main window, constructed once the layout exists. Each part adds the controls of
// its own boxes, hooks their events and plugs into the shell (panel loads, reply handlers, commands).
#include "ui/main_form.h"

#include "addressing/device_addressing.h"
#include "addressing/device_search.h"
#include "presets/group_files.h"
#include "presets/initial_data.h"
#include "presets/preset_slots.h"
#include "ui/connection_control.h"
#include "ui/crossover_editor.h"
#include "ui/edit_menu.h"
#include "ui/eq_editor.h"
#include "ui/eq_file_transfer.h"
#include "ui/group_document.h"
#include "ui/level_controls.h"

namespace audiodsp {

void MainForm::constructParts() {
  // One line per part, in the order they hook into the window (and create their timers).
  const PartContext ctx{form, loop, dialogs, session, *this};
  auto& connection =
      static_cast<ConnectionControl&>(*parts.emplace_back(std::make_unique<ConnectionControl>(*this)));
  parts.push_back(std::make_unique<DeviceAddressing>(
      ctx,
      DeviceBar{*c.GroupBox2, *c.GroupBox3, *c.RzGroupBox10, *c.RzGroupBox15, *c.RzComboBox6, *c.RzLabel10,
                *c.Button3, *c.Image15},
      frames));
  parts.push_back(std::make_unique<DeviceSearch>(
      ctx, SearchBoxes{*c.GroupBox3, *c.RzGroupBox2, *c.RzGroupBox3, *c.RzProgressBar2, c.mainRegions()},
      connection.portNumbers()));
  parts.push_back(std::make_unique<LevelControls>(*this));
  parts.push_back(std::make_unique<EqEditor>(*this));
  parts.push_back(std::make_unique<CrossoverEditor>(*this));
  parts.push_back(std::make_unique<EqFileTransfer>(*this));
  parts.push_back(std::make_unique<PresetSlots>(ctx, *c.RzGroupBox4));
  auto& files =
      static_cast<GroupFiles&>(*parts.emplace_back(std::make_unique<GroupFiles>(ctx, *c.GroupBox3)));
  parts.push_back(std::make_unique<InitialData>(ctx, *c.RzGroupBox16));
  parts.push_back(std::make_unique<EditMenu>(*this, files));
  parts.push_back(std::make_unique<GroupDocument>(*this, files));
}

MainForm::~MainForm() = default;

}  // namespace audiodsp
