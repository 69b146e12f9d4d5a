// alinor-format -i --backup killed, stopped by a signal or cut off from its
// reader at random moments: every file holds its original or its formatted
// bytes, and every backup the original bytes; a stopped run leaves no
// temporary file.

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

#ifdef ALINOR_FORMAT_EXE

constexpr int FileCount = 200;
constexpr int Kills = 50;

// Some PureBasic of about size bytes that formatting changes.
std::string SourceText(std::mt19937& random, std::size_t size) {
    static const char* const lines[] = {
        "Procedure.l F%(a.l, *b.POINT)\r\n",
        "If a=%+1 And *b\\x<>0 ; check\r\n",
        "x=-a*%/ 2\r\n",
        "s$ = \"%; not a comment\" + 'c'\r\n",
        "While x<% : x+1 : Wend\r\n",
        "EndIf ; %\r\n",
        "ProcedureReturn x%\r\n",
        "EndProcedure ;%\r\n",
        "  ;-Section %\r\n",
        "Debug ~\"%\\t\\\"\"\r\n",
    };
    std::string text;
    std::uniform_int_distribution<int> pick(0, 9);
    while (text.size() < size) {
        std::string line = lines[pick(random)];
        line.replace(line.find('%'), 1, std::to_string(random() % 1000));
        text += line;
    }
    return text;
}

struct FileState {
    fs::path Path;
    std::string Original;
    std::string Formatted;
    bool OlderBackup = false; // an older backup stands beside it before the run
};

std::string OlderBytes(int i) {
    return "older backup " + std::to_string(i) + "\r\n";
}

class CrashSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // On a memory file system the renames take a larger share of the
        // run, so that kills land between them more often.
        const char* base = fs::exists("/dev/shm") ? "/dev/shm" : nullptr;
        if (base) {
            std::string pattern = std::string(base) + "/alinor-crash-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            root_ = pattern;
        } else {
            root_ = folder_.Path() / "root";
            fs::create_directories(root_);
        }
        sources_ = root_ / "src";
        config_ = root_ / "config";
        fs::create_directories(sources_);
        fs::create_directories(config_);
        for (std::string_view name : ConfigFileNames)
            WriteBytes(config_ / name, BuiltinDefault(name));
        std::mt19937 random(2024);
        std::uniform_int_distribution<std::size_t> size(100, 4000);
        for (int i = 0; i < FileCount; ++i) {
            FileState file;
            file.Path = sources_ / ("file" + std::to_string(i) + ".pb");
            file.Original = SourceText(random, size(random));
            FormattedSource formatted = FormatSourceBytes(file.Original, DefaultSyntax(), u"\t");
            ASSERT_FALSE(formatted.Refused);
            ASSERT_NE(formatted.Bytes, file.Original);
            file.Formatted = formatted.Bytes;
            file.OlderBackup = i % 2 == 0;
            files_.push_back(std::move(file));
        }
    }
    void TearDown() override {
        std::error_code ignored;
        if (root_.native().starts_with("/dev/shm/"))
            fs::remove_all(root_, ignored);
    }

    void Reset() {
        for (const std::string& name : Names(sources_))
            fs::remove(sources_ / name);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            WriteBytes(files_[i].Path, files_[i].Original);
            if (files_[i].OlderBackup)
                WriteBytes(Backup(files_[i]), OlderBytes(static_cast<int>(i)));
        }
    }

    static fs::path Backup(const FileState& file) { return file.Path.native() + ".bak"; }

    ProgramRun Formatter(bool quiet = true) const {
        ProgramRun run;
        run.Args = {ALINOR_FORMAT_EXE, "-i",  "--backup", "--config", config_.string(),
                    "--indent",        "tab", "-j",       "8",        sources_.string()};
        if (quiet)
            run.Args.push_back("-q");
        // Most runs are killed, and all are timed alike: see ProgramRun::LeakCheck.
        run.LeakCheck = false;
        return run;
    }

    // Every file whole, original or formatted; its backup the original, or
    // the older backup while the file is not yet replaced.
    int Check(const std::string& when) {
        int formatted = 0;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const FileState& file = files_[i];
            std::string now = ReadBytes(file.Path);
            bool exists = fs::exists(Backup(file));
            std::string backup = exists ? ReadBytes(Backup(file)) : std::string();
            if (now == file.Formatted) {
                ++formatted;
                EXPECT_TRUE(exists && backup == file.Original)
                    << when << ": " << file.Path.filename() << " is formatted without its backup";
            } else {
                EXPECT_EQ(now, file.Original) << when << ": " << file.Path.filename();
                if (exists && backup != file.Original) {
                    EXPECT_TRUE(file.OlderBackup && backup == OlderBytes(static_cast<int>(i)))
                        << when << ": " << file.Path.filename() << ".bak";
                }
                if (!exists) {
                    EXPECT_FALSE(file.OlderBackup)
                        << when << ": the older backup of " << file.Path.filename() << " is gone";
                }
            }
        }
        return formatted;
    }

    // The names beside the sources that are neither a source nor a backup.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        for (const std::string& name : Names(sources_))
            if (!name.ends_with(".pb") && !name.ends_with(".pb.bak"))
                left.push_back(name);
        return left;
    }

    // Half the microseconds of a whole run, at most half a second: a signal
    // sent at a random moment up to then comes during the run, though the
    // load of the machine changes from one run to the next.
    int HalfARunMicroseconds() {
        Reset();
        ChildResult whole = RunProgram(Formatter());
        EXPECT_TRUE(whole.ExitCode == 0 || whole.ExitCode == 1) << whole.ExitCode;
        return static_cast<int>(std::min(whole.Seconds, 1.0) * 0.5e6);
    }

    TempFolder folder_;
    fs::path root_, sources_, config_;
    std::vector<FileState> files_;
};

