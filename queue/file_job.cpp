/*
 * Takes one source file from a locked opening to its replacement on disk. Run reads, indents and
 * writes the text through one SourceFormatter, the result staying in memory; a problem found while
 * indenting starts a countdown in which the user can cancel. Replace comes last and is the one
 * step that changes the file. The phases report progress and look for a quit after each step, and
 * FormatFile turns running out of memory into a failed result.
 */
#include "queue/file_job.h"

#include <new>

#include "config/stop_signals.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/safe_replace.h"
#include "engine/safety_check.h"
#include "queue/status_texts.h"

namespace alinor {
namespace {

constexpr std::uint32_t CountdownStepMs = 1000;
constexpr std::uint32_t CancelNoticeMs = 4000;

float Share(double done, double total) {
    return static_cast<float>(done / total);
}

// Lives for one file. It keeps references to the path and the context, which must outlive it, and
// holds the source in source_ until it is destroyed.
class FileJob {
public:
    FileJob(const std::filesystem::path& path, FileJobContext& context)
        : path_(path), context_(context), displayPath_(FromUtf8(path.native())) {}

    FileJobResult Run() {
        context_.Message.clear();
        ReplaceResult opened = source_.Open(path_, [this] { return Quitting(); });
        if (opened.Status == ReplaceStatus::Interrupted)
            return FileJobResult::Abandoned;
        if (!opened.Ok())
            return Finish(FileJobResult::NotOpened);
        const std::string& original = source_.Bytes();
        SourceFormatter text(original, context_.Syntax);
        if (PhaseEnd read = ReadPhase(text); read != PhaseEnd::Done)
            return read == PhaseEnd::Abandoned ? FileJobResult::Abandoned
                                               : Finish(FileJobResult::Refused);
        // Empty means a quit; a finished phase returns a value even when it found nothing wrong.
        std::optional<IndentProblem> indentProblem = IndentationPhase(text);
        if (!indentProblem)
            return FileJobResult::Abandoned;
        std::string formatted;
        if (PhaseEnd write = WritePhase(text, formatted); write != PhaseEnd::Done)
            return write == PhaseEnd::Abandoned ? FileJobResult::Abandoned
                                                : Finish(FileJobResult::Refused);
        JobProblem problem{*indentProblem};
        if (problem.Any())
            problem = Countdown(problem);
        // Sends an empty problem and zero seconds, so the last state of the countdown does not
        // stay in the report.
        Report(1, 1, 1, JobProblem{}, 0, true);
        // The last look before the file is changed. Quit comes before cancel, so a job with both
        // requested is abandoned. The cancel flag is tested besides problem.Cancelled because
        // without a problem there is no countdown to look at it.
        if (Quitting())
            return Finish(FileJobResult::Abandoned);
        if (context_.Flags.CancelRequested || problem.Cancelled)
            return Finish(FileJobResult::Cancelled);
        return Finish(Replace(original, formatted, text.Format()));
    }

private:
    void Report(float read, float indent, float format, const JobProblem& problem,
                std::int32_t elapsed, bool force) {
        context_.Reporter.ReportProgress(displayPath_, read, indent, format, problem, elapsed,
                                         force);
    }

    bool Quitting() const { return context_.Flags.QuitRequested != 0 || StopSignal() != 0; }

    // Clears the cancel request so that it does not carry over to the next file.
    FileJobResult Finish(FileJobResult result) {
        context_.Flags.CancelRequested = 0;
        return result;
    }

    void Tell(std::u16string_view sentence) {
        context_.Message = AboutFile(displayPath_, sentence);
        context_.Window.SetStatusText(context_.Message);
    }

    void Refuse(RefusalReason reason, TextFormat format) {
        Tell(RefusedFileTextFr(reason, format));
    }

    // Each phase goes a line at a time, shows its share and stops on a quit.
    enum class PhaseEnd { Done, Abandoned, Refused };

    PhaseEnd ReadPhase(SourceFormatter& text) {
        RefusalReason reason;
        StepStatus status;
        // The step that ends the loop is not reported inside it, hence the forced full report
        // further down. The reason is used only after Refused.
        while ((status = text.Read(reason)) == StepStatus::More) {
            Report(Share(static_cast<double>(text.Position()), static_cast<double>(text.Length())),
                   0, 0, JobProblem{}, 0, false);
            if (Quitting())
                return PhaseEnd::Abandoned;
        }
        if (status == StepStatus::Refused) {
            Refuse(reason, text.Format());
            return PhaseEnd::Refused;
        }
        Report(1, 0, 0, JobProblem{}, 0, true);
        return PhaseEnd::Done;
    }

