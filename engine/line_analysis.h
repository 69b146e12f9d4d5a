#pragma once

#include <string_view>

#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// Splits one line (without its line end) into tokens, literals and comment.
SourceLine AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax);

} // namespace alinor
