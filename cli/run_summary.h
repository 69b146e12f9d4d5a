#pragma once
// The line that ends a run over several files with -i or --check.

#include <cstddef>
#include <string>

#include "cli/format_job.h"

namespace alinor::cli {

struct OutcomeCounts {
    std::size_t Changed = 0;
    std::size_t Unchanged = 0;
    std::size_t NotFormatted = 0;

    void Add(FileOutcome outcome);
};

// "12 files formatted, 30 unchanged, 1 not formatted" ("would be formatted"
// for --check): the counts that are not 0, the first with its noun.
std::string RunSummary(const OutcomeCounts& counts, bool check);

} // namespace alinor::cli
