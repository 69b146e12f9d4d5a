/*
 * Keeps the time of the last text shown, against which a new unforced one is measured.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/indentation.h"
#include "queue/clock.h"
#include "queue/status_texts.h"
#include "queue/window_operations.h"

namespace alinor {

// Shows progress texts, at most one unforced text per 100 ms.
class ProgressReporter {
public:
    ProgressReporter(WindowOperations& window, Clock& clock) : window_(window), clock_(clock) {}

    void ReportProgress(std::u16string_view path, float readFraction, float indentFraction,
                        float formatFraction, const JobProblem& problem,
                        std::int32_t elapsedSeconds, bool force);

private:
    WindowOperations& window_;
    Clock& clock_;
    // Moves only when a text is shown, forced ones included, so dropped calls do not postpone the
    // next text.
    std::uint64_t lastReportTime_ = 0;
};

} // namespace alinor
