/*
 * Keeps the first stop request in one atomic flag that the handler sets and the run polls, and can
 * end the process by that signal.
 */
#include "config/stop_signals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace alinor {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

// Swaps only from 0, so a SIGTERM after a SIGINT leaves SIGINT recorded.
void RecordStop(int sig) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, sig);
}

void Install(int sig) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
}

} // namespace

void InstallStopSignals(bool withPipe) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        Install(sig);
    if (withPipe)
        Install(SIGPIPE);
}

int StopSignal() {
    return stopSignal.load();
}

void RequestStop(int sig) {
    RecordStop(sig);
}

void EndByStopSignal(int sig) {
    // Without the default action, raise would just run RecordStop again.
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    ::_exit(128 + sig);
}

} // namespace alinor
