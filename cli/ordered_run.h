#pragma once
// Runs tasks on several threads and hands their results on in task order.

#include <cstddef>
#include <functional>

#include "cli/format_job.h"

namespace alinor::cli {

using JobTask = std::function<JobOutput(std::size_t index)>;
using JobSink = std::function<void(JobOutput& output)>;

// The bytes of finished results that may wait for the sink.
inline constexpr std::size_t DefaultHeldBytes = std::size_t{64} << 20;

// Calls task for every index below count on up to jobs threads, and sink on
// the calling thread for each result in index order, as soon as it and all
// before it are done. No task starts while the results waiting for the sink
// hold heldBytes or more, so that a large source holds back only the memory
// of the others' results, never their formatting.
void RunInOrder(std::size_t count, unsigned jobs, const JobTask& task, const JobSink& sink,
                std::size_t heldBytes = DefaultHeldBytes);

} // namespace alinor::cli
