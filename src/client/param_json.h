#pragma once
// Parameter values as JSON, the one shape `audiodspctl get --json`, the daemon's API and its events
// share: numbers in the table's unit, list choices as their text, on/off as booleans. The master
// volume is a number for scripts; its "Mute" position is null there and a flag of its own,
// "main.volume.mute".
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/param_table.h"

namespace audiodsp {

inline constexpr const char* kVolumeMuteKey = "main.volume.mute";

nlohmann::json paramJson(const ParamValue& value);
// The keys' values (every key when `keys` is empty), with main.volume.mute beside main.volume.
nlohmann::json paramValuesJson(const DeviceParams& params, const std::vector<std::string>& keys = {});

}  // namespace audiodsp
