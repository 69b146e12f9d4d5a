#pragma once
// The formatting pipeline shared by the file job and alinor-format: a text
// file read into analysed lines, and the lines written back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// French reason for the status box, without final full stop.
std::u16string RefusalTextFr(RefusalReason reason, TextFormat format);
// English reason for the command line.
std::string RefusalTextEn(RefusalReason reason, TextFormat format);

enum class StepStatus { Done, Abandoned, Refused };

struct SourceText {
    TextFormat Format = TextFormat::Ansi;
    std::uint64_t Length = 0;
    std::vector<SourceLine> Lines;
    LineTerminator FirstLineEnd = LineTerminator::None; // None: the source has no line end
    bool EndsWithLineEnd = false;                       // a line end is the source's last unit
};

// Called after each line read with Position and Length; false abandons.
using ReadStep = std::function<bool(std::uint64_t position, std::uint64_t length)>;
// Called after each line written with its 0-based index; false abandons.
using WriteStep = std::function<bool(std::size_t index, std::size_t count)>;

// DetectFormat, Length, then ReadLine and AnalyseLine until AtEnd after a
// line: at least one line. Refused, with nothing read, for a format that
// cannot be written back; refused as soon as a NUL unit or a line longer
// than MaxFormattedLineLength is met, or at the end for an odd trailing
// UTF-16 byte.
StepStatus ReadSourceText(TextFile& file, const SyntaxIndex& syntax, SourceText& text,
                          RefusalReason& refusal, const ReadStep& step = {});

// WriteMark, then every line rendered up to the last one that holds more
// than its indentation (lines at the end that hold nothing are dropped), each
// followed by the line end that lineEnd chooses, the last by none unless Keep
// finds one at the end of the source. Refused (IndentTooDeep) when a line
// cannot be rendered; the file then holds the lines before it.
StepStatus WriteSourceText(TextFile& file, const SourceText& text, const SyntaxIndex& syntax,
                           std::u16string_view indentUnit, LineEndMode lineEnd,
                           RefusalReason& refusal, const WriteStep& step = {});

struct FormattedSource {
    TextFormat Format = TextFormat::Ansi;
    std::string Bytes; // empty when refused
    ProblemCode Problem = ProblemNone;
    bool Refused = false;
    RefusalReason Reason = RefusalReason::None;
};

// The whole pipeline on bytes in memory, with the safety check of the
// formatted text: the bytes that the file job writes for the same source.
FormattedSource FormatSourceBytes(std::string_view bytes, const SyntaxIndex& syntax,
                                  std::u16string_view indentUnit,
                                  LineEndMode lineEnd = LineEndMode::CrLf);

} // namespace alinor
