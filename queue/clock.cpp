/*
 * Reads steady_clock, so NowMs counts from an arbitrary start and only differences between two
 * readings mean something; SleepMs blocks the calling thread.
 */
#include "queue/clock.h"

#include <chrono>
#include <thread>

namespace alinor {

std::uint64_t SystemClock::NowMs() {
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

void SystemClock::SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace alinor
