#include "cli/ordered_run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace alinor::cli {
namespace {

class OrderedRun {
public:
    OrderedRun(std::size_t count, std::size_t heldBytes, const JobTask& task)
        : results_(count), heldLimit_(heldBytes), task_(task) {}

    void Work() {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return next_ >= results_.size() || held_ < heldLimit_; });
                if (next_ >= results_.size())
                    return;
                index = next_++;
            }
            JobOutput output = task_(index);
            std::lock_guard lock(mutex_);
            held_ += Size(output);
            results_[index] = std::move(output);
            if (index == taken_)
                done_.notify_one();
        }
    }

    JobOutput Take(std::size_t index) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return results_[index].has_value(); });
        JobOutput output = std::move(*results_[index]);
        results_[index].reset();
        held_ -= Size(output);
        taken_ = index + 1;
        room_.notify_all();
        return output;
    }

private:
    static std::size_t Size(const JobOutput& output) {
        return output.Out.size() + output.Err.size();
    }

    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable done_;
    std::vector<std::optional<JobOutput>> results_;
    std::size_t next_ = 0;  // next index to start
    std::size_t taken_ = 0; // results handed on so far
    std::size_t held_ = 0;  // bytes of the results waiting for Take
    std::size_t heldLimit_;
    const JobTask& task_;
};

// As many workers as can be started, up to count.
std::vector<std::jthread> StartWorkers(OrderedRun& run, std::size_t count) {
    std::vector<std::jthread> workers;
    workers.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i)
            workers.emplace_back([&run] { run.Work(); });
    } catch (const std::system_error&) {
    }
    return workers;
}

void RunHere(std::size_t count, const JobTask& task, const JobSink& sink) {
    for (std::size_t i = 0; i < count; ++i) {
        JobOutput output = task(i);
        sink(output);
    }
}

} // namespace

void RunInOrder(std::size_t count, unsigned jobs, const JobTask& task, const JobSink& sink,
                std::size_t heldBytes) {
    std::size_t threads = std::min<std::size_t>(jobs, count);
    if (threads <= 1) {
        RunHere(count, task, sink);
        return;
    }
    OrderedRun run(count, heldBytes, task);
    std::vector<std::jthread> workers = StartWorkers(run, threads);
    if (workers.empty()) {
        RunHere(count, task, sink);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        JobOutput output = run.Take(i);
        sink(output);
    }
}

} // namespace alinor::cli
