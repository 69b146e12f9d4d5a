#pragma once
// Unified diffs of two byte texts, line by line.

#include <string>
#include <string_view>

namespace alinor::cli {

// Lines are cut after each LF and compared with their CR, so that patch
// applies the diff to the original bytes whatever their encoding. The
// headers are "--- a/NAME" and "+++ b/NAME"; empty when the texts are equal.
std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view name);

} // namespace alinor::cli
