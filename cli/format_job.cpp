#include "cli/format_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "cli/unified_diff.h"
#include "engine/format_text.h"
#include "engine/safe_replace.h"

namespace alinor::cli {
namespace {

void Report(JobOutput& output, const std::string& message, int exitCode) {
    output.Err += message;
    output.Err += '\n';
    output.ExitCode = std::max(output.ExitCode, exitCode);
}

bool ReadStandardInput(std::string& bytes, int& error) {
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

bool ReadInput(const InputItem& item, std::string& bytes, JobOutput& output) {
    int error = 0;
    bool read =
        item.FromStdin ? ReadStandardInput(bytes, error) : ReadFileBytes(item.Path, bytes, error);
    if (!read)
        Report(output, item.Name + ": cannot read: " + std::strerror(error), ExitFailure);
    return read;
}

void ReportProblem(ProblemCode problem, const std::string& name, bool quiet, JobOutput& output) {
    if (problem == ProblemNone)
        return;
    if (quiet) {
        output.ExitCode = std::max(output.ExitCode, ExitChanges);
        return;
    }
    Report(output,
           problem > 0 ? name + ":" + std::to_string(problem) + ": indentation below zero"
                       : name + ": indentation not balanced at the end",
           ExitChanges);
}

void Replace(const InputItem& item, const std::string& original, const std::string& formatted,
             bool backup, JobOutput& output) {
    ReplaceOptions options;
    options.Backup = backup;
    options.ExpectedOriginal = &original;
    ReplaceResult result = SafeReplace(item.Path, formatted, options);
    if (!result.Ok()) {
        Report(output, item.Name + ": not written: " + ReplaceFailureTextEn(result), ExitFailure);
        output.Outcome = FileOutcome::NotFormatted;
    }
}

// A source that would change, for --check and --diff.
void ShowChange(const InputItem& item, const std::string& original, const std::string& formatted,
                const JobSettings& settings, JobOutput& output) {
    if (settings.Diff)
        output.Out = UnifiedDiff(original, formatted, item.Name);
    else if (!settings.Quiet)
        output.Out = item.Name + "\n";
    if (settings.Check)
        output.ExitCode = std::max(output.ExitCode, ExitChanges);
}

void Format(const InputItem& item, const JobSettings& settings, JobOutput& output) {
    std::string original;
    if (!ReadInput(item, original, output))
        return;
    // With line ranges every line keeps its own line end: the lines are taken
    // from a text written with CR LF.
    LineEndMode lineEnd = settings.Ranges.empty() ? settings.LineEnd : LineEndMode::CrLf;
    FormattedSource formatted =
        FormatSourceBytes(original, *settings.Syntax, settings.IndentUnit, lineEnd);
    bool printing = !settings.InPlace && !settings.Check && !settings.Diff;
    if (formatted.Refused) {
        Report(output,
               item.Name + ": not formatted: " + RefusalTextEn(formatted.Reason, formatted.Format),
               ExitFailure);
        if (printing)
            output.Out = std::move(original); // a pipe passes the source on unchanged
        return;
    }
    if (!settings.Ranges.empty() && !KeepOnlyRanges(original, settings.Ranges, formatted)) {
        Report(output,
               item.Name + ": not formatted: " + RefusalTextEn(formatted.Reason, formatted.Format),
               ExitFailure);
        if (printing)
            output.Out = std::move(original);
        return;
    }
    ReportProblem(formatted.Problem, item.Name, settings.Quiet, output);
    bool changed = formatted.Bytes != original;
    output.Outcome = changed ? FileOutcome::Changed : FileOutcome::Unchanged;
    if (printing)
        output.Out = std::move(formatted.Bytes);
    else if (changed && settings.InPlace)
        Replace(item, original, formatted.Bytes, settings.Backup, output);
    else if (changed)
        ShowChange(item, original, formatted.Bytes, settings, output);
}

} // namespace

JobOutput FormatInput(const InputItem& item, const JobSettings& settings) {
    JobOutput output;
    if (!item.Error.empty()) {
        Report(output, item.Error, item.Skipped ? ExitSuccess : ExitFailure);
        if (item.Skipped)
            output.Outcome = FileOutcome::Skipped;
        return output;
    }
    try {
        Format(item, settings, output);
    } catch (const std::bad_alloc&) {
        output.Out.clear();
        Report(output, item.Name + ": not formatted: out of memory", ExitFailure);
    }
    return output;
}

} // namespace alinor::cli
