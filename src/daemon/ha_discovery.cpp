/*
 * Builds the retained Home Assistant MQTT discovery configs for the daemon itself and for each
 * amplifier it publishes. deviceDiscovery gathers Entity values from two sensors, the numberOf and
 * muteSwitch helpers and an inline preset select. It then stamps each one with the same unique_id
 * scheme, device block, availability pair and qos. Each becomes a DiscoveryConfig whose topic is
 * prefix/component/node/object/config. idOf turns topics into node IDs, so the daemon's node and
 * each amplifier's via_device come out equal for the same base. presetOptions supplies the option
 * strings that both the select's list and its value_template index into.
 */
#include "daemon/ha_discovery.h"

#include "model/param_table.h"

namespace audiodsp {
namespace {

using json = nlohmann::json;

// Node and object IDs take letters, digits, '_' and '-' only.
std::string idOf(const std::string& text) {
  // Each byte outside the kept set becomes one '_', so "pre/living room" gives "pre_living_room";
  // a multibyte UTF-8 character turns into several '_'.
  std::string id = text;
  for (char& c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) c = '_';
  }
  return id;
}

// One discovery config before the shared fields are added; component picks the topic's second
// segment and the entity kind Home Assistant creates.
struct Entity {
  const char* component;
  std::string object;  // object ID, also the tail of the unique ID
  json fields;
};

// A boolean value of the state as a switch's ON/OFF, set by a message of that key.
Entity muteSwitch(const std::string& object, const std::string& title, const std::string& key,
                  const std::string& deviceTopic) {
  return {"switch", object,
          {{"name", title},
           {"icon", "mdi:volume-off"},
           {"state_topic", deviceTopic + "/state"},
           {"value_template", "{{ 'ON' if value_json['" + key + "'] else 'OFF' }}"},
           {"state_on", "ON"},
           {"state_off", "OFF"},
           {"command_topic", deviceTopic + "/set"},
           {"payload_on", json{{key, true}}.dump()},
           {"payload_off", json{{key, false}}.dump()}}};
}

// A number of the state, set by a message of that key; a null value ("Mute") shows as unknown through
// the default payload_reset "None".
Entity numberOf(const std::string& object, const std::string& title, const std::string& key,
                const std::string& deviceTopic) {
  // The key must name a parameter of the table that has a range; both lookups are dereferenced as
  // they come back.
  const ParamRange range = *paramRange(*findParam(key));
  // For key "high.gain" and a slider value of 3, the command_template sends {"high.gain": 3} to
  // deviceTopic/set.
  return {"number", object,
          {{"name", title},
           {"icon", "mdi:tune-vertical"},
           {"state_topic", deviceTopic + "/state"},
           {"value_template", "{{ value_json['" + key + "'] }}"},
           {"command_topic", deviceTopic + "/set"},
           {"command_template", "{\"" + key + "\": {{ value }}}"},
           {"min", range.low},
           {"max", range.high},
           {"step", range.step},
           {"unit_of_measurement", range.unit},
           {"mode", "slider"}}};
}

}  // namespace

std::vector<std::string> presetOptions(const std::optional<std::vector<std::string>>& names) {
  std::vector<std::string> options;
  // Always exactly eight options; names past the eighth are ignored, and a missing list, a short
  // list or an empty name gives the bare number, so {"Jazz", ""} yields "1: Jazz", "2", "3" … "8".
  for (int n = 1; n <= 8; ++n) {
    const std::string name = names && static_cast<size_t>(n) <= names->size() ? (*names)[static_cast<size_t>(n - 1)] : "";
    options.push_back(name.empty() ? std::to_string(n) : std::to_string(n) + ": " + name);
  }
  return options;
}

DiscoveryConfig daemonDiscovery(const std::string& base, const std::string& name) {
  // This node must equal the root that deviceDiscovery computes from the same base, or the
  // amplifiers' via_device would point at no device.
  const std::string node = idOf(base);
  return {std::string(kDiscoveryPrefix) + "/binary_sensor/" + node + "/broker/config",
          {{"name", "Broker connection"},
           {"unique_id", node + "_broker"},
           {"device_class", "connectivity"},
           {"entity_category", "diagnostic"},
           {"state_topic", base + "/availability"},
           {"payload_on", "online"},
           {"payload_off", "offline"},
           {"qos", 1},
           {"device", {{"identifiers", json::array({node})}, {"name", "audiodspd " + name}, {"model", "audiodspd"}}}}};
}

