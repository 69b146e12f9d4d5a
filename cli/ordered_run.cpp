#include "cli/ordered_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace alinor::cli {
namespace {

// The tasks known so far, the workers that run them and their results.
class OrderedRun {
public:
    OrderedRun(unsigned jobs, std::size_t heldBytes, const JobTask& task)
        : jobs_(jobs), heldLimit_(heldBytes), task_(task) {}

    // Lets the workers go, dropping what has not started unless Close came first.
    ~OrderedRun() {
        {
            std::lock_guard lock(mutex_);
            dropped_ = !closed_;
        }
        room_.notify_all();
        workers_.clear();
    }

    // The tasks below count may start; a worker more for each, up to jobs.
    void Offer(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            results_.resize(count);
        }
        room_.notify_all();
        StartWorkers(std::min<std::size_t>(jobs_, count));
    }

    // No task comes any more.
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_all();
    }

    bool HasWorkers() const { return !workers_.empty(); }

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
    void Work() {
        while (std::optional<std::size_t> index = NextTask()) {
            JobOutput output = task_(*index);
            std::lock_guard lock(mutex_);
            held_ += Size(output);
            results_[*index] = std::move(output);
            if (*index == taken_)
                done_.notify_one();
        }
    }

    // The next task to run, once one is known and there is room for its
    // result; none once every task has started, or they are dropped.
    std::optional<std::size_t> NextTask() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
            bool known = next_ < results_.size();
            return dropped_ || (known && held_ < heldLimit_) || (!known && closed_);
        });
        if (dropped_ || next_ >= results_.size())
            return std::nullopt;
        return next_++;
    }

    // As many as can be started, up to count.
    void StartWorkers(std::size_t count) {
        try {
            while (workers_.size() < count)
                workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            jobs_ = workers_.size();
        }
    }

    static std::size_t Size(const JobOutput& output) {
        return output.Out.size() + output.Err.size();
    }

    std::size_t jobs_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable done_;
    std::deque<std::optional<JobOutput>> results_; // one per task known
    std::size_t next_ = 0;                         // next index to start
    std::size_t taken_ = 0;                        // results handed on so far
    std::size_t held_ = 0;                         // bytes of the results waiting for Take
    std::size_t heldLimit_;
    bool closed_ = false;
    bool dropped_ = false;
    const JobTask& task_;
    std::vector<std::jthread> workers_; // last: they end before the rest goes
};

void RunHere(std::size_t count, const JobTask& task, const JobSink& sink) {
    for (std::size_t i = 0; i < count; ++i) {
        JobOutput output = task(i);
        sink(output);
    }
}

// Hands on the results of the count tasks offered to run, in order.
void TakeAll(OrderedRun& run, std::size_t count, const JobTask& task, const JobSink& sink) {
    run.Close();
    if (!run.HasWorkers()) {
        RunHere(count, task, sink);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        JobOutput output = run.Take(i);
        sink(output);
    }
}

} // namespace

void RunInOrder(std::size_t count, unsigned jobs, const JobTask& task, const JobSink& sink,
                std::size_t heldBytes) {
    if (jobs <= 1 || count <= 1) {
        RunHere(count, task, sink);
        return;
    }
    OrderedRun run(jobs, heldBytes, task);
    run.Offer(count);
    TakeAll(run, count, task, sink);
}

bool RunAsFound(const TaskSearch& search, unsigned jobs, const JobTask& task, const JobSink& sink,
                std::size_t heldBytes) {
    std::size_t count = 0;
    if (jobs <= 1) {
        if (!search([&](std::size_t known) { count = known; }))
            return false;
        RunHere(count, task, sink);
        return true;
    }
    OrderedRun run(jobs, heldBytes, task);
    if (!search([&](std::size_t known) { run.Offer(count = known); }))
        return false;
    TakeAll(run, count, task, sink);
    return true;
}

} // namespace alinor::cli
