#pragma once

#include <cstdint>
#include <string>

namespace alinor {

// The user's two choices.
struct Settings {
    std::u16string IndentUnit = u"\t"; // written once per indentation level
    std::int32_t Backup = 1;           // nonzero: keep a ".bak" copy of each replaced file
};

} // namespace alinor
