/*
 * Builds the progress text and passes it to the window unless the last one shown is too recent.
 */
#include "queue/progress_report.h"

namespace alinor {
namespace {

constexpr std::uint64_t ThrottleMs = 100;
} // namespace

void ProgressReporter::ReportProgress(std::u16string_view path, float readFraction,
                                      float indentFraction, float formatFraction,
                                      const JobProblem& problem, std::int32_t elapsedSeconds,
                                      bool force) {
    std::uint64_t now = clock_.NowMs();
    // A clock that has gone backwards lets the text through; a gap of exactly 100 ms still drops
    // it.
    if (!force && now >= lastReportTime_ && now - lastReportTime_ <= ThrottleMs)
        return;
    lastReportTime_ = now;
    window_.SetStatusText(
        ProgressText(path, readFraction, indentFraction, formatFraction, problem, elapsedSeconds));
}

} // namespace alinor
