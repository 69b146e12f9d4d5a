#pragma once
// Analysis: one line cut into its literals, comment and tokens, with the
// lexical units whole and separators, operators and indicators set apart.

#include <string_view>

#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// Splits one line (without its line end) into tokens, literals and comment.
SourceLine AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax);
// The same into line, whose buffers are reused; text must not lie in them.
void AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax, SourceLine& line);
// The same for a line of ASCII characters, one byte each.
void AnalyseLine(std::string_view ascii, const SyntaxIndex& syntax, SourceLine& line);

} // namespace alinor
