/*
 * Formats one input and gathers its result in a JobOutput, without printing anything itself.
 * FormatInput deals with items that carry an error, with a stopped run and with exhausted memory;
 * Format does the work in between: it reads the source, formats it, and then prints, replaces or
 * compares according to the settings. The helpers share the JobOutput, adding messages to it and
 * raising its exit code.
 */
#include "cli/format_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "cli/messages.h"
#include "cli/unified_diff.h"
#include "config/file_bytes.h"
#include "config/stop_signals.h"
#include "engine/format_text.h"
#include "engine/safe_replace.h"

namespace alinor::cli {
namespace {

// The exit code only rises: after a failure (2) a later indentation problem (1) leaves it at 2.
void Report(JobOutput& output, const std::string& message, int exitCode) {
    output.Err += message;
    output.Err += '\n';
    output.ExitCode = std::max(output.ExitCode, exitCode);
}

bool ReadInput(const InputItem& item, std::string& bytes, JobOutput& output) {
    int error = 0;
    bool read = item.FromStdin ? ReadToEnd(STDIN_FILENO, bytes, error)
                               : ReadFileBytes(item.Path, bytes, error);
    if (!read)
        Report(output, item.Name + ": cannot read: " + std::strerror(error), ExitFailure);
    return read;
}

// A file to replace is read under its lock, which lasts until it is replaced.
bool OpenInput(const InputItem& item, LockedSource& source, JobOutput& output) {
    // An interrupted open returns false without a message or a raised exit code, unlike the other
    // failures.
    ReplaceResult opened = source.Open(item.Path);
    if (!opened.Ok() && opened.Status != ReplaceStatus::Interrupted)
        Report(output,
               item.Name + ": cannot read: " +
                   (opened.Error != 0 ? std::strerror(opened.Error) : ReplaceFailureTextEn(opened)),
               ExitFailure);
    return opened.Ok();
}

void ReportProblem(IndentProblem problem, const std::string& name, bool quiet, JobOutput& output) {
    if (!problem.Any())
        return;
    // Quiet drops the message but not the exit code, so a script still learns of the problem.
    if (quiet) {
        output.ExitCode = std::max(output.ExitCode, ExitChanges);
        return;
    }
    Report(output,
           problem.What == IndentProblem::Kind::BelowZero
               ? name + ":" + std::to_string(problem.Line) + ": indentation below zero"
               : name + ": indentation not balanced at the end",
           ExitChanges);
}

void Replace(const InputItem& item, LockedSource& source, const std::string& formatted, bool backup,
             JobOutput& output) {
    ReplaceOptions options;
    options.Backup = backup;
    ReplaceResult result = SafeReplace(source, formatted, options);
    if (!result.Ok() && result.Status != ReplaceStatus::Interrupted) {
        // Format has already set the outcome to Changed; a failed replacement takes that back, so
        // that the summary does not count the file as changed.
        Report(output, item.Name + ": not written: " + ReplaceFailureTextEn(result), ExitFailure);
        output.Outcome = FileOutcome::NotFormatted;
    }
}

// A source that would change, for --check and --diff.
void ShowChange(const InputItem& item, const std::string& original, const std::string& formatted,
                const JobSettings& settings, JobOutput& output) {
    // Quiet silences the list of names but not a diff. With --diff alone a change leaves the exit
    // code as it is; only --check raises it.
    if (settings.Diff)
        output.Out = UnifiedDiff(original, formatted, item.Name);
    else if (!settings.Quiet)
        output.Out = item.Name + "\n";
    if (settings.Check)
        output.ExitCode = std::max(output.ExitCode, ExitChanges);
}

void Format(const InputItem& item, const JobSettings& settings, JobOutput& output) {
    LockedSource source;
    std::string read;
    if (settings.InPlace ? !OpenInput(item, source, output) : !ReadInput(item, read, output))
        return;
    // Refers to the bytes held by source or read without copying them, so both have to live until
    // the end of the function.
    const std::string& original = settings.InPlace ? source.Bytes() : read;
    // With line ranges every line keeps its own line end: the lines are taken
    // from a text written with CR LF.
    LineEndMode lineEnd = settings.Ranges.empty() ? settings.LineEnd : LineEndMode::CrLf;
    FormattedSource formatted =
        FormatSourceBytes(original, *settings.Syntax, settings.IndentUnit, lineEnd);
    bool printing = !settings.InPlace && !settings.Check && !settings.Diff;
    // KeepOnlyRanges runs only on a text that was not refused. The problem report and the
    // comparison further down come after it, so they see the result for the selected lines.
    if (formatted.Refused ||
        (!settings.Ranges.empty() && !KeepOnlyRanges(original, settings.Ranges, formatted))) {
        Report(output,
               item.Name + ": not formatted: " + RefusalTextEn(formatted.Reason, formatted.Format),
               ExitFailure);
        // When printing, original refers to read, so it must not be used after this move.
        if (printing)
            output.Out = std::move(read); // a pipe passes the source on unchanged
        return;
    }
    ReportProblem(formatted.Problem, item.Name, settings.Quiet, output);
    // Has to be settled before the bytes are moved out below. An unchanged source is still printed
    // in full, but in place its file is not written.
    bool changed = formatted.Bytes != original;
    output.Outcome = changed ? FileOutcome::Changed : FileOutcome::Unchanged;
    if (printing)
        output.Out = std::move(formatted.Bytes);
    else if (changed && settings.InPlace)
        Replace(item, source, formatted.Bytes, settings.Backup, output);
    else if (changed)
        ShowChange(item, original, formatted.Bytes, settings, output);
}

} // namespace

JobOutput FormatInput(const InputItem& item, const JobSettings& settings) {
    JobOutput output;
    if (!item.Error.empty()) {
        // A skipped link gets its message too, but leaves the exit code at 0.
        Report(output, item.Error, item.Skipped ? ExitSuccess : ExitFailure);
        if (item.Skipped)
            output.Outcome = FileOutcome::Skipped;
        return output;
    }
    if (StopSignal() != 0)
        return output; // the run stops: nothing more is started
    // Made before the work, so that telling of memory running out needs none.
    std::string outOfMemory;
    try {
        // Building this text can itself run out of memory, hence its place inside the try block;
        // outOfMemory is then still empty.
        outOfMemory = item.Name + ": not formatted: out of memory\n";
        Format(item, settings, output);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty string gives the memory back, which clear need not do, and drops
        // output that may be incomplete.
        std::string().swap(output.Out);
        try {
            output.Err += outOfMemory;
        } catch (const std::bad_alloc&) {
            // A failed append leaves Err as it was, and a swap needs no memory. Earlier messages
            // of this item give way to the one about memory.
            output.Err.swap(outOfMemory);
        }
        output.ExitCode = ExitFailure;
        // Err is empty here only if outOfMemory could not be built, so there is no text to print
        // and the flag has to tell it.
        output.OutOfMemory = output.Err.empty();
    }
    return output;
}

} // namespace alinor::cli
