#pragma once
// The lines that --lines and --selection name, and the source with only
// those lines taken from its formatted text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/text_file.h"
#include "engine/format_text.h"
#include "engine/indentation.h"

namespace alinor::cli {

// 1-based, both ends included.
struct LineRange {
    std::size_t First = 1;
    std::size_t Last = 1;
    bool operator==(const LineRange&) const = default;
};

// "START:END", 1-based, START <= END.
std::optional<LineRange> LineRangeFromText(std::string_view text);

// The PureBasic IDE's selection "LINExCOLUMNxLINExCOLUMN", 1-based: the lines
// from the first to the last, without the last one when the selection ends
// at its column 1. An empty selection takes the line of the cursor; a
// selection made upwards is taken the same as one made downwards.
std::optional<LineRange> SelectionFromText(std::string_view text);

// Sorted by first line, overlapping and touching ranges joined.
std::vector<LineRange> JoinRanges(std::vector<LineRange> ranges);

// The source with the lines of ranges taken from formatted and every other
// line byte for byte; every line keeps the source's line end. Both texts are
// in format, formatted as the engine writes it (one line for each line of the
// source, CR LF between them). False when the lines do not match up.
bool SpliceLines(std::string_view source, std::string_view formatted, TextFormat format,
                 const std::vector<LineRange>& ranges, std::string& spliced);

// The number of lines the engine reads from source.
std::size_t CountSourceLines(std::string_view source, TextFormat format);

// Whether a problem of the whole file's indentation can have changed a line of
// ranges: the level of a line depends only on the lines above it, so a level
// below zero matters from its line on, and an unbalanced end at the last line.
bool ProblemTouchesRanges(IndentProblem problem, const std::vector<LineRange>& ranges,
                          std::size_t lineCount);

// Narrows the whole file's formatting to the lines of ranges: formatted then
// holds the source with those lines formatted, checked as every formatted
// text is, and keeps its Problem only when it touches them. False, with the
// Reason set, when the result cannot be trusted.
bool KeepOnlyRanges(std::string_view source, const std::vector<LineRange>& ranges,
                    FormattedSource& formatted);

} // namespace alinor::cli
