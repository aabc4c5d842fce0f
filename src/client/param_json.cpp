/*
 * Turns parameter values into JSON, numbers as numbers, flags as booleans and list choices as
 * strings; paramValuesJson gathers them per key through getParam.
 */
#include "client/param_json.h"

namespace audiodsp {

nlohmann::json paramJson(const ParamValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  return std::get<std::string>(value);
}

nlohmann::json paramValuesJson(const DeviceParams& params, const std::vector<std::string>& keys) {
  nlohmann::json values = nlohmann::json::object();
  for (const std::string& k : keys.empty() ? paramKeys() : keys) {
    const std::optional<ParamValue> v = getParam(params, k);
    // Keys that getParam cannot parse are skipped, not reported.
    if (!v) continue;
    values[k] = paramJson(*v);
    if (k == "main.volume") {
      // getParam gives main.volume as a string only at position 0 ("Mute"). That position becomes
      // null with the mute flag true, and any level sets the flag false.
      const bool muted = std::holds_alternative<std::string>(*v);
      if (muted) values[k] = nullptr;
      values[kVolumeMuteKey] = muted;
    }
  }
  return values;
}

}  // namespace audiodsp
