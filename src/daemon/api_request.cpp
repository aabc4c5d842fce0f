/*
 * Reads a request under /api/v1 into an ApiCall, or into the error answer it gets instead, both
 * carried in one variant. readApiRequest checks the prefix, takes the refresh and clamp flags from
 * the query, matches the fixed resources, and otherwise splits a /devices/ path into segments to
 * find the line and ID. deviceCall then picks the call's kind by the path's suffix and the method,
 * and reads a PATCH body through readValuesBody or a preset's name through readPresetName.
 * readValuesObject appends each key as it goes, so after an error `values` may already hold the
 * keys read before it.
 */
#include "daemon/api_request.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "model/param_table.h"

namespace audiodsp {
namespace {

using json = nlohmann::json;
using Kind = ApiCall::Kind;
constexpr std::string_view kPrefix = "/api/v1";
constexpr const char* kVolumeMuteKey = "main.volume.mute";

// Splits at every slash and keeps empty segments: "a//b/" gives "a", "", "b", "". The last substr
// runs to npos, taking the rest of the path.
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t slash = path.find('/', from);
    out.emplace_back(path.substr(from, slash - from));
    if (slash == std::string_view::npos) return out;
    from = slash + 1;
  }
}

bool flagIn(const std::map<std::string, std::string>& query, const std::string& name) {
  const auto it = query.find(name);
  // "1", "true" or an empty value set the flag; "0", "yes" or an absent name do not.
  return it != query.end() && (it->second == "1" || it->second == "true" || it->second.empty());
}

HttpResponse keyErrorResponse(unsigned status, const std::string& key, const std::string& text) {
  return {status, "application/json", json{{"error", text}, {"key", key}}.dump(-1, ' ', false,
                                                                                 json::error_handler_t::replace)};
}

// A JSON value as the text audiodspctl's set would take for it: numbers in plain decimals (the
// parameter reader takes no exponent), flags as true/false, texts as they are.
std::optional<std::string> valueText(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  char buffer[400];
  // Fixed format never writes an exponent: 1e3 gives "1000" and 0.5 gives "0.5". If the text does
  // not fit the buffer, the value is refused.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

// Three decimals, so range bounds show without binary noise: -40.00049 gives -40.
double rounded(double v) {
  return std::round(v * 1000) / 1000;
}

}  // namespace

std::optional<HttpResponse> readValuesBody(const std::string& body, bool clamp, ApiValues& values) {
  // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return jsonError(400, "the body must be a JSON object of parameter keys and values");
  return readValuesObject(doc, clamp, values);
}

std::optional<HttpResponse> readValuesObject(const nlohmann::json& doc, bool clamp, ApiValues& values) {
  // An empty object is refused, so a PATCH always sets something.
  if (doc.empty()) return jsonError(400, "no values to set");
  for (const auto& [key, value] : doc.items()) {
    std::string text;
    // true appends main.volume as "Mute"; false appends nothing itself, and only passes when the
    // same object sets main.volume, whose own entry then does the unmuting.
    if (key == kVolumeMuteKey) {
      // The master volume's "Mute" position, as GET shows it; unmuting needs a volume to go to.
      if (!value.is_boolean()) return keyErrorResponse(400, key, std::string(key) + ": true or false");
      if (!value.get<bool>()) {
        if (!doc.contains("main.volume") || doc["main.volume"].is_null())
          return keyErrorResponse(400, key, std::string(key) + ": false needs a main.volume to go to");
        continue;
      }
      values.emplace_back("main.volume", "Mute");
      continue;
    }
    // An unknown key is refused before its value is looked at; keyError's non-empty text is the
    // reason.
    if (const std::string why = keyError(key); !why.empty()) return keyErrorResponse(400, key, why);
    if (key == "main.volume" && value.is_null()) {
      text = "Mute";
    } else if (const auto t = valueText(value)) {
      text = *t;
    } else {
      return keyErrorResponse(400, key, key + ": a number, a text or true/false");
    }
    // A key left empty in the result means the text did not read; in.error says why.
    const ParamInput in = readParam(key, text);
    if (!in.key) return keyErrorResponse(400, key, in.error);
    // Out of range without ?clamp=1 is 422 with the bounds. With clamping, the text appended is
    // the one given, not the clamped value.
    if (in.clamped && !clamp) {
      const ParamRange& r = *in.clamped;
      // "high.gain: 20 dB is out of range (-40 .. 12 dB)", without what clamping would make of it.
      json error{{"error", in.warning.substr(0, in.warning.rfind(", set to"))},
                 {"key", key},
                 {"min", rounded(r.low)},
                 {"max", rounded(r.high)}};
      // The unit is added only when the parameter has one.
      if (!r.unit.empty()) error["unit"] = r.unit;
      return HttpResponse{422, "application/json", error.dump(-1, ' ', false, json::error_handler_t::replace)};
    }
    values.emplace_back(key, text);
  }
  return std::nullopt;
}

namespace {

std::optional<HttpResponse> readPresetName(const std::string& body, ApiCall& call) {
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("name") || !doc["name"].is_string())
    return jsonError(400, "the body must be {\"name\": \"...\"}");
  // Any string is taken as the name, the empty one included.
  call.name = doc["name"].get<std::string>();
  return std::nullopt;
}

HttpResponse wrongMethod(const HttpRequest& request, const char* allowed) {
  // For example "DELETE /api/v1/lines: only GET".
  return jsonError(405, request.method + " " + request.path + ": only " + allowed);
}

