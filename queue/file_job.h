#pragma once
// Reformats one source file in place.

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "engine/syntax_index.h"
#include "queue/clock.h"
#include "queue/progress_report.h"
#include "queue/run_flags.h"
#include "queue/window_operations.h"

namespace alinor {

enum class FileJobResult {
    Replaced,  // the source now holds the formatted text
    Unchanged, // formatting changed nothing; the source was left alone
    NotOpened, // the source could not be opened: passed over in silence
    Cancelled, // cancelled during the countdown
    Abandoned, // QuitRequested seen during a phase, or quit before the replacement
    Refused,   // not a text that can be written back unchanged, or the check failed
    Failed,    // the replacement could not be made; the source is as it was
};

struct FileJobContext {
    const SyntaxIndex& Syntax;
    const Settings& UserSettings;
    RunFlags& Flags;
    WindowOperations& Window;
    Clock& JobClock;
    ProgressReporter& Reporter;
    // Set by FormatFile: the status text of a refused or failed file, else empty.
    std::u16string Message;
};

// The source is locked against other runs of either program from its
// opening to the end of the job. Memory running out refuses the file with a
// message and leaves no temporary file.
FileJobResult FormatFile(const std::filesystem::path& path, FileJobContext& context);

} // namespace alinor
