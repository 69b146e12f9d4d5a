#include "cli/command_line.h"
#include "cli/formatter.h"

int main(int argc, char** argv) {
    alinor::cli::CommandLine line;
    alinor::cli::ParseResult parsed = alinor::cli::ParseCommandLine(argc, argv, line);
    if (!parsed.Run)
        return parsed.ExitCode;
    return alinor::cli::RunFormatter(line);
}
