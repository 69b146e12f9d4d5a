// Memory running out at any allocation of a file's run, in the desktop
// program's file job and in alinor-format's: the file is refused with a
// message or replaced whole, its backup is right, no temporary file stays,
// and the next file on the same thread is formatted as usual.
//
// This program's operator new fails on request, on the thread that asks.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "cli/format_job.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "queue/file_job.h"
#include "reliability/reliability_support.h"
#include "support/default_syntax.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"

namespace {

// Which allocations of the arming thread fail.
struct AllocationFailure {
    static inline thread_local bool Armed = false;
    static inline thread_local std::size_t MinSize = 0;  // fail those of at least this size
    static inline thread_local long FailAt = 0;          // fail the FailAt-th one, from 1
    static inline thread_local bool FromThereOn = false; // and every one after it
    static inline thread_local long Seen = 0;
    static inline thread_local long Failed = 0;

    static bool FailsNow(std::size_t size) {
        if (!Armed)
            return false;
        ++Seen;
        bool fails = (MinSize > 0 && size >= MinSize) || Seen == FailAt ||
                     (FromThereOn && FailAt > 0 && Seen >= FailAt);
        if (fails)
            ++Failed;
        return fails;
    }
};

void* Allocate(std::size_t size, std::size_t alignment) {
    if (AllocationFailure::FailsNow(size))
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* memory = Allocate(size, alignment);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}

namespace alinor {
namespace {

using namespace alinor::testing;

// Arms the failures for the lifetime of the object.
class FailingAllocations {
public:
    FailingAllocations(std::size_t minSize, long failAt, bool fromThereOn) {
        AllocationFailure::MinSize = minSize;
        AllocationFailure::FailAt = failAt;
        AllocationFailure::FromThereOn = fromThereOn;
        AllocationFailure::Seen = 0;
        AllocationFailure::Failed = 0;
        AllocationFailure::Armed = true;
    }
    ~FailingAllocations() { AllocationFailure::Armed = false; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

struct Attempt {
    std::size_t MinSize = 0;
    long FailAt = 0;
    bool FromThereOn = false;
};

enum class Outcome { Replaced, Refused };

// One run on one file: what the user was told, in UTF-8.
struct Told {
    Outcome Result = Outcome::Refused;
    std::string Message;
};

const std::string Original =
    "Procedure P(a)\r\nIf a=1\r\nx=a*-2 ; note\r\nEndIf\r\nEndProcedure\r\n";
const std::string Older = "older backup\r\n";

// A route from a source to its replacement, with a backup.
class Route {
public:
    virtual ~Route() = default;
    virtual const char* Name() const = 0;
    virtual Told Run(const fs::path& source, const Attempt& attempt) = 0;
    // The words that name memory running out.
    virtual std::string OutOfMemoryWords() const = 0;
};

class FileJobRoute : public Route {
public:
    const char* Name() const override { return "file job"; }
    std::string OutOfMemoryWords() const override { return "la mémoire ne suffit pas"; }
    Told Run(const fs::path& source, const Attempt& attempt) override {
        settings_.Backup = 1;
        FakeWindow window;
        ProgressReporter reporter(window, clock_);
        FileJobContext context{DefaultSyntax(), settings_, flags_, window, clock_, reporter, {}};
        FileJobResult result;
        {
            FailingAllocations failing(attempt.MinSize, attempt.FailAt, attempt.FromThereOn);
            result = FormatFile(source, context);
        }
        Told told;
        told.Result = result == FileJobResult::Replaced ? Outcome::Replaced : Outcome::Refused;
        // Without memory even for the file's name, the status box says it alone.
        told.Message = ToUtf8(context.Message.empty() ? window.StatusText() : context.Message);
        return told;
    }

private:
    Settings settings_;
    RunFlags flags_;
    FakeClock clock_;
};

class CommandLineRoute : public Route {
public:
    const char* Name() const override { return "command line"; }
    std::string OutOfMemoryWords() const override { return "out of memory"; }
    Told Run(const fs::path& source, const Attempt& attempt) override {
        cli::InputItem item;
        item.Path = source;
        item.Name = source.filename().string();
        cli::JobSettings settings;
        settings.Syntax = &DefaultSyntax();
        settings.InPlace = true;
        settings.Backup = true;
        cli::JobOutput output;
        {
            FailingAllocations failing(attempt.MinSize, attempt.FailAt, attempt.FromThereOn);
            output = cli::FormatInput(item, settings);
        }
        Told told;
        told.Result = output.ExitCode == cli::ExitFailure ? Outcome::Refused : Outcome::Replaced;
        told.Message = output.OutOfMemory ? "out of memory" : output.Err;
        return told;
    }
};

std::string Formatted(const std::string& source) {
    return FormatSourceBytes(source, DefaultSyntax(), u"\t").Bytes;
}

// One line of about size characters, each piece set apart by formatting.
std::string LongLine(std::size_t size) {
    std::string line;
    while (line.size() < size)
        line += "a=b+c*-d:";
    return line + "\r\n";
}

// Runs one attempt on folder/x.pb and then a plain run on folder/y.pb; an
// empty result when both went as they should, else what went wrong.
std::string Check(Route& route, const fs::path& folder, const std::string& original,
                  const Attempt& attempt, long& failed) {
    const fs::path source = folder / "x.pb";
    const fs::path backup = folder / "x.pb.bak";
    WriteBytes(source, original);
    WriteBytes(backup, Older);
    Told told = route.Run(source, attempt);
    failed = AllocationFailure::Failed;
    const std::string now = ReadBytes(source);
    if (told.Result == Outcome::Replaced) {
        if (now != Formatted(original) || ReadBytes(backup) != original)
            return "replaced, but the file or its backup is wrong";
    } else {
        if (now != original || ReadBytes(backup) != Older)
            return "refused, but the file or its backup changed: " + told.Message;
        if (told.Message.find(route.OutOfMemoryWords()) == std::string::npos &&
            !(attempt.FromThereOn && told.Message.empty()))
            return "refused without saying that memory ran out: " + told.Message;
    }
    for (const std::string& name : Names(folder))
        if (name != "x.pb" && name != "x.pb.bak" && name != "y.pb" && name != "y.pb.bak")
            return "left behind: " + name;
    // The next file, on the same thread, with memory to spare.
    const fs::path next = folder / "y.pb";
    WriteBytes(next, original);
    Told after = route.Run(next, Attempt{});
    if (after.Result != Outcome::Replaced || ReadBytes(next) != Formatted(original))
        return "the next file was not formatted: " + after.Message;
    return {};
}

std::string Describe(const Attempt& attempt) {
    if (attempt.MinSize > 0)
        return "allocations of " + std::to_string(attempt.MinSize) + " bytes and more";
    return std::string(attempt.FromThereOn ? "every allocation from #" : "allocation #") +
           std::to_string(attempt.FailAt);
}

// Runs body in a child, whose crash or report fails the test.
void ExpectInChild(const std::string& what, const std::function<std::string()>& body) {
    ChildResult child = RunInChild([&](std::string& text) {
        text = body();
        return text.empty() ? 0 : 1;
    });
    EXPECT_EQ(child.ExitCode, 0) << what << ": " << child.Text;
}

std::vector<std::unique_ptr<Route>> Routes() {
    std::vector<std::unique_ptr<Route>> routes;
    routes.push_back(std::make_unique<FileJobRoute>());
    routes.push_back(std::make_unique<CommandLineRoute>());
    return routes;
}

// Each allocation of a run fails in turn, alone and together with every one
// after it, until a run makes no allocation that fails.
TEST(AllocationFailures, EachAllocationOfARunFailsInTurn) {
    for (auto& route : Routes()) {
        for (bool fromThereOn : {false, true}) {
            TempFolder folder;
            std::string what = std::string(route->Name()) + (fromThereOn ? ", from there on" : "");
            ExpectInChild(what, [&]() -> std::string {
                long injected = 0;
                for (long at = 1;; ++at) {
                    Attempt attempt{0, at, fromThereOn};
                    long failed = 0;
                    std::string problem = Check(*route, folder.Path(), Original, attempt, failed);
                    if (!problem.empty())
                        return Describe(attempt) + ": " + problem;
                    if (failed == 0) {
                        std::printf("[ %s ] %ld allocations failed in turn\n", what.c_str(),
                                    injected);
                        std::fflush(stdout);
                        return injected > 50 ? "" : "too few allocations";
                    }
                    ++injected;
                }
            });
        }
    }
}

// Allocations from a size on fail, on a source with a long line, and a work
// buffer that could not grow is used again for the next file.
TEST(AllocationFailures, LargeAllocationsFail) {
    const std::string source = "If a=1\r\n" + LongLine(400000) + "EndIf\r\n";
    const std::size_t sizes[] = {std::size_t{2} << 20, std::size_t{1} << 20, 65536, 4096, 256};
    for (auto& route : Routes()) {
        for (std::size_t size : sizes) {
            TempFolder folder;
            Attempt attempt{size, 0, false};
            std::string what = std::string(route->Name()) + ", " + Describe(attempt);
            ExpectInChild(what, [&]() -> std::string {
                long failed = 0;
                std::string problem = Check(*route, folder.Path(), source, attempt, failed);
                if (problem.empty() && failed == 0)
                    return "no allocation failed";
                if (!problem.empty())
                    return problem;
                // A line shorter than the failed one, on the same thread.
                const fs::path next = folder / "z.pb";
                const std::string shorter = LongLine(300000);
                WriteBytes(next, shorter);
                Told after = route->Run(next, Attempt{});
                if (after.Result != Outcome::Replaced || ReadBytes(next) != Formatted(shorter))
                    return "a shorter line after it was not formatted: " + after.Message;
                return {};
            });
        }
    }
}

} // namespace
} // namespace alinor
