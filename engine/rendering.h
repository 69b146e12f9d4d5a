#pragma once
// Rendering: one analysed line written back with its indentation, one
// blank or none between tokens, and its comment's start normalised.

#include <string>
#include <string_view>

#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// No line is indented by more code units than this; a deeper level is
// reported rather than written.
inline constexpr std::size_t MaxIndentWidth = std::size_t{1} << 24;

// Appends the output text of one line (without line end) to out. False, with
// nothing appended, when the indentation would be wider than MaxIndentWidth.
bool RenderLine(const SourceLine& line, const SyntaxIndex& syntax, std::u16string_view indentUnit,
                std::u16string& out);
std::u16string RenderLine(const SourceLine& line, const SyntaxIndex& syntax,
                          std::u16string_view indentUnit);

} // namespace alinor
