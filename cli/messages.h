#pragma once
// The English texts of alinor-format for what the engine reports.

#include <string>

#include "engine/format_text.h"
#include "engine/safe_replace.h"

namespace alinor::cli {

// Why a file is not formatted.
std::string RefusalTextEn(RefusalReason reason, TextFormat format);
// Why a replacement failed.
std::string ReplaceFailureTextEn(const ReplaceResult& result);

} // namespace alinor::cli
