#include "addressing/device_addressing.h"

#include <charconv>
#include <string>

#include "protocol/frame_codec.h"
#include "shell/window_timers.h"

namespace audiodsp {
namespace {

constexpr int kDeviceCount = 255;

}  // namespace

DeviceAddressing::DeviceAddressing(const PartContext& ctx, const DeviceBar& bar, ParamFrames& frames)
    : RzEdit2(&ctx.form.add<Edit>("RzEdit2", &bar.RzGroupBox15)),
      Button1(&ctx.form.add<Button>("Button1", &bar.RzGroupBox15)),
      RzButton8(&ctx.form.add<Button>("RzButton8", &bar.RzGroupBox10)),
      Timer2(makeTimer(ctx.loop, timers::Timer2)),
      bar_(bar),
      frames_(frames),
      session_(ctx.session),
      shell_(ctx.shell),
      dialogs_(ctx.dialogs) {
  std::vector<std::string> numbers;
  for (int n = 1; n <= kDeviceCount; ++n) numbers.push_back(std::to_string(n));
  bar_.RzComboBox6.setItems(std::move(numbers));
  bar_.RzComboBox6.setItemIndex(0);
  bar_.RzComboBox6.onChange = [this] { selectTarget(bar_.RzComboBox6.itemIndex()); };

  RzEdit2->setBounds(10, 24, 60, 21);
  RzEdit2->setText("1");
  RzEdit2->onKeyPress = [this](char& key) {
    if (key == kKeyEnter) {
      key = 0;
      assign();
    } else if (key != kKeyBackspace && (key < '0' || key > '9')) {
      key = 0;
    }
  };
  Button1->setBounds(10, 54, 60, 25);
  Button1->setCaption("OK");
  Button1->onClick = [this] { assign(); };

  RzButton8->setBounds(4, 6, 64, 34);
  RzButton8->setCaption("Broadcast\rMode");
  RzButton8->setColor(colors::kLightGrey);
  RzButton8->setState("off");  // what the colour shows, for screen readers
  RzButton8->onClick = [this] { broadcastSwitch(); };

  Timer2.onTimer = [this] {
    Timer2.stop();
    dialogs_.message("DeviceID change to " + std::to_string(session_.target().number));
  };
  session_.replies().idChangeAcknowledged.add([this] {
    Timer2.start();
    session_.endExchange(Exchange::IdAssignment, ExchangeEnding::Done);
  });
}

void DeviceAddressing::selectTarget(int index) {
  if (index < 0 || index >= kDeviceCount) return;
  session_.setTarget(DeviceTarget{index + 1, session_.target().broadcast});
  RzEdit2->setText(std::to_string(session_.target().number));
}

void DeviceAddressing::assign() {
  if (!session_.portOpen()) {
    dialogs_.message("Disconnect.");
    return;
  }
  const std::string& text = RzEdit2->text();
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 1 || n > kDeviceCount) {
    RzEdit2->setText(std::to_string(session_.target().number));
    dialogs_.message("Please input 1~255 number.");
    return;
  }
  session_.beginExchange(Exchange::IdAssignment);
  session_.setAwaiting(Awaited::IdChange, true);
  // Still addressed to the old number: that is how the device learns its new one. Afterwards the
  // target is the new number (in broadcast mode the address stays the broadcast one), and the
  // device list shows it.
  frames_.buildSystem(n);
  session_.setTarget(DeviceTarget{n, session_.target().broadcast});
  if (!session_.target().broadcast) bar_.RzComboBox6.setItemIndex(n - 1);
  // Nobody answers on the broadcast address: queuing the frame is all there is to it.
  if (session_.target().broadcast) session_.endExchange(Exchange::IdAssignment, ExchangeEnding::Done);
}

void DeviceAddressing::broadcastSwitch() {
  if (session_.portOpen()) {
    dialogs_.message("Please disconnect.");
    return;
  }
  shell_.closePanel();
  const bool on = !session_.target().broadcast;
  layOutDeviceBar(on);
  session_.setTarget(DeviceTarget{session_.target().number, on});
  RzButton8->setColor(on ? colors::kGreen : colors::kLightGrey);
  RzButton8->setState(on ? "on" : "off");
  dialogs_.message(on ? "The broadcast mode has been opened." : "The broadcast mode is off.");
}

// In broadcast mode the device bar shrinks to the port list, the connect button and the broadcast
// button; the device list, the new-ID box, the presets and the side buttons are out of reach.
void DeviceAddressing::layOutDeviceBar(bool broadcast) {
  bar_.Button3.setTop(broadcast ? 31 : 55);
  bar_.Image15.setTop(broadcast ? 29 : 54);
  bar_.GroupBox2.resize(broadcast ? 215 : 600, bar_.GroupBox2.height());
  bar_.GroupBox3.setVisible(!broadcast);
  bar_.RzLabel10.setVisible(!broadcast);
  bar_.RzComboBox6.setVisible(!broadcast);
}

}  // namespace audiodsp
