#pragma once
// Formatting one source of the command line into its output and messages.

#include <string>
#include <vector>

#include "cli/input_files.h"
#include "cli/line_ranges.h"
#include "config/settings.h"
#include "engine/syntax_index.h"

namespace alinor::cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitChanges = 1; // --check found changes, or an indentation problem
inline constexpr int ExitFailure = 2; // usage, or a file not read, formatted or written

struct JobSettings {
    const SyntaxIndex* Syntax = nullptr;
    std::u16string IndentUnit = u"\t";
    LineEndMode LineEnd = LineEndMode::CrLf;
    bool InPlace = false;
    bool Backup = false;
    bool Check = false;
    bool Diff = false;
    bool Quiet = false;
    std::vector<LineRange> Ranges; // joined; empty: every line
};

// What became of one source, for the summary of a run.
enum class FileOutcome {
    NotFormatted,
    Unchanged,
    Changed,
    Skipped
}; // Skipped: a link not followed

// What one source gives: bytes for standard output and standard error.
struct JobOutput {
    std::string Out;
    std::string Err;
    int ExitCode = ExitSuccess;
    FileOutcome Outcome = FileOutcome::NotFormatted;
    // Memory ran out even for the message: the sink prints a fixed one.
    bool OutOfMemory = false;
};

// Safe to call from several threads at once for different items.
JobOutput FormatInput(const InputItem& item, const JobSettings& settings);

} // namespace alinor::cli