std::vector<DiscoveryConfig> deviceDiscovery(const DiscoveredDevice& d) {
  const std::string& topic = d.deviceTopic;
  std::vector<Entity> entities = {
      {"sensor", "temperature",
       {{"name", "Temperature"},
        {"device_class", "temperature"},
        {"state_class", "measurement"},
        {"unit_of_measurement", "°C"},
        {"state_topic", topic + "/status"},
        {"value_template", "{{ value_json.temperature_c }}"}}},
      {"sensor", "attenuation",
       {{"name", "Attenuation"},
        {"icon", "mdi:volume-minus"},
        {"state_class", "measurement"},
        {"unit_of_measurement", "dB"},
        {"state_topic", topic + "/status"},
        {"value_template", "{{ value_json.attenuation_db }}"}}},
  };
  // Three outputs give six entities, for example object "mid_gain" on key "mid.gain" and object
  // "mid_mute" on key "mid.mute".
  for (const auto& [output, title] : {std::pair{"high", "High"}, {"mid", "Mid"}, {"low", "Low"}}) {
    const std::string o = output, t = title;
    entities.push_back(numberOf(o + "_gain", t + " gain", o + ".gain", topic));
    entities.push_back(muteSwitch(o + "_mute", t + " mute", o + ".mute", topic));
  }
  entities.push_back(numberOf("volume", "Master volume", "main.volume", topic));
  // Master volume mute reads and sets its own key, main.volume.mute, next to the main.volume
  // number.
  entities.push_back(muteSwitch("volume_mute", "Master volume mute", "main.volume.mute", topic));

  // The last preset (1..8) as its option; none recalled yet shows as unknown.
  const std::vector<std::string> options = presetOptions(d.presets);
  // With last_preset 3 the template picks o[2], an exact option string such as "3: Jazz", which
  // Home Assistant needs to match; 0 or a missing value gives None. The command_template cuts "3:
  // Jazz" at ':' and sends {"preset": 3}, and a bare "3" works the same way.
  entities.push_back({"select", "preset",
                      {{"name", "Preset"},
                       {"icon", "mdi:playlist-music"},
                       {"options", options},
                       {"state_topic", topic + "/status"},
                       {"value_template", "{% set o = " + json(options).dump() +
                                              " %}{{ o[value_json.last_preset - 1] if value_json.last_preset "
                                              "else None }}"},
                       {"command_topic", topic + "/preset/recall"},
                       {"command_template", "{\"preset\": {{ value.split(':')[0] | int }}}"}}});

  const std::string root = idOf(d.base);
  // For example deviceTopic "pre/home/a/2" gives node "pre_home_a_2", distinct per line and ID.
  const std::string node = idOf(d.deviceTopic);
  const json device = {{"identifiers", json::array({node})},
                       {"name", d.name + " " + d.line + " ID " + std::to_string(d.id)},
                       {"model", "DSP amplifier"},
                       {"via_device", root}};
  // Availability lists the daemon's topic and the device's topic, so an amplifier's entities also
  // go unavailable when the daemon itself drops off the broker.
  const json availability = json::array({{{"topic", d.base + "/availability"}}, {{"topic", topic + "/availability"}}});
  std::vector<DiscoveryConfig> configs;
  for (Entity& e : entities) {
    // Object IDs differ within one device and nodes differ between devices, so each unique_id is
    // distinct.
    e.fields["unique_id"] = node + "_" + e.object;
    e.fields["device"] = device;
    e.fields["availability"] = availability;
    // "all" keeps an entity available only while both availability topics report online.
    e.fields["availability_mode"] = "all";
    e.fields["qos"] = 1;
    // The fields are moved, since the entities are not used after this loop.
    configs.push_back({std::string(kDiscoveryPrefix) + "/" + e.component + "/" + node + "/" + e.object + "/config",
                       std::move(e.fields)});
  }
  return configs;
}

}  // namespace audiodsp
