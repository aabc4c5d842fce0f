#pragma once
// audiodspctl's commands on groups without writing to a device: `diff`, `set --file` and
// `restore ... --dry-run`. The work is in src/client (group_sources, restore_preview); here are the
// command line and what is printed.
#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ctl_program.h"

namespace audiodsp::ctl {

// Adds `diff LEFT RIGHT`; the run's exit code goes to `rc`.
void addDiffCommand(CLI::App& app, Program& program, int& rc);

// `set --file FILE KEY=VALUE...`: the group of a group file or FILE#N of a bank, no device.
int setInFile(Program& program, const std::string& file,
              const std::vector<std::pair<std::string, std::string>>& values, bool force);

// `restore group|bank --dry-run`: each device's groups read and compared with its file's lines, the
// frames and time of the restore told, nothing written.
int previewRestore(Program& program, const Ask& ask, const std::map<int, std::vector<std::string>>& lines,
                   bool bank);

}  // namespace audiodsp::ctl
