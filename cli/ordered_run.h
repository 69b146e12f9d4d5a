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

// Tells the run that the tasks below count are known.
using TaskCounter = std::function<void(std::size_t count)>;
// Finds the tasks, telling counter as they become known, and says whether
// they are wanted.
using TaskSearch = std::function<bool(const TaskCounter& counter)>;

// As RunInOrder, for tasks that search finds on the calling thread while the
// first ones already run. Results reach sink only once search has ended;
// when it returns false, none does, no task starts any more, and RunAsFound
// returns false once the running ones have ended.
bool RunAsFound(const TaskSearch& search, unsigned jobs, const JobTask& task, const JobSink& sink,
                std::size_t heldBytes = DefaultHeldBytes);

} // namespace alinor::cli
