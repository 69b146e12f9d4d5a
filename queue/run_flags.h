#pragma once

#include <atomic>

namespace alinor {

// Flags written by one thread and polled by the other.
struct RunFlags {
    std::atomic<int> QuitRequested{0};   // set by the close box, or at the end of an automatic run
    std::atomic<int> CancelRequested{0}; // set by the cancel button, cleared by the file job
    std::atomic<int> AutoQuit{0};        // set when the command line starts a run
};

} // namespace alinor
