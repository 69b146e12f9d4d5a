#pragma once

#include "cli/command_line.h"

namespace alinor::cli {

// Formats every source the command line names; returns the exit code.
int RunFormatter(const CommandLine& line);

} // namespace alinor::cli
