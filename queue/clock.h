#pragma once

#include <cstdint>

namespace alinor {

// A monotonic millisecond clock and a wait; tests replace both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

class SystemClock : public Clock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
};

} // namespace alinor
