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
    SlowFirst(std::size_t count, std::size_t outputBytes)
        : count(count), outputBytes(outputBytes) {}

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

JobOutput Numbered(std::size_t index) {
    JobOutput output;
    output.Out = std::to_string(index) + ";";
    return output;
}

// Tasks found one after another start before the search ends; their results
// come in order, once it has.
TEST(OrderedRun, FoundTasksStartWhileTheSearchGoesOn) {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstRan = false;
    bool ranEarly = false;
    bool searchEnded = false;
    bool handedOnEarly = false;
    std::string order;
    bool wanted = RunAsFound(
        [&](const TaskCounter& counter) {
            counter(1);
            std::unique_lock lock(mutex);
            ranEarly = changed.wait_for(lock, 10s, [&] { return firstRan; });
            lock.unlock();
            for (std::size_t count = 2; count <= 50; ++count)
                counter(count);
            searchEnded = true;
            return true;
        },
        4,
        [&](std::size_t index) {
            std::lock_guard lock(mutex);
            firstRan = true;
            changed.notify_all();
            return Numbered(index);
        },
        [&](JobOutput& output) {
            handedOnEarly |= !searchEnded;
            order += output.Out;
        });
    EXPECT_TRUE(wanted);
    EXPECT_TRUE(ranEarly);
    EXPECT_FALSE(handedOnEarly);
    EXPECT_EQ(order, Expected(50));
}

// Tasks that the search finds unwanted hand nothing on.
TEST(OrderedRun, UnwantedTasksHandNothingOn) {
    for (unsigned jobs : {1u, 4u}) {
        std::size_t handedOn = 0;
        bool wanted = RunAsFound(
            [&](const TaskCounter& counter) {
                for (std::size_t count = 1; count <= 20; ++count)
                    counter(count);
                return false;
            },
            jobs, Numbered, [&](JobOutput&) { ++handedOn; });
        EXPECT_FALSE(wanted) << jobs;
        EXPECT_EQ(handedOn, 0u) << jobs;
    }
}

} // namespace
} // namespace alinor::cli
