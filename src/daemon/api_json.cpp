/*
 * Turns what the daemon knows of a device into JSON for the API's answers and events, and writes
 * documents out as text; deviceJson is statusJson with the line, ID and online flag in front.
 */
#include "daemon/api_json.h"

#include <ctime>

namespace audiodsp {

using json = nlohmann::json;

std::string jsonText(const json& doc) {
  // Compact with no indent; bytes that are not valid UTF-8 are replaced instead of making dump
  // throw.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

std::string isoUtc(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

json statusJson(const KnownDevice& device, const std::optional<StatusReport>& report) {
  json out{{"temperature", nullptr}, {"temperature_c", nullptr}, {"threshold_c", nullptr},
           {"attenuation_db", nullptr}, {"last_preset", nullptr}, {"last_seen", nullptr}};
  if (report) {
    out["temperature"] = report->temperature;
    out["temperature_c"] = report->temperatureC;
    out["threshold_c"] = report->thresholdC;
    out["attenuation_db"] = report->attenuationDb;
    // A preset number of 0 or less leaves the field null.
    if (report->lastPreset > 0) out["last_preset"] = report->lastPreset;
  }
  // A lastSeenMicros of zero marks a device never heard from; the time shown is taken from
  // lastSeen.
  if (device.lastSeenMicros != 0) out["last_seen"] = isoUtc(device.lastSeen);
  return out;
}

json deviceJson(const std::string& line, const KnownDevice& device, const std::optional<StatusReport>& report) {
  json out{{"line", line}, {"id", device.id}, {"online", device.online}};
  out.update(statusJson(device, report));
  return out;
}

json presetsJson(const std::vector<PresetEntry>& presets) {
  json list = json::array();
  for (const PresetEntry& p : presets) list.push_back({{"slot", p.slot}, {"name", p.name}});
  return list;
}

}  // namespace audiodsp
