#pragma once

#include <string>
#include <string_view>

namespace alinor {

// Maps every code point to its simple lower-case form (ICU), one for one;
// unpaired surrogates stay as they are.
std::u16string LowerCase(std::u16string_view text);

} // namespace alinor
