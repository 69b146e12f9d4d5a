#include "cli/command_line.h"
#include "cli/format_job.h"
#include "cli/formatter.h"
#include "config/program_start.h"
#include "config/stop_signals.h"

int main(int argc, char** argv) {
    if (!alinor::OpenClosedStandardStreams())
        return alinor::cli::ExitFailure;
    // Before any file is touched: a stop signal then ends the run cleanly.
    alinor::InstallStopSignals(true);
    alinor::ReturnLargeBlocksWhenFreed();
    alinor::cli::CommandLine line;
    alinor::cli::ParseResult parsed = alinor::cli::ParseCommandLine(argc, argv, line);
    if (!parsed.Run)
        return parsed.ExitCode;
    return alinor::cli::RunFormatter(line);
}
