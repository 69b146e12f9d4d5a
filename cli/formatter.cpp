#include "cli/formatter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "cli/configuration.h"
#include "cli/format_job.h"
#include "cli/input_files.h"
#include "cli/ordered_run.h"
#include "cli/project_config.h"
#include "cli/run_summary.h"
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
        counts_.Add(output.Outcome);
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

    const OutcomeCounts& Counts() const { return counts_; }

private:
    void Write(const std::string& bytes, std::FILE* stream) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
            writeFailed_ = true;
            error_ = errno;
            StopOnClosedPipe(error_);
        }
    }

    OutcomeCounts counts_;
    int exitCode_ = ExitSuccess;
    bool writeFailed_ = false;
    int error_ = 0;
};

JobSettings SettingsFor(const CommandLine& line, const LoadedConfiguration& configuration) {
    JobSettings settings;
    settings.Syntax = configuration.Syntax;
    settings.IndentUnit = line.IndentUnit.value_or(configuration.IndentUnit);
    settings.LineEnd = line.LineEnd.value_or(configuration.LineEnd);
    settings.InPlace = line.InPlace;
    settings.Backup = line.Backup;
    settings.Check = line.Check;
    settings.Diff = line.Diff;
    settings.Quiet = line.Quiet;
    settings.Ranges = line.Ranges;
    return settings;
}

// --assume-filename names standard input, and also a single file given
// alone: the temporary copy of a source that an editor hands over.
bool NamesTheOnlyFile(const CommandLine& line) {
    std::error_code error;
    return !line.AssumeFilename.empty() && line.Paths.size() == 1 && line.Paths[0] != "-" &&
           !std::filesystem::is_directory(line.Paths[0], error);
}

// The settings of every item, one set for each configuration, all read
// before the first file is formatted. An item that names no source gets
// none.
class ItemSettings {
public:
    bool Resolve(const CommandLine& line, const std::vector<InputItem>& items,
                 ProjectConfigurations& configurations, std::string& error) {
        std::map<std::filesystem::path, const JobSettings*> byFolder;
        // Every item without an error is a regular file, whose start folder
        // depends on its parent alone: it is found once per parent.
        std::map<std::filesystem::path, std::filesystem::path> byParent;
        bool onlyFile = NamesTheOnlyFile(line);
        for (const InputItem& item : items) {
            const JobSettings* settings = nullptr;
            if (item.Error.empty()) {
                std::filesystem::path folder;
                if (item.FromStdin || onlyFile) {
                    folder = StartFolderForStdin(line.AssumeFilename);
                } else {
                    auto [start, first] = byParent.try_emplace(item.Path.parent_path());
                    if (first)
                        start->second = StartFolder(item.Path);
                    folder = start->second;
                }
                auto [known, added] = byFolder.emplace(folder, nullptr);
                if (added && !(known->second = For(line, configurations, folder, error)))
                    return false;
                settings = known->second;
            }
            items_.push_back(settings);
        }
        return true;
    }

    const JobSettings& operator[](std::size_t index) const {
        return items_[index] ? *items_[index] : none_;
    }

private:
    const JobSettings* For(const CommandLine& line, ProjectConfigurations& configurations,
                           const std::filesystem::path& folder, std::string& error) {
        LoadedConfiguration loaded;
        if (!configurations.Load(configurations.SourcesFor(folder), loaded, error))
            return nullptr;
        std::unique_ptr<JobSettings>& settings =
            sets_[{loaded.Syntax, loaded.IndentUnit, loaded.LineEnd}];
        if (!settings)
            settings = std::make_unique<JobSettings>(SettingsFor(line, loaded));
        return settings.get();
    }

    using Key = std::tuple<const SyntaxIndex*, std::u16string, LineEndMode>;
    std::map<Key, std::unique_ptr<JobSettings>> sets_;
    std::vector<const JobSettings*> items_;
    JobSettings none_;
};

std::vector<InputItem> Inputs(const CommandLine& line) {
    std::vector<std::string> paths = line.Paths;
    if (paths.empty())
        paths.push_back("-");
    WalkOptions walk;
    walk.Extensions = ExtensionList(line.Extensions);
    walk.Recursive = line.Recursive;
    std::vector<InputItem> items =
        CollectInputs(paths, walk, line.AssumeFilename.empty() ? "<stdin>" : line.AssumeFilename);
    if (NamesTheOnlyFile(line) && items.size() == 1 && items[0].Error.empty())
        items[0].Name = line.AssumeFilename;
    return items;
}

int PrintConfiguration(const CommandLine& line, ProjectConfigurations& configurations) {
    std::filesystem::path folder = *line.PrintConfig == "-"
                                       ? StartFolderForStdin(line.AssumeFilename)
                                       : StartFolder(*line.PrintConfig);
    std::string text = DescribeSources(configurations.SourcesFor(folder));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? ExitSuccess : ExitFailure;
}

} // namespace

int RunFormatter(const CommandLine& line) {
    ProjectConfigurations configurations(line.ConfigFolder,
                                         line.ConfigFolder ? std::nullopt : DefaultConfigFolder());
    if (line.PrintConfig)
        return PrintConfiguration(line, configurations);
    const std::vector<InputItem> items = Inputs(line);
    ItemSettings settings;
    std::string error;
    if (!settings.Resolve(line, items, configurations, error)) {
        PrintError(error);
        return ExitFailure;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    OutputSink sink;
    RunInOrder(
        items.size(), JobCount(line),
        [&](std::size_t index) { return FormatInput(items[index], settings[index]); },
        [&](JobOutput& output) { sink(output); });
    int exitCode = sink.Finish();
    if (items.size() > 1 && (line.InPlace || line.Check) && !line.Quiet)
        PrintError(RunSummary(sink.Counts(), line.Check));
    return exitCode;
}

} // namespace alinor::cli