// The part of a device's path after its ID, and the methods it takes.
std::variant<ApiCall, HttpResponse> deviceCall(const HttpRequest& request, std::vector<std::string> tail,
                                               ApiCall call) {
  const std::string& m = request.method;
  // No suffix: GET reads the device, PATCH sets values from the body, using the clamp flag taken
  // from the query.
  if (tail.empty()) {
    if (m == "GET") {
      call.kind = Kind::Device;
      return call;
    }
    if (m != "PATCH") return wrongMethod(request, "GET and PATCH");
    call.kind = Kind::SetValues;
    if (auto error = readValuesBody(request.body, call.clamp, call.values)) return *error;
    return call;
  }
  if (tail.size() == 1 && tail[0] == "presets") {
    if (m != "GET") return wrongMethod(request, "GET");
    call.kind = Kind::Presets;
    return call;
  }
  // Backups are GET and restores are PUT; a restore's body is kept whole and checked later, when
  // the call is carried out.
  if (tail.size() == 2 && (tail[0] == "backup" || tail[0] == "restore") && (tail[1] == "group" || tail[1] == "bank")) {
    const bool group = tail[1] == "group";
    if (tail[0] == "backup") {
      if (m != "GET") return wrongMethod(request, "GET");
      call.kind = group ? Kind::BackupGroup : Kind::BackupBank;
      return call;
    }
    if (m != "PUT") return wrongMethod(request, "PUT");
    call.kind = group ? Kind::RestoreGroup : Kind::RestoreBank;
    call.body = request.body;
    return call;
  }
  // presets/{n} is PUT, storing a name, and presets/{n}/recall is POST. A third segment other than
  // "recall" fails this test and ends at the 404 below.
  if ((tail.size() == 2 || (tail.size() == 3 && tail[2] == "recall")) && tail[0] == "presets") {
    const auto n = numberIn(tail[1], 1, 8);
    // A preset number outside 1..8 is a resource that does not exist, hence 404 rather than 400.
    if (!n) return jsonError(404, "no preset " + tail[1] + ": presets are 1..8");
    call.preset = *n;
    if (tail.size() == 3) {
      if (m != "POST") return wrongMethod(request, "POST");
      call.kind = Kind::Recall;
      return call;
    }
    if (m != "PUT") return wrongMethod(request, "PUT");
    call.kind = Kind::StorePreset;
    if (auto error = readPresetName(request.body, call)) return *error;
    return call;
  }
  return jsonError(404, "no such resource: " + request.path);
}

// The suffixes a device's path may have, by how many segments they take.
bool knownTail(const std::vector<std::string>& tail) {
  if (tail.empty()) return true;
  if (tail[0] == "presets") return tail.size() <= 3;
  return tail.size() == 2 && (tail[0] == "backup" || tail[0] == "restore");
}

}  // namespace

std::optional<int> numberIn(const std::string& text, int low, int high) {
  int n = 0;
  // from_chars takes no sign, space or prefix, and fails on empty text or a number too big for
  // int; the end check refuses trailing characters.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
  return n;
}

std::variant<ApiCall, HttpResponse> readApiRequest(const HttpRequest& request) {
  const std::string_view path = request.path;
  // The prefix must end the path or be followed by '/': "/api/v1x" is refused. "/api/v1" alone
  // leaves an empty rest, which matches nothing below and gets 404.
  if (!path.starts_with(kPrefix) || (path.size() > kPrefix.size() && path[kPrefix.size()] != '/'))
    return jsonError(404, "no such resource: " + request.path);
  const std::string rest(path.substr(kPrefix.size()));
  ApiCall call;
  call.refresh = flagIn(request.query, "refresh");
  call.clamp = flagIn(request.query, "clamp");
  // Exact matches only: "/devices/" with its slash goes on to the device paths below.
  for (const auto& [resource, kind] :
       {std::pair{"/lines", Kind::Lines}, {"/devices", Kind::Devices}, {"/openapi.json", Kind::OpenApi}}) {
    if (rest != resource) continue;
    if (request.method != "GET") return wrongMethod(request, "GET");
    call.kind = kind;
    return call;
  }
  if (!rest.starts_with("/devices/")) return jsonError(404, "no such resource: " + request.path);
  // /devices/{line}/{id}[/…]: a line's path or URL may hold slashes of its own, so the ID is found
  // from the end, as the segment before the longest suffix this API knows.
  const std::vector<std::string> segments = segmentsOf(std::string_view(rest).substr(9));
  // Tries the longest suffix first, down to none. For "/devices//dev/ttyUSB0/7" the segments are
  // "", "dev", "ttyUSB0", "7": suffix 3 puts the ID at index 0 and is skipped, suffixes 2 and 1
  // are not known tails, and suffix 0 takes "7" as the ID with line "/dev/ttyUSB0".
  for (size_t suffix = std::min<size_t>(3, segments.size() - 1) + 1; suffix-- > 0;) {
    const size_t at = segments.size() - 1 - suffix;
    // An ID in the first segment would leave no segment for the line.
    if (at == 0) continue;
    const std::vector<std::string> tail(segments.begin() + static_cast<long>(at) + 1, segments.end());
    if (!knownTail(tail)) continue;
    const auto id = numberIn(segments[at], 1, 255);
    // A segment that is not 1..255 is not the ID, so a shorter suffix is tried.
    if (!id) continue;
    // Rejoins the line's segments with the slashes the split removed; a leading empty segment
    // gives back the leading slash.
    for (size_t i = 0; i < at; ++i) call.line += (i ? "/" : "") + segments[i];
    call.id = *id;
    return deviceCall(request, tail, std::move(call));
  }
  return jsonError(404, "no such resource: " + request.path + " (devices are /devices/LINE/ID, ID 1..255)");
}

}  // namespace audiodsp
