#include "cli/formatter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "cli/configuration.h"
#include "cli/format_job.h"
#include "cli/input_files.h"
#include "cli/ordered_run.h"
#include "cli/project_config.h"
#include "cli/run_summary.h"
#include "config/stop_signals.h"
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

// The settings of each item, one set for each configuration. An item that
// names no source gets none.
class ItemSettings {
public:
    ItemSettings(const CommandLine& line, ProjectConfigurations& configurations)
        : line_(line), configurations_(configurations), onlyFile_(NamesTheOnlyFile(line)) {}

    // Whether the line names a single file, which takes the assumed name.
    bool OnlyFile() const { return onlyFile_; }

    // The settings of item, or null with error set when its configuration
    // cannot be loaded.
    const JobSettings* For(const InputItem& item, std::string& error) {
        if (!item.Error.empty())
            return &none_;
        std::filesystem::path folder;
        if (item.FromStdin || onlyFile_) {
            folder = StartFolderForStdin(line_.AssumeFilename);
        } else {
            // Every item without an error is a regular file, whose start
            // folder depends on its parent alone: it is found once per parent.
            auto [start, first] = byParent_.try_emplace(item.Path.parent_path());
            if (first)
                start->second = StartFolder(item.Path);
            folder = start->second;
        }
        auto [known, added] = byFolder_.emplace(folder, nullptr);
        if (added)
            known->second = Load(folder, error);
        return known->second;
    }

private:
    const JobSettings* Load(const std::filesystem::path& folder, std::string& error) {
        LoadedConfiguration loaded;
        if (!configurations_.Load(configurations_.SourcesFor(folder), loaded, error))
            return nullptr;
        std::unique_ptr<JobSettings>& settings =
            sets_[{loaded.Syntax, loaded.IndentUnit, loaded.LineEnd}];
        if (!settings)
            settings = std::make_unique<JobSettings>(SettingsFor(line_, loaded));
        return settings.get();
    }

    using Key = std::tuple<const SyntaxIndex*, std::u16string, LineEndMode>;
    const CommandLine& line_;
    ProjectConfigurations& configurations_;
    bool onlyFile_;
    std::map<std::filesystem::path, const JobSettings*> byFolder_;
    std::map<std::filesystem::path, std::filesystem::path> byParent_;
    std::map<Key, std::unique_ptr<JobSettings>> sets_;
    JobSettings none_;
};

// The items found so far with their settings: added by the walk on the
// calling thread while workers may format the first ones. They are handed
// over in batches, so that the walk seldom waits for the workers' lock.
class FoundInputs {
public:
    // Whether a batch is ready to be handed over.
    bool Add(InputItem item, const JobSettings& settings) {
        pending_.push_back({std::move(item), &settings});
        return pending_.size() >= HandedTogether;
    }

    // Hands over the items added; how many there are now.
    std::size_t HandOver() {
        std::lock_guard lock(mutex_);
        for (Input& input : pending_)
            inputs_.push_back(std::move(input));
        pending_.clear();
        return inputs_.size();
    }

    JobOutput Format(std::size_t index) const {
        const Input* input = nullptr;
        {
            std::lock_guard lock(mutex_);
            input = &inputs_[index];
        }
        return FormatInput(input->Item, *input->Settings);
    }

private:
    static constexpr std::size_t HandedTogether = 32;
    struct Input {
        InputItem Item;
        const JobSettings* Settings;
    };
    std::vector<Input> pending_;
    mutable std::mutex mutex_;
    std::deque<Input> inputs_; // its items stay in place as it grows
};

// Walks the paths of line into inputs, telling counter of the items handed
// over; false with error set when a configuration cannot be loaded.
bool FindInputs(const CommandLine& line, ItemSettings& settings, FoundInputs& inputs,
                const TaskCounter& counter, std::string& error) {
    std::vector<std::string> paths = line.Paths;
    if (paths.empty())
        paths.push_back("-");
    WalkOptions walk;
    walk.Extensions = ExtensionList(line.Extensions);
    walk.Recursive = line.Recursive;
    bool loaded = true;
    auto found = [&](InputItem item) {
        if (!loaded)
            return;
        const JobSettings* itemSettings = settings.For(item, error);
        if (!(loaded = itemSettings != nullptr))
            return;
        if (settings.OnlyFile() && item.Error.empty())
            item.Name = line.AssumeFilename;
        if (inputs.Add(std::move(item), *itemSettings))
            counter(inputs.HandOver());
    };
    CollectInputs(paths, walk, line.AssumeFilename.empty() ? "<stdin>" : line.AssumeFilename,
                  found);
    if (loaded)
        counter(inputs.HandOver());
    return loaded;
}

// Files may be formatted while the walk goes on when none is written before
// every configuration is known to load, and no input waits on standard input.
bool FormatsWhileWalking(const CommandLine& line) {
    return !line.InPlace && !line.Paths.empty() &&
           std::find(line.Paths.begin(), line.Paths.end(), "-") == line.Paths.end();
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
    ItemSettings settings(line, configurations);
    FoundInputs inputs;
    std::size_t count = 0;
    std::string error;
    TaskSearch search = [&](const TaskCounter& counter) {
        auto counted = [&](std::size_t known) { counter(count = known); };
        return FindInputs(line, settings, inputs, counted, error);
    };
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    OutputSink sink;
    JobTask task = [&](std::size_t index) { return inputs.Format(index); };
    JobSink handOn = [&](JobOutput& output) { sink(output); };
    unsigned jobs = JobCount(line);
    bool found = false;
    if (FormatsWhileWalking(line)) {
        found = RunAsFound(search, jobs, task, handOn);
    } else if ((found = search([](std::size_t) {}))) {
        RunInOrder(count, jobs, task, handOn);
    }
    if (!found) {
        PrintError(error);
        return ExitFailure;
    }
    int exitCode = sink.Finish();
    if (count > 1 && (line.InPlace || line.Check) && !line.Quiet)
        PrintError(RunSummary(sink.Counts(), line.Check));
    return exitCode;
}

} // namespace alinor::cli
