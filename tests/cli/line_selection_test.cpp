/*
 * These tests run alinor-format on parts of a source, chosen with --lines or --selection, and
 * compare whole outputs byte for byte. Most expected texts come from WithFormatted, which mixes
 * lines of SourceLines and FormattedLines, so a change outside the selection fails as surely as a
 * missing one inside it. Later tests cover encodings, --check and --diff, indentation problems,
 * refused sources and wrong arguments. The last one builds its arguments with ToolArguments, as an
 * editor would, and works on files in the fixture's folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace alinor {
namespace {

using namespace std::string_literals;
using testing::ProcessResult;

// Five lines ending in LF; each changes when formatted.
constexpr const char* Source = "Procedure f( a )\nIf a=1\nb=2\n  EndIf\nEndProcedure \n";
// Must match Source line by line, without the line ends; FormattedLines has the same five lines in
// the same order.
const std::vector<std::string> SourceLines = {"Procedure f( a )", "If a=1", "b=2", "  EndIf",
                                              "EndProcedure "};
const std::vector<std::string> FormattedLines = {"Procedure f(a)", "\tIf a = 1", "\t\tb = 2",
                                                 "\tEndIf", "EndProcedure"};

// The source with the given 1-based lines formatted, every line ending in LF.
std::string WithFormatted(const std::set<int>& lines) {
    std::string text;
    // Numbers outside 1 to 5 have no effect, so an empty set gives Source itself.
    for (int i = 1; i <= 5; ++i)
        text += (lines.count(i) ? FormattedLines : SourceLines)[i - 1] + "\n";
    return text;
}

// Puts a byte order mark in front and a zero byte after each character: "a" becomes 61 00. This
// holds for Latin-1 only, where the code of a character is its single byte.
std::string Utf16Le(std::string_view latin1) {
    std::string bytes = "\xFF\xFE";
    for (char c : latin1) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class LineSelectionTest : public testing::CliTest {};

// Runs each case through stdin and again in place; both ways must give the same text and no
// messages.
TEST_F(LineSelectionTest, OnlyTheNamedLinesAreFormatted) {
    struct Case {
        std::vector<std::string> Args;
        std::set<int> Lines;
    };
    const std::vector<Case> cases = {
        {{"--lines", "1:1"}, {1}},                              // the first line
        {{"--lines", "5:5"}, {5}},                              // the last line, its LF kept
        {{"--lines", "3:3"}, {3}},                              // inside two blocks opened above
        {{"--lines", "4:9"}, {4, 5}},                           // a range beyond the end
        {{"--lines", "6:9"}, {}},                               // wholly beyond the end
        {{"--lines", "2:3", "--lines", "3:4"}, {2, 3, 4}},      // overlapping
        {{"--lines", "4:4", "--lines", "1:2"}, {1, 2, 4}},      // in any order
        {{"--lines", "1:5"}, {1, 2, 3, 4, 5}},                  // every line: line ends kept
        {{"--selection", "2x1x4x1"}, {2, 3}},                   // ends at column 1 of line 4
        {{"--selection", "2x3x4x2"}, {2, 3, 4}},                // ends inside line 4
        {{"--selection", "4x1x2x5"}, {2, 3}},                   // made upwards
        {{"--selection", "3x4x3x4"}, {3}},                      // empty: the cursor's line
        {{"--selection", "3x1x3x1"}, {3}},                      // empty at column 1
        {{"--selection", "5x1x5x14"}, {5}},                     // within the last line
        {{"--lines", "1:1", "--selection", "5x1x5x2"}, {1, 5}}, // both options
    };
    for (const Case& c : cases) {
        // Args holds pairs of option and value, so a second value is at index 3.
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1] + (c.Args.size() > 2 ? " " + c.Args[3] : ""));
        const std::string expected = WithFormatted(c.Lines);
        ProcessResult piped = Run(c.Args, Source);
        EXPECT_EQ(piped.ExitCode, 0);
        EXPECT_EQ(piped.Out, expected);
        EXPECT_EQ(piped.Err, "");

        Write("a.pb", Source);
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"-i", "a.pb"});
        ProcessResult inPlace = Run(args);
        EXPECT_EQ(inPlace.ExitCode, 0);
        EXPECT_EQ(inPlace.Out + inPlace.Err, "");
        EXPECT_EQ(Read("a.pb"), expected);
    }
}

TEST_F(LineSelectionTest, EveryLineKeepsItsLineEndAndTheTextItsEncoding) {
    struct Case {
        std::string Source;
        std::string Expected; // with --lines 2:2
    };
    const std::vector<Case> cases = {
        {"a=1\r\nb=2\rc=3", "a=1\r\nb = 2\rc=3"},
        {"a=1\nb=2\n\n", "a=1\nb = 2\n\n"},
        {"\xEF\xBB\xBF"
         "a=1\nb=\"\xC3\xA9\"\n",
         "\xEF\xBB\xBF"
         "a=1\nb = \"\xC3\xA9\"\n"},
        {"a=\"\xE9\"\nIf a<>b\nEndIf", "a=\"\xE9\"\nIf a <> b\nEndIf"},
        {Utf16Le("a=1\r\nb=2\r\nc=3\r\n"), Utf16Le("a=1\r\nb = 2\r\nc=3\r\n")},
        {"a=1", "a=1"},
        {"", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ProcessResult result = Run({"--lines", "2:2"}, cases[i].Source);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, cases[i].Expected);
        EXPECT_EQ(result.Err, "");
    }
}

TEST_F(LineSelectionTest, CheckAndDiffLookAtTheNamedLinesOnly) {
    Write("a.pb", WithFormatted({1, 2}));
    ProcessResult clean = Run({"--check", "--lines", "1:2", "a.pb"});
    EXPECT_EQ(clean.ExitCode, 0);
    EXPECT_EQ(clean.Out, "");
    ProcessResult dirty = Run({"--check", "--lines", "2:3", "a.pb"});
    EXPECT_EQ(dirty.ExitCode, 1);
    EXPECT_EQ(dirty.Out, "a.pb\n");
    ProcessResult diff = Run({"--diff", "--lines", "3:3", "a.pb"});
    // A difference alone gives 1 with --check but 0 with --diff.
    EXPECT_EQ(diff.ExitCode, 0);
    EXPECT_NE(diff.Out.find("\n-b=2\n+\t\tb = 2\n"), std::string::npos) << diff.Out;
    EXPECT_EQ(diff.Out.find("EndIf\n+"), std::string::npos) << diff.Out;
    EXPECT_EQ(Read("a.pb"), WithFormatted({1, 2}));
}

// The levels of a line come from the lines above it: a problem is reported
// when it lies on a selected line or above one, an unbalanced end when the
// last line is selected.
TEST_F(LineSelectionTest, AnIndentationProblemCountsWhenItCanTouchTheLines) {
    const std::string belowZero = "x=1\nEndIf\ny=2\n";
    const std::string unbalanced = "If a\nx=1\ny=2\n";
    struct Case {
        std::string Source;
        std::string Lines;
        std::string Err;
    };
    const std::vector<Case> cases = {
        {belowZero, "1:1", ""},
        {belowZero, "2:2", "<stdin>:2: indentation below zero\n"},
        {belowZero, "3:3", "<stdin>:2: indentation below zero\n"},
        {unbalanced, "2:2", ""},
        {unbalanced, "3:3", "<stdin>: indentation not balanced at the end\n"},
        {unbalanced, "2:9", "<stdin>: indentation not balanced at the end\n"},
        {unbalanced, "4:9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source + c.Lines);
        ProcessResult result = Run({"--lines", c.Lines}, c.Source);
        EXPECT_EQ(result.ExitCode, c.Err.empty() ? 0 : 1);
        EXPECT_EQ(result.Err, c.Err);
    }
    // The option -q drops the message but not the exit code.
    ProcessResult quiet = Run({"-q", "--lines", "3:3"}, belowZero);
    EXPECT_EQ(quiet.ExitCode, 1);
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(LineSelectionTest, ARefusedFileStaysAsItIs) {
    const std::string source = "a=1\0\nIf x\n"s;
    Write("bin.pb", source);
    ProcessResult inPlace = Run({"-i", "--lines", "2:2", "bin.pb"});
    EXPECT_EQ(inPlace.ExitCode, 2);
    EXPECT_EQ(inPlace.Err, "bin.pb: not formatted: it contains a NUL character\n");
    EXPECT_EQ(Read("bin.pb"), source);
    ProcessResult piped = Run({"--selection", "1x1x2x3"}, source);
    EXPECT_EQ(piped.ExitCode, 2);
    // A refused source from stdin is passed through unchanged, so a caller that replaces its text
    // with the output loses nothing.
    EXPECT_EQ(piped.Out, source);
}

TEST_F(LineSelectionTest, BadRangesAndSeveralSourcesAreUsageErrors) {
    // The files exist, so the errors below come from the arguments and not from a missing file.
    Write("a.pb", Source);
    Write("b.pb", Source);
    Write("dir/c.pb", Source);
    // Lines and columns count from 1, and signs, missing parts and trailing characters are
    // refused. The reversed range 3:2 is an error, though a reversed selection is not. A range
    // also needs a single source: a folder is refused even if it holds one file, and so is stdin
    // together with a file.
    const std::vector<std::vector<std::string>> cases = {
        {"--lines", "0:1", "a.pb"},
        {"--lines", "3:2", "a.pb"},
        {"--lines", "2", "a.pb"},
        {"--lines", "1:2:3", "a.pb"},
        {"--lines", "+1:2", "a.pb"},
        {"--lines", ":2", "a.pb"},
        {"--selection", "1x1x2", "a.pb"},
        {"--selection", "1x0x2x1", "a.pb"},
        {"--selection", "1x1x2x1x", "a.pb"},
        {"--lines", "1:2", "a.pb", "b.pb"},
        {"--lines", "1:2", "dir"},
        {"--selection", "1x1x2x1", "-", "a.pb"},
    };
    for (const auto& args : cases) {
        ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 2) << args[1] << " " << args.back();
        EXPECT_EQ(result.Out, "") << args[1];
        EXPECT_NE(result.Err, "") << args[1];
    }
    EXPECT_EQ(Read("a.pb"), Source);
}

// The arguments of a tool of the PureBasic IDE, its tokens replaced, split
// as the IDE does: at blanks, double quotes grouping and dropped.
std::vector<std::string> ToolArguments(std::string arguments,
                                       const std::map<std::string, std::string>& tokens) {
    // Tokens are replaced before the split, so a quoted path with a blank stays one argument. The
    // search starts from the front after each replacement, so a value must not contain its own
    // token. %FILE doesn't match within %TEMPFILE, because the percent sign is part of the token.
    for (const auto& [token, value] : tokens) {
        for (std::size_t at; (at = arguments.find(token)) != std::string::npos;)
            arguments.replace(at, token.size(), value);
    }
    std::vector<std::string> split;
    std::string current;
    // any records that an argument has begun, which current can't tell when it is empty: a pair of
    // quotes with nothing between gives an empty argument, while several blanks in a row give
    // none.
    bool quoted = false, any = false;
    for (char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                split.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no blank after it to end it.
    if (any)
        split.push_back(current);
    return split;
}

// The three tools that the README sets up, run as the IDE runs them: on a
// temporary copy of the source (or the saved file), in a folder with a blank.
TEST_F(LineSelectionTest, ThePureBasicIdeToolsOfTheReadme) {
    const std::string source = "\xEF\xBB\xBF" + std::string(Source);
    // The tools run in this folder, and SetUp doesn't make it.
    std::filesystem::create_directories(root_ / "home");
    struct Case {
        std::string Arguments;
        std::string Selection;
        std::string Expected;
    };
    std::vector<Case> cases = {
        {R"(-i "%TEMPFILE")", "1x1x1x1",
         "\xEF\xBB\xBFProcedure f(a)\r\n\tIf a = 1\r\n\t\tb = 2\r\n\tEndIf\r\nEndProcedure"},
        {R"(-i --selection "%SELECTION" "%TEMPFILE")", "2x1x4x1",
         "\xEF\xBB\xBF" + WithFormatted({2, 3})},
        {R"(-i --selection "%SELECTION" "%TEMPFILE")", "4x2x3x5",
         "\xEF\xBB\xBF" + WithFormatted({3, 4})},
        {R"(-i "%FILE")", "1x1x1x1",
         "\xEF\xBB\xBFProcedure f(a)\r\n\tIf a = 1\r\n\t\tb = 2\r\n\tEndIf\r\nEndProcedure"},
    };
    // In a project whose ".alinor" sets two blanks, the copy takes them by the source's name.
    Write("proj/.alinor/Alinor.ini", "Tab = __\r\n");
    // Gives %FILE a place inside the project. The copy is in "PB Temp", outside it, so only
    // --assume-filename leads the program to the project's settings.
    Write("proj/main.pb", source);
    std::string twoBlanks = "\xEF\xBB\xBF" + WithFormatted({2, 3});
    twoBlanks.replace(twoBlanks.find("\tIf"), 1, "  ");
    twoBlanks.replace(twoBlanks.find("\t\tb"), 2, "    ");
    cases.push_back({R"(-i --assume-filename "%FILE" --selection "%SELECTION" "%TEMPFILE")",
                     "2x1x4x1", twoBlanks});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments + " " + c.Selection);
        // Written again for each case, as the tool before has changed it.
        std::filesystem::path file = Write("PB Temp/PB_EditorOutput.pb", source);
        // With a temporary copy, %FILE names the source in the project; without one, it names the
        // very file that the tool rewrites.
        bool copy = c.Arguments.find("%TEMPFILE") != std::string::npos;
        ProcessResult result =
            Run(ToolArguments(c.Arguments,
                              {{"%TEMPFILE", file.string()},
                               {"%FILE", copy ? (root_ / "proj/main.pb").string() : file.string()},
                               {"%SELECTION", c.Selection}}),
                "", "home");
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(Read("PB Temp/PB_EditorOutput.pb"), c.Expected);
    }
}

} // namespace
} // namespace alinor
