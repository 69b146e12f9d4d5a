#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "config/syntax_tables.h"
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
    std::ofstream(work / "Alinor - Version.txt", std::ios::binary) << "Version = 0\r\n";
    std::ofstream(work / std::string(ConfigFileNames[0]), std::ios::binary) << keywords;
    for (const char* streams : {"2>", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(streams);
        std::ofstream(source, std::ios::binary) << "If a=1\r\nb=2\r\nEndIf\r\n";
        const std::string redirect =
            streams == std::string("2>") ? "2>'" + err.string() + "'" : streams;
        const int code = RunWithDisplay("", "timeout 20 '" + program.string() + "' '" +
                                                source.string() + "' " + redirect);
        EXPECT_EQ(code, 0) << "124: the program waited for an answer";
        EXPECT_EQ(ReadFile(source), "If a = 1\r\n\tb = 2\r\nEndIf");
        EXPECT_EQ(ReadFile(work / "Alinor - Version.txt"), "Version = 0\r\n");
        EXPECT_EQ(ReadFile(work / std::string(ConfigFileNames[0])), keywords);
    }
    EXPECT_NE(ReadFile(err).find("alinor: Mise à jour : sans écran pour répondre, la réponse est "
                                 "Non.\n"),
              std::string::npos)
        << ReadFile(err);
#endif
}

} // namespace
} // namespace alinor