    std::optional<IndentProblem> IndentationPhase(SourceFormatter& text) {
        while (text.Indent() == StepStatus::More) {
            // With LinesDone at 3 and LineCount at 4 the share is 2 / 4 = 0.5; the full 1 comes
            // from the report after the loop.
            Report(1,
                   Share(static_cast<double>(text.LinesDone() - 1),
                         static_cast<double>(text.LineCount())),
                   0, JobProblem{}, 0, false);
            if (Quitting())
                return std::nullopt;
        }
        Report(1, 1, 0, JobProblem{}, 0, true);
        return text.Problem();
    }

    // Builds the whole result in memory, so a refusal or a quit halfway leaves the file on disk as
    // it was. The share is taken of WriteCount here, not of LineCount.
    PhaseEnd WritePhase(SourceFormatter& text, std::string& formatted) {
        RefusalReason reason;
        StepStatus status;
        while ((status = text.Write(context_.UserSettings.IndentUnit, context_.UserSettings.LineEnd,
                                    formatted, reason)) == StepStatus::More) {
            Report(1, 1,
                   Share(static_cast<double>(text.LinesDone() - 1),
                         static_cast<double>(text.WriteCount())),
                   JobProblem{}, 0, false);
            if (Quitting())
                return PhaseEnd::Abandoned;
        }
        if (status == StepStatus::Refused) {
            Refuse(reason, text.Format());
            return PhaseEnd::Refused;
        }
        Report(1, 1, 1, JobProblem{}, 0, true);
        return PhaseEnd::Done;
    }

    JobProblem Countdown(JobProblem problem) {
        context_.Window.ShowCancelButton(true);
        Report(1, 1, 1, problem, 0, true);
        // The cancel flag is looked at after each sleep, so a request may wait up to
        // CountdownStepMs. A stop signal ends the loop before the next second; QuitRequested is
        // left to the test in Run.
        for (std::int32_t second = 1; second <= CountdownSeconds && StopSignal() == 0; ++second) {
            context_.JobClock.SleepMs(CountdownStepMs);
            Report(1, 1, 1, problem, second, true);
            if (context_.Flags.CancelRequested) {
                problem.Cancelled = true;
                Report(1, 1, 1, problem, second, true);
                // Keeps the cancelled state in view for four seconds before the button is hidden
                // and the job ends.
                context_.JobClock.SleepMs(CancelNoticeMs);
                break;
            }
        }
        context_.Window.ShowCancelButton(false);
        return problem;
    }

    FileJobResult Replace(const std::string& original, const std::string& formatted,
                          TextFormat format) {
        // Equal bytes need no check, no backup and no replacement.
        if (formatted == original)
            return FileJobResult::Unchanged;
        SafetyCheckResult check = CheckFormattedBytes(original, formatted, format);
        if (!check.Passed) {
            Tell(CheckFailedTextFr(check.Line));
            return FileJobResult::Refused;
        }
        ReplaceOptions options;
        options.Backup = context_.UserSettings.Backup != 0;
        ReplaceResult result = SafeReplace(source_, formatted, options);
        if (result.Status == ReplaceStatus::Interrupted)
            return FileJobResult::Abandoned;
        if (!result.Ok()) {
            Tell(ReplaceFailureTextFr(result));
            return FileJobResult::Failed;
        }
        return FileJobResult::Replaced;
    }

    const std::filesystem::path& path_;
    FileJobContext& context_;
    std::u16string displayPath_;
    LockedSource source_;
};

// Without the text naming the file, which could not be made, the sentence alone.
void ShowOutOfMemory(WindowOperations& window, const std::u16string& text) {
    // Setting the text may itself need memory, and a second bad_alloc would escape from the
    // handler in FormatFile that calls this.
    try {
        window.SetStatusText(text.empty() ? std::u16string(OutOfMemoryTextFr()) : text);
    } catch (const std::bad_alloc&) {
        // The status box keeps its text; the message is in FileJobContext::Message.
    }
}

} // namespace

FileJobResult FormatFile(const std::filesystem::path& path, FileJobContext& context) {
    // Made before the job, so that telling of memory running out needs none.
    std::u16string outOfMemory;
    try {
        // Inside the try because making this text can fail too; it then stays empty, and
        // ShowOutOfMemory falls back to the bare sentence.
        outOfMemory = AboutFile(FromUtf8(path.native()), OutOfMemoryTextFr());
        return FileJob(path, context).Run();
    } catch (const std::bad_alloc&) {
        // Nothing has been replaced before the formatted text is complete, and
        // the replacement removes its own files.
        context.Message.swap(outOfMemory);
        ShowOutOfMemory(context.Window, context.Message);
        // The exception went past Finish, so the cancel request is cleared here.
        context.Flags.CancelRequested = 0;
        return FileJobResult::Failed;
    }
}

} // namespace alinor
