#include "cli/ordered_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace alinor::cli {
namespace {

using namespace std::chrono_literals;

// Task 0 stands for a large source: it ends when the others are done, or
// when none has finished for a second. It tells how many finished meanwhile.
struct SlowFirst {
    std::size_t count;
    std::size_t outputBytes;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::size_t seenByFirst = 0;

    JobOutput operator()(std::size_t index) {
        JobOutput output;
        output.Out = std::to_string(index) + ";";
        output.Err.assign(outputBytes, 'x');
        std::unique_lock lock(mutex);
        if (index == 0) {
            std::size_t seen = 0;
            do
                seen = finished;
            while (seen < count - 1 && changed.wait_for(lock, 1s, [&] { return finished > seen; }));
            seenByFirst = finished;
        } else {
            ++finished;
            changed.notify_all();
        }
        return output;
    }
};

std::string RunAll(SlowFirst& tasks, unsigned jobs, std::size_t heldBytes) {
    std::string order;
    RunInOrder(
        tasks.count, jobs, [&](std::size_t index) { return tasks(index); },
        [&](JobOutput& output) { order += output.Out; }, heldBytes);
    return order;
}

std::string Expected(std::size_t count) {
    std::string order;
    for (std::size_t i = 0; i < count; ++i)
        order += std::to_string(i) + ";";
    return order;
}

// Small results never hold back the files behind a large one.
TEST(OrderedRun, LargeFirstSourceDoesNotStallTheOthers) {
    SlowFirst tasks{200, 10};
    EXPECT_EQ(RunAll(tasks, 4, DefaultHeldBytes), Expected(200));
    EXPECT_EQ(tasks.seenByFirst, 199u);
}

// Results waiting for the sink stay within the bytes allowed (one task per
// other thread may finish past the limit).
TEST(OrderedRun, WaitingResultsStayWithinTheirBytes) {
    const std::size_t size = 1000;
    for (unsigned jobs : {2u, 4u, 8u}) {
        SlowFirst tasks{100, size};
        EXPECT_EQ(RunAll(tasks, jobs, 10 * size), Expected(100)) << jobs;
        EXPECT_GE(tasks.seenByFirst, 10u) << jobs;
        EXPECT_LE(tasks.seenByFirst, 10u + jobs - 1) << jobs;
    }
}

} // namespace
} // namespace alinor::cli
