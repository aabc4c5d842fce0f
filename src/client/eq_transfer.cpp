/*
 * Reads the device's parameters once per call and moves EQ filters between them and a filter file:
 * an import writes through setParams, an export writes a file or the standard output.
 */
#include "client/eq_transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/group_file_format.h"

namespace audiodsp {

Outcome importEq(DeviceClient& client, int device, const FilterFile& file, const ImportChoice& choice,
                 bool dryRun, EqImport& result) {
  DeviceParams params;
  if (Outcome o = readParams(client, device, params); !o.ok()) return o;
  // result is filled before any check, so a dry run or a refused import still hands back what the
  // mapping made.
  result = importFilters(file, params.group, choice);
  // Any error refuses the whole import before a write; the errors are joined by "; ", and an
  // overflow adds how to choose six filters.
  if (!result.errors.empty()) {
    std::string message;
    for (const std::string& e : result.errors) message += (message.empty() ? "" : "; ") + e;
    if (result.overflow) message += "; pick six with --filters (their numbers in the file)";
    return {Failure::File, message + "; nothing was written", {}};
  }
  if (dryRun) return {};
  // Every field the import sets goes the edit path's way; blocks that end up as the device holds them
  // are not written, and what is written is read back and checked.
  return setParams(client, device, importSettings(result));
}

Outcome exportEq(DeviceClient& client, int device, const std::vector<int>& outputs, FilterFormat format,
                 const std::string& path, std::vector<std::string>& notes) {
  DeviceParams params;
  if (Outcome o = readParams(client, device, params); !o.ok()) return o;
  std::vector<FilterFileOutput> outs;
  for (const int o : outputs) outs.push_back(filterFileOutput(params.group, o));
  const std::vector<std::string> lines = writeFilterFile(format, outs, &notes);
  Outcome done;
  done.warnings = notes;
  // A file path goes through writeFileLines; "-" sends the same lines, each ended by CR LF, to the
  // standard output.
  if (path != "-") {
    if (const std::string why = writeFileLines(path, lines); !why.empty())
      return {Failure::File, saveFailedText(path, why), notes};
    return done;
  }
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  // A short write or a failed flush fails with errno's text and keeps the notes.
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0)
    return {Failure::File, std::string("cannot write the standard output: ") + std::strerror(errno), notes};
  return done;
}

}  // namespace audiodsp
