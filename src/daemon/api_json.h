#pragma once
// The JSON the API answers with and its events carry, from what the daemon knows of a device.
#include <nlohmann/json.hpp>
#include <string>

#include "client/operations.h"
#include "daemon/device_state.h"

namespace audiodsp {

// A document as sent: bytes that are not UTF-8 (a device's names may hold any) are replaced.
std::string jsonText(const nlohmann::json& doc);

// The status fields of GET /devices: "temperature" ("34 °C"), "temperature_c", "threshold_c",
// "attenuation_db", "last_preset" (null when none was loaded), "last_seen" (ISO 8601, UTC); null for
// what is not known yet.
nlohmann::json statusJson(const KnownDevice& device, const std::optional<StatusReport>& report);
// One device of GET /devices: line, id, online and the status fields.
nlohmann::json deviceJson(const std::string& line, const KnownDevice& device,
                          const std::optional<StatusReport>& report);
// [{"slot": 1, "name": "…"}, …]
nlohmann::json presetsJson(const std::vector<PresetEntry>& presets);

}  // namespace audiodsp
