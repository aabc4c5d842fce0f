#pragma once
// The API's OpenAPI document, daemon/openapi.json as it stands in the source tree, built into the
// daemon so that it can serve it as GET /api/v1/openapi.json. Made by the build (cmake/embed_text.cmake).

namespace audiodsp {

extern const char* const kOpenApiJson;

}  // namespace audiodsp
