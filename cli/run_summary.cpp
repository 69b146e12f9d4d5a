/*
 * Counts how the files of a run ended and joins the counts into one line, leaving skipped files
 * out.
 */
#include "cli/run_summary.h"

namespace alinor::cli {

void OutcomeCounts::Add(FileOutcome outcome) {
    switch (outcome) {
    case FileOutcome::Changed:
        ++Changed;
        break;
    case FileOutcome::Unchanged:
        ++Unchanged;
        break;
    case FileOutcome::NotFormatted:
        ++NotFormatted;
        break;
    case FileOutcome::Skipped:
        break;
    }
}

std::string RunSummary(const OutcomeCounts& counts, bool check) {
    const std::pair<std::size_t, const char*> parts[] = {
        {counts.Changed, check ? "would be formatted" : "formatted"},
        {counts.Unchanged, "unchanged"},
        {counts.NotFormatted, "not formatted"},
    };
    std::string text;
    for (const auto& [count, what] : parts) {
        // Counts of 0, 1 and 2 give "1 file unchanged, 2 not formatted": the noun goes to the
        // first part printed, not the first in the list. All zeros give an empty string.
        if (count == 0)
            continue;
        const bool first = text.empty();
        text += (first ? "" : ", ") + std::to_string(count);
        if (first)
            text += count == 1 ? " file" : " files";
        text += std::string(" ") + what;
    }
    return text;
}

} // namespace alinor::cli
