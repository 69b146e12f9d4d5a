/*
 * Encodes both texts in memory as little-endian bytes behind a byte order mark, then passes them
 * to CheckFormattedBytes as Utf16Le.
 */
#pragma once

#include <string>
#include <string_view>

#include "engine/safety_check.h"

namespace alinor::testing {

// The safety check of two texts, written as UTF-16 files.
inline SafetyCheckResult CheckFormattedText(std::u16string_view source,
                                            std::u16string_view output) {
    auto bytes = [](std::u16string_view text) {
        std::string out = "\xFF\xFE";
        for (char16_t unit : text) {
            // Low byte first, to match the FF FE mark: 0x20AC becomes AC 20. Surrogates pass
            // through unpaired or not.
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
        return out;
    };
    return CheckFormattedBytes(bytes(source), bytes(output), TextFormat::Utf16Le);
}

} // namespace alinor::testing
