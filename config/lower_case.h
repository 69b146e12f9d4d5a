#pragma once

#include <string>
#include <string_view>

namespace alinor {

// The unit lower-cased when it is an ASCII capital letter, else as it is.
template <typename Char> constexpr Char LowerAscii(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + 32) : c;
}

// Maps every code point to its simple lower-case form (ICU), one for one;
// unpaired surrogates stay as they are.
std::u16string LowerCase(std::u16string_view text);

} // namespace alinor
