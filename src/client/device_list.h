#pragma once
// The devices a command names by their IDs, as the operator writes them.
#include <optional>
#include <string>
#include <vector>

namespace audiodsp {

// "3", "1,2,7", "1-10", "1-3,9": the IDs in order, each 1..255; nullopt for anything else. "all" and
// "broadcast" are handled by the caller.
std::optional<std::vector<int>> parseDeviceList(const std::string& text);

}  // namespace audiodsp
