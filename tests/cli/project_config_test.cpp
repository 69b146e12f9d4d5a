/*
 * Runs the formatter on a small tree of nested project folders and checks which configuration
 * folder each source ends up with. SetUp gives the user folder and the two projects different Tab
 * units and If levels, so the width of one indented line tells where the rules came from.
 * Formatted builds the wanted text in process and Sources the wanted --print-config listing. A
 * configuration file that the nearest project lacks comes from the user folder, then from the
 * built-in defaults, not from an outer project.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "config/syntax_tables.h"
#include "engine/format_text.h"
#include "engine/syntax_index.h"

namespace alinor {
namespace {

using testing::ProcessResult;

constexpr const char* Unformatted = "If a\nx=1\nEndIf\n";

// The indentation files with If opening `levels` levels and EndIf closing them.
std::string IndentAfter(int levels) {
    std::string text(BuiltinDefault("Alinor - Indentation +.txt"));
    // The leading line break keeps the search from matching a longer key that ends in "if". If the
    // built-in file no longer holds this line, find gives npos and replace throws
    // std::out_of_range, so a test fails instead of running on the default levels.
    text.replace(text.find("\nif = 1"), 7, "\nif = " + std::to_string(levels));
    return text;
}
std::string IndentBefore(int levels) {
    std::string text(BuiltinDefault("Alinor - Indentation -.txt"));
    // The 11 characters include the old "-1", so the minus sign is written anew: levels = 3 gives
    // "endif = -3". IndentAfter must get the same number, or EndIf does not close what If opened.
    text.replace(text.find("\nendif = -1"), 11, "\nendif = -" + std::to_string(levels));
    return text;
}

// The folders of one source's configuration, in the order --print-config lists them.
std::string Sources(const std::vector<std::string>& folders) {
    const char* names[] = {"Alinor - Keywords.txt",
                           "Alinor - Operators.txt",
                           "Alinor - Variables.txt",
                           "Alinor - Compiler.txt",
                           "Alinor - Indentation +.txt",
                           "Alinor - Indentation -.txt",
                           "Alinor.ini"};
    std::string text;
    for (std::size_t i = 0; i < 7; ++i)
        text += std::string(names[i]) + ": " + folders[i] + "\n";
    return text;
}

// A user folder (If opens 3 levels, one blank), a project (If opens 2, two
// blanks) and inside it a project that holds only "Alinor.ini" (three blanks).
class ProjectConfigTest : public testing::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Each underscore in Tab stands for one blank, so this unit is u" " in the expectations.
        Write("xdg/alinor/Alinor.ini", "Tab = _\r\n");
        Write("xdg/alinor/Alinor - Indentation +.txt", IndentAfter(3));
        Write("xdg/alinor/Alinor - Indentation -.txt", IndentBefore(3));
        Write("proj/.alinor/Alinor.ini", "Tab = __\r\n");
        Write("proj/.alinor/Alinor - Indentation +.txt", IndentAfter(2));
        Write("proj/.alinor/Alinor - Indentation -.txt", IndentBefore(2));
        Write("proj/sub/.alinor/Alinor.ini", "Tab = ___\r\n");
        // A plain file with the project folder's name must not end the climb: deep/c.pb still gets
        // proj/sub/.alinor.
        Write("proj/sub/deep/.alinor", "not a folder: passed over");
        for (const char* name : {"proj/a.pb", "proj/sub/b.pb", "proj/sub/deep/c.pb", "other/d.pb"})
            Write(name, Unformatted);
    }

    std::string Formatted(int ifLevels, std::u16string_view unit) {
        // Starts from the built-in tables and swaps the two that SetUp's folders change; the unit
        // is passed directly in place of the Tab entry. With 2 levels of two blanks the line
        // inside If gets 2 * 2 = 4 blanks, with 3 levels of three blanks 3 * 3 = 9.
        SyntaxTables tables = BuiltinSyntaxTables();
        tables.IndentAfterTable = ParseIndentTable(IndentAfter(ifLevels));
        tables.IndentBeforeTable = ParseIndentTable(IndentBefore(ifLevels));
        const SyntaxIndex syntax(std::move(tables));
        return FormatSourceBytes(Unformatted, syntax, unit).Bytes;
    }

    std::string Folder(const char* relative) { return (root_ / relative).string(); }
};

TEST_F(ProjectConfigTest, EachFileTakesItsNearestProjectInOneRun) {
    // The second and third files take three blanks from the inner project but 3 levels from the
    // user folder, because that project has no indentation files and the outer project's 2 levels
    // are not inherited.
    const std::string expected =
        Formatted(2, u"  ") + Formatted(3, u"   ") + Formatted(3, u"   ") + Formatted(3, u" ");
    // Same unit, different levels: if the tables made no difference here, the comparisons below
    // could not tell the folders apart.
    ASSERT_NE(Formatted(2, u"  "), Formatted(3, u"  "));
    const std::vector<std::string> files = {"proj/a.pb", "proj/sub/b.pb", "proj/sub/deep/c.pb",
                                            "other/d.pb"};
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> args = {"-j", jobs};
        args.insert(args.end(), files.begin(), files.end());
        ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 0) << jobs;
        EXPECT_EQ(result.Out, expected) << jobs;
        EXPECT_EQ(result.Err, "") << jobs;
    }
    ASSERT_EQ(Run({"-i", "-r", "-j", "8", "proj", "other"}).ExitCode, 0);
    EXPECT_EQ(Read("proj/a.pb"), Formatted(2, u"  "));
    EXPECT_EQ(Read("proj/sub/deep/c.pb"), Formatted(3, u"   "));
    EXPECT_EQ(Read("other/d.pb"), Formatted(3, u" "));
}

TEST_F(ProjectConfigTest, PrintConfigNamesTheFolderOfEachFile) {
    const std::string user = Folder("xdg/alinor");
    const std::string project = Folder("proj/.alinor");
    const std::string inner = Folder("proj/sub/.alinor");
    const std::string none = "<built-in>";
    struct Case {
        std::vector<std::string> Args;
        std::string Folder; // where alinor-format runs
        std::string Out;
    };
    // The first four files are in neither the user folder nor a project, hence the built-in
    // source. A folder is looked up from itself, and a path in a folder that does not exist still
    // climbs: ../missing/x.pb from proj/sub ends at proj/.alinor.
    const std::vector<Case> cases = {
        {{"--print-config", "proj/a.pb"},
         "",
         Sources({none, none, none, none, project, project, project})},
        {{"--print-config", "proj/sub/deep/c.pb"},
         "",
         Sources({none, none, none, none, user, user, inner})},
        {{"--print-config", "proj/sub"}, "", Sources({none, none, none, none, user, user, inner})},
        {{"--print-config", "other/d.pb"}, "", Sources({none, none, none, none, user, user, user})},
        {{"--print-config", "-"},
         "proj",
         Sources({none, none, none, none, project, project, project})},
        {{"--print-config", "-", "--assume-filename", "sub/x.pb"},
         "proj",
         Sources({none, none, none, none, user, user, inner})},
        {{"--print-config", "../missing/x.pb"},
         "proj/sub",
         Sources({none, none, none, none, project, project, project})},
    };
    for (const Case& c : cases) {
        ProcessResult result = Run(c.Args, "", c.Folder);
        EXPECT_EQ(result.ExitCode, 0) << c.Args[1];
        EXPECT_EQ(result.Out, c.Out) << c.Args[1];
        EXPECT_EQ(result.Err, "") << c.Args[1];
    }
}

TEST_F(ProjectConfigTest, StandardInputLooksFromTheAssumedNameElseTheCurrentFolder) {
    struct Case {
        std::string Folder;
        std::vector<std::string> Args;
        std::string Expected;
    };
    // Relative assumed names count from the folder the program runs in. An assumed name replaces
    // that folder as the starting point: /nowhere/x.pb, run from proj, gets the user folder's 3
    // levels and one blank.
    const std::vector<Case> cases = {
        {"", {}, Formatted(3, u" ")},
        {"", {"--assume-filename", "proj/sub/x.pb"}, Formatted(3, u"   ")},
        {"proj", {}, Formatted(2, u"  ")},
        {"proj/sub/deep", {}, Formatted(3, u"   ")},
        {"other", {"--assume-filename", "../proj/x.pb"}, Formatted(2, u"  ")},
        {"proj", {"--assume-filename", "/nowhere/x.pb"}, Formatted(3, u" ")},
    };
    for (const Case& c : cases) {
        ProcessResult result = Run(c.Args, Unformatted, c.Folder);
        EXPECT_EQ(result.ExitCode, 0) << c.Folder;
        EXPECT_EQ(result.Out, c.Expected) << c.Folder;
    }
}

// An editor's temporary copy of a source, named by --assume-filename.
TEST_F(ProjectConfigTest, AnAssumedNameGivesASingleFileItsProjectAndItsName) {
    // EndIf without If forces a warning, which shows the name used in messages: the assumed one,
    // not tmp/copy.pb.
    Write("tmp/copy.pb", "x=1\nEndIf\n");
    ProcessResult named = Run({"--assume-filename", "proj/sub/x.pb", "tmp/copy.pb"});
    EXPECT_EQ(named.Err, "proj/sub/x.pb:2: indentation below zero\n");
    EXPECT_EQ(named.Out, "x = 1\r\nEndIf");
    Write("tmp/copy.pb", Unformatted);
    // The assumed file need not exist: proj/x.pb lends its project while -i writes to tmp/copy.pb.
    EXPECT_EQ(Run({"-i", "--assume-filename", "proj/x.pb", "tmp/copy.pb"}).ExitCode, 0);
    EXPECT_EQ(Read("tmp/copy.pb"), Formatted(2, u"  "));
    // With several sources the name is standard input's alone.
    ProcessResult several = Run({"--assume-filename", "proj/x.pb", "other/d.pb", "proj/a.pb"});
    EXPECT_EQ(several.Out, Formatted(3, u" ") + Formatted(2, u"  "));
}

TEST_F(ProjectConfigTest, ConfigFolderOverridesEveryProject) {
    for (std::string_view name : ConfigFileNames)
        Write(std::filesystem::path("cfg") / name, BuiltinDefault(name));
    // Must follow the loop, which writes the default Alinor.ini to the same path. The built-in
    // tables open 1 level, so both files get one unit of four blanks.
    Write("cfg/Alinor.ini", "Tab = ____\r\n");
    const std::string config = Folder("cfg");
    ProcessResult result = Run({"--config", config, "proj/a.pb", "other/d.pb"});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, Formatted(1, u"    ") + Formatted(1, u"    "));
    EXPECT_EQ(Run({"--config", config, "--print-config", "proj/a.pb"}).Out,
              Sources({config, config, config, config, config, config, config}));
}

// Every configuration is read before the first file is formatted, so a file
// of one project that cannot be loaded stops the whole run.
TEST_F(ProjectConfigTest, AProjectFileThatCannotBeLoadedStopsTheRunBeforeAnyWrite) {
    // A folder in the file's place exists but cannot be read as a file, whatever the user's
    // permissions.
    std::filesystem::create_directories(root_ / "proj/.alinor/Alinor - Operators.txt");
    // other/d.pb comes first and its own configuration loads, so finding it unchanged shows that
    // loading came before writing.
    ProcessResult result = Run({"-i", "other/d.pb", "proj/a.pb"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_NE(result.Err.find(Folder("proj/.alinor/Alinor - Operators.txt")), std::string::npos)
        << result.Err;
    EXPECT_EQ(Read("other/d.pb"), Unformatted);
    EXPECT_EQ(Read("proj/a.pb"), Unformatted);
}

// A run that writes no file formats while it walks, yet a project that
// cannot be loaded still leaves nothing but its message.
TEST_F(ProjectConfigTest, AProjectFileThatCannotBeLoadedLeavesNoOutput) {
    std::filesystem::create_directories(root_ / "proj/.alinor/Alinor - Operators.txt");
    // With 40 files ahead of proj/a.pb and four jobs, results can be waiting when the bad project
    // is met; they have to be dropped, not printed.
    for (int i = 0; i < 40; ++i)
        Write("other/e" + std::to_string(i) + ".pb", Unformatted);
    for (const char* mode : {"--check", "--diff", "-q"}) {
        ProcessResult result = Run({mode, "-j", "4", "other", "proj/a.pb"});
        EXPECT_EQ(result.ExitCode, 2) << mode;
        EXPECT_EQ(result.Out, "") << mode;
        EXPECT_EQ(result.Err.find("other"), std::string::npos) << mode << result.Err;
        EXPECT_NE(result.Err.find(Folder("proj/.alinor/Alinor - Operators.txt")), std::string::npos)
            << mode << result.Err;
    }
}

} // namespace
} // namespace alinor
