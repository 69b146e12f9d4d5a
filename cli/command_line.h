#pragma once
// The options of alinor-format.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/line_ranges.h"
#include "config/settings.h"

namespace alinor::cli {

struct CommandLine {
    std::vector<std::string> Paths; // "-" or none: standard input
    std::string AssumeFilename;
    bool InPlace = false;
    bool Backup = false;
    bool Check = false;
    bool Diff = false;
    bool Recursive = false;
    std::string Extensions = "pb,pbi";
    std::optional<std::u16string> IndentUnit; // set by --indent
    std::optional<LineEndMode> LineEnd;       // set by --line-endings
    std::optional<std::filesystem::path> ConfigFolder;
    unsigned Jobs = 0; // 0: one per core
    bool Quiet = false;
    std::vector<LineRange> Ranges;          // --lines and --selection, joined; empty: all
    std::optional<std::string> PrintConfig; // the source whose configuration is shown
};

struct ParseResult {
    bool Run = false;
    int ExitCode = 0; // when Run is false
};

// Reads argv into line. Help and version are printed to standard output,
// usage errors to standard error (exit code 2).
ParseResult ParseCommandLine(int argc, char** argv, CommandLine& line);

// "tab" or a count of blanks from 1 to 10.
std::optional<std::u16string> IndentUnitFromText(const std::string& text);
// "crlf", "lf" or "keep".
std::optional<LineEndMode> LineEndFromText(const std::string& text);

} // namespace alinor::cli
