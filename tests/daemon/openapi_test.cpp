// The OpenAPI document built into the daemon: it is JSON, it describes every route and error of the
// API, and every reference in it leads somewhere.
#include "daemon/openapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace audiodsp {
namespace {

using nlohmann::json;

// at(node, key), or null when node has no such key (a const json's [] must not be asked for one it lacks).
const json& at(const json& node, const std::string& key) {
  // Returned by reference, so it has to outlive the call; one shared null serves every missing
  // key.
  static const json none;
  return node.is_object() && node.contains(key) ? node.at(key) : none;
}

// node[i], or null when node is no array that long.
const json& at(const json& node, size_t i) {
  // Same shared-null trick as the key lookup, for an index past the end or a node that is no
  // array.
  static const json none;
  return node.is_array() && i < node.size() ? node.at(i) : none;
}

const json& document() {
  // With no callback and exceptions off, text that is not JSON gives a discarded value instead of
  // throwing, which the first test checks; the document is parsed once and shared by all tests.
  static const json doc = json::parse(kOpenApiJson, nullptr, false);
  return doc;
}

// "#/components/schemas/Values" -> that node; nullptr when there is none.
const json* resolve(const std::string& ref) {
  // Only references within this document resolve; one pointing to another file or URL gives
  // nullptr.
  if (ref.rfind("#/", 0) != 0) return nullptr;
  const json& doc = document();
  // Dropping the leading '#' leaves a JSON pointer, e.g. "/components/schemas/Values".
  const json::json_pointer pointer(ref.substr(1));
  // Checking with contains first keeps at() from throwing on a pointer that leads nowhere.
  return doc.contains(pointer) ? &doc.at(pointer) : nullptr;
}

// Follows a chain of $ref to the first node that has none; an unresolved reference returns the
// $ref object itself, so later lookups on it find nothing.
const json& followed(const json& node) {
  if (node.is_object() && node.contains("$ref")) {
    const json* target = resolve(at(node, "$ref").get<std::string>());
    if (target) return followed(*target);
  }
  return node;
}

// A set keeps each reference once, however many places use it; both objects and arrays are walked
// to any depth.
void collectRefs(const json& node, std::set<std::string>& refs) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "$ref" && value.is_string()) refs.insert(value.get<std::string>());
      // Recursion goes on after a $ref is recorded, so references nested anywhere in the value are
      // also found.
      collectRefs(value, refs);
    }
  } else if (node.is_array()) {
    for (const json& item : node) collectRefs(item, refs);
  }
}

TEST(OpenApiDocument, IsJsonOfOpenApi303UnderApiV1) {
  const json& doc = document();
  ASSERT_FALSE(doc.is_discarded()) << "kOpenApiJson is not JSON";
  EXPECT_EQ(doc.value("openapi", ""), "3.0.3");
  ASSERT_TRUE(doc.contains("servers"));
  EXPECT_EQ(at(at(doc, "servers"), 0).value("url", ""), "/api/v1");
  const json& bearer = at(at(at(doc, "components"), "securitySchemes"), "bearer");
  EXPECT_EQ(bearer.value("type", ""), "http");
  EXPECT_EQ(bearer.value("scheme", ""), "bearer");
}

TEST(OpenApiDocument, EveryReferenceLeadsToADefinition) {
  std::set<std::string> refs;
  collectRefs(document(), refs);
  // The lower bound keeps the check below from passing trivially on a document with almost no
  // references.
  EXPECT_GT(refs.size(), 10u);
  for (const std::string& ref : refs) EXPECT_NE(resolve(ref), nullptr) << ref;
}

