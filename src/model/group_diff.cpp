#include "model/group_diff.h"

namespace audiodsp {

std::vector<FieldDifference> diffImages(const GroupImage& left, const GroupImage& right) {
  DeviceParams a{decodeImage(left), 0};
  DeviceParams b{decodeImage(right), 0};
  std::vector<FieldDifference> differences;
  for (const std::string& name : paramKeys()) {
    const ParamKey key = *findParam(name);
    // eqN.gain is one of the two gains under another name; the threshold is no field of a group.
    if (key.field == ParamField::EqGain) continue;
    const int* l = groupField(a.group, key);
    const int* r = groupField(b.group, key);
    if (!l || !r || *l == *r) continue;
    differences.push_back({name, *getParam(a, name), *getParam(b, name)});
  }
  return differences;
}

namespace {

// Numbers with at least one decimal, as in the JSON form: "-3.0", "-2.4", "1000.0".
std::string valueText(const ParamValue& value) {
  std::string text = paramText(value);
  if (std::holds_alternative<double>(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string differenceText(const FieldDifference& d) {
  return d.key + ": " + valueText(d.left) + " -> " + valueText(d.right);
}

}  // namespace audiodsp
