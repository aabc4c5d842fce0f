#pragma once
// A request to the API under /api/v1, read: which resource, which line and device, and a body checked
// whole. Everything a request can get wrong is answered here, before any line or device is looked at:
// an unknown path or method, a malformed body, an unknown parameter key, a value that does not read,
// or one out of range (unless clamping was asked for).
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "daemon/http_server.h"

namespace audiodsp {

// Parameter keys and their values as text, in the order given.
using ApiValues = std::vector<std::pair<std::string, std::string>>;

struct ApiCall {
  enum class Kind {
    Lines,         // GET /lines
    Devices,       // GET /devices
    Device,        // GET /devices/{line}/{id}
    SetValues,     // PATCH /devices/{line}/{id}
    Presets,       // GET …/presets
    Recall,        // POST …/presets/{n}/recall
    StorePreset,   // PUT …/presets/{n}
    BackupGroup,   // GET …/backup/group
    BackupBank,    // GET …/backup/bank
    RestoreGroup,  // PUT …/restore/group
    RestoreBank,   // PUT …/restore/bank
    OpenApi,       // GET /openapi.json
  };
  Kind kind = Kind::Lines;
  std::string line;  // as the path names it: a COM name, or a line's path or URL
  int id = 0;        // 1..255
  bool refresh = false;  // ?refresh=1: read the device before answering
  bool clamp = false;    // ?clamp=1: values out of range are brought into it
  // SetValues: key and value as text, in the body's order, each read and in range (or clamped).
  ApiValues values;
  int preset = 0;    // 1..8
  std::string name;  // StorePreset
  std::string body;  // RestoreGroup, RestoreBank: the file's text
};

// The call a request makes, or the error answer it gets.
std::variant<ApiCall, HttpResponse> readApiRequest(const HttpRequest& request);

// A whole decimal number low..high and nothing else ("7", not "+7", "07x" or ""): an ID, a preset, a port.
std::optional<int> numberIn(const std::string& text, int low, int high);

// The values of a PATCH's body, a JSON object of parameter keys and values (as the MQTT bridge's `set`
// takes them too): each key known, each value read and in range (clamped when `clamp`), appended to
// `values`; or the error answer, with nothing appended that is to be used.
std::optional<HttpResponse> readValuesBody(const std::string& body, bool clamp, ApiValues& values);
// The same for an object already parsed.
std::optional<HttpResponse> readValuesObject(const nlohmann::json& doc, bool clamp, ApiValues& values);

}  // namespace audiodsp
