// The API's reading of requests: any method, path, query and body is answered as a call or as an
// error with a JSON body; a call names a device 1..255 and a preset 1..8 where it names them; the
// values of a PATCH are known keys whose texts read, in range unless clamping was asked for, and
// they apply to a group that encodes; a restore's body is checked as a file is.
//
// An input is a method byte, then the path, the query ("k=v&k=v") and the body, the first two ended
// by a NUL byte.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "client/operations.h"
#include "daemon/api_request.h"
#include "fuzz/fuzz_input.h"
#include "model/group_image.h"
#include "model/param_table.h"

namespace audiodsp::fuzz {
namespace {

std::string_view cut(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return piece;
}

HttpRequest requestOf(std::string_view input) {
  static const char* const kMethods[] = {"GET", "PATCH", "POST", "PUT", "DELETE", "HEAD"};
  HttpRequest r;
  r.method = kMethods[input.empty() ? 0 : static_cast<uint8_t>(input[0]) % 6];
  std::string_view rest = input.empty() ? input : input.substr(1);
  r.path = std::string(cut(rest));
  std::string_view query = cut(rest);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (!pair.substr(0, eq).empty())
      r.query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  r.body = std::string(rest);
  return r;
}

void route(std::string_view input) {
  const HttpRequest request = requestOf(input);
  const auto read = readApiRequest(request);
  if (const auto* error = std::get_if<HttpResponse>(&read)) {
    check(error->status == 400 || error->status == 404 || error->status == 405 || error->status == 422,
          "a refused request is 400, 404, 405 or 422");
    const auto doc = nlohmann::json::parse(error->body, nullptr, false);
    check(doc.is_object() && doc.contains("error") && doc["error"].is_string(), "an error is {\"error\": text}");
    return;
  }
  const ApiCall& call = std::get<ApiCall>(read);
  using Kind = ApiCall::Kind;
  const bool device = call.kind != Kind::Lines && call.kind != Kind::Devices && call.kind != Kind::OpenApi;
  check(!device || (call.id >= 1 && call.id <= 255 && !call.line.empty()), "a device call names a line and an ID");
  if (call.kind == Kind::Recall || call.kind == Kind::StorePreset)
    check(call.preset >= 1 && call.preset <= 8, "a preset is 1..8");
  if (call.kind == Kind::SetValues) {
    check(!call.values.empty(), "a PATCH sets something");
    DeviceParams params;
    for (const auto& [key, text] : call.values) {
      const ParamInput in = readParam(key, text);
      check(in.key.has_value(), "a PATCH's key and value read");
      check(call.clamp || !in.clamped, "a value out of range is set only when clamping was asked for");
      check(setParam(params, key, text).ok, "a PATCH's value sets");
    }
    (void)encodeImage(params.group);
  }
  if (call.kind == Kind::RestoreGroup || call.kind == Kind::RestoreBank) {
    const FileLines file = fileLinesOf(call.body);
    std::string text;
    std::vector<std::string> lines;
    const Outcome o = call.kind == Kind::RestoreGroup ? checkGroupLines("body", file, text)
                                                      : checkBankLines("body", file, lines);
    check(o.ok() || o.failure == Failure::File, "a restore's body is a file or a damaged one");
    if (o.ok() && call.kind == Kind::RestoreGroup) check(imageFromText(text).has_value(), "a checked group decodes");
  }
}

}  // namespace
}  // namespace audiodsp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  audiodsp::fuzz::route(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
