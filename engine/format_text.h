#pragma once
// The formatting pipeline shared by the file job and alinor-format: a text
// file read into analysed lines, and the lines written back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "config/text_file.h"
#include "engine/indentation.h"
#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// Why a file is not formatted.
enum class RefusalReason {
    None,
    Encoding,        // a format that cannot be written back (UTF-32)
    NulUnit,         // a NUL byte or code unit
    OddTrailingByte, // UTF-16 with a single byte left at the end
    IndentTooDeep,   // a line would be indented wider than MaxIndentWidth
    CheckFailed,     // the formatted text differs from the source in more than spacing
    MarkAtStart,     // without its indentation, an 8-bit text would begin like a byte-order mark
    LineTooLong,     // a line longer than MaxFormattedLineLength
};

// The longest line that is formatted, in code units: a line takes several
// times its length in memory while it is analysed, and a source with a
// longer one is refused instead.
inline constexpr std::size_t MaxFormattedLineLength = std::size_t{1} << 24;

// What one call of a phase of SourceFormatter did: a line, the end of the
// phase, or a refusal of the source.
enum class StepStatus { More, Done, Refused };

struct FormattedSource {
    TextFormat Format = TextFormat::Ansi;
    std::string Bytes; // empty when refused
    IndentProblem Problem;
    bool Refused = false;
    RefusalReason Reason = RefusalReason::None;
};

// The whole pipeline on bytes in memory in one pass, line by line, with the
// safety check of the formatted text. Refused for a format that cannot be
// written back (UTF-32), a NUL unit, a line longer than
// MaxFormattedLineLength, an odd trailing UTF-16 byte, an indentation too
// deep to write, an 8-bit text that would begin like a byte-order mark, or
// output that fails the check. Lines at the end that hold nothing are
// dropped; every line is followed by the line end that lineEnd chooses, the
// last by none unless Keep finds one at the end of the source.
FormattedSource FormatSourceBytes(std::string_view bytes, const SyntaxIndex& syntax,
                                  std::u16string_view indentUnit,
                                  LineEndMode lineEnd = LineEndMode::CrLf);

// The same pipeline in the three phases of the file job, each a pass over
// the bytes, which the caller keeps alive and unchanged, a line per call so
// that the caller can show progress and stop between lines. Read, Indent
// and Write, each called until it no longer returns More, give the bytes of
// FormatSourceBytes, without the check.
class SourceFormatter {
public:
    SourceFormatter(std::string_view bytes, const SyntaxIndex& syntax);
    ~SourceFormatter();

    TextFormat Format() const { return format_; }
    // The number of lines, once read.
    std::size_t LineCount() const { return lineCount_; }
    // The lines that the current phase has done.
    std::size_t LinesDone() const { return linesDone_; }

    // More after each line read; Refused for the format or for what a line
    // holds, as FormatSourceBytes. Position is that of the bytes read.
    StepStatus Read(RefusalReason& refusal);
    std::uint64_t Position() const;
    std::uint64_t Length() const { return bytes_.size(); }
    // More after each line indented; then Problem holds the problem.
    StepStatus Indent();
    IndentProblem Problem() const { return problem_; }
    // More after each of WriteCount lines written; Refused (IndentTooDeep,
    // MarkAtStart) as FormatSourceBytes; Done once out holds the bytes.
    StepStatus Write(std::u16string_view indentUnit, LineEndMode lineEnd, std::string& out,
                     RefusalReason& refusal);
    std::size_t WriteCount() const { return writtenCount_; }

private:
    struct Pass; // the reading, indenting and writing of the current phase

    std::string_view bytes_;
    const SyntaxIndex& syntax_;
    std::unique_ptr<Pass> pass_;
    TextFormat format_ = TextFormat::Ansi;
    std::size_t lineCount_ = 0;
    std::size_t linesDone_ = 0;
    std::size_t writtenCount_ = 0; // up to the last line that holds something
    std::uint64_t levelSum_ = 0;   // of the levels above zero
    IndentProblem problem_;
    LineTerminator firstLineEnd_ = LineTerminator::None;
    bool endsWithLineEnd_ = false;
};

} // namespace alinor
