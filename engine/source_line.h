#pragma once
// One analysed source line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace alinor {

enum class PieceKind : std::uint8_t {
    Text = 0,
    StringLiteral = 1,
    CharLiteral = 2,
    EscapedStringLiteral = 3, // "..." right behind a "~", in which \" and \\ are escapes
    // Runs that the language reads as one unit: no step cuts them, no blank
    // goes into them, and they never act through a table.
    Unit = 4,        // a$ with a module or field, #Name, p\x, oop::*p, 1e-5, .p-ascii, a label
    TypedName = 5,   // a name and its "$": looked up as the name, like Name.s
    FieldAccess = 6, // "\name" directly behind ")" or "]": joined to it
    Comparison = 7,  // "=<" or "=>": looked up as "<=" or ">="
};

inline bool IsStringLiteral(PieceKind kind) {
    return kind == PieceKind::StringLiteral || kind == PieceKind::EscapedStringLiteral;
}

// The tokens, literals and comment of one line, stored compactly: Text holds
// the pieces of every token back to back, followed by the comment. A token is
// one or more pieces; a literal is a piece of its own, so nothing written in
// the line can be taken for a literal or split one.
struct SourceLine {
    std::u16string Text;
    // Per piece: end offset in Text << 4 | starts-a-new-token << 3 | PieceKind.
    std::vector<std::uint32_t> Pieces;
    std::int32_t Level = 0;
    // A line handed to the assembler or the C compiler ("!" first): Text holds
    // the line behind its indentation, unchanged, and there are no pieces.
    bool Verbatim = false;
    // Inside a Structure or Interface block: the line declares members, whose
    // names may be keywords.
    bool DeclaresMembers = false;
    // Per token, its class and key mark (PackLook) in the tables of the
    // index whose Serial is LooksFrom, kept by the indentation pass so that
    // rendering need not look the tokens up again. Analysis clears them.
    std::vector<std::uint8_t> TokenLooks;
    std::uint64_t LooksFrom = 0;

    std::size_t PieceCount() const { return Pieces.size(); }
    std::size_t PieceEnd(std::size_t i) const { return Pieces[i] >> 4; }
    std::size_t PieceStart(std::size_t i) const { return i == 0 ? 0 : PieceEnd(i - 1); }
    PieceKind KindOf(std::size_t i) const { return static_cast<PieceKind>(Pieces[i] & 7); }
    bool StartsToken(std::size_t i) const { return (Pieces[i] & 8) != 0; }
    std::u16string_view PieceText(std::size_t i) const {
        return std::u16string_view(Text).substr(PieceStart(i), PieceEnd(i) - PieceStart(i));
    }
    std::u16string_view Comment() const {
        if (Verbatim)
            return {};
        return std::u16string_view(Text).substr(Pieces.empty() ? 0 : PieceEnd(Pieces.size() - 1));
    }
};

} // namespace alinor

namespace alinor {

// The pieces [First, End) of one token.
struct TokenSpan {
    std::size_t First;
    std::size_t End;
};

// The token whose first piece is first; {PieceCount, PieceCount} past the end.
inline TokenSpan TokenAt(const SourceLine& line, std::size_t first) {
    std::size_t count = line.PieceCount();
    std::size_t end = first < count ? first + 1 : first;
    while (end < count && !line.StartsToken(end))
        ++end;
    return {first, end};
}
bool IsToken(const SourceLine& line, TokenSpan token, std::u16string_view text);
// "*", "@", "?" or "\\" alone: the word behind it is a pointer, an address or a
// field, never a keyword.
inline bool IsNamePrefixPiece(PieceKind kind, std::u16string_view text) {
    if (text.size() != 1)
        return false;
    char16_t c = text[0];
    return (c == u'*' || c == u'@' || c == u'?' || c == u'\\') && kind == PieceKind::Text;
}
inline bool IsNamePrefix(const SourceLine& line, TokenSpan token) {
    return token.End == token.First + 1 &&
           IsNamePrefixPiece(line.KindOf(token.First), line.PieceText(token.First));
}
// Whether the token whose first piece is first follows one that is a name
// prefix alone.
inline bool FollowsNamePrefix(const SourceLine& line, std::size_t first) {
    return first > 0 && (first == 1 || line.StartsToken(first - 1)) &&
           IsNamePrefix(line, {first - 1, first});
}

// The key of a token, lower-cased and cut before its first ".". A token with
// a literal or a unit before that point has a key that no table entry can
// match: MatchesTables is then false, and only its ASCII characters are
// lower-cased.
struct TokenKeyBuffer {
    std::u16string Key;
    bool MatchesTables = true;
};
void ComputeTokenKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& out);

} // namespace alinor
