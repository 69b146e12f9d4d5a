// Runs that overlap on the same files or folders: two desktop programs at
// once, two alinor-format -i --backup runs on one file, a program appending
// to a file while it is formatted, a link planted where a temporary file
// used to be. Nothing is lost and no file takes another one's text.

#include <cstdio>
#include <random>
#include <string>

#include "config/syntax_tables.h"
#include "engine/format_text.h"
#include "reliability/reliability_support.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

using namespace alinor::testing;

std::string Formatted(const std::string& source) {
    FormattedSource formatted = FormatSourceBytes(source, DefaultSyntax(), u"\t");
    return formatted.Bytes;
}

// Some code that formatting changes, marked with tag so that every file's
// text is its own.
std::string TaggedSource(const std::string& tag, std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "If " + tag + "=" + std::to_string(i) + "\r\nx=" + tag + "*-2 ; " + tag +
                "\r\nEndIf\r\n";
    return text;
}

// Starts body in a forked child that ends with its result as exit code.
pid_t StartChild(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return child;
}

int WaitExit(pid_t child) {
    return WaitForChild(child, -1, std::chrono::steady_clock::now()).ExitCode;
}

void WriteDefaultConfig(const fs::path& folder) {
    fs::create_directories(folder);
    for (std::string_view name : ConfigFileNames)
        WriteBytes(folder / name, BuiltinDefault(name));
}

// The names in folder that none of the runs should have left.
std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> left;
    for (const std::string& name : Names(folder))
        if (name.starts_with(".") || name == "Alinor.temp")
            left.push_back(name);
    return left;
}

// Two desktop programs started on two folders of many files, with the one
// working folder of the program: every file ends up with its own formatted
// text, none with a file of the other folder.
TEST(OverlappingRuns, TwoDesktopProgramsOnTwoFolders) {
    constexpr int FilesPerFolder = 400;
    TempFolder folder;
    const fs::path work = folder / "work";
    fs::create_directories(work);
    const std::string tags[2] = {"A", "B"};
    std::vector<std::pair<fs::path, std::string>> expected[2];
    for (int side = 0; side < 2; ++side) {
        fs::path sources = folder / tags[side];
        fs::create_directories(sources);
        for (int i = 0; i < FilesPerFolder; ++i) {
            std::string text = TaggedSource(tags[side] + std::to_string(i), 20);
            fs::path file = sources / ("f" + std::to_string(i) + ".pb");
            WriteBytes(file, text);
            expected[side].emplace_back(file, Formatted(text));
        }
    }
    pid_t children[2];
    for (int side = 0; side < 2; ++side)
        children[side] = StartChild([&, side] {
            // Both programs work in their own folder, as installed.
            if (::chdir(work.c_str()) != 0)
                return 2;
            int failed = 0;
            for (const auto& [file, formatted] : expected[side])
                if (RunFileJob(file, false).Result != FileJobResult::Replaced)
                    ++failed;
            return failed > 0 ? 1 : 0;
        });
    for (pid_t child : children)
        EXPECT_EQ(WaitExit(child), 0);
    int wrong = 0;
    for (const auto& files : expected)
        for (const auto& [file, formatted] : files)
            if (ReadBytes(file) != formatted)
                ++wrong;
    std::printf("[ two desktop programs ] %d files, %d with a wrong text\n", 2 * FilesPerFolder,
                wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Leftovers(work).empty());
    for (const std::string& tag : tags)
        EXPECT_TRUE(Leftovers(folder / tag).empty());
}

// A symbolic link named "Alinor.temp" in the working folder or beside the
// source leads nowhere the file job writes: the file it points to keeps its
// text, and the formatted source is a file of its own.
TEST(OverlappingRuns, AnAlinorTempLinkIsNotFollowed) {
    TempFolder folder;
    const fs::path work = folder / "work";
    const fs::path sources = folder / "src";
    fs::create_directories(work);
    fs::create_directories(sources);
    const fs::path victim = folder / "victim.txt";
    WriteBytes(victim, "not to be touched\r\n");
    fs::create_symlink(victim, work / "Alinor.temp");
    fs::create_symlink(victim, sources / "Alinor.temp");
    const std::string original = TaggedSource("a", 3);
    const fs::path source = sources / "x.pb";
    WriteBytes(source, original);
    ChildResult job = RunInChild([&](std::string& told) {
        if (::chdir(work.c_str()) != 0)
            return 99;
        FileJobRun run = RunFileJob(source, false);
        told = run.Message;
        return static_cast<int>(run.Result);
    });
    EXPECT_EQ(job.ExitCode, static_cast<int>(FileJobResult::Replaced)) << job.Text;
    EXPECT_EQ(ReadBytes(victim), "not to be touched\r\n");
    EXPECT_FALSE(fs::is_symlink(source));
    EXPECT_EQ(ReadBytes(source), Formatted(original));
    EXPECT_TRUE(fs::is_symlink(work / "Alinor.temp"));
    EXPECT_EQ(Names(sources), (std::vector<std::string>{"Alinor.temp", "x.pb"}));
}

#ifdef ALINOR_FORMAT_EXE

enum class Runner { CommandLine, FileJob };

struct Pair {
    const char* Name;
    Runner First;
    Runner Second;
    int Tries;
};

