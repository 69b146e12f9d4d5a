#pragma once
// An independent check that a formatted text means what its source meant.

#include <cstddef>
#include <string_view>

#include "config/text_file.h"

namespace alinor {

struct SafetyCheckResult {
    bool Passed = true;
    std::size_t Line = 0; // 1-based line of the source where the texts first differ
};

// Passes when output differs from source only in blanks, tabs and line ends
// outside literals, in blanks within comments and in dropped empty comments;
// every string and character literal must be identical and in the same
// order, and every line handed to the assembler or C compiler ("!" first)
// identical behind its indentation. The output may end before the source's
// last lines when they hold nothing but blanks, tabs and empty comments.
// Both are the bytes of whole files in one format, marks included.
SafetyCheckResult CheckFormattedBytes(std::string_view source, std::string_view output,
                                      TextFormat format);

} // namespace alinor
