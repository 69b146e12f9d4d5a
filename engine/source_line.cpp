#include "engine/source_line.h"

#include <algorithm>

#include "config/lower_case.h"

namespace alinor {

bool IsToken(const SourceLine& line, TokenSpan token, std::u16string_view text) {
    return token.End == token.First + 1 && line.KindOf(token.First) == PieceKind::Text &&
           line.PieceText(token.First) == text;
}

// The common case: one piece of text, ASCII up to its first ".".
bool ComputeSimpleKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& out) {
    if (token.End != token.First + 1 || line.KindOf(token.First) != PieceKind::Text)
        return false;
    std::u16string_view text = line.PieceText(token.First);
    std::size_t size = std::min(text.find(u'.'), text.size());
    out.Key.resize(size);
    char16_t* key = out.Key.data();
    for (std::size_t i = 0; i < size; ++i) {
        char16_t c = text[i];
        if (c >= 0x80)
            return false;
        key[i] = LowerAscii(c);
    }
    out.MatchesTables = true;
    return true;
}

// Appends the key text of one piece; false once the key is complete.
bool AppendKeyPiece(const SourceLine& line, std::size_t i, TokenKeyBuffer& out) {
    std::u16string_view text = line.PieceText(i);
    switch (line.KindOf(i)) {
    case PieceKind::Text: {
        std::size_t dot = text.find(u'.');
        out.Key += text.substr(0, dot);
        return dot == std::u16string_view::npos;
    }
    case PieceKind::TypedName:
        out.Key += text.substr(0, text.size() - 1);
        return true;
    case PieceKind::Comparison:
        out.Key += text[1];
        out.Key += text[0];
        return true;
    case PieceKind::Unit:
    case PieceKind::FieldAccess: {
        // Cut at its first "." like any text, but never matching an entry.
        std::size_t dot = text.find(u'.');
        out.Key += text.substr(0, dot);
        out.MatchesTables = false;
        return dot == std::u16string_view::npos;
    }
    default:
        // Stands for the literal's placeholder; no entry can equal it.
        out.Key += IsStringLiteral(line.KindOf(i)) ? u'\u00A7' : u'\u00A4';
        out.MatchesTables = false;
        return true;
    }
}

void ComputeTokenKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& out) {
    if (ComputeSimpleKey(line, token, out))
        return;
    out.Key.clear();
    out.MatchesTables = true;
    for (std::size_t i = token.First; i < token.End && AppendKeyPiece(line, i, out); ++i) {
    }
    // A typed name followed by more of its token is a unit as a whole.
    if (token.End > token.First + 1)
        for (std::size_t i = token.First; i < token.End; ++i)
            if (line.KindOf(i) == PieceKind::TypedName || line.KindOf(i) == PieceKind::Comparison)
                out.MatchesTables = false;
    bool ascii = true;
    for (char16_t& c : out.Key) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        c = LowerAscii(c);
    }
    // A key that matches no entry is only asked whether it is one of a few
    // ASCII signs or empty, which lower-casing the rest cannot change.
    if (!ascii && out.MatchesTables)
        out.Key = LowerCase(out.Key);
}

} // namespace alinor
