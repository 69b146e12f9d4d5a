/*
 * Turns argv into a CommandLine with CLI11. AddOptions binds each option to a field of the
 * CommandLine or to a text local to ParseCommandLine, and the Check functions reject malformed
 * values while CLI11 parses. Only then are the local texts converted, by the same functions that
 * the checks use, and UsageProblem looks for combinations that the options cannot rule out
 * themselves. Help, version and errors end in a ParseResult that tells the caller to stop and with
 * which exit code.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include <CLI/CLI.hpp>

#ifndef ALINOR_VERSION
// Taken when the build defines no version. It must be a string literal, since it is appended to
// the text of --version.
#define ALINOR_VERSION "0"
#endif

namespace alinor::cli {
namespace {

constexpr const char* Description =
    "Formats PureBasic source files as the Alinor desktop program does: the indentation\n"
    "from the keyword tables, one blank or none between tokens, comment markers; literals,\n"
    "comment text and letter case stay as written, and each file keeps its encoding.\n";

// Printed below the options by --help. The exit codes listed here are those of ParseCommandLine
// and of the Exit constants in cli/format_job.h, so a change to one needs the other.
constexpr const char* Footer = R"(
Without PATH, or with "-", the source is read from standard input and the formatted
text written to standard output. A file PATH is formatted whatever its name; a folder
PATH gives the files whose extension is in --ext (sub-folders too with -r). Without
-i, --check or --diff the formatted bytes are written to standard output.

Line ends: crlf writes CR LF between lines and none after the last, as the desktop
program does; lf the same with LF; keep takes the first line end of each file for
all its lines and keeps a line end after the last line when the file had one. Choose
keep for a project under git on Linux or macOS, so that only formatted lines change.

Configuration: the six syntax files ("Alinor - Keywords.txt", ...) and "Alinor.ini",
whose "Tab" value is the default of --indent and whose "LineEnd" value (CRLF, LF or
Keep) that of --line-endings, are read from --config DIR, where each of the six must
exist. Otherwise each file is taken from the nearest folder ".alinor" in the source's
folder or a parent (for standard input, or a single file named by --assume-filename:
the folder of that name, else the current folder); one missing there from the folder
of this program when it holds "Alinor - Keywords.txt" or "Alinor.ini", else from
$XDG_CONFIG_HOME/alinor (~/.config/alinor) when that folder exists; else it takes its
built-in default. Nothing is ever written into these folders.

--lines and --selection format only the lines they name, of a single file or of
standard input: the indentation is computed over the whole text, every other line
comes back byte for byte, and every line keeps its line end. An indentation problem
is reported when it is on a selected line or above one, or, for an unbalanced end,
when the last line is selected.

Diagnostics on standard error:
  PATH:LINE: indentation below zero
  PATH: indentation not balanced at the end
  PATH: not formatted: REASON
A file with an indentation problem is formatted all the same.

Examples:
  alinor-format < in.pb > out.pb           format standard input
  alinor-format -i main.pb                 format a file in place
  alinor-format -i --backup -r src         a tree in place, keeping PATH.bak copies
  alinor-format --check -r .               list the files that would change
  alinor-format -i --line-endings keep -r .  a git tree in place, line ends kept
  alinor-format --diff -r . | patch -p1    review the changes, then apply them
  alinor-format --indent 4 --assume-filename x.pb < x.pb
  alinor-format -i --lines 10:24 main.pb   format lines 10 to 24 of main.pb only
  alinor-format -i --selection 3x1x9x1 main.pb   the lines of an IDE selection (3 to 8)
  alinor-format --print-config src/main.pb       where each configuration file comes from

Exit codes:
  0  success (with --check: nothing to change)
  1  --check found files to change, or an indentation problem was found
  2  a usage error, or a file that could not be read, formatted or written
)";

// CLI11 takes an empty result as valid and any other text as the error message; the other Check
// functions follow the same rule.
std::string CheckIndent(const std::string& text) {
    return IndentUnitFromText(text) ? std::string() : "must be tab or a number from 1 to 10";
}

std::string CheckLineEnd(const std::string& text) {
    return LineEndFromText(text) ? std::string() : "must be crlf, lf or keep";
}

// The range options as typed, already checked but not yet converted; RangesOf turns them into line
// ranges after the parse.
struct RangeTexts {
    std::vector<std::string> Lines;
    std::vector<std::string> Selections;
};

std::string CheckLines(const std::string& text) {
    return LineRangeFromText(text) ? std::string() : "must be START:END, 1 <= START <= END";
}

std::string CheckSelection(const std::string& text) {
    return SelectionFromText(text) ? std::string() : "must be LINExCOLUMNxLINExCOLUMN, from 1";
}

void AddRangeOptions(CLI::App& app, RangeTexts& ranges) {
    app.add_option("--lines", ranges.Lines, "Format only these lines (1-based); repeatable")
        ->type_name("START:END")
        ->allow_extra_args(false)
        ->check(CLI::Validator(CheckLines, ""));
    app.add_option("--selection", ranges.Selections,
                   "Format only the lines of a PureBasic IDE selection (%SELECTION)")
        ->type_name("LxCxLxC")
        ->allow_extra_args(false)
        ->check(CLI::Validator(CheckSelection, ""));
}

// Call it only after a successful parse: the optionals are dereferenced unchecked, relying on
// CheckLines and CheckSelection having accepted the same texts. With neither option given the
// result has to stay empty, which stands for all lines.
std::vector<LineRange> RangesOf(const RangeTexts& texts) {
    std::vector<LineRange> ranges;
    for (const std::string& text : texts.Lines)
        ranges.push_back(*LineRangeFromText(text));
    for (const std::string& text : texts.Selections)
        ranges.push_back(*SelectionFromText(text));
    return JoinRanges(std::move(ranges));
}

// The options keep references to all these arguments, which therefore have to outlive the parse.
// Here indent and config stay plain texts; ParseCommandLine converts them.
void AddOptions(CLI::App& app, CommandLine& line, std::string& indent, std::string& config,
                RangeTexts& ranges) {
    app.add_option("PATH", line.Paths, "Files or folders; - or none: standard input")
        ->type_name("");
    CLI::Option* inPlace =
        app.add_flag("-i,--in-place", line.InPlace, "Replace each file that changes");
    // --backup without -i is a usage error, raised by CLI11 itself.
    app.add_flag("--backup", line.Backup, "With -i, keep the original as PATH.bak")->needs(inPlace);
    CLI::Option* check = app.add_flag(
        "--check", line.Check, "Write nothing; list the files that would change, exit 1 if any");
    CLI::Option* diff =
        app.add_flag("--diff", line.Diff, "Print a unified diff for each file that would change");
    // -i cannot go with --check or --diff, while those two may be combined: the diffs are then
    // printed and the exit code tells of changes.
    inPlace->excludes(check)->excludes(diff);
    app.add_flag("-r,--recursive", line.Recursive, "Take folders with their sub-folders");
    app.add_option("--ext", line.Extensions, "Extensions taken from folders, comma-separated")
        ->type_name("LIST")
        ->capture_default_str();
    app.add_option("--indent", indent, "Indentation unit: tab, or 1 to 10 blanks")
        ->type_name("tab|1..10")
        ->check(CLI::Validator(CheckIndent, ""));
    // CLI11 runs the check before this callback, so the conversion yields a value here. Without
    // the option the callback does not run and LineEnd stays unset, which leaves the choice to the
    // configuration.
    app.add_option_function<std::string>(
           "--line-endings",
           [&line](const std::string& text) { line.LineEnd = LineEndFromText(text); },
           "Line ends: crlf, lf, or keep each file's (keep for git on Linux/macOS)")
        ->type_name("crlf|lf|keep")
        ->check(CLI::Validator(CheckLineEnd, ""));
    app.add_option("--config", config, "Folder of the syntax files and Alinor.ini")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""));
    app.add_option("--assume-filename", line.AssumeFilename,
                   "Name of standard input, or of a single file, in messages and diffs;\nits "
                   "folder gives their configuration")
        ->type_name("NAME");
    // 0 is rejected when typed, because in Jobs it means that the option was not given and the
    // number of cores decides.
    app.add_option("-j,--jobs", line.Jobs, "Files formatted at the same time (default: cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u).description(""));
    app.add_flag("-q,--quiet", line.Quiet,
                 "Print neither the --check list, indentation problems nor the summary");
    AddRangeOptions(app, ranges);
    app.add_option_function<std::string>(
           "--print-config", [&line](const std::string& file) { line.PrintConfig = file; },
           "Print where each configuration file of FILE comes from, then end")
        ->type_name("FILE");
    app.set_version_flag("--version", std::string("alinor-format ") + ALINOR_VERSION);
}

// "-" is standard input even if a folder has that name. The error_code form makes a path that
// cannot be examined count as no folder instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return path != "-" && std::filesystem::is_directory(path, error);
}

// Combinations that the option table cannot express; empty when none.
std::string UsageProblem(const CommandLine& line) {
    // Counts only a typed "-". Standard input is also meant when no path is given at all, so the
    // -i test below asks for both.
    std::size_t stdinCount = std::count(line.Paths.begin(), line.Paths.end(), "-");
    if (stdinCount > 1)
        return "standard input (-) can be read only once";
    if (line.InPlace && (line.Paths.empty() || stdinCount > 0))
        return "-i needs files: standard input cannot be replaced";
    // No path passes, as ranges may apply to standard input. A single folder is refused, since it
    // can give many files to which the same line numbers would apply.
    if (!line.Ranges.empty() &&
        (line.Paths.size() > 1 || (line.Paths.size() == 1 && IsFolder(line.Paths[0]))))
        return "--lines and --selection take a single file or standard input";
    if (line.PrintConfig && !line.Paths.empty())
        return "--print-config takes no PATH";
    return {};
}

} // namespace

std::optional<std::u16string> IndentUnitFromText(const std::string& text) {
    if (text == "tab")
        return u"\t";
    // At most two digits reach std::stoi, so it can neither throw nor overflow. "4" gives four
    // blanks and "04" the same; "0" and "11" pass this test and fail the range test below; "",
    // "-1" and "100" stop here.
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int count = std::stoi(text);
    if (count < 1 || count > 10)
        return std::nullopt;
    return std::u16string(static_cast<std::size_t>(count), u' ');
}

std::optional<LineEndMode> LineEndFromText(const std::string& text) {
    if (text == "crlf")
        return LineEndMode::CrLf;
    if (text == "lf")
        return LineEndMode::Lf;
    if (text == "keep")
        return LineEndMode::Keep;
    return std::nullopt;
}

// The steps after the parse depend on its success. When Run is false, line may be partly filled
// and is not meant to be used.
ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app(Description, "alinor-format");
    app.footer(Footer);
    app.get_formatter()->column_width(36);
    // Declared outside the try block because the options write into them during the parse and they
    // are read after it.
    std::string indent;
    std::string config;
    RangeTexts ranges;
    AddOptions(app, line, indent, config, ranges);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit prints the help, the version or the error and returns CLI11's own code. Help and
        // version give 0; the codes for errors, such as 105 for a rejected value, all become 2,
        // the code documented for usage errors.
        int code = app.exit(error);
        return {false, code == 0 ? 0 : 2};
    }
    // Has to come before UsageProblem, which looks at line.Ranges and not at the texts.
    line.Ranges = RangesOf(ranges);
    if (std::string problem = UsageProblem(line); !problem.empty()) {
        std::fprintf(stderr, "alinor-format: %s\nRun with --help for more information.\n",
                     problem.c_str());
        return {false, 2};
    }
    // An empty text means that the option was not given, since CheckIndent rejects an empty value.
    // IndentUnit then stays unset and the configuration's unit is used.
    if (!indent.empty())
        line.IndentUnit = IndentUnitFromText(indent);
    if (!config.empty())
        line.ConfigFolder = std::filesystem::path(config);
    return {true, 0};
}

} // namespace alinor::cli
