/*
 * Rebuilds token and literal lists from the pieces of a SourceLine. TokenTexts puts a numbered
 * placeholder where a literal stands, and StringLiterals and CharLiterals return the texts in the
 * same order, so a placeholder's number is the index into its list.
 */
#pragma once
// The classic view of an analysed line for tests: tokens with literals as
// placeholders ("§" or "¤" and a six-digit index), the two literal lists, and
// a token's key (lower-cased, cut before its first ".").

#include <string>
#include <vector>

#include "config/lower_case.h"
#include "engine/source_line.h"

namespace alinor {
namespace line_views {

inline void AppendPlaceholder(std::u16string& out, char16_t mark, std::size_t index) {
    out += mark;
    char16_t digits[6];
    // Fills the digits from the right: index 42 gives 000042. An index above 999999 would lose its
    // leading digits.
    for (int d = 5; d >= 0; --d) {
        digits[d] = static_cast<char16_t>(u'0' + index % 10);
        index /= 10;
    }
    out.append(digits, 6);
}

// Asking for StringLiteral also returns the escaped ones, because TokenTexts numbers both kinds
// with one counter.
inline std::vector<std::u16string> LiteralsOf(const SourceLine& line, PieceKind kind) {
    std::vector<std::u16string> literals;
    for (std::size_t i = 0; i < line.PieceCount(); ++i)
        if (line.KindOf(i) == kind ||
            (kind == PieceKind::StringLiteral && line.KindOf(i) == PieceKind::EscapedStringLiteral))
            literals.emplace_back(line.PieceText(i));
    return literals;
}

} // namespace line_views

inline std::vector<std::u16string> TokenTexts(const SourceLine& line) {
    std::vector<std::u16string> tokens;
    std::size_t strings = 0;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.PieceCount(); ++i) {
        // The first piece opens a token even when it is not marked as a start, so back() below has
        // a token to work on.
        if (line.StartsToken(i) || tokens.empty())
            tokens.emplace_back();
        switch (line.KindOf(i)) {
        case PieceKind::StringLiteral:
        case PieceKind::EscapedStringLiteral:
            line_views::AppendPlaceholder(tokens.back(), u'\u00A7', strings++);
            break;
        case PieceKind::CharLiteral:
            line_views::AppendPlaceholder(tokens.back(), u'\u00A4', chars++);
            break;
        default:
            tokens.back() += line.PieceText(i);
        }
    }
    return tokens;
}

inline std::vector<std::u16string> StringLiterals(const SourceLine& line) {
    return line_views::LiteralsOf(line, PieceKind::StringLiteral);
}

inline std::vector<std::u16string> CharLiterals(const SourceLine& line) {
    return line_views::LiteralsOf(line, PieceKind::CharLiteral);
}

// Without a dot, find returns npos and substr keeps the whole token; "Abc.L" gives "abc".
inline std::u16string TokenKey(std::u16string_view token) {
    return LowerCase(token.substr(0, token.find(u'.')));
}

} // namespace alinor