// Two runs with a backup on one file, started together, many times: the
// formatted file always has the original as its backup, and both succeed.
TEST(OverlappingRuns, TwoBackupRunsOnOneFile) {
    TempFolder folder;
    const fs::path config = folder / "config";
    WriteDefaultConfig(config);
    const fs::path sources = folder / "src";
    fs::create_directories(sources);
    const fs::path source = sources / "x.pb";
    const fs::path backup = sources / "x.pb.bak";
    const std::string original = TaggedSource("v", 2000);
    const std::string formatted = Formatted(original);
    std::mt19937 random(12);
    std::uniform_int_distribution<int> delayUs(0, 3000);

    auto start = [&](Runner runner, int delay) -> pid_t {
        if (runner == Runner::FileJob) {
            return StartChild([=] {
                ::usleep(static_cast<useconds_t>(delay));
                FileJobResult result = RunFileJob(source, true).Result;
                return result == FileJobResult::Replaced || result == FileJobResult::Unchanged
                           ? 0
                           : 10 + static_cast<int>(result);
            });
        }
        ProgramRun run;
        run.Args = {ALINOR_FORMAT_EXE, "-i", "--backup",     "--config",
                    config.string(),   "-q", source.string()};
        return StartChild([=] {
            ::usleep(static_cast<useconds_t>(delay));
            return RunProgram(run).ExitCode;
        });
    };

    const Pair pairs[] = {
        {"two alinor-format runs", Runner::CommandLine, Runner::CommandLine, 200},
        {"a file job and an alinor-format run", Runner::FileJob, Runner::CommandLine, 60},
        {"two file jobs", Runner::FileJob, Runner::FileJob, 60},
    };
    for (const Pair& pair : pairs) {
        int lost = 0;
        int failed = 0;
        for (int attempt = 0; attempt < pair.Tries; ++attempt) {
            WriteBytes(source, original);
            fs::remove(backup);
            pid_t first = start(pair.First, 0);
            pid_t second = start(pair.Second, delayUs(random));
            int firstExit = WaitExit(first);
            int secondExit = WaitExit(second);
            if (firstExit != 0 || secondExit != 0)
                ++failed;
            bool kept = ReadBytes(source) == formatted && fs::exists(backup) &&
                        ReadBytes(backup) == original;
            if (!kept)
                ++lost;
            EXPECT_TRUE(Leftovers(sources).empty()) << pair.Name << ", try " << attempt;
        }
        std::printf("[ %s ] %d tries, original lost %d times, a run failed %d times\n", pair.Name,
                    pair.Tries, lost, failed);
        EXPECT_EQ(lost, 0) << pair.Name;
        EXPECT_EQ(failed, 0) << pair.Name;
    }
}

// A program appends lines to a file while alinor-format -i formats it over
// and over: the appended lines are in the file at the end, formatted or not.
// One that the writer opened before the rename and writes after the last
// check goes into the file being replaced, which no replacement by rename can
// see; the check makes that rare (a few in a thousand under load, against
// several in a hundred without it).
TEST(OverlappingRuns, TextAppendedDuringInPlaceIsKept) {
    constexpr int Appends = 600;
    TempFolder folder;
    const fs::path config = folder / "config";
    WriteDefaultConfig(config);
    const fs::path source = folder / "x.pb";
    WriteBytes(source, TaggedSource("v", 3000));
    ProgramRun run;
    run.Args = {ALINOR_FORMAT_EXE, "-i", "--config", config.string(), "-q", source.string()};
    ChildResult once = RunProgram(run);
    ASSERT_EQ(once.ExitCode, 0);
    // About two appends per run, so that most runs replace the file.
    const int meanGapUs = static_cast<int>(once.Seconds * 1e6 / 2);

    pid_t appender = StartChild([&] {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> gap(0, 2 * meanGapUs);
        for (int n = 0; n < Appends; ++n) {
            ::usleep(static_cast<useconds_t>(gap(random)));
            int fd = ::open(source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                return 1;
            std::string line = "\r\nadded" + std::to_string(n) + "=1";
            bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            ::close(fd);
            if (!whole)
                return 2;
        }
        return 0;
    });
    int runs = 0;
    int changed = 0;
    for (;;) {
        int status = 0;
        if (::waitpid(appender, &status, WNOHANG) == appender) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
        ChildResult result = RunProgram(run);
        ++runs;
        if (result.ExitCode == 2)
            ++changed; // named as changed while it was formatted
        EXPECT_TRUE(result.ExitCode == 0 || result.ExitCode == 2) << result.ExitCode;
    }
    const std::string text = ReadBytes(source);
    int lost = 0;
    for (int n = 0; n < Appends; ++n) {
        std::string name = "added" + std::to_string(n);
        if (text.find(name + "=") == std::string::npos &&
            text.find(name + " =") == std::string::npos)
            ++lost;
    }
    std::printf("[ appends during -i ] %d appended lines, %d runs, %d refused as changed, "
                "%d lines lost\n",
                Appends, runs, changed, lost);
    EXPECT_LE(lost, Appends / 100);
    EXPECT_TRUE(Leftovers(folder.Path()).empty());
}

#endif

} // namespace
} // namespace alinor