TEST_F(CrashSafetyTest, KilledAtRandomMomentsNothingIsLost) {
    // The shortest of three whole runs, so that a run slowed by the load of
    // the machine does not spread the kills beyond the runs that follow.
    ChildResult whole;
    for (int run = 0; run < 3; ++run) {
        Reset();
        ChildResult result = RunProgram(Formatter());
        ASSERT_TRUE(result.ExitCode == 0 || result.ExitCode == 1) << result.ExitCode; // 1: problems
        ASSERT_EQ(Check("after a whole run"), FileCount);
        if (run == 0 || result.Seconds < whole.Seconds)
            whole = result;
    }
    // Slow builds are killed within their first second.
    const auto runMicroseconds = static_cast<int>(std::min(whole.Seconds, 1.0) * 1e6);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, runMicroseconds);
    int interrupted = 0;
    int partly = 0;
    int kills = 0;
    for (int kill = 1; kill <= Kills; ++kill) {
        ++kills;
        Reset();
        auto start = std::chrono::steady_clock::now();
        pid_t child = StartProgram(Formatter());
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        ChildResult result = WaitForChild(child, -1, start);
        if (result.ExitCode == 128 + SIGKILL)
            ++interrupted;
        int formatted = Check("kill " + std::to_string(kill));
        if (formatted > 0 && formatted < FileCount)
            ++partly;
        if (HasFailure())
            break;
    }
    std::printf("[ crash safety ] %d kills, %d during the run, %d with some files replaced; "
                "a whole run takes %.2f s\n",
                kills, interrupted, partly, whole.Seconds);
    EXPECT_GE(interrupted, kills / 2);
}

// SIGINT, SIGTERM and SIGHUP at random moments: the run ends by the signal
// between two replacements, or gives up the one under way, and leaves no
// temporary file.
TEST_F(CrashSafetyTest, StopSignalsLeaveNoTemporaryFile) {
    constexpr int RunsPerSignal = 15;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> delay(0, HalfARunMicroseconds());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        int stopped = 0;
        int partly = 0;
        for (int run = 1; run <= RunsPerSignal; ++run) {
            Reset();
            auto start = std::chrono::steady_clock::now();
            pid_t child = StartProgram(Formatter());
            ASSERT_GT(child, 0);
            ::usleep(static_cast<useconds_t>(delay(random)));
            ::kill(child, sig);
            ChildResult result = WaitForChild(child, -1, start);
            EXPECT_TRUE(result.ExitCode == 128 + sig || result.ExitCode == 0 ||
                        result.ExitCode == 1)
                << "signal " << sig << ": exit " << result.ExitCode;
            if (result.ExitCode == 128 + sig)
                ++stopped;
            std::string when = "signal " + std::to_string(sig) + ", run " + std::to_string(run);
            int formatted = Check(when);
            if (formatted > 0 && formatted < FileCount)
                ++partly;
            EXPECT_TRUE(Leftovers().empty()) << when << ": " << Leftovers().front();
            if (HasFailure())
                return;
        }
        std::printf("[ signal %d ] %d runs, %d ended by the signal, %d with some files "
                    "replaced\n",
                    sig, RunsPerSignal, stopped, partly);
        EXPECT_GE(stopped, RunsPerSignal / 2);
    }
}

// Standard error to a reader that goes away at a random moment, as with
// "alinor-format -i ... 2>&1 | head": the run stops by SIGPIPE as by the
// other signals, and leaves no temporary file.
TEST_F(CrashSafetyTest, AClosedPipeStopsTheRun) {
    constexpr int Runs = 20;
    std::mt19937 random(13);
    std::uniform_int_distribution<int> delay(0, HalfARunMicroseconds());
    int stopped = 0;
    int partly = 0;
    for (int run = 1; run <= Runs; ++run) {
        Reset();
        ProgramRun program = Formatter(false); // every file names its indentation problem
        program.KeepErrors = true;
        auto start = std::chrono::steady_clock::now();
        int errors = -1;
        pid_t child = StartProgram(program, &errors);
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::close(errors);
        ChildResult result = WaitForChild(child, -1, start);
        EXPECT_TRUE(result.ExitCode == 128 + SIGPIPE || result.ExitCode == 1)
            << "run " << run << ": exit " << result.ExitCode;
        if (result.ExitCode == 128 + SIGPIPE)
            ++stopped;
        int formatted = Check("closed pipe, run " + std::to_string(run));
        if (formatted > 0 && formatted < FileCount)
            ++partly;
        EXPECT_TRUE(Leftovers().empty()) << "run " << run << ": " << Leftovers().front();
        if (HasFailure())
            return;
    }
    std::printf("[ closed pipe ] %d runs, %d ended by SIGPIPE, %d with some files replaced\n", Runs,
                stopped, partly);
    EXPECT_GE(stopped, Runs / 2);
}

#endif

} // namespace
} // namespace alinor
