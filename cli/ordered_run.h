#pragma once
// Runs tasks on several threads and hands their results on in task order.

#include <cstddef>
#include <functional>

#include "cli/format_job.h"

namespace alinor::cli {

using JobTask = std::function<JobOutput(std::size_t index)>;
using JobSink = std::function<void(JobOutput& output)>;

// Calls task for every index below count on up to jobs threads, and sink on
// the calling thread for each result in index order, as soon as it and all
// before it are done. Finished results waiting for the sink stay few.
void RunInOrder(std::size_t count, unsigned jobs, const JobTask& task, const JobSink& sink);

} // namespace alinor::cli
