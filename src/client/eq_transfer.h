#pragma once
// Filter files of room measurement software to and from a device's EQ: an import reads the device's
// group, maps the file onto it and writes the bands (and the crossover filters and gain it changes)
// through the edit path, then reads them back; an export writes the device's bands as a file.
#include <string>
#include <vector>

#include "client/device_client.h"
#include "client/operations.h"
#include "model/eq_filter_file.h"
#include "model/eq_import.h"

namespace audiodsp {

// `file` must take (FilterFile::takes); filters that do not fit, or a bad --filters choice, fail as a
// file problem with nothing written. With `dryRun` the device is only read.
Outcome importEq(DeviceClient& client, int device, const FilterFile& file, const ImportChoice& choice,
                 bool dryRun, EqImport& result);

// The outputs' bands as a filter file at `path` ("-": the standard output), saved whole or not at all.
// `notes` gets what the format cannot hold.
Outcome exportEq(DeviceClient& client, int device, const std::vector<int>& outputs, FilterFormat format,
                 const std::string& path, std::vector<std::string>& notes);

}  // namespace audiodsp
