#pragma once
// Signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP, and SIGPIPE for a
// program that writes to a pipe). The handler only records the signal: the
// run then stops between two replacements, or gives up the one under way
// before its rename, removes its temporary files and ends by the same signal.

namespace alinor {

// Installs the handler for SIGINT, SIGTERM and SIGHUP, and for SIGPIPE when
// withPipe is set. A signal that was ignored when the program started (as
// nohup does for SIGHUP) stays ignored.
void InstallStopSignals(bool withPipe);

// The first signal that asked to stop, or 0.
int StopSignal();

// Records a stop as if sig had arrived; for a write that found its pipe
// closed while SIGPIPE was ignored.
void RequestStop(int sig);

// Ends the process by sig, as if the signal had not been handled, so that
// the caller sees the usual status (128 + sig in a shell).
[[noreturn]] void EndByStopSignal(int sig);

} // namespace alinor
