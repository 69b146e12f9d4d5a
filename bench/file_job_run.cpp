// Formats the files named on the command line in place through the desktop
// program's file job, without a window, so that the benchmark script can
// measure the job's time and peak memory. The countdown of an unbalanced
// file takes no time.
#include <cstdio>

#include "config/program_start.h"
#include "config/syntax_tables.h"
#include "engine/format_text.h"
#include "queue/file_job.h"

namespace {

using namespace alinor;

class NoWindow : public WindowOperations {
public:
    void SetStatusText(const std::u16string&) override {}
    void ShowCancelButton(bool) override {}
    void SetControlEnabled(LockedControl, bool) override {}
    void AppendRow(const std::u16string&, RowIcon) override {}
    void RemoveRow(int) override {}
    int RowCount() const override { return 0; }
    bool IsRowSelected(int) const override { return false; }
};

// The 30-second countdown of an unbalanced file passes at once.
class NoWaitClock : public Clock {
public:
    std::uint64_t NowMs() override { return now_; }
    void SleepMs(std::uint32_t ms) override { now_ += ms; }

private:
    std::uint64_t now_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    ReturnLargeBlocksWhenFreed(); // as the desktop program does
    const SyntaxIndex syntax(BuiltinSyntaxTables());
    Settings settings;
    settings.Backup = 0;
    RunFlags flags;
    NoWindow window;
    NoWaitClock clock;
    ProgressReporter reporter(window, clock);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        FileJobContext context{syntax, settings, flags, window, clock, reporter, {}};
        FileJobResult result = FormatFile(argv[i], context);
        if (result != FileJobResult::Replaced && result != FileJobResult::Unchanged) {
            std::fprintf(stderr, "%s: not formatted (%d)\n", argv[i], static_cast<int>(result));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
