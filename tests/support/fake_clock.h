#pragma once
// A clock for tests: waits return at once and only move the time on.

#include <cstdint>
#include <functional>
#include <vector>

#include "queue/clock.h"

namespace alinor::testing {

// Counts the waits; Step moves the time on at every reading of the clock.
class FakeClock : public Clock {
public:
    std::uint64_t NowMs() override { return now_ += Step; }
    void SleepMs(std::uint32_t ms) override {
        Sleeps.push_back(ms);
        now_ += ms;
        if (OnSleep)
            OnSleep(Sleeps.size());
    }

    std::uint64_t Step = 0;
    std::vector<std::uint32_t> Sleeps;
    std::function<void(std::size_t count)> OnSleep;

private:
    std::uint64_t now_ = 0;
};

} // namespace alinor::testing
