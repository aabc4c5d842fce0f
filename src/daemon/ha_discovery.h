#pragma once
// Home Assistant's MQTT discovery for the devices audiodspd publishes: one retained config per entity
// under homeassistant/COMPONENT/NODE/OBJECT/config. Home Assistant then shows one device per amplifier
// (reached through the daemon, its via_device) with its temperature and attenuation, the three output
// gains and the master volume as numbers, the mutes (the volume's "Mute" position as one more switch) and
// the presets as a select, each available while both the daemon and the device are online.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace audiodsp {

inline constexpr const char* kDiscoveryPrefix = "homeassistant";
// Home Assistant says "online" here when it starts; every config is published again then.
inline constexpr const char* kDiscoveryStatusTopic = "homeassistant/status";

struct DiscoveryConfig {
  std::string topic;
  nlohmann::json config;
};

// The daemon's own device: its connection to the broker as a binary sensor. `base` is PREFIX/NAME.
DiscoveryConfig daemonDiscovery(const std::string& base, const std::string& name);

// One amplifier. `base` is PREFIX/NAME, `deviceTopic` its PREFIX/NAME/LINE/ID; `presets` the names of
// presets 1..8 as the device holds them, when known.
struct DiscoveredDevice {
  std::string base, name, line, deviceTopic;
  int id = 0;
  std::optional<std::vector<std::string>> presets;
};
std::vector<DiscoveryConfig> deviceDiscovery(const DiscoveredDevice& device);

// The options of the preset select: "N" or "N: NAME".
std::vector<std::string> presetOptions(const std::optional<std::vector<std::string>>& names);

}  // namespace audiodsp
