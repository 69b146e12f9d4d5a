#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs command through the shell with the given DISPLAY ("" for none) and no
// other display setting; returns its exit code.
int RunWithDisplay(const std::string& display, const std::string& command) {
    const std::string set = display.empty() ? "-u DISPLAY" : "DISPLAY=" + display;
    const std::string line =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + set + " timeout 60 " + command;
    const int status = std::system(line.c_str());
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
    std::ofstream(sources / "notes.txt", std::ios::binary) << "If a=1\r\n";

    // Two arguments joined by a blank name the one folder.
    const int code = RunWithDisplay("", "'" + program.string() + "' '" +
                                            (folder.Path() / "my").string() + "' sources");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(sources / "main.pb"), "If a = 1\r\n\tb = 2\r\nEndIf");
    EXPECT_EQ(ReadFile(sources / "main.pb.bak"), "If a=1\r\nb=2\r\nEndIf\r\n");
    EXPECT_EQ(ReadFile(sources / "notes.txt"), "If a=1\r\n");
    const fs::path work = program.parent_path();
    EXPECT_EQ(ReadFile(work / "Alinor.ini"), "\xEF\xBB\xBF\r\nTab = \r\nBackup = 1\r\n");
    EXPECT_TRUE(fs::is_regular_file(work / "Alinor - Keywords.txt"));
    EXPECT_TRUE(fs::is_regular_file(work / "Alinor - Version.txt"));

    // A display that cannot be reached does the same, on the offscreen platform.
    std::ofstream(sources / "main.pb", std::ios::binary) << "While x\r\ny=1\r\nWend";
    EXPECT_EQ(RunWithDisplay(":9999", "'" + program.string() + "' '" + sources.string() + "'"), 0);
    EXPECT_EQ(ReadFile(sources / "main.pb"), "While x\r\n\ty = 1\r\nWend");
#endif
}

} // namespace
} // namespace alinor
