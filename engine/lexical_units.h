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
#include "engine/word_chars.h"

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

template <typename Char> constexpr bool IsBlankOrTab(Char c) {
    return c == Char(' ') || c == Char('\t');
}

// A label: the code begins, after its indentation, with a word right before at.
template <typename Char> bool WordBefore(std::basic_string_view<Char> code, std::size_t at) {
    std::size_t i = 0;
    while (i < at && IsBlankOrTab(code[i]))
        ++i;
    if (i == at)
        return false;
    for (; i < at; ++i)
        if (!IsWordChar(code[i]))
            return false;
    return true;
}
} // namespace detail

// Whether a character can show a unit other than a plain name or number:
// code without any needs no closer look.
template <typename Char> constexpr bool MayMarkUnit(Char c) {
    return CodeUnit(c) < 128 && detail::MarksOfUnits[CodeUnit(c)];
}

// Whether the character at position i of a run of code, one that
// MayMarkUnit, shows a unit there. Every unit holds such a position. The
// code may go on behind the run into the quote or ";" that ends it: no
// test reads that character as more than the end of the run.
template <typename Char>
inline bool IsUnitMarkAt(std::basic_string_view<Char> code, std::size_t i, bool beginsLine) {
    Char c = code[i];
    Char before = i > 0 ? code[i - 1] : Char(0);
    Char next = i + 1 < code.size() ? code[i + 1] : Char(0);
    switch (c) {
    case Char('\\'):
        return true;
    case Char('$'):
        return IsWordChar(before);
    case Char('*'):
    case Char('#'):
        return IsWordChar(next) && !(next >= Char('0') && next <= Char('9'));
    case Char(':'):
        return next == Char(':') || (beginsLine && detail::WordBefore(code, i));
    case Char('='):
        return next == Char('<') || next == Char('>');
    case Char('.'):
        return next == Char('p') || next == Char('P');
    default: // "+" or "-"
        return before == Char('e') || before == Char('E');
    }
}

// The units of one run of code (no literal, no comment) in order. When
// beginsLine is set the run begins the line, so it may start with a label.
// The units come from the language, whatever the tables say. mark is the
// first position of the code at which IsUnitMarkAt holds, or its size.
// Code of char holds ASCII characters only.
template <typename Char>
void FindLexicalUnits(std::basic_string_view<Char> code, bool beginsLine, std::size_t mark,
                      std::vector<LexicalUnit>& units);

} // namespace alinor
