/*
 * Runs the built program as a process of its own and judges it by its exit code and the files it
 * leaves. Each test copies the program into a temporary folder, because it keeps its settings
 * files beside itself. Two tests start it through the shell with RunWithDisplay; the signal test
 * needs the process id and so uses StartOffscreen and WaitExit. Without ALINOR_EXE the first two
 * are skipped and the last is not compiled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "config/syntax_tables.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>

#include "engine/format_text.h"
#include "support/default_syntax.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// Binary mode keeps \r\n as it is. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs command through the shell with the given DISPLAY ("" for none) and no
// other display setting; returns its exit code.
int RunWithDisplay(const std::string& display, const std::string& command) {
    const std::string set = display.empty() ? "-u DISPLAY" : "DISPLAY=" + display;
    // QT_QPA_PLATFORM is removed because TestApplication may have put it into this process's
    // environment, which the child inherits. The prefix covers one simple command, so command must
    // not hold a list such as "a; b". A program that hangs for 60 seconds gives exit code 124 from
    // timeout.
    const std::string line =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + set + " timeout 60 " + command;
    const int status = std::system(line.c_str());
    // -1 stands for a shell that did not exit normally, so it never equals an expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, CommandLineFormatsAFolderAndEndsByItself) {
#ifndef ALINOR_EXE
    GTEST_SKIP() << "the program is not built";
#else
    TempFolder folder;
    const fs::path program = folder.Path() / "bin" / "alinor";
    const fs::path sources = folder.Path() / "my sources";
    fs::create_directories(program.parent_path());
    fs::create_directories(sources);
    fs::copy_file(ALINOR_EXE, program);
    std::ofstream(sources / "main.pb", std::ios::binary) << "If a=1\r\nb=2\r\nEndIf\r\n";
    // Has no source file extension, so it must come through the folder run unchanged.
    std::ofstream(sources / "notes.txt", std::ios::binary) << "If a=1\r\n";

    // Two arguments joined by a blank name the one folder.
    const int code = RunWithDisplay("", "'" + program.string() + "' '" +
                                            (folder.Path() / "my").string() + "' sources");
    EXPECT_EQ(code, 0);
    // The line break after the last line is dropped, while the backup keeps the original bytes
    // with it.
    EXPECT_EQ(ReadFile(sources / "main.pb"), "If a = 1\r\n\tb = 2\r\nEndIf");
    EXPECT_EQ(ReadFile(sources / "main.pb.bak"), "If a=1\r\nb=2\r\nEndIf\r\n");
    EXPECT_EQ(ReadFile(sources / "notes.txt"), "If a=1\r\n");
    const fs::path work = program.parent_path();
    // No settings file was there before: the program writes it with a UTF-8 byte order mark and a
    // blank line first.
    EXPECT_EQ(ReadFile(work / "Alinor.ini"), "\xEF\xBB\xBF\r\nTab = \r\nBackup = 1\r\n");
    EXPECT_TRUE(fs::is_regular_file(work / "Alinor - Keywords.txt"));
    EXPECT_TRUE(fs::is_regular_file(work / "Alinor - Version.txt"));

    // A display that cannot be reached does the same, on the offscreen platform.
    std::ofstream(sources / "main.pb", std::ios::binary) << "While x\r\ny=1\r\nWend";
    // The backup from the first run is still in the folder, so this run meets an existing
    // main.pb.bak.
    EXPECT_EQ(RunWithDisplay(":9999", "'" + program.string() + "' '" + sources.string() + "'"), 0);
    EXPECT_EQ(ReadFile(sources / "main.pb"), "While x\r\n\ty = 1\r\nWend");
#endif
}

// Without a display nobody can answer the update question: "alinor PATH"
// takes No, says so on standard error and formats; so with its standard
// streams closed, where the messages go nowhere.
TEST(ProgramTest, WithoutADisplayTheUpdateQuestionIsAnsweredNo) {
#ifndef ALINOR_EXE
    GTEST_SKIP() << "the program is not built";
#else
    TempFolder folder;
    const fs::path program = folder.Path() / "bin" / "alinor";
    const fs::path source = folder.Path() / "main.pb";
    const fs::path err = folder.Path() / "err.txt";
    fs::create_directories(program.parent_path());
    fs::copy_file(ALINOR_EXE, program);
    const fs::path work = program.parent_path();
    const std::string keywords(BuiltinDefault(ConfigFileNames[0]));
    // The old version number brings up the update question. It must still be there after each
    // pass, both as proof of the No and so that the second pass is asked again.
    std::ofstream(work / "Alinor - Version.txt", std::ios::binary) << "Version = 0\r\n";
    std::ofstream(work / std::string(ConfigFileNames[0]), std::ios::binary) << keywords;
    // The first entry is completed below with a file name; the second closes all three standard
    // streams.
    for (const char* streams : {"2>", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(streams);
        std::ofstream(source, std::ios::binary) << "If a=1\r\nb=2\r\nEndIf\r\n";
        // Compares as std::string, since == on two char pointers would compare addresses.
        const std::string redirect =
            streams == std::string("2>") ? "2>'" + err.string() + "'" : streams;
        // The inner limit of 20 seconds ends before the outer 60, and its 124 is passed on as the
        // exit code.
        const int code = RunWithDisplay("", "timeout 20 '" + program.string() + "' '" +
                                                source.string() + "' " + redirect);
        EXPECT_EQ(code, 0) << "124: the program waited for an answer";
        EXPECT_EQ(ReadFile(source), "If a = 1\r\n\tb = 2\r\nEndIf");
        EXPECT_EQ(ReadFile(work / "Alinor - Version.txt"), "Version = 0\r\n");
        EXPECT_EQ(ReadFile(work / std::string(ConfigFileNames[0])), keywords);
    }
    // err.txt is written by the first pass only, as the second has no standard error.
    EXPECT_NE(ReadFile(err).find("alinor: Mise à jour : sans écran pour répondre, la réponse est "
                                 "Non.\n"),
              std::string::npos)
        << ReadFile(err);
#endif
}

#ifdef ALINOR_EXE
// Starts "program path" on the offscreen platform, standard error to /dev/null.
pid_t StartOffscreen(const fs::path& program, const fs::path& path) {
    pid_t child = ::fork();
    if (child == 0) {
        // Ignored signals stay ignored across exec, so a test run started with SIGHUP ignored, for
        // one, would hand that on and the program would not end by it.
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            ::signal(sig, SIG_DFL);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // execl returns only on failure; _exit then leaves with 127 without running the exit
        // handlers copied from the test process.
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

int WaitExit(pid_t child) {
    int status = 0;
    // A wait interrupted by a signal is not an exit, so it is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: an end by SIGTERM (15) gives 143, one by SIGINT (2) gives
    // 130.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// SIGINT, SIGTERM and SIGHUP at random moments of "alinor FOLDER": the
// program ends by the signal, or has finished, every file holds its original
// or its formatted text with the original as its backup, and no temporary
// file stays.
TEST(ProgramTest, StopSignalsLeaveNoTemporaryFile) {
    constexpr int Files = 150;
    constexpr int Runs = 15;
    TempFolder folder;
    const fs::path program = folder.Path() / "bin" / "alinor";
    const fs::path sources = folder.Path() / "src";
    fs::create_directories(program.parent_path());
    fs::create_directories(sources);
    fs::copy_file(ALINOR_EXE, program);
    std::string original;
    // 200 blocks of three lines make each file long enough for its formatting and writing to take
    // some time.
    for (int i = 0; i < 200; ++i)
        original += "If a=" + std::to_string(i) + "\r\nb=a*-2 ; note\r\nEndIf\r\n";
    // Formatted by the engine within the test, with a tab as indent; it must match what the
    // program makes with its default settings.
    const std::string formatted =
        FormatSourceBytes(original, testing::DefaultSyntax(), u"\t").Bytes;
    // Removing the whole folder also clears backups and leftovers, so what a run is blamed for is
    // its own.
    auto reset = [&] {
        fs::remove_all(sources);
        fs::create_directories(sources);
        for (int i = 0; i < Files; ++i)
            std::ofstream(sources / ("f" + std::to_string(i) + ".pb"), std::ios::binary)
                << original;
    };
    reset();
    auto start = std::chrono::steady_clock::now();
    // A first run without a signal must succeed; its duration sets the scale for the delays.
    ASSERT_EQ(WaitExit(StartOffscreen(program, sources)), 0);
    const auto wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // The fixed seed repeats the same random sequence, though the delays still depend on the
    // measured time.
    std::mt19937 random(3);
    // Up to half a run: the signal comes during the run, whatever the load.
    std::uniform_int_distribution<long> delay(0, std::min<long>(wholeUs / 2, 1'000'000));
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    int stopped = 0;
    int partly = 0;
    for (int run = 0; run < Runs; ++run) {
        // 15 runs give each of the three signals five turns.
        const int sig = stopSignals[run % 3];
        reset();
        pid_t child = StartOffscreen(program, sources);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, sig);
        const int exit = WaitExit(child);
        // Exit 0 is accepted because the program may finish before the signal arrives.
        EXPECT_TRUE(exit == 128 + sig || exit == 0) << "run " << run << ": exit " << exit;
        stopped += exit == 128 + sig;
        int done = 0;
        for (const auto& entry : fs::directory_iterator(sources)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with(".")) << "run " << run << ": " << name << " left";
            // A backup must be complete whenever it exists, even if its source has not been
            // replaced yet.
            if (name.ends_with(".bak")) {
                EXPECT_EQ(ReadFile(entry.path()), original) << name;
                continue;
            }
            const std::string now = ReadFile(entry.path());
            // A file cut short or half written would equal neither text.
            EXPECT_TRUE(now == original || now == formatted) << "run " << run << ": " << name;
            if (now == formatted) {
                ++done;
                // The formatted text may only be in place once the backup is, otherwise a stop
                // between the two would lose the original.
                EXPECT_EQ(ReadFile(entry.path().string() + ".bak"), original) << name;
            }
        }
        // Counts the runs stopped with some but not all files replaced. It is printed and not
        // checked, as it depends on timing.
        partly += done > 0 && done < Files;
        EXPECT_FALSE(fs::exists(program.parent_path() / "Alinor.temp")) << "run " << run;
        // EXPECT failures do not end the loop, so this stops after the first run that fails.
        if (::testing::Test::HasFailure())
            return;
    }
    std::printf("[ desktop program ] %d runs of %d files, %d ended by the signal, %d with some "
                "files replaced; a whole run takes %.2f s\n",
                Runs, Files, stopped, partly, static_cast<double>(wholeUs) / 1e6);
    // At least 7 of the 15 runs must have ended by the signal; otherwise the checks above would
    // mostly have seen finished runs.
    EXPECT_GE(stopped, Runs / 2);
}
#endif

} // namespace
} // namespace alinor
