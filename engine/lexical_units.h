#pragma once
// Runs of code that PureBasic reads as one lexical unit, found before any
// blank is put in: a name with its "$" (a$, #CRLF$), a field access (p\x,
// List()\Name), a module-scoped name (oop::*Chain), a number with an
// exponent (1e-5), a pseudo-type (.p-ascii), the comparisons "=<" and "=>",
// and a label at the start of a line (Retry:). No later step cuts them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/source_line.h"

namespace alinor {

// Positions in the code of one line, which analysis keeps below 2^28 code units.
struct LexicalUnit {
    std::uint32_t Begin;
    std::uint32_t End;
    PieceKind Kind;
    bool SetApart;            // a token of its own, whatever stands beside it
    bool StartsToken = false; // a new token, whatever stands before it (a pointer)
};

namespace detail {
constexpr std::array<bool, 128> MarksOfUnits = [] {
    std::array<bool, 128> marks{};
    for (char c : std::string_view("\\$*#:=+-."))
        marks[static_cast<unsigned char>(c)] = true;
    return marks;
}();
} // namespace detail

// Whether a character can show a unit other than a plain name or number:
// code without any needs no closer look.
inline bool MayMarkUnit(char16_t c) {
    return c < 128 && detail::MarksOfUnits[c];
}

// The units of one run of code (no literal, no comment) in order. When
// beginsLine is set the run begins the line, so it may start with a label.
// The units come from the language, whatever the tables say.
void FindLexicalUnits(std::u16string_view code, bool beginsLine, std::vector<LexicalUnit>& units);

} // namespace alinor
