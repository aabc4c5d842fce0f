#pragma once
// audiodspctl's eq commands: import and export of filter files of room measurement software.
#include <CLI/CLI.hpp>

#include "ctl_program.h"

namespace audiodsp::ctl {

// Adds `eq import` and `eq export` to the program; their exit code goes to `rc`.
void addEqCommands(CLI::App& app, Program& program, int& rc);

}  // namespace audiodsp::ctl