// Every route and the statuses it must document, besides 401 and 403 which every one but the events'
// has.
TEST(OpenApiDocument, DescribesEveryRouteWithItsStatuses) {
  const struct {
    const char* method;
    const char* path;
    std::set<std::string> statuses;
  } routes[] = {
      {"get", "/lines", {"200", "404", "405"}},
      {"get", "/devices", {"200", "405"}},
      {"get", "/devices/{line}/{id}", {"200", "400", "404", "409", "502", "503", "504"}},
      {"patch", "/devices/{line}/{id}", {"200", "400", "404", "409", "413", "422", "502", "503", "504"}},
      {"get", "/devices/{line}/{id}/presets", {"200", "404", "503", "504"}},
      {"post", "/devices/{line}/{id}/presets/{n}/recall", {"200", "404", "409", "503", "504"}},
      {"put", "/devices/{line}/{id}/presets/{n}", {"200", "400", "409", "413", "422", "503", "504"}},
      {"get", "/devices/{line}/{id}/backup/group", {"200", "409", "503", "504"}},
      {"get", "/devices/{line}/{id}/backup/bank", {"200", "409", "503", "504"}},
      {"put", "/devices/{line}/{id}/restore/group", {"200", "409", "413", "422", "503", "504"}},
      {"put", "/devices/{line}/{id}/restore/bank", {"200", "409", "413", "422", "503", "504"}},
      {"get", "/openapi.json", {"200"}},
      {"get", "/events", {"101", "403"}},
  };
  const json& paths = at(document(), "paths");
  for (const auto& r : routes) {
    SCOPED_TRACE(std::string(r.method) + " " + r.path);
    ASSERT_TRUE(paths.contains(r.path));
    ASSERT_TRUE(at(paths, r.path).contains(r.method));
    const json& operation = at(at(paths, r.path), r.method);
    std::set<std::string> statuses = r.statuses;
    // For /events, 403 is already in its list, so only 401 is left out there.
    if (std::string(r.path) != "/events") statuses.insert({"401", "403"});
    for (const std::string& status : statuses) {
      ASSERT_TRUE(at(operation, "responses").contains(status)) << status;
      const json& response = followed(at(at(operation, "responses"), status));
      EXPECT_TRUE(response.contains("description")) << status;
      // Every error answers JSON with an "error".
      if (status >= "400") {
        const json& schema = followed(at(at(at(response, "content"), "application/json"), "schema"));
        const json& oneOf = at(schema, "oneOf");
        // With a oneOf, the last alternative is taken as the shape that carries "error".
        const json& shape = oneOf.empty() ? schema : followed(at(oneOf, oneOf.size() - 1));
        EXPECT_TRUE(at(shape, "properties").contains("error")) << status;
      }
    }
    // Each {name} of the path is a parameter of the operation.
    std::set<std::string> declared;
    // A missing "parameters" counts as an empty array, so a templated path then fails the check
    // below.
    for (const json& p : operation.value("parameters", json::array()))
      if (followed(p).value("in", "") == "path") declared.insert(followed(p).value("name", ""));
    const std::string path = r.path;
    // For "/devices/{line}/{id}", the braces open at 9 and 16, giving "line" and then "id".
    for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{', open + 1)) {
      // The name's length is the distance from '{' to the next '}', less one.
      const std::string name = path.substr(open + 1, path.find('}', open) - open - 1);
      EXPECT_TRUE(declared.count(name)) << "{" << name << "} is no parameter";
    }
  }
  // Nothing beyond the routes above.
  EXPECT_EQ(paths.size(), std::size(routes) - 1);  // two methods on /devices/{line}/{id}
}

TEST(OpenApiDocument, OutOfRangeNamesTheKeyAndItsRange) {
  const json& patch = at(at(at(document(), "paths"), "/devices/{line}/{id}"), "patch");
  const json& response = followed(at(at(patch, "responses"), "422"));
  // The range error, first of the shapes a 422 may have.
  const json& shapes = followed(at(at(at(response, "content"), "application/json"), "schema"));
  // Without a oneOf, the schema itself must be the range error.
  const json& schema = shapes.contains("oneOf") ? followed(at(at(shapes, "oneOf"), 0)) : shapes;
  const json& required = at(schema, "required");
  for (const char* field : {"error", "key", "min", "max"}) {
    EXPECT_TRUE(at(schema, "properties").contains(field)) << field;
    EXPECT_NE(std::find(required.begin(), required.end(), field), required.end()) << field;
  }
  std::set<std::string> query;
  for (const json& p : at(patch, "parameters"))
    if (followed(p).value("in", "") == "query") query.insert(followed(p).value("name", ""));
  // The patch takes exactly one query parameter, named "clamp".
  EXPECT_EQ(query, (std::set<std::string>{"clamp"}));
}

TEST(OpenApiDocument, EventsListEveryMessageType) {
  const json& events = at(at(at(document(), "paths"), "/events"), "get");
  std::set<std::string> types;
  // Each server message may be a $ref; its "type" enum values are pooled across all of them.
  for (const json& message : at(at(events, "x-messages"), "server")) {
    const json& schema = followed(message);
    // For an allOf schema, the first part is the one expected to hold "type".
    const json& shape = schema.contains("allOf") ? followed(at(at(schema, "allOf"), 0)) : schema;
    for (const json& type : at(at(at(shape, "properties"), "type"), "enum"))
      types.insert(type.get<std::string>());
  }
  EXPECT_EQ(types, (std::set<std::string>{"snapshot", "values", "status", "device", "presets", "line"}));
  // The first client message must carry a "token" property.
  const json& token = followed(at(at(at(events, "x-messages"), "client"), 0));
  EXPECT_TRUE(at(token, "properties").contains("token"));
}

}  // namespace
}  // namespace audiodsp
