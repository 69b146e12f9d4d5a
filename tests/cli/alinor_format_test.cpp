/*
 * Runs the built alinor-format program as a separate process and checks its exit code, its two
 * output streams and the files it leaves behind. Expected texts mostly come from the engine called
 * directly with the default syntax, so the tests cover the program around the engine rather than
 * the formatting rules. Each test works in a temporary folder of its own, which also stands in for
 * the user's home and configuration. Some tests need patch, timeout and sh at their usual places
 * in /usr/bin and /bin.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli_process.h"
#include "config/syntax_tables.h"
#include "engine/format_text.h"
#include "support/default_syntax.h"
#include "support/hostile_folders.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ProcessResult;

// Changes when formatted, yet its blocks are balanced: a run over it reports no indentation
// problem.
constexpr const char* Unformatted = "Procedure f(a)\nIf a=1:b=2\nEndIf\nEndProcedure\n";

// The bytes the program is expected to write. Callers take an empty result for a source that is
// not empty as a sign that the engine gave no text.
std::string Formatted(std::string_view bytes, std::u16string_view unit = u"\t") {
    return FormatSourceBytes(bytes, testing::DefaultSyntax(), unit).Bytes;
}

// "\xFF\xFE" and every byte of text followed by 0: text must be Latin-1.
std::string Utf16Le(std::string_view latin1) {
    std::string bytes = "\xFF\xFE";
    for (char c : latin1) {
        // Little-endian order puts the low byte first: the Latin-1 byte E9 becomes E9 00, the unit
        // U+00E9.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// E9 and 80 are "é" and "€" in Windows-1252, but the bytes are not valid UTF-8. The lines end with
// CRLF and the last one has no line break.
std::string Windows1252Source() {
    return "x$=\"caf\xE9 \x80\"\r\nIf x$<>\"\"\r\nDebug x$\r\nEndIf";
}
// Starts with the UTF-8 mark; "é" takes two bytes and "€" three, so byte and character counts
// differ.
std::string Utf8MarkSource() {
    return "\xEF\xBB\xBFs.s=\"\xC3\xA9\xE2\x82\xAC\";note\nIf s:x=1:EndIf\n";
}
std::string Utf16Source() {
    return Utf16Le("Select a\ncase 1\nx=\xE9\nEndSelect\n");
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives "" like an empty one, so comparing with "" does not prove
    // that the file exists.
    bytes << in.rdbuf();
    return bytes.str();
}

// The folder is read in no fixed order, so a source number in a failure trace may mean another
// file on another machine.
std::vector<std::string> GoldenSources() {
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(fs::path(ALINOR_SOURCE_DIR) / "tests/golden")) {
        if (entry.path().extension() == ".pb")
            sources.push_back(ReadBytes(entry.path()));
    }
    return sources;
}

// Write, Read and the run methods take paths relative to root_, which SetUp creates anew for each
// test and TearDown deletes.
class AlinorFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "alinor-format-test-XXXXXX").string();
        // mkdtemp replaces the six X in place: it needs a writable buffer, and pattern holds the
        // real name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        std::error_code error;
        // This overload reports through error instead of throwing, so a folder that cannot be
        // deleted does not fail the test.
        fs::remove_all(root_, error);
    }

    // The built binary in root_ (or folder below it), without any user configuration.
    ProcessResult Run(std::vector<std::string> args, const std::string& input = "",
                      const fs::path& folder = {}) {
        // args is a copy: the caller's list keeps its own first and last elements, which several
        // tests read after the run.
        args.insert(args.begin(), ALINOR_FORMAT_EXE);
        return RunIn(folder, args, input);
    }

    ProcessResult RunIn(const fs::path& folder, const std::vector<std::string>& args,
                        const std::string& input = "") {
        // LC_ALL=C keeps system messages such as "No such file or directory" in the wording the
        // tests compare. HOME and XDG_CONFIG_HOME point below root_, so the developer's own
        // settings cannot change a result.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                        "HOME=" + (root_ / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root_ / "xdg").string()};
        return testing::RunProcess(args, input, root_ / folder, env);
    }

    fs::path Write(const fs::path& relative, std::string_view bytes) {
        // An absolute path would replace root_ here, so callers must pass a relative one.
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before a program is started on it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        return path;
    }

    std::string Read(const fs::path& relative) { return ReadBytes(root_ / relative); }

    fs::path root_;
};

// No argument, "-" and "-j 3" alone all mean standard input. The same bytes must also come out
// when the source is given as a file.
TEST_F(AlinorFormatTest, StandardInputGivesTheBytesOfTheEngine) {
    std::vector<std::string> sources = {
        Unformatted, Windows1252Source(), Utf8MarkSource(), Utf16Source(), "", "x = 1\r\n"};
    for (const std::string& golden : GoldenSources())
        sources.push_back(golden);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        const std::string& source = sources[i];
        std::string expected = Formatted(source);
        // An engine that gave nothing would make expected empty, and a program that wrote nothing
        // would then pass.
        ASSERT_FALSE(expected.empty() && !source.empty());
        for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-"}, {"-j", "3"}}) {
            ProcessResult result = Run(args, source);
            EXPECT_EQ(result.ExitCode, 0);
            EXPECT_EQ(result.Out, expected);
            EXPECT_EQ(result.Err, "");
        }
        Write("in.pb", source);
        EXPECT_EQ(Run({"in.pb"}).Out, expected);
        EXPECT_EQ(Run({"--indent", "3"}, source).Out, Formatted(source, u"   "));
    }
}

TEST_F(AlinorFormatTest, IndentationOptionChoosesTheUnit) {
    struct Case {
        std::string Indent;
        std::u16string Unit;
    };
    // 1 and 10 are the ends of the accepted range; UsageErrorsExitWithTwo has 0 and 11 refused.
    for (const Case& c : {Case{"tab", u"\t"}, Case{"1", u" "}, Case{"10", u"          "}}) {
        ProcessResult result = Run({"--indent", c.Indent}, Unformatted);
        EXPECT_EQ(result.ExitCode, 0) << c.Indent;
        EXPECT_EQ(result.Out, Formatted(Unformatted, c.Unit)) << c.Indent;
    }
}

// An indentation problem does not stop the formatting: the text is still written, and the exit
// code 1 tells of the problem.
TEST_F(AlinorFormatTest, IndentationProblemsAreReportedAndTheTextFormatted) {
    struct Case {
        std::string Source;
        std::vector<std::string> Args;
        std::string Err;
    };
    const std::vector<Case> cases = {
        {"If a\nx=1\n", {}, "<stdin>: indentation not balanced at the end\n"},
        {"x=1\nEndIf\ny=2\n",
         {"--assume-filename", "src/m.pb"},
         "src/m.pb:2: indentation below zero\n"},
        {"x=1\nEndIf\ny=2\n", {"-q"}, ""},
        {"x=1\nEndIf\ny=2\n", {"p.pb"}, "p.pb:2: indentation below zero\n"},
        {"If a\nx=1\n", {"--check", "p.pb"}, "p.pb: indentation not balanced at the end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Err);
        Write("p.pb", c.Source);
        // Only cases that end with "p.pb" read the file; the others get the source on standard
        // input, where the message says <stdin> or the assumed name.
        bool fromFile = !c.Args.empty() && c.Args.back() == "p.pb";
        ProcessResult result = Run(c.Args, fromFile ? "" : c.Source);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Err, c.Err);
        // --check writes file names instead of the text.
        if (c.Args.empty() || c.Args[0] != "--check") {
            EXPECT_EQ(result.Out, Formatted(c.Source));
        }
    }
}

TEST_F(AlinorFormatTest, CheckListsTheFilesThatWouldChange) {
    // Two files that change, one already formatted and one whose extension does not match. The
    // last appears in no count, not even among the unchanged.
    Write("src/a.pb", Unformatted);
    Write("src/b.pb", Formatted(Unformatted));
    Write("src/c.pbi", Windows1252Source());
    Write("src/d.txt", Unformatted);

    ProcessResult check = Run({"--check", "src"});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(check.Out, "src/a.pb\nsrc/c.pbi\n");
    EXPECT_EQ(check.Err, "alinor-format: 2 files would be formatted, 1 unchanged\n");
    EXPECT_EQ(Read("src/a.pb"), Unformatted);

    // -q empties the list as well, which leaves the exit code as the only answer.
    EXPECT_EQ(Run({"--check", "-q", "src"}).Out, "");
    EXPECT_EQ(Run({"--check", "-q", "src"}).ExitCode, 1);
    ProcessResult formatted = Run({"--check", "src/b.pb"});
    EXPECT_EQ(formatted.ExitCode, 0);
    EXPECT_EQ(formatted.Out, "");

    // --diff alone succeeds even when there are differences; adding --check changes the exit code
    // and leaves the output as it was.
    ProcessResult diffOnly = Run({"--diff", "src"});
    EXPECT_EQ(diffOnly.ExitCode, 0);
    ProcessResult checkDiff = Run({"--check", "--diff", "src"});
    EXPECT_EQ(checkDiff.ExitCode, 1);
    EXPECT_EQ(checkDiff.Out, diffOnly.Out);

    // Formatting in place must satisfy --check afterwards, which also shows that formatting a
    // second time changes nothing.
    ASSERT_EQ(Run({"-i", "src"}).ExitCode, 0);
    ProcessResult after = Run({"--check", "src"});
    EXPECT_EQ(after.ExitCode, 0);
    EXPECT_EQ(after.Out, "");
    EXPECT_EQ(Read("src/d.txt"), Unformatted);
}

std::string ManyLines(bool formatted, std::string_view end) {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        bool messy = !formatted && (i == 5 || i == 30);
        text += messy ? "y=" + std::to_string(i) : "y = " + std::to_string(i);
        if (i < 40)
            text += end;
    }
    return text;
}

TEST_F(AlinorFormatTest, DiffAppliesWithPatch) {
    struct Case {
        std::string Source;
        std::size_t Hunks;
    };
    // With CRLF the two changed lines of ManyLines must give two hunks; the same lines with LF are
    // expected in a single one. Several sources lack the last line break, which a diff has to mark
    // for patch.
    const std::vector<Case> cases = {
        {Unformatted, 1},
        {Windows1252Source(), 1},
        {Utf8MarkSource(), 1},
        {Utf16Source(), 1},
        {"x = 1\r\n", 1},
        {ManyLines(false, "\r\n"), 2},
        {ManyLines(false, "\n"), 1},
        {"If a\r\nx = 1\r\nEndIf", 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string expected = Formatted(cases[i].Source);
        // A source that is already formatted would leave patch nothing to do, and the case would
        // prove nothing.
        ASSERT_NE(expected, cases[i].Source);
        Write("work/src/x.pb", cases[i].Source);
        ProcessResult diff = Run({"--diff", "src/x.pb"}, "", "work");
        ASSERT_EQ(diff.ExitCode, 0) << diff.Err;
        // rfind from position 0 can match only at the start, so this tests the beginning of the
        // output.
        EXPECT_EQ(diff.Out.rfind("--- a/src/x.pb\n+++ b/src/x.pb\n@@ -", 0), 0u);
        // The pattern asks for a line count on both sides, so a header that left out a count of 1
        // would be missed and the number of hunks would be wrong.
        std::regex hunk("\n@@ -[0-9]+,[0-9]+ \\+[0-9]+,[0-9]+ @@\n");
        auto hunks = std::distance(std::sregex_iterator(diff.Out.begin(), diff.Out.end(), hunk),
                                   std::sregex_iterator());
        EXPECT_EQ(static_cast<std::size_t>(hunks), cases[i].Hunks);

        Write("copy/src/x.pb", cases[i].Source);
        // -p1 strips the "a/" and "b/" of the header, so patch has to find src/x.pb below copy by
        // the path in the diff.
        ProcessResult strip = RunIn("copy", {"/usr/bin/patch", "-p1", "-s"}, diff.Out);
        EXPECT_EQ(strip.ExitCode, 0) << strip.Out << strip.Err;
        EXPECT_EQ(Read("copy/src/x.pb"), expected);

        Write("named.pb", cases[i].Source);
        // A file named on the command line takes precedence over the names in the header, so no -p
        // is needed.
        ProcessResult named = RunIn("", {"/usr/bin/patch", "-s", "named.pb"}, diff.Out);
        EXPECT_EQ(named.ExitCode, 0) << named.Out << named.Err;
        EXPECT_EQ(Read("named.pb"), expected);
    }
}

// count changed lines: every line spaced wrongly, with an already formatted
// line after every fifth one; repeated lines when few distinct ones are asked
// for, which makes the common lines ambiguous.
std::string ChangedLines(int count, int distinct) {
    // 3000 changed lines get 600 lines "y = 1" between them; with 7 distinct ones the numbers run
    // from 0 to 6 and start again.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "x=" + std::to_string(i % distinct) + "\r\n";
        if (i % 5 == 4)
            text += "y = 1\r\n";
    }
    return text;
}

TEST_F(AlinorFormatTest, DiffAppliesWithPatchAtAnySize) {
    std::vector<std::string> sources = GoldenSources();
    // Each size comes once with distinct lines and once with a few repeated ones, where a common
    // line has many possible partners.
    sources.push_back(ChangedLines(3000, 3000));
    sources.push_back(ChangedLines(3000, 7));
    sources.push_back(ChangedLines(50000, 50000));
    sources.push_back(ChangedLines(50000, 3));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        const std::string expected = Formatted(sources[i]);
        ASSERT_NE(expected, sources[i]);
        Write("work/src/x.pb", sources[i]);
        Write("copy/src/x.pb", sources[i]);
        ProcessResult diff = Run({"--diff", "src/x.pb"}, "", "work");
        ASSERT_EQ(diff.ExitCode, 0) << diff.Err;
        ProcessResult patch = RunIn("copy", {"/usr/bin/patch", "-p1", "-s"}, diff.Out);
        EXPECT_EQ(patch.ExitCode, 0) << patch.Out << patch.Err;
        // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of lines.
        EXPECT_TRUE(Read("copy/src/x.pb") == expected);
        // patch puts hunks it cannot place into a .rej file beside the target.
        EXPECT_FALSE(fs::exists(root_ / "copy/src/x.pb.rej"));
    }
}

TEST_F(AlinorFormatTest, InPlaceReplacesChangedFilesOnly) {
    for (bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "with backup" : "without backup");
        fs::path changed = Write("a.pb", Unformatted);
        // A mode unlike the usual default shows whether the replaced file keeps its permissions.
        fs::permissions(changed, fs::perms(0640));
        fs::path same = Write("b.pb", Formatted(Unformatted));
        struct stat before {};
        ASSERT_EQ(::stat(same.c_str(), &before), 0);

        std::vector<std::string> args = {"-i", "a.pb", "b.pb"};
        if (backup)
            args.insert(args.begin(), "--backup");
        ProcessResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "alinor-format: 1 file formatted, 1 unchanged\n");

        EXPECT_EQ(Read("a.pb"), Formatted(Unformatted));
        EXPECT_EQ(fs::status(changed).permissions() & fs::perms::all, fs::perms(0640));
        EXPECT_EQ(fs::exists(root_ / "a.pb.bak"), backup);
        if (backup) {
            EXPECT_EQ(Read("a.pb.bak"), Unformatted);
        }
        struct stat after {};
        ASSERT_EQ(::stat(same.c_str(), &after), 0);
        // A file replaced by a new one would have another inode number, so an equal number shows
        // that b.pb was left in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_FALSE(fs::exists(root_ / "b.pb.bak"));
        fs::remove(root_ / "a.pb.bak");
    }
}

// Job runners may start a program with standard streams closed: the
// messages must not land in a file opened meanwhile and replace a source.
TEST_F(AlinorFormatTest, ClosedStandardStreamsReachNoSource) {
    // The first source causes a message, the second is formatted silently and the third is refused
    // for its zero byte. The s suffix keeps what follows that byte in the string.
    const std::string sources[] = {"x=1\nEndIf\n", Unformatted, "a\0b\nIf x\n"s};
    for (const char* closing : {"2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(closing);
        fs::remove_all(root_ / "many");
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i) {
            names.push_back(std::to_string(i) + ".pb");
            Write(fs::path("many") / names.back(), sources[i % 3]);
        }
        std::sort(names.begin(), names.end());
        // exec makes the program take the shell's place and inherit its closed streams. The
        // argument after the script becomes $0, so the program's path needs no quoting inside the
        // script.
        const std::string script = "exec \"$0\" -i -j 8 many " + std::string(closing);
        ProcessResult result = RunIn("", {"/bin/sh", "-c", script, ALINOR_FORMAT_EXE});
        // A third of the files hold a zero byte and are refused, which outweighs the 1 of the
        // indentation problems.
        EXPECT_EQ(result.ExitCode, 2);
        std::vector<std::string> listed;
        for (const auto& entry : fs::directory_iterator(root_ / "many"))
            listed.push_back(entry.path().filename().string());
        std::sort(listed.begin(), listed.end());
        // The same names as before: no file lost and no temporary file left over.
        EXPECT_EQ(listed, names);
        int damaged = 0;
        for (const std::string& name : names) {
            // The names are sorted as text, so the source is found by the number in the name, not
            // by position: stoi stops at the dot, and "12.pb" gives 12 and source 0.
            const std::string& source = sources[std::stoi(name) % 3];
            const std::string expected =
                source.find('\0') == std::string::npos ? Formatted(source) : source;
            // Counting prints a single number on failure instead of up to 300 texts.
            damaged += Read(fs::path("many") / name) != expected;
        }
        EXPECT_EQ(damaged, 0);
    }
}

// Replacing a file with a second name would leave the other name with the
// old text: such a file is refused and named, and the run exits with 2.
TEST_F(AlinorFormatTest, InPlaceRefusesAFileWithSeveralLinks) {
    Write("a.pb", Unformatted);
    fs::create_hard_link(root_ / "a.pb", root_ / "b.pb");
    Write("c.pb", Unformatted);
    ProcessResult result = Run({"-i", "a.pb", "b.pb", "c.pb"});
    EXPECT_EQ(result.ExitCode, 2);
    // a.pb and b.pb are one file, so it is reported once, under the name given first, and counts
    // as one file not formatted.
    EXPECT_EQ(result.Err, "a.pb: not written: it has more than one hard link: replacing it would "
                          "split its names\n"
                          "alinor-format: 1 file formatted, 1 not formatted\n");
    EXPECT_EQ(Read("a.pb"), Unformatted);
    EXPECT_EQ(Read("b.pb"), Unformatted);
    EXPECT_EQ(Read("c.pb"), Formatted(Unformatted));
}

TEST_F(AlinorFormatTest, FoldersGiveTheirMatchingFiles) {
    // The names cover upper case, no extension, a name that is nothing but ".pb", and a matching
    // extension that is not the last.
    for (const char* name : {"t/a.pb", "t/B.PBI", "t/c.txt", "t/noext", "t/.pb", "t/x.pb.bak",
                             "t/sub/d.pb", "t/sub/deep/e.pbi", "t/sub/f.txt"})
        Write(name, Unformatted);
    // Seen from t/sub, ".." is t itself, so a recursive walk that followed every link would never
    // end.
    fs::create_directory_symlink("..", root_ / "t/sub/loop");
    fs::create_symlink("a.pb", root_ / "t/link.pb");

    struct Case {
        std::vector<std::string> Args;
        std::string Listed;
        std::string Err = "";
    };
    // Names within a folder come in byte order: "." before "B" before "a". In "PB," the empty item
    // after the comma takes names without extension, hence t/noext. A file reached twice is listed
    // once, at its first place: t/a.pb comes before the rest of t, and t/link.pb adds nothing.
    const std::vector<Case> cases = {
        {{"t"}, "t/.pb\nt/B.PBI\nt/a.pb\n"},
        {{"-r", "t"}, "t/.pb\nt/B.PBI\nt/a.pb\nt/sub/d.pb\nt/sub/deep/e.pbi\n"},
        {{"--recursive", "--ext", "txt", "t/"}, "t/c.txt\nt/sub/f.txt\n"},
        {{"--ext", "PB,", "t"}, "t/.pb\nt/a.pb\nt/noext\n"},
        {{"--ext=bak", "t"}, "t/x.pb.bak\n"},
        {{"t/c.txt", "t/sub"}, "t/c.txt\nt/sub/d.pb\n"},
        {{"t/a.pb", "t", "t/link.pb"}, "t/a.pb\nt/.pb\nt/B.PBI\n"},
        // Given through a link, the folder is t/sub: its link to t leads outside.
        {{"-r", "t/sub/loop/sub"},
         "t/sub/loop/sub/d.pb\nt/sub/loop/sub/deep/e.pbi\n",
         "t/sub/loop/sub/loop: skipped: link leads outside t/sub/loop/sub\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), "--check");
        ProcessResult result = Run(args);
        EXPECT_EQ(result.Out, c.Listed) << c.Args.back();
        EXPECT_EQ(result.ExitCode, 1) << c.Args.back();
        // Every listed name ends with a line break, so the breaks count the files. A run over a
        // single file prints no summary.
        const auto files = std::count(c.Listed.begin(), c.Listed.end(), '\n');
        const std::string summary =
            "alinor-format: " + std::to_string(files) + " files would be formatted\n";
        EXPECT_EQ(result.Err, c.Err + (files > 1 ? summary : "")) << c.Args.back();
    }
}

TEST_F(AlinorFormatTest, LinksLeadingOutOfTheFolderAreNamedNotFollowed) {
    Write("tree/a.pb", Unformatted);
    Write("tree/sub/b.pb", Unformatted);
    Write("outside/o.pb", Unformatted);
    // Leads to a folder inside tree, so it is followed; the next one leads to a folder beside tree
    // and has to be named.
    fs::create_directory_symlink("sub", root_ / "tree/in");
    fs::create_directory_symlink("../outside", root_ / "tree/out");
    // Leads to tree itself, which is inside and already being walked: it is neither named nor
    // entered again.
    fs::create_directory_symlink("..", root_ / "tree/sub/up");
    fs::create_directory_symlink("/", root_ / "tree/sub/root");
    fs::create_symlink("circle.pb", root_ / "tree/circle.pb"); // leads nowhere: nothing to say
    // tree/sub is walked as tree/in, the name that comes first.
    const std::string skipped = "tree/in/root: skipped: link leads outside tree\n"
                                "tree/out: skipped: link leads outside tree\n";

    // timeout: without the rule, the link to / lists the whole file system.
    ProcessResult check =
        RunIn("", {"/usr/bin/timeout", "60", ALINOR_FORMAT_EXE, "--check", "-r", "tree"});
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(check.Out, "tree/a.pb\ntree/in/b.pb\n");
    EXPECT_EQ(check.Err, skipped + "alinor-format: 2 files would be formatted\n");

    fs::remove(root_ / "tree/sub/root"); // never -i across the whole file system
    ProcessResult inPlace = Run({"-i", "-r", "tree"});
    // A skipped link is named but is no failure, so the run still exits with 0.
    EXPECT_EQ(inPlace.ExitCode, 0);
    EXPECT_EQ(inPlace.Err, "tree/out: skipped: link leads outside tree\n"
                           "alinor-format: 2 files formatted\n");
    EXPECT_EQ(Read("tree/sub/b.pb"), Formatted(Unformatted));
    EXPECT_EQ(Read("outside/o.pb"), Unformatted);

    // A link given itself is followed, as any path given.
    ProcessResult given = Run({"--check", "-r", "tree/out"});
    EXPECT_EQ(given.Out, "tree/out/o.pb\n");
    EXPECT_EQ(given.Err, "");
}

// A folder that can be read but not searched, or neither: named, exit 2.
TEST_F(AlinorFormatTest, FoldersThatCannotBeListedAreNamed) {
    // Only a.pb can be reached; the two locked folders must be named without hiding it.
    Write("tree/a.pb", Unformatted);
    Write("tree/locked/b.pb", Unformatted);
    Write("tree/closed/c.pb", Unformatted);
    // mkdtemp creates root_ with mode 0700, which would shut out another user.
    fs::permissions(root_, fs::perms(0755));
    // With 0644 the names in the folder can be read, but without the search bit none of its
    // entries can be examined.
    fs::permissions(root_ / "tree/locked", fs::perms(0644));
    fs::permissions(root_ / "tree/closed", fs::perms::none);
    std::string reason;
    // Permission bits do not stop root, so the program has to run without privileges. If that
    // cannot be arranged, no value comes back and reason says why.
    std::optional<std::string> seen = testing::RunUnprivileged(
        [&] {
            ProcessResult result = Run({"--check", "-r", "tree"});
            // The callback hands back one string, so the three results are joined with "|".
            return std::to_string(result.ExitCode) + "|" + result.Out + "|" + result.Err;
        },
        reason);
    // Restored before the skip and the check, so that TearDown can enter and delete both folders
    // either way.
    fs::permissions(root_ / "tree/locked", fs::perms(0755));
    fs::permissions(root_ / "tree/closed", fs::perms(0755));
    if (!seen)
        GTEST_SKIP() << reason;
    // Each folder counts as one item not formatted; the files inside are not mentioned, as they
    // were never seen.
    EXPECT_EQ(*seen, "2|tree/a.pb\n|tree/closed: Permission denied\n"
                     "tree/locked: Permission denied\n"
                     "alinor-format: 1 file would be formatted, 2 not formatted\n");
}

TEST_F(AlinorFormatTest, PathLongerThanTheSystemAllowsIsNamed) {
    fs::create_directories(root_ / "deep");
    // An empty result means that the path could not be built, and the test stops there.
    const std::string tooLong = testing::BuildTooLongPath(root_ / "deep", std::string(200, 'd'));
    ASSERT_NE(tooLong, "");
    ProcessResult result = Run({"--check", "-r", (root_ / "deep").string()});
    // Removed before the checks, so TearDown is left with no path of this length.
    testing::RemoveDeepTree(root_ / "deep");
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, tooLong + ": File name too long\n");
}

// A file whose whole path is longer than the system allows, in a folder
// whose path is not: named as the path itself is, its neighbour checked.
TEST_F(AlinorFormatTest, FileWhosePathIsTooLongIsNamed) {
    const fs::path base = root_ / "deepfile";
    fs::create_directories(base);
    const std::string level(200, 'd');
    std::string path = base.string();
    // Each level is made and opened relative to the descriptor of the one above, so no call is
    // given the whole path.
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    // Stops while path is still more than 16 characters short of PATH_MAX, which leaves room for
    // "/s.pb".
    while (folder >= 0 && path.size() + 1 + level.size() < PATH_MAX - 16) {
        ::mkdirat(folder, level.c_str(), 0755);
        int next = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        // A failed openat stores -1, which ends the loop and is caught by the assertion after it.
        folder = next;
        path += "/" + level;
    }
    ASSERT_GE(folder, 0);
    // Path, "/" and this name exceed PATH_MAX by 4: with 4096 and a path of 4000, 96 letters and
    // ".pb" make 4100. The loop leaves at most 217 characters, so the name stays within 220 and
    // below the usual limit of 255 for one name.
    const std::string longName = std::string(PATH_MAX - path.size(), 'f') + ".pb";
    for (const std::string& name : {longName, std::string("s.pb")}) {
        int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        std::string_view text = Unformatted;
        ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(file);
    }
    ::close(folder);
    ProcessResult result = Run({"--check", "-r", base.string()});
    testing::RemoveDeepTree(base);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, path + "/s.pb\n");
    EXPECT_EQ(result.Err, path + "/" + longName + ": File name too long\n" +
                              "alinor-format: 1 file would be formatted, 1 not formatted\n");
}

TEST_F(AlinorFormatTest, ParallelRunMatchesSequentialRun) {
    // The mixture holds files that are formatted, files with an indentation problem and one that
    // is refused, so that both output streams have something whose order could go wrong.
    std::vector<std::string> sources = GoldenSources();
    sources.push_back(Unformatted);
    sources.push_back(Windows1252Source());
    sources.push_back(Utf16Source());
    sources.push_back("x=1\nEndIf\n");
    sources.push_back("If a\n");
    sources.push_back("a\0b"s);
    for (int i = 0; i < 50; ++i) {
        std::string text = sources[i % sources.size()];
        // Every seventh file is already formatted, unless the engine gives no text for it.
        if (i % 7 == 0)
            text = Formatted(text).empty() ? text : Formatted(text);
        // Zero to four extra copies give the files different lengths, so that parallel jobs need
        // not finish in the order they began. A source with a zero byte stays alone.
        for (int copies = i % 5; copies > 0 && text.find('\0') == std::string::npos; --copies)
            text += "\n" + sources[0];
        char name[32];
        std::snprintf(name, sizeof name, "many/f%02d.pb", i);
        Write(name, text);
        // name + 5 skips "many/", so "many/f07.pb" gets its equal in "twin/f07.pb".
        Write(std::string("twin/") + (name + 5), text);
    }
    for (const auto& mode :
         std::vector<std::vector<std::string>>{{"--check"}, {"--diff"}, {}, {"--check", "-q"}}) {
        std::vector<std::string> one = {"-j", "1"};
        one.insert(one.end(), mode.begin(), mode.end());
        // The joined form -j8 is used here and the separate form above, so both ways of writing
        // the option are covered.
        std::vector<std::string> eight = {"-j8"};
        eight.insert(eight.end(), mode.begin(), mode.end());
        for (auto* args : {&one, &eight}) {
            args->push_back("many");
            args->push_back("missing.pb");
        }
        ProcessResult sequential = Run(one);
        ProcessResult parallel = Run(eight);
        EXPECT_EQ(sequential.ExitCode, 2);
        EXPECT_EQ(parallel.ExitCode, sequential.ExitCode);
        EXPECT_EQ(parallel.Out, sequential.Out);
        EXPECT_EQ(parallel.Err, sequential.Err);
        // Confirms that the compared messages do include failures.
        EXPECT_NE(sequential.Err.find("not formatted"), std::string::npos);
    }
    // -i changes the files, so each run needs its own folder with the same contents.
    EXPECT_EQ(Run({"-i", "-j", "1", "many"}).ExitCode, Run({"-i", "-j", "8", "twin"}).ExitCode);
    for (int i = 0; i < 50; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.pb", i);
        EXPECT_EQ(Read(fs::path("many") / name), Read(fs::path("twin") / name)) << name;
    }
}

TEST_F(AlinorFormatTest, RefusedFileIsLeftAsItIs) {
    const std::string source = "a\0b\r\nIf x\r\n"s;
    // Taken from the program's own message function, so a change of wording there does not break
    // this test.
    const std::string message =
        "bin.pb: not formatted: " + cli::RefusalTextEn(RefusalReason::NulUnit, TextFormat::Ansi) +
        "\n";
    Write("bin.pb", source);
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
    };
    // Only the plain run, whose output is the text itself, passes the source through unchanged, so
    // a pipe loses nothing. The other modes write nothing for a refused file.
    for (const Case& c : {Case{{"bin.pb"}, source}, Case{{"--check", "bin.pb"}, ""},
                          Case{{"--diff", "bin.pb"}, ""}, Case{{"-i", "--backup", "bin.pb"}, ""}}) {
        ProcessResult result = Run(c.Args);
        EXPECT_EQ(result.ExitCode, 2) << c.Args[0];
        EXPECT_EQ(result.Out, c.Out) << c.Args[0];
        EXPECT_EQ(result.Err, message) << c.Args[0];
    }
    EXPECT_EQ(Read("bin.pb"), source);
    // No backup is made of a file that is not replaced.
    EXPECT_FALSE(fs::exists(root_ / "bin.pb.bak"));
    // With the assumed name, standard input must give the very message of the file.
    ProcessResult piped = Run({"--assume-filename", "bin.pb"}, source);
    EXPECT_EQ(piped.ExitCode, 2);
    EXPECT_EQ(piped.Out, source);
    EXPECT_EQ(piped.Err, message);
}

TEST_F(AlinorFormatTest, MissingPathFailsAndTheOthersGoOn) {
    Write("a.pb", Unformatted);
    // The good file stands between two missing paths, which shows that the run goes on after the
    // first failure. "gone/" keeps its slash in the message.
    ProcessResult result = Run({"--check", "nothere.pb", "a.pb", "gone/"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, "a.pb\n");
    EXPECT_EQ(result.Err,
              "nothere.pb: No such file or directory\ngone/: No such file or directory\n"
              "alinor-format: 1 file would be formatted, 2 not formatted\n");
}

TEST_F(AlinorFormatTest, UsageErrorsExitWithTwo) {
    Write("a.pb", Unformatted);
    // Besides values out of range, these are options that do not go together: -i needs a file to
    // write to, --backup needs -i, --check and --diff exclude -i, and "-" may be given only once.
    const std::vector<std::vector<std::string>> cases = {
        {"--indent", "0", "a.pb"},
        {"--indent", "11", "a.pb"},
        {"--indent", "tabs", "a.pb"},
        {"--indent", "", "a.pb"},
        {"--indent", "4x", "a.pb"},
        {"--indent"},
        {"-i"},
        {"-i", "-"},
        {"--backup", "a.pb"},
        {"--check", "-i", "a.pb"},
        {"-i", "--diff", "a.pb"},
        {"-j", "0", "a.pb"},
        {"--bogus", "a.pb"},
        {"-", "-"},
        {"--config", "nowhere", "a.pb"},
    };
    for (const auto& args : cases) {
        // A valid source waits on standard input, so a program that ignored the error and read it
        // would show up in Out.
        ProcessResult result = Run(args, Unformatted);
        EXPECT_EQ(result.ExitCode, 2) << args[0] << " " << args.back();
        EXPECT_EQ(result.Out, "") << args[0] << " " << args.back();
        EXPECT_NE(result.Err, "") << args[0] << " " << args.back();
    }
    EXPECT_EQ(Read("a.pb"), Unformatted);
}

// Fills a folder with the built-in tables, so that a test can then spoil or remove a single one of
// them.
void WriteSyntaxFiles(const fs::path& folder) {
    fs::create_directories(folder);
    for (std::string_view name : ConfigFileNames) {
        std::string_view bytes = BuiltinDefault(name);
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
    }
}

// Name and size of each entry, sorted because the folder is read in no fixed order. An added,
// missing or resized file changes the list; one rewritten at the same size does not.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string() + ":" +
                        std::to_string(fs::file_size(entry.path())));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AlinorFormatTest, ConfigFolderGivesTablesAndIndentation) {
    const fs::path config = root_ / "config";
    WriteSyntaxFiles(config);
    std::string indentAfter(BuiltinDefault("Alinor - Indentation +.txt"));
    // The 7 characters replaced are the line break and "if = 1"; starting at the break keeps the
    // search from matching inside another line. If the text were absent, replace would throw.
    indentAfter.replace(indentAfter.find("\nif = 1"), 7, "\nif = 2");
    Write("config/Alinor - Indentation +.txt", indentAfter);
    // Each underscore stands for one space, so the expected unit is two spaces.
    Write("config/Alinor.ini", "Tab = __\r\n");
    const std::vector<std::string> before = Listing(config);

    SyntaxTables tables;
    // The expected text uses tables read from the very folder the program is given, edit included.
    ASSERT_FALSE(ReadSyntaxTables(config, false, tables));
    const SyntaxIndex edited(std::move(tables));
    const std::string expected = FormatSourceBytes(Unformatted, edited, u"  ").Bytes;
    // Without a visible effect of the edit, a program that ignored --config would pass.
    ASSERT_NE(expected, Formatted(Unformatted, u"  "));

    ProcessResult result = Run({"--config", config.string()}, Unformatted);
    EXPECT_EQ(result.Out, expected);
    // The option overrides the Tab line of the folder's settings, while the edited tables still
    // apply.
    EXPECT_EQ(Run({"--config", config.string(), "--indent", "tab"}, Unformatted).Out,
              FormatSourceBytes(Unformatted, edited, u"\t").Bytes);
    EXPECT_EQ(Listing(config), before);

    fs::remove(config / "Alinor - Operators.txt");
    ProcessResult missing = Run({"--config", config.string()}, Unformatted);
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_EQ(missing.Out, "");
    EXPECT_NE(missing.Err.find("Alinor - Operators.txt"), std::string::npos);
    // One entry fewer than before: the missing table is reported, not written anew.
    EXPECT_EQ(Listing(config).size(), before.size() - 1);
}

// A named pipe, a device or a folder where a configuration file should be is
// an error with its name, and never makes the program wait for a writer.
TEST_F(AlinorFormatTest, ConfigurationFilesMustBeRegularFiles) {
    struct Case {
        fs::path Folder; // relative to root_
        std::string Name;
        std::string Kind;
        bool Explicit;
    };
    // Explicit folders are passed with --config and filled with good tables first, so that only
    // one file is wrong. The others are found through XDG_CONFIG_HOME and hold nothing but the
    // wrong file.
    const Case cases[] = {
        {"config", "Alinor - Operators.txt", "fifo", true},
        {"config", "Alinor.ini", "fifo", true},
        {"config", "Alinor - Compiler.txt", "folder", true},
        {"config", "Alinor - Keywords.txt", "device", true},
        {"xdg/alinor", "Alinor - Variables.txt", "fifo", false},
        {"xdg/alinor", "Alinor.ini", "fifo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " as " + c.Kind);
        fs::remove_all(root_ / "config");
        fs::remove_all(root_ / "xdg");
        if (c.Explicit)
            WriteSyntaxFiles(root_ / c.Folder);
        fs::create_directories(root_ / c.Folder);
        const fs::path path = root_ / c.Folder / c.Name;
        fs::remove(path);
        if (c.Kind == "fifo")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else if (c.Kind == "folder")
            fs::create_directory(path);
        else
            fs::create_symlink("/dev/null", path);
        // Opening a named pipe for reading can block until a writer comes. After 20 seconds
        // timeout ends the program and gives 124 instead of the expected 2.
        std::vector<std::string> args = {"/usr/bin/timeout", "20", ALINOR_FORMAT_EXE};
        if (c.Explicit)
            args.insert(args.end(), {"--config", (root_ / c.Folder).string()});
        ProcessResult result = RunIn("", args, Unformatted);
        EXPECT_EQ(result.ExitCode, 2) << "124: it waited";
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "alinor-format: " + path.string() + ": not a regular file\n");
    }
}

TEST_F(AlinorFormatTest, UserConfigFolderIsTheDefault) {
    // Three underscores give three spaces. The folder holds no tables, and the expected text is
    // that of the default ones.
    Write("xdg/alinor/Alinor.ini", "Tab = ___\r\nBackup = 0\r\n");
    EXPECT_EQ(Run({}, Unformatted).Out, Formatted(Unformatted, u"   "));
    EXPECT_EQ(Run({"--indent", "1"}, Unformatted).Out, Formatted(Unformatted, u" "));
    // Still one file: the program has not added the absent tables to the user's folder.
    EXPECT_EQ(Listing(root_ / "xdg/alinor").size(), 1u);
}

TEST_F(AlinorFormatTest, VersionAndHelp) {
    ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    // regex_match must cover the whole output, so any text beside the one version line fails.
    EXPECT_TRUE(
        std::regex_match(version.Out, std::regex("alinor-format [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.Out;
    ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // A few words that must stay in the help, so that its sections and main options are not
    // dropped unnoticed.
    for (const char* text : {"Exit codes", "--check", "--diff", "XDG_CONFIG_HOME", "Examples"})
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
}

} // namespace
} // namespace alinor
