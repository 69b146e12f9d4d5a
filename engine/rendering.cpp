#include "engine/rendering.h"

#include <optional>

#include "engine/word_chars.h"

namespace alinor {
namespace {

struct WindowToken {
    // Class and key mark (PackLook); before the first token as behind a ".".
    std::uint8_t Look = PackLook({}, KeyMark::Empty);
    bool BeginsWord = false;    // its first character is a word character
    bool JoinsPrevious = false; // a field access behind ")" or "]"
    bool SetApart = false;      // a unit that analysis always sets apart

    KeyMark Mark() const { return MarkOfLook(Look); }
    bool IsOperator() const { return (Look & 1) != 0; }
    bool IsKeyword() const { return (Look & 2) != 0; }
    bool IsIndicator() const { return (Look & 4) != 0; }
    void SetClass(TokenClass c) { Look = (Look & ~7) | PackLook(c, KeyMark::Other); }
    void ClearKeyword() { Look &= ~2; }
};

bool IsOperatorOrKeyword(const WindowToken& t) {
    return t.IsOperator() || t.IsKeyword();
}

template <typename... Marks> bool KeyIsOneOf(const WindowToken& t, Marks... marks) {
    return ((t.Mark() == marks) || ...);
}

bool KeyIs(const WindowToken& t, KeyMark mark) {
    return t.Mark() == mark;
}

// "(", ")", "[", "]", "," or ":".
bool KeyIsSign(const WindowToken& t) {
    return t.Mark() != KeyMark::Other && t.Mark() != KeyMark::Empty;
}

bool SetApartByAnalysis(const WindowToken& t) {
    return KeyIsSign(t) || t.IsOperator() || t.IsIndicator() || t.SetApart;
}

// The first piece of a token, which decides most of how it is spaced.
struct TokenHead {
    PieceKind Kind;
    std::u16string_view Text;
};

TokenHead HeadOf(const SourceLine& line, TokenSpan token) {
    std::size_t start = line.PieceStart(token.First);
    return {line.KindOf(token.First),
            std::u16string_view(line.Text.data() + start, line.PieceEnd(token.First) - start)};
}

// A comparison "=<" or "=>", or the field of a With block.
bool IsSetApartUnit(const TokenHead& head) {
    return head.Kind == PieceKind::Comparison ||
           (head.Kind == PieceKind::Unit && head.Text.starts_with(u'\\'));
}

// True when no blank goes between the previous token and the current one:
// the first row that applies decides.
//
//   previous                       current                            joined
//   -----------------------------  ---------------------------------  ------
//   any                            a field access behind ")" or "]"   yes
//   begins with "." (empty key)    set apart by analysis, not a word  yes
//   begins with "."                anything else                      no
//   any                            "," "[" ")" "]"                    yes
//   "(" "["                        any                                yes
//   not operator, keyword or ","   "("                                yes
//   ")"                            not operator or keyword            yes
//   operator and indicator, the    any                                yes
//     token before it an operator,
//     indicator, keyword, "." key,
//     "(", "," or "["
//   indicator only                 any                                yes
//   anything else                                                     no
bool Joined(const WindowToken& second, const WindowToken& previous, const WindowToken& current) {
    if (current.JoinsPrevious)
        return true;
    // Behind a token that begins with "." only what analysis sets apart again
    // is joined, and never a word: analysis would not set it apart again.
    if (previous.Mark() == KeyMark::Empty)
        return SetApartByAnalysis(current) && !current.BeginsWord;
    if (KeyIsOneOf(current, KeyMark::Comma, KeyMark::OpenBracket, KeyMark::CloseParen,
                   KeyMark::CloseBracket) ||
        KeyIsOneOf(previous, KeyMark::OpenParen, KeyMark::OpenBracket))
        return true;
    if (KeyIs(current, KeyMark::OpenParen) && !IsOperatorOrKeyword(previous) &&
        !KeyIs(previous, KeyMark::Comma))
        return true;
    if (KeyIs(previous, KeyMark::CloseParen) && !IsOperatorOrKeyword(current))
        return true;
    const WindowToken& p = previous;
    if (p.IsOperator() && p.IsIndicator() &&
        (second.IsOperator() || second.IsIndicator() || second.IsKeyword() ||
         KeyIsOneOf(second, KeyMark::Empty, KeyMark::OpenParen, KeyMark::Comma,
                    KeyMark::OpenBracket)))
        return true;
    return p.IsIndicator() && !p.IsOperator() && !p.IsKeyword();
}

struct CommentMark {
    std::u16string_view Mark;
};
constexpr CommentMark CommentMarks[] = {{u"-"}, {u"/"},  {u"{-"}, {u"{/"}, {u"{"},
                                        {u"}"}, {u"[-"}, {u"[/"}, {u"["},  {u"]"}};

std::u16string_view TrimBlanks(std::u16string_view text) {
    std::size_t begin = text.find_first_not_of(u' ');
    if (begin == std::u16string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(u' ') - begin + 1);
}

void AppendComment(std::u16string_view comment, bool hasTokens, std::u16string& out) {
    out += hasTokens ? u" ;" : u";";
    for (const CommentMark& m : CommentMarks) {
        if (comment.starts_with(m.Mark)) {
            out += m.Mark;
            out += u' ';
            out += TrimBlanks(comment.substr(m.Mark.size()));
            return;
        }
    }
    out += u' ';
    out += comment;
}

// Behind a "~" the blank before a double quote decides whether a string is
// an escaped one: an escaped literal (also one left open, which runs to the
// end of the line) stays joined, and a plain one, or a quote that opens no
// literal, keeps its blank.
std::optional<bool> JoinedToQuote(const TokenHead& head, std::u16string_view out) {
    if (out.empty() || out.back() != u'~')
        return std::nullopt;
    if (head.Kind == PieceKind::Text)
        return head.Text.starts_with(u'"') ? std::optional<bool>(false) : std::nullopt;
    if (!IsStringLiteral(head.Kind))
        return std::nullopt;
    return head.Kind == PieceKind::EscapedStringLiteral;
}

bool IsPointer(const TokenHead& head) {
    return head.Kind == PieceKind::Unit && head.Text.starts_with(u'*');
}

// A pointer written with a blank behind a value stays apart from it: joined,
// its "*" would multiply.
bool PointerStaysApart(const TokenHead& head, std::u16string_view out) {
    if (out.empty() || !IsPointer(head))
        return false;
    char16_t before = out.back();
    return IsWordChar(before) || before == u')' || before == u']' || before == u'$';
}

// A member may be named like a keyword (Next, Data): there only the words
// of the block itself stay keywords.
bool IsKeywordAmongMembers(const SourceLine& line, TokenSpan token, const SyntaxIndex& syntax,
                           TokenKeyBuffer& scratch) {
    ComputeTokenKey(line, token, scratch);
    return syntax.ActsAmongMembers(scratch.Key);
}

// Whether the token goes right behind the output; whatever the tables say,
// what reads as two units is never joined into one.
bool JoinsOutput(const TokenHead& head, const WindowToken (&window)[3], std::u16string_view out) {
    if (std::optional<bool> quote = JoinedToQuote(head, out))
        return *quote;
    if (!Joined(window[0], window[1], window[2]))
        return false;
    return window[2].JoinsPrevious || !(StayApart(out, head.Text) || PointerStaysApart(head, out));
}

// The class and key mark of a token: as the indentation pass kept them for
// the first kept tokens, or looked up.
void LookUp(const SourceLine& line, TokenSpan token, std::size_t index, std::size_t kept,
            const SyntaxIndex& syntax, TokenKeyBuffer& scratch, WindowToken& t) {
    if (index < kept) {
        t.Look = line.TokenLooks[index];
        return;
    }
    KeyMark mark;
    const SyntaxIndex::KeyInfo* info = syntax.FindToken(line, token, mark, scratch);
    t.Look = PackLook(info ? info->Class : TokenClass{}, mark);
}

void AppendTokens(const SourceLine& line, const SyntaxIndex& syntax, std::u16string& out) {
    WindowToken window[3] = {}; // second previous, previous, current
    thread_local TokenKeyBuffer scratch;
    bool behindPrefix = false; // the token before is a name prefix
    std::size_t index = 0;
    // The tokens whose looks the indentation pass kept for these tables.
    std::size_t kept = line.LooksFrom == syntax.Serial() ? line.TokenLooks.size() : 0;
    for (TokenSpan token = TokenAt(line, 0); token.First < line.PieceCount();
         token = TokenAt(line, token.End), ++index) {
        window[0] = window[1];
        window[1] = window[2];
        LookUp(line, token, index, kept, syntax, scratch, window[2]);
        TokenHead head = HeadOf(line, token);
        window[2].BeginsWord = !head.Text.empty() && IsWordChar(head.Text.front());
        window[2].SetApart = IsSetApartUnit(head);
        if (line.DeclaresMembers && window[2].IsKeyword() &&
            !IsKeywordAmongMembers(line, token, syntax, scratch))
            window[2].ClearKeyword();
        if (window[2].BeginsWord && behindPrefix)
            window[2].SetClass({});
        behindPrefix = IsNamePrefixPiece(head.Kind, head.Text) && token.End == token.First + 1;
        window[2].JoinsPrevious = head.Kind == PieceKind::FieldAccess;
        // A pointer is spaced before as its "*" would be, and after as a name.
        bool pointer = IsPointer(head);
        if (pointer)
            window[2].SetClass(syntax.ClassOfAscii('*'));
        if (token.First != 0 && !JoinsOutput(head, window, out))
            out += u' ';
        if (pointer)
            window[2].SetClass({});
        // The pieces of a token lie back to back.
        const char16_t* start = head.Text.data();
        out.append(start, line.Text.data() + line.PieceEnd(token.End - 1) - start);
    }
}

} // namespace

bool RenderLine(const SourceLine& line, const SyntaxIndex& syntax, std::u16string_view indentUnit,
                std::u16string& out) {
    std::size_t levels = line.Level > 0 ? static_cast<std::size_t>(line.Level) : 0;
    if (!indentUnit.empty() && levels > MaxIndentWidth / indentUnit.size())
        return false;
    // At most one blank goes before each piece, and a comment gains at most
    // its mark's: room made once, so that a long line is not copied as it grows.
    out.reserve(out.size() + levels * indentUnit.size() + line.Text.size() + line.PieceCount() + 8);
    // The levels of a unit of one character go in at once.
    if (indentUnit.size() == 1 && levels > 1)
        out.append(levels, indentUnit[0]);
    else
        for (std::size_t i = 0; i < levels; ++i)
            out += indentUnit;
    if (line.Verbatim) {
        out += line.Text;
        return true;
    }
    AppendTokens(line, syntax, out);
    std::u16string_view comment = line.Comment();
    if (!comment.empty())
        AppendComment(comment, line.PieceCount() > 0, out);
    return true;
}

std::u16string RenderLine(const SourceLine& line, const SyntaxIndex& syntax,
                          std::u16string_view indentUnit) {
    std::u16string out;
    RenderLine(line, syntax, indentUnit, out);
    return out;
}

} // namespace alinor
