#pragma once
// The characters that make up words: letters, digits, "_" and anything
// beyond ASCII. Two of them with a blank between are two words, and
// without, one; formatting never changes which.

#include <cstdint>
#include <type_traits>

namespace alinor {

template <typename Char> constexpr bool IsWordChar(Char c) {
    auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == '_';
}

} // namespace alinor
