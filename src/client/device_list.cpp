/*
 * Turns an operator's list of device IDs into the IDs it names, in the order written, with each
 * range expanded.
 */
#include "client/device_list.h"

#include <sstream>
#include <stdexcept>

namespace audiodsp {

std::optional<std::vector<int>> parseDeviceList(const std::string& text) {
  std::vector<int> out;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t dash = item.find('-');
    try {
      size_t used = 0;
      const int first = std::stoi(item.substr(0, dash), &used);
      // Each part must be a number up to its last character, so "3x" fails; "1-2-3" fails too,
      // since "2-3" is only partly a number.
      if (used != item.substr(0, dash).size()) return std::nullopt;
      int last = first;
      if (dash != std::string::npos) {
        last = std::stoi(item.substr(dash + 1), &used);
        if (used != item.size() - dash - 1) return std::nullopt;
      }
      // Duplicates stay: "1-3,2" gives 1, 2, 3, 2.
      if (first < 1 || last > 255 || first > last) return std::nullopt;
      for (int d = first; d <= last; ++d) out.push_back(d);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace audiodsp
