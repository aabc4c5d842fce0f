#pragma once
// A simulated line with the given device IDs and no faults.
#include <vector>

#include "sim/virtual_line.h"

namespace audiodsp::testing {

inline SimConfig simDevices(std::vector<int> ids) {
  SimConfig cfg;
  cfg.ids = std::move(ids);
  return cfg;
}

}  // namespace audiodsp::testing
