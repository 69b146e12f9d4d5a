#pragma once
// The French sentences of the desktop's file job for what the engine
// reports: why a file is not formatted, why it is not replaced.

#include <string>

#include "engine/format_text.h"
#include "engine/safe_replace.h"

namespace alinor {

// Why a file is not formatted, without final full stop.
std::u16string RefusalTextFr(RefusalReason reason, TextFormat format);
// The failure of a replacement as a sentence for the status box.
std::u16string ReplaceFailureTextFr(const ReplaceResult& result);

} // namespace alinor
