#pragma once
// What the device exchanges (presets, PC files, initial data, search and ID assignment) need of the
// window around them, and what each such part is built with. The parts create their own controls in
// the boxes they are given and reach the rest of the window only through WindowShell.
#include <cstdint>

#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/form.h"

namespace audiodsp {

class DeviceSession;

// A part of the window that lives in its own files (connection control, addressing, editors, presets
// and files); the window keeps them for its lifetime.
class FormPart {
 public:
  virtual ~FormPart() = default;
};

// The panels of the editor area, the values of `CurrentPanel`.
enum PanelId : int {
  kNoPanel = -1,
  kEqPanel = 0,
  kLimiterPanel = 1,
  kDelayPanel = 2,
  kGainPanel = 3,
  kSearchResultPanel = 4,
  kTempPanel = 6,
};

// Where the progress box and the initial data box stand while an exchange runs.
struct BoxPlace {
  int left;
  int top;
};
inline constexpr BoxPlace kExchangeBoxPlace{208, 232};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // ProgressBox: RzGroupBox1 with its bar RzProgressBar1.
  virtual void showProgressBox(BoxPlace place, int percent) = 0;
  virtual void hideProgressBox() = 0;
  virtual void setProgress(int percent) = 0;
  // ExchangeLock: the channel panel, the device bar, the side buttons, the presets and the menus.
  virtual void setExchangeLock(bool locked) = 0;
  // The open editor panel closes, the graph panel with it.
  virtual void closePanel() = 0;
  virtual int openPanel() const = 0;
  virtual void setOpenPanel(int panel) = 0;
  // The connect/disconnect command (Button3Click).
  virtual void connectCommand() = 0;
};

// What every such part is built with.
struct PartContext {
  Form& form;
  EventLoop& loop;
  Dialogs& dialogs;
  DeviceSession& session;
  WindowShell& shell;
};

}  // namespace audiodsp
