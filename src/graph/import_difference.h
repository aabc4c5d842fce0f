#pragma once
// How far an imported filter lands from what the file asked for: the largest difference, in the
// graph's dB, between the requested filter's response and the applied band's (or crossover
// filter's) response over 20 Hz .. 20 kHz, both computed with the device's own formulas. It lives
// here, beside those formulas, rather than in model/ with the import itself.
#include "model/eq_import.h"

namespace audiodsp {

double largestDifferenceDb(const FilterResult& result);
// Fills in every filter's largest difference.
void measureImport(EqImport& import);

}  // namespace audiodsp
