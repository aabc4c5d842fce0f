#pragma once
// Common ground of the fault tests: a wire that changes a share of the bytes the devices send, the
// connect button pressed until a handshake gets through, and a set of edits whose arrival on the
// device can be checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/forwarding_serial_device.h"
#include "model/group_image.h"
#include "presets/presets_fixture.h"
#include "sim/sim_random.h"

namespace audiodsp::testing {

inline constexpr const char* kDemoPath = "/dev/audiodsp-demo";
inline constexpr const char* kInterrupt = "interrupt.";
inline constexpr const char* kNoAnswerAtAll = "overtime,please make suer the device id correct.";
inline constexpr const char* kHandshakeCut = "overtime,please try again.";
inline constexpr const char* kExchangeTimeout = "overtime，try again.";  // full-width comma
inline constexpr const char* kNoPort = "No port.";

// The simulated wire with line noise on the way back: every byte the devices send is changed with
// the given chance, as it arrives. The host's own frames go out clean, so what the operator edits
// reaches the device and only replies suffer.
class NoisyWire : public ForwardingSerialDevice {
 public:
  NoisyWire(SerialDevice& wire, uint64_t seed) : ForwardingSerialDevice(wire), random_(seed) {}

  double byteNoise = 0;  // chance that one received byte arrives changed
  int changed = 0;       // bytes changed so far

  // The byte `index` places into what arrives from now on comes with the bits of `mask` flipped.
  void damageByte(size_t index, uint8_t mask) {
    damageIn_ = index;
    damageMask_ = mask;
  }

  std::error_code read(std::span<uint8_t> buffer, std::size_t& got) override {
    const std::error_code error = inner().read(buffer, got);
    for (std::size_t i = 0; i < got; ++i) {
      if (random_.chance(byteNoise)) {
        buffer[i] ^= uint8_t(random_.range(1, 255));
        ++changed;
      }
      if (damageIn_ && (*damageIn_)-- == 0) {
        buffer[i] ^= damageMask_;
        ++changed;
        damageIn_.reset();
      }
    }
    return error;
  }

 private:
  SimRandom random_;
  std::optional<size_t> damageIn_;
  uint8_t damageMask_ = 0;
};

// A bank file of the 20 stored-group replies distinctGroup(seed) .. distinctGroup(seed + 19).
inline std::string bankText(int seed) {
  std::string text;
  for (int k = 0; k < 20; ++k)
    text += groupText(distinctGroup(seed + k), 0, kCmdStoredGroup, uint8_t(k + 1)) + "\r\n";
  return text;
}

// Messages shown since `from`, in order.
inline std::vector<std::string> messagesSince(const ScriptedDialogs& dialogs, size_t from) {
  const std::vector<std::string> all = dialogs.messages();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// Presses connect until the handshake has gone through (the names are in and polling runs), waiting
// for the button to come back after each failure. Every failure must say one of the handshake's own
// messages. Returns the presses it took, or 0 when none of `tries` got through.
inline int connectPersistently(FormFixture& fx, int tries) {
  MainForm& f = fx.f();
  for (int press = 1; press <= tries; ++press) {
    for (int i = 0; i < 30 && !f.c.Button3->enabled(); ++i) fx.run(100);
    const size_t before = fx.dialogs.messages().size();
    f.c.Button3->userClick();
    fx.run(3000);
    if (f.portOpen() && f.session.polling() && messagesSince(fx.dialogs, before).empty()) return press;
    for (const std::string& m : messagesSince(fx.dialogs, before)) {
      const std::set<std::string> allowed{kNoAnswerAtAll, kHandshakeCut, kInterrupt};
      EXPECT_TRUE(allowed.count(m)) << "press " << press << ": " << m;
    }
    if (f.portOpen()) f.c.Button3->userClick();  // a half-done handshake: start again from scratch
  }
  return 0;
}

// Three edits in two blocks, through the channel panel: the High mute, the master volume and the
// Main polarity. Returns the model they should leave, starting from `from`.
inline ParamModel makeEdits(MainForm& f, ParamModel from) {
  f.c.RzButton46->userClick();
  f.c.TrackBar1->userSetPosition(150);
  f.c.RzButton6->userClick();
  from.on[0] ^= 1;
  from.masterVolume = 150;
  from.polarity[3] ^= 1;
  return from;
}

// The device holds exactly what the editor shows.
inline void expectDeviceShows(FormFixture& fx, const ParamModel& expected, int id = 1) {
  EXPECT_EQ(fx.f().model, expected);
  EXPECT_EQ(fx.line.device(id)->currentGroup, encodeImage(expected));
}

}  // namespace audiodsp::testing
