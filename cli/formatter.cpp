#include "cli/formatter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "cli/configuration.h"
#include "cli/format_job.h"
#include "cli/input_files.h"
#include "cli/ordered_run.h"
#include "engine/stop_signals.h"
#include "engine/syntax_index.h"

namespace alinor::cli {
namespace {

void PrintError(const std::string& message) {
    std::fprintf(stderr, "alinor-format: %s\n", message.c_str());
}

unsigned JobCount(const CommandLine& line) {
    if (line.Jobs > 0)
        return line.Jobs;
    return std::max(1u, std::thread::hardware_concurrency());
}

// A closed pipe on either output stops the run as SIGPIPE does, also when
// the signal is ignored.
void StopOnClosedPipe(int error) {
    if (error == EPIPE)
        RequestStop(SIGPIPE);
}

class OutputSink {
public:
    void operator()(JobOutput& output) {
        if (StopSignal() != 0)
            return;
        exitCode_ = std::max(exitCode_, output.ExitCode);
        if (!output.Out.empty() && !writeFailed_)
            Write(output.Out, stdout);
        if (!output.Err.empty() || output.OutOfMemory) {
            if (std::fflush(stdout) != 0 && !writeFailed_) {
                writeFailed_ = true;
                error_ = errno;
                StopOnClosedPipe(error_);
            }
            if (output.OutOfMemory && std::fputs("alinor-format: out of memory\n", stderr) < 0)
                StopOnClosedPipe(errno);
            if (std::fwrite(output.Err.data(), 1, output.Err.size(), stderr) != output.Err.size())
                StopOnClosedPipe(errno);
        }
    }

    int Finish() {
        if (std::fflush(stdout) != 0 && !writeFailed_) {
            writeFailed_ = true;
            error_ = errno;
            StopOnClosedPipe(error_);
        }
        if (int sig = StopSignal())
            EndByStopSignal(sig);
        if (writeFailed_) {
            PrintError(std::string("cannot write standard output: ") + std::strerror(error_));
            exitCode_ = ExitFailure;
        }
        return exitCode_;
    }

private:
    void Write(const std::string& bytes, std::FILE* stream) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
            writeFailed_ = true;
            error_ = errno;
            StopOnClosedPipe(error_);
        }
    }

    int exitCode_ = ExitSuccess;
    bool writeFailed_ = false;
    int error_ = 0;
};

JobSettings SettingsFor(const CommandLine& line, const SyntaxIndex& syntax,
                        const std::u16string& configuredUnit) {
    JobSettings settings;
    settings.Syntax = &syntax;
    settings.IndentUnit = line.IndentUnit.value_or(configuredUnit);
    settings.InPlace = line.InPlace;
    settings.Backup = line.Backup;
    settings.Check = line.Check;
    settings.Diff = line.Diff;
    settings.Quiet = line.Quiet;
    return settings;
}

std::vector<InputItem> Inputs(const CommandLine& line) {
    std::vector<std::string> paths = line.Paths;
    if (paths.empty())
        paths.push_back("-");
    WalkOptions walk;
    walk.Extensions = ExtensionList(line.Extensions);
    walk.Recursive = line.Recursive;
    return CollectInputs(paths, walk,
                         line.AssumeFilename.empty() ? "<stdin>" : line.AssumeFilename);
}

} // namespace

int RunFormatter(const CommandLine& line) {
    std::optional<std::filesystem::path> folder = line.ConfigFolder;
    if (!folder)
        folder = DefaultConfigFolder();
    Configuration configuration;
    std::string error;
    if (!LoadConfiguration(folder, line.ConfigFolder.has_value(), configuration, error)) {
        PrintError(error);
        return ExitFailure;
    }
    const SyntaxIndex syntax(std::move(configuration.Tables));
    const JobSettings settings = SettingsFor(line, syntax, configuration.IndentUnit);
    const std::vector<InputItem> items = Inputs(line);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    OutputSink sink;
    RunInOrder(
        items.size(), JobCount(line),
        [&](std::size_t index) { return FormatInput(items[index], settings); },
        [&](JobOutput& output) { sink(output); });
    return sink.Finish();
}

} // namespace alinor::cli
