#pragma once
// Rendering: one analysed line written back with its indentation, one
// blank or none between tokens, and its comment's start normalised.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/source_line.h"
#include "engine/syntax_index.h"

namespace alinor {

// No line is indented by more code units than this; a deeper level is
// reported rather than written.
inline constexpr std::size_t MaxIndentWidth = std::size_t{1} << 24;

inline std::size_t IndentLevels(std::int32_t level) {
    return level > 0 ? static_cast<std::size_t>(level) : 0;
}

// Whether an indentation of level units, each unitSize code units wide, fits
// within MaxIndentWidth.
inline bool IndentFits(std::int32_t level, std::size_t unitSize) {
    return unitSize == 0 || IndentLevels(level) <= MaxIndentWidth / unitSize;
}

// The most code units that rendering writes for line, with its indentation:
// at most one blank goes before each piece, and a comment gains at most its
// mark's.
inline std::size_t RenderedSizeBound(const SourceLine& line, std::size_t unitSize) {
    return IndentLevels(line.Level) * unitSize + line.Text.size() + line.PieceCount() + 8;
}

inline bool IsAscii(std::u16string_view text) {
    const char16_t* units = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 8) {
        // Eight units at a time, the last eight read over what was read.
        auto load = [units](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        };
        __m128i bits = load(size - 8);
        for (std::size_t i = 0; i + 8 < size; i += 8)
            bits = _mm_or_si128(bits, load(i));
        bits = _mm_and_si128(bits, _mm_set1_epi16(static_cast<short>(0xFF80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    // Four units at a time, which short lines are done in.
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t four;
        std::memcpy(&four, units + i, sizeof four);
        bits |= four;
    }
    if (i != size && size >= 4) {
        std::uint64_t four;
        std::memcpy(&four, units + size - 4, sizeof four);
        bits |= four;
        i = size;
    }
    for (; i < size; ++i)
        bits |= units[i];
    return (bits & 0xFF80FF80FF80FF80ull) == 0;
}

// Writes the output text of a line of ASCII alone, with an indentation that
// fits and a unit of ASCII alone, at out, a byte a unit as Ansi and UTF-8
// both read it; out has room for RenderedSizeBound. Returns the end.
char* RenderAsciiLine(const SourceLine& line, const SyntaxIndex& syntax,
                      std::string_view indentUnit, char* out);

// Writes the output text of a line with an indentation that fits at out,
// which has room for RenderedSizeBound units. Returns the end.
char16_t* RenderUnits(const SourceLine& line, const SyntaxIndex& syntax,
                      std::u16string_view indentUnit, char16_t* out);

// Appends the output text of one line (without line end) to out. False, with
// nothing appended, when the indentation would be wider than MaxIndentWidth.
bool RenderLine(const SourceLine& line, const SyntaxIndex& syntax, std::u16string_view indentUnit,
                std::u16string& out);
std::u16string RenderLine(const SourceLine& line, const SyntaxIndex& syntax,
                          std::u16string_view indentUnit);

} // namespace alinor
