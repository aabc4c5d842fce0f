#pragma once
// Two group images compared field by field, under the named parameters' keys: what `audiodspctl diff`
// prints and what a restore would change. Every field of the image is compared once, the band gains
// as peq-gain and shelf-gain (the gain a band applies is one of them); the reserved tail and the bytes
// no field names are not compared, and neither is anything outside the image (a frame's header and
// check byte, the device's settings block).
//
// The images are compared as decoded, so a field reads as the window and `get` show it; bytes beyond a
// field's range that decode alike are alike.
#include <string>
#include <vector>

#include "model/group_image.h"
#include "model/param_table.h"

namespace audiodsp {

struct FieldDifference {
  std::string key;  // "high.eq3.peq-gain"
  ParamValue left;
  ParamValue right;

  bool operator==(const FieldDifference&) const = default;
};

// The fields whose values differ, in the order of paramKeys(); empty when every field is alike.
std::vector<FieldDifference> diffImages(const GroupImage& left, const GroupImage& right);

// "high.eq3.peq-gain: -3.0 -> -2.4": lists and flags as `get` prints them, numbers with a decimal.
std::string differenceText(const FieldDifference& difference);

}  // namespace audiodsp
