#pragma once
// The target device, ID assignment and broadcast mode of the device bar.
//
// Outside broadcast mode the wire address is the chosen device number minus 1; in broadcast mode
// it stays 0xFF while the chosen number is kept, and becomes the target again when broadcast mode
// ends.
#include "model/param_frames.h"
#include "platform/controls.h"
#include "platform/timer.h"
#include "session/device_session.h"
#include "shell/exchange_steps.h"

namespace audiodsp {

// The controls of the device bar this part works with.
struct DeviceBar {
  GroupBox& GroupBox2;     // the device bar
  GroupBox& GroupBox3;     // the side buttons
  GroupBox& RzGroupBox10;  // the broadcast button's box
  GroupBox& RzGroupBox15;  // "Set device id :"
  ComboBox& RzComboBox6;   // the device list
  Label& RzLabel10;        // "Device ID:"
  Button& Button3;         // connect/disconnect
  Image& Image15;          // connection lamp
};

class DeviceAddressing : public FormPart {
 public:
  DeviceAddressing(const PartContext& ctx, const DeviceBar& bar, ParamFrames& frames);

  // The operator picked item `index` of the device list (RzComboBox6Change). Nothing is sent.
  void selectTarget(int index);
  // "OK" or Enter in the new-ID field (Button1Click): tell the connected device its new number.
  void assign();
  // The broadcast button (RzButton8Click); only while disconnected.
  void broadcastSwitch();

  Edit* RzEdit2;      // new device number
  Button* Button1;    // "OK"
  Button* RzButton8;  // "Broadcast" / "Mode"
  Timer Timer2;       // shows the confirmation once the device acknowledged

 private:
  void layOutDeviceBar(bool broadcast);

  DeviceBar bar_;
  ParamFrames& frames_;
  DeviceSession& session_;
  WindowShell& shell_;
  Dialogs& dialogs_;
};

}  // namespace audiodsp
