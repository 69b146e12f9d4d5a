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

// A label: the code begins, after its indentation, with a word right before at.
bool WordBefore(std::u16string_view code, std::size_t at);
} // namespace detail

// Whether a character can show a unit other than a plain name or number:
// code without any needs no closer look.
constexpr bool MayMarkUnit(char16_t c) {
    return c < 128 && detail::MarksOfUnits[c];
}

// Whether the character at position i of a run of code, one that
// MayMarkUnit, shows a unit there. Every unit holds such a position. The
// code may go on behind the run into the quote or ";" that ends it: no
// test reads that character as more than the end of the run.
inline bool IsUnitMarkAt(std::u16string_view code, std::size_t i, bool beginsLine) {
    char16_t c = code[i];
    char16_t before = i > 0 ? code[i - 1] : u'\0';
    char16_t next = i + 1 < code.size() ? code[i + 1] : u'\0';
    switch (c) {
    case u'\\':
        return true;
    case u'$':
        return IsWordChar(before);
    case u'*':
    case u'#':
        return IsWordChar(next) && !(next >= u'0' && next <= u'9');
    case u':':
        return next == u':' || (beginsLine && detail::WordBefore(code, i));
    case u'=':
        return next == u'<' || next == u'>';
    case u'.':
        return next == u'p' || next == u'P';
    default: // "+" or "-"
        return before == u'e' || before == u'E';
    }
}

// The units of one run of code (no literal, no comment) in order. When
// beginsLine is set the run begins the line, so it may start with a label.
// The units come from the language, whatever the tables say. mark is the
// first position of the code at which IsUnitMarkAt holds, or its size.
void FindLexicalUnits(std::u16string_view code, bool beginsLine, std::size_t mark,
                      std::vector<LexicalUnit>& units);

} // namespace alinor
