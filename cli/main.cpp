#include "cli/command_line.h"
#include "cli/format_job.h"
#include "cli/formatter.h"
#include "engine/standard_streams.h"

int main(int argc, char** argv) {
    if (!alinor::OpenClosedStandardStreams())
        return alinor::cli::ExitFailure;
    alinor::cli::CommandLine line;
    alinor::cli::ParseResult parsed = alinor::cli::ParseCommandLine(argc, argv, line);
    if (!parsed.Run)
        return parsed.ExitCode;
    return alinor::cli::RunFormatter(line);
}
