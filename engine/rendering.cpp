#include "engine/rendering.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/word_chars.h"

namespace alinor {
namespace {

struct WindowToken {
    // Class and key mark (PackLook); before the first token as behind a ".".
    std::uint8_t Look = PackLook({}, KeyMark::Empty);
    bool BeginsWord = false;    // its first character is a word character
    bool JoinsPrevious = false; // a field access behind ")" or "]"

    constexpr KeyMark Mark() const { return MarkOfLook(Look); }
    constexpr bool IsOperator() const { return (Look & 1) != 0; }
    constexpr bool IsKeyword() const { return (Look & 2) != 0; }
    constexpr bool IsIndicator() const { return (Look & 4) != 0; }
    void SetClass(TokenClass c) { Look = (Look & ~7) | PackLook(c, KeyMark::Other); }
    void ClearKeyword() { Look &= ~2; }
};

constexpr bool IsOperatorOrKeyword(const WindowToken& t) {
    return t.IsOperator() || t.IsKeyword();
}

template <typename... Marks> constexpr bool KeyIsOneOf(const WindowToken& t, Marks... marks) {
    return ((t.Mark() == marks) || ...);
}

constexpr bool KeyIs(const WindowToken& t, KeyMark mark) {
    return t.Mark() == mark;
}

// "(", ")", "[", "]", "," or ":".
constexpr bool KeyIsSign(const WindowToken& t) {
    return t.Mark() != KeyMark::Other && t.Mark() != KeyMark::Empty;
}

// The first piece of a token, which decides most of how it is spaced.
struct TokenHead {
    PieceKind Kind;
    std::u16string_view Text;
};

// A comparison "=<" or "=>", or the field of a With block.
constexpr bool IsSetApartUnit(const TokenHead& head) {
    return head.Kind == PieceKind::Comparison ||
           (head.Kind == PieceKind::Unit && head.Text.starts_with(u'\\'));
}

constexpr bool SetApartByAnalysis(const WindowToken& t, const TokenHead& head) {
    return KeyIsSign(t) || t.IsOperator() || t.IsIndicator() || IsSetApartUnit(head);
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
//
// Asked for every token by both renderings, and kept inline in each.
[[gnu::always_inline]] constexpr bool Joined(const WindowToken& second, const WindowToken& previous,
                                             const WindowToken& current, const TokenHead& head) {
    if (current.JoinsPrevious)
        return true;
    // Behind a token that begins with "." only what analysis sets apart again
    // is joined, and never a word: analysis would not set it apart again.
    if (previous.Mark() == KeyMark::Empty)
        return SetApartByAnalysis(current, head) && !current.BeginsWord;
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

// Joined for each pair of looks (PackLook, below 64) of the previous and the
// current token, worked out once: yes or no where the two looks decide, Ask
// where the token before the previous or the current one's head count too.
// The current one's field access, which decides first, is asked apart.
class JoinedByLooks {
public:
    static constexpr std::uint8_t Ask = 2;

    constexpr JoinedByLooks() {
        const WindowToken none;
        const TokenHead noHead{};
        for (unsigned previous = 0; previous < 64; ++previous) {
            for (unsigned current = 0; current < 64; ++current) {
                WindowToken p, c;
                p.Look = static_cast<std::uint8_t>(previous);
                c.Look = static_cast<std::uint8_t>(current);
                bool decided = p.Mark() != KeyMark::Empty && !(p.IsOperator() && p.IsIndicator());
                answers_[previous << 6 | current] =
                    decided ? static_cast<std::uint8_t>(Joined(none, p, c, noHead)) : Ask;
            }
        }
    }

    constexpr std::uint8_t Answer(const WindowToken& previous, const WindowToken& current) const {
        return Answer(previous.Look, current.Look);
    }
    constexpr std::uint8_t Answer(unsigned previous, unsigned current) const {
        return answers_[previous << 6 | current];
    }

private:
    std::uint8_t answers_[64 * 64]{};
};

// What the last character written and the head's first one decide, for each
// pair of characters of ASCII, worked out once: StayApartByPair (yes, no, or
// Ask where more of either side counts) and whether a pointer there stays apart.
class ApartByPair {
public:
    static constexpr auto Ask = static_cast<std::uint8_t>(PairApart::Ask);
    static constexpr std::uint8_t Apart = 3;        // of StayApart's answer
    static constexpr std::uint8_t PointerApart = 4; // if the head is a unit

    constexpr ApartByPair() {
        for (unsigned a = 0; a < 128; ++a) {
            for (unsigned b = 0; b < 128; ++b) {
                char before = static_cast<char>(a);
                char after = static_cast<char>(b);
                auto answer = static_cast<std::uint8_t>(StayApartByPair(before, after));
                if (after == '*' &&
                    (IsWordChar(before) || before == ')' || before == ']' || before == '$'))
                    answer |= PointerApart;
                answers_[a << 7 | b] = answer;
            }
        }
    }

    // For a line of ASCII alone; an empty head is read as a NUL, which
    // stays apart from nothing.
    constexpr std::uint8_t Answer(char before, std::u16string_view head) const {
        return Answer(before, head.empty() ? 0u : head.front());
    }
    constexpr std::uint8_t Answer(char before, unsigned after) const {
        return answers_[(static_cast<unsigned char>(before) & 0x7F) << 7 | (after & 0x7F)];
    }

private:
    std::uint8_t answers_[128 * 128]{};
};

// The two tables again for the tokens of a line of ASCII, read together:
// of Joined, Blank where the looks set the token apart, and of Apart the
// answer of StayApart, so that their bits together give the blank before
// a token unless they hold a mark or StayApart asks where the looks join.
// Rare sends the token to the whole rule: behind a "." (empty key) or a
// "~", a head that may be a field access, and among members a keyword.
// Behind an operator that is an indicator too, BySecond leaves it to the
// token before (SecondJoins). Behind what may be a name prefix, and before
// what may be a pointer, a mark of its own says to look again.
class AsciiSpacing {
public:
    static constexpr std::uint8_t Blank = 1;
    static constexpr std::uint8_t Ask = ApartByPair::Ask; // of Apart
    static constexpr std::uint8_t BySecond = 4;           // of Joined
    static constexpr std::uint8_t Rare = 8;
    static constexpr std::uint8_t AfterPrefix = 16; // of Apart: behind "*", "@", "?", "\\"
    static constexpr std::uint8_t StarHead = 32;    // of Apart: the head begins with "*"
    static constexpr std::uint8_t Marks = Rare | AfterPrefix | StarHead;

    constexpr AsciiSpacing(const JoinedByLooks& joined, const ApartByPair& apart) {
        const TokenHead noHead{};
        const WindowToken plain; // of no class or key
        WindowToken plainLook = plain;
        plainLook.Look = PackLook({}, KeyMark::Other);
        WindowToken opIndicator;
        opIndicator.Look = PackLook({true, false, true}, KeyMark::Other);
        WindowToken second = plainLook;
        for (unsigned look = 0; look < 64; ++look) {
            second.Look = static_cast<std::uint8_t>(look);
            secondJoins_[look] = Joined(second, opIndicator, plainLook, noHead);
        }
        WindowToken joinsSecond;
        joinsSecond.Look = PackLook({true, false, false}, KeyMark::Other);
        for (unsigned previous = 0; previous < 64; ++previous) {
            for (unsigned current = 0; current < 64; ++current) {
                WindowToken p, c;
                p.Look = static_cast<std::uint8_t>(previous);
                c.Look = static_cast<std::uint8_t>(current);
                std::uint8_t answer = joined.Answer(p, c);
                if (answer == JoinedByLooks::Ask) {
                    if (p.Mark() == KeyMark::Empty)
                        answer = Rare;
                    else if (Joined(plainLook, p, c, noHead))
                        answer = 0;
                    else
                        answer = Joined(joinsSecond, p, c, noHead) ? BySecond : Blank;
                } else {
                    answer = answer ? 0 : Blank;
                }
                joined_[previous << 6 | current] = answer;
                joinedAmongMembers_[previous << 6 | current] = c.IsKeyword() ? Rare : answer;
            }
        }
        for (unsigned a = 0; a < 128; ++a) {
            for (unsigned b = 0; b < 128; ++b) {
                std::uint8_t answer = apart.Answer(static_cast<char>(a), b) & ApartByPair::Apart;
                if (a == '*' || a == '@' || a == '?' || a == '\\')
                    answer |= AfterPrefix;
                if (b == '*')
                    answer |= StarHead;
                if (a == '~' || b == '\\')
                    answer |= Rare;
                apart_[a << 7 | b] = answer;
            }
        }
    }

    constexpr const std::uint8_t* JoinedFor(bool amongMembers) const {
        return amongMembers ? joinedAmongMembers_ : joined_;
    }
    // Of two characters of ASCII, as a line of ASCII alone holds.
    constexpr std::uint8_t Apart(char before, unsigned after) const {
        return apart_[static_cast<unsigned>(before) << 7 | after];
    }
    constexpr bool SecondJoins(unsigned second) const { return secondJoins_[second]; }

private:
    std::uint8_t joined_[64 * 64]{};
    std::uint8_t joinedAmongMembers_[64 * 64]{};
    std::uint8_t apart_[128 * 128]{};
    bool secondJoins_[64]{};
};

struct RenderTables {
    JoinedByLooks Joined;
    ApartByPair Apart;
    AsciiSpacing Ascii{Joined, Apart};
};

// Built by the compiler: a run reads only the pages it needs.
constexpr RenderTables BuiltTables;

constexpr const RenderTables& Tables() {
    return BuiltTables;
}

// Joined, through the table where the looks decide.
inline bool JoinedFor(const WindowToken& second, const WindowToken& previous,
                      const WindowToken& current, const TokenHead& head,
                      const JoinedByLooks& table) {
    if (current.JoinsPrevious)
        return true;
    std::uint8_t answer = table.Answer(previous, current);
    if (answer != JoinedByLooks::Ask)
        return answer != 0;
    return Joined(second, previous, current, head);
}

#if defined(__SSE2__)
// The 8 units of ASCII at from as 8 bytes at to.
inline void StoreEight(char* to, const char16_t* from) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
}

// The count units of ASCII before end, at most 8, as bytes at to, with
// 8 bytes stored in all; the 8 units before end are read.
inline void StoreLastOfEight(char* to, const char16_t* end, std::size_t count) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 8));
    __m128i bytes = _mm_packus_epi16(units, units);
    bytes = _mm_srl_epi64(bytes, _mm_cvtsi32_si128(static_cast<int>(8 * (8 - count))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
}

// The same for at most 4 units, with 4 bytes stored; the 4 units before
// end are read.
inline void StoreLastOfFour(char* to, const char16_t* end, std::size_t count) {
    __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end - 4));
    __m128i bytes = _mm_packus_epi16(units, units);
    bytes = _mm_srl_epi64(bytes, _mm_cvtsi32_si128(static_cast<int>(8 * (4 - count))));
    int word = _mm_cvtsi128_si32(bytes);
    std::memcpy(to, &word, sizeof word);
}
#endif

// count units of ASCII at from as bytes at to.
inline void CopyNarrowed(char* to, const char16_t* from, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
        StoreEight(to + i, from + i);
    // The last 8 units again over what was stored before them.
    if (i != count && count >= 8) {
        StoreEight(to + count - 8, from + count - 8);
        i = count;
    }
#endif
    for (; i < count; ++i)
        to[i] = static_cast<char>(from[i]);
}

// A token of a line of ASCII, the units [start, end) of the line's text of
// size units, as bytes at to; returns their end. Up to 7 bytes more may be
// stored behind them: the room has at least 8 behind any token.
inline char* CopyAsciiToken(char* to, const char16_t* text, std::size_t start, std::size_t end,
                            std::size_t size) {
    const std::size_t count = end - start;
#if defined(__SSE2__)
    if (count <= 8) {
        if (start + 8 <= size) {
            StoreEight(to, text + start);
            return to + count;
        }
        // Near the end of the text, the units before the token's end.
        if (end >= 8) {
            StoreLastOfEight(to, text + end, count);
            return to + count;
        }
        if (count <= 4 && end >= 4) {
            StoreLastOfFour(to, text + end, count);
            return to + count;
        }
    } else {
        CopyNarrowed(to, text + start, count);
        return to + count;
    }
#endif
    for (std::size_t i = start; i < end; ++i)
        *to++ = static_cast<char>(text[i]);
    return to;
}

// The rendered line, written through a pointer into room made beforehand:
// units of UTF-16 text, or bytes of a line of ASCII alone, which reads the
// same in both. What was written since begin is what spacing reads back.
template <typename Char> class Sink {
public:
    using Unit = Char;

    Sink(const Char* begin, Char* at) : begin_(begin), at_(at) {}

    const Char* Begin() const { return begin_; }
    Char* End() const { return at_; }
    std::basic_string_view<Char> Written() const {
        return {begin_, static_cast<std::size_t>(at_ - begin_)};
    }
    bool Empty() const { return at_ == begin_; }
    Char Last() const { return at_[-1]; }

    void Put(char c) { *at_++ = static_cast<Char>(c); }
    void Put(std::string_view ascii) {
        for (char c : ascii)
            *at_++ = static_cast<Char>(c);
    }
    void Copy(const char16_t* from, std::size_t count) {
        if constexpr (sizeof(Char) == sizeof(char16_t)) {
            std::copy_n(from, count, at_);
        } else {
            CopyNarrowed(at_, from, count);
        }
        at_ += count;
    }
    void Copy(std::u16string_view text) { Copy(text.data(), text.size()); }
    // A token of the line's text, which runs on to textEnd.
    void CopyToken(const char16_t* from, std::size_t count, const char16_t* textEnd) {
        if constexpr (sizeof(Char) == 1)
            at_ = CopyAsciiToken(at_, from, 0, count, static_cast<std::size_t>(textEnd - from));
        else
            Copy(from, count);
    }
    void Indent(std::basic_string_view<Char> unit, std::size_t levels) {
        if (unit.size() == 1) {
            // A word at a time: the room holds more than eight bytes behind
            // the indentation.
            constexpr std::size_t PerWord = 8 / sizeof(Char);
            Char word[PerWord];
            std::fill_n(word, PerWord, unit[0]);
            for (std::size_t i = 0; i < levels; i += PerWord)
                std::memcpy(at_ + i, word, sizeof word);
            at_ += levels;
            return;
        }
        for (std::size_t i = 0; i < levels; ++i)
            at_ = std::copy(unit.begin(), unit.end(), at_);
    }

private:
    const Char* begin_;
    Char* at_;
};

constexpr std::string_view CommentMarks[] = {"-", "/", "{-", "{/", "{", "}", "[-", "[/", "[", "]"};

bool StartsWithAscii(std::u16string_view text, std::string_view ascii) {
    if (text.size() < ascii.size())
        return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (text[i] != static_cast<char16_t>(ascii[i]))
            return false;
    }
    return true;
}

// The characters that begin one of CommentMarks.
constexpr std::array<bool, 128> BeginsCommentMark = [] {
    std::array<bool, 128> begins{};
    for (std::string_view mark : CommentMarks)
        begins[static_cast<unsigned char>(mark[0])] = true;
    return begins;
}();

std::u16string_view TrimBlanks(std::u16string_view text) {
    std::size_t begin = text.find_first_not_of(u' ');
    if (begin == std::u16string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(u' ') - begin + 1);
}

template <typename Out> void AppendComment(std::u16string_view comment, bool hasTokens, Out& out) {
    out.Put(hasTokens ? " ;" : ";");
    char16_t first = comment.front();
    if (first < 128 && BeginsCommentMark[first]) {
        for (std::string_view mark : CommentMarks) {
            if (StartsWithAscii(comment, mark)) {
                out.Put(mark);
                out.Put(' ');
                out.Copy(TrimBlanks(comment.substr(mark.size())));
                return;
            }
        }
    }
    out.Put(' ');
    out.Copy(comment);
}

// Behind a "~" the blank before a double quote decides whether a string is
// an escaped one: an escaped literal (also one left open, which runs to the
// end of the line) stays joined, and a plain one, or a quote that opens no
// literal, keeps its blank.
template <typename Out> std::optional<bool> JoinedToQuote(const TokenHead& head, const Out& out) {
    using Char = typename Out::Unit;
    if (out.Empty() || out.Last() != Char('~'))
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
template <typename Out> bool PointerStaysApart(const TokenHead& head, const Out& out) {
    using Char = typename Out::Unit;
    if (out.Empty() || !IsPointer(head))
        return false;
    Char before = out.Last();
    return IsWordChar(before) || before == Char(')') || before == Char(']') || before == Char('$');
}

// Whether what was written and the head, side by side, would read as one
// unit. StayApart reads no more than the first two units of what follows,
// which in bytes are the head's own in a line of ASCII.
template <typename Out> bool HeadStaysApart(const Out& out, std::u16string_view head) {
    using Char = typename Out::Unit;
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        return StayApart(out.Written(), head);
    } else {
        Char start[2] = {};
        std::size_t size = std::min<std::size_t>(head.size(), 2);
        for (std::size_t i = 0; i < size; ++i)
            start[i] = static_cast<Char>(head[i]);
        return StayApart(out.Written(), std::basic_string_view<Char>(start, size));
    }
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
template <typename Out>
bool JoinsOutput(const TokenHead& head, const WindowToken& second, const WindowToken& previous,
                 const WindowToken& current, const Out& out, const RenderTables& tables) {
    if constexpr (sizeof(typename Out::Unit) == 1) {
        // The same rules, with what the last character written and the
        // head's first decide read at once; nothing written reads as a NUL.
        char last = out.Empty() ? '\0' : out.Last();
        if (last == '~') {
            if (std::optional<bool> quote = JoinedToQuote(head, out))
                return *quote;
        }
        if (!JoinedFor(second, previous, current, head, tables.Joined))
            return false;
        if (current.JoinsPrevious)
            return true;
        std::uint8_t pair = tables.Apart.Answer(last, head.Text);
        std::uint8_t apart = pair & ApartByPair::Apart;
        if (apart == ApartByPair::Ask ? HeadStaysApart(out, head.Text) : apart != 0)
            return false;
        return !((pair & ApartByPair::PointerApart) && head.Kind == PieceKind::Unit);
    } else {
        if (std::optional<bool> quote = JoinedToQuote(head, out))
            return *quote;
        if (!JoinedFor(second, previous, current, head, tables.Joined))
            return false;
        return current.JoinsPrevious ||
               !(HeadStaysApart(out, head.Text) || PointerStaysApart(head, out));
    }
}

TokenKeyBuffer& Scratch() {
    thread_local TokenKeyBuffer scratch;
    return scratch;
}

// The class and key mark of a token that the indentation pass did not keep.
std::uint8_t LookUp(const SourceLine& line, TokenSpan token, const SyntaxIndex& syntax) {
    KeyMark mark;
    const SyntaxIndex::KeyInfo* info = syntax.FindToken(line, token, mark, Scratch());
    return PackLook(info ? info->Class : TokenClass{}, mark);
}

// The first piece of the token at start, of which piece is the record.
TokenHead HeadAt(const char16_t* text, std::uint32_t piece, std::size_t start) {
    return {static_cast<PieceKind>(piece & 7),
            std::u16string_view(text + start, (piece >> 4) - start)};
}

// LookUp for the token [first, end) of pieces at start in the text: a token
// of one piece of text is looked up where it stands.
inline std::uint8_t LookUpAt(const SourceLine& line, const SyntaxIndex& syntax,
                             const std::uint32_t* first, const std::uint32_t* end,
                             std::size_t start) {
    const std::uint32_t piece = *first;
    if (end == first + 1 && (piece & 7) == 0) {
        SyntaxIndex::Found found;
        if (syntax.LookUpText(line.Text.data() + start, (piece >> 4) - start, found))
            return PackLook(found.Info ? found.Info->Class : TokenClass{}, MarkOfLook(found.Look));
    }
    const std::uint32_t* pieces = line.Pieces.data();
    return LookUp(
        line, {static_cast<std::size_t>(first - pieces), static_cast<std::size_t>(end - pieces)},
        syntax);
}

template <typename Out>
void AppendTokens(const SourceLine& line, const SyntaxIndex& syntax, Out& out) {
    // Read once: a write through the output may alias the line's own
    // buffers, which would otherwise be read again for every token.
    const std::uint32_t* pieces = line.Pieces.data();
    const std::size_t count = line.Pieces.size();
    const char16_t* text = line.Text.data();
    const char16_t* textEnd = text + line.Text.size();
    // The looks that the indentation pass kept for these tables, of the
    // first tokens.
    const std::uint8_t* look = line.TokenLooks.data();
    const std::uint8_t* keptEnd =
        look + (line.LooksFrom == syntax.Serial() ? line.TokenLooks.size() : 0);
    const bool declaresMembers = line.DeclaresMembers;
    const RenderTables& tables = Tables();
    WindowToken second, previous, current; // second previous, previous, current
    bool behindPrefix = false;             // the token before is a name prefix
    std::size_t start = 0;                 // of the current token in text
    for (std::size_t first = 0; first < count;) {
        std::size_t end = first + 1;
        while (end < count && (pieces[end] & 8) == 0)
            ++end;
        TokenSpan token{first, end};
        // Only the current token's own marks are read beyond its look.
        second.Look = previous.Look;
        previous.Look = current.Look;
        current.Look = look != keptEnd ? *look++ : LookUp(line, token, syntax);
        TokenHead head = HeadAt(text, pieces[first], start);
        current.BeginsWord = !head.Text.empty() && IsWordChar(head.Text.front());
        if (declaresMembers && current.IsKeyword() &&
            !IsKeywordAmongMembers(line, token, syntax, Scratch()))
            current.ClearKeyword();
        if (current.BeginsWord && behindPrefix)
            current.SetClass({});
        behindPrefix = IsNamePrefixPiece(head.Kind, head.Text) && end == first + 1;
        current.JoinsPrevious = head.Kind == PieceKind::FieldAccess;
        // A pointer is spaced before as its "*" would be, and after as a name.
        bool pointer = IsPointer(head);
        if (pointer)
            current.SetClass(syntax.ClassOfAscii('*'));
        if (first != 0 && !JoinsOutput(head, second, previous, current, out, tables))
            out.Put(' ');
        if (pointer)
            current.SetClass({});
        // The pieces of a token lie back to back.
        std::size_t tokenEnd = pieces[end - 1] >> 4;
        out.CopyToken(text + start, tokenEnd - start, textEnd);
        start = tokenEnd;
        first = end;
    }
}

WindowToken TokenOfLook(unsigned look) {
    WindowToken token;
    token.Look = static_cast<std::uint8_t>(look);
    return token;
}

// A token of a line of ASCII once spaced: its look as the tokens behind
// it read it, and whether a blank goes before it.
struct SpacedToken {
    unsigned Look;
    bool Blank;
};

// The whole rule for one token of a line of ASCII, as AppendTokens asks it,
// behind what was written from begin to at.
[[gnu::noinline]] SpacedToken AsciiTokenByRule(const SourceLine& line, const SyntaxIndex& syntax,
                                               TokenSpan token, std::size_t start, unsigned second,
                                               unsigned previous, unsigned look, const char* begin,
                                               char* at) {
    TokenHead head = HeadAt(line.Text.data(), line.Pieces[token.First], start);
    WindowToken current = TokenOfLook(look);
    current.BeginsWord = !head.Text.empty() && IsWordChar(head.Text.front());
    if (line.DeclaresMembers && current.IsKeyword() &&
        !IsKeywordAmongMembers(line, token, syntax, Scratch()))
        current.ClearKeyword();
    if (current.BeginsWord && FollowsNamePrefix(line, token.First))
        current.SetClass({});
    current.JoinsPrevious = head.Kind == PieceKind::FieldAccess;
    bool pointer = IsPointer(head);
    if (pointer)
        current.SetClass(syntax.ClassOfAscii('*'));
    bool blank = token.First != 0 && !JoinsOutput(head, TokenOfLook(second), TokenOfLook(previous),
                                                  current, Sink<char>(begin, at), Tables());
    if (pointer)
        current.SetClass({});
    return {current.Look, blank};
}

// A token behind another that the tables mark: a word behind a name prefix
// has no class, and where the rare cases may be, the whole rule is asked.
[[gnu::noinline]] SpacedToken MarkedAsciiToken(const SourceLine& line, const SyntaxIndex& syntax,
                                               TokenSpan token, std::size_t start, unsigned second,
                                               unsigned previous, unsigned look, const char* begin,
                                               char* at) {
    const AsciiSpacing& spacing = Tables().Ascii;
    const std::uint8_t* joinedByLooks = spacing.JoinedFor(line.DeclaresMembers);
    const char16_t* text = line.Text.data();
    const std::uint32_t piece = line.Pieces[token.First];
    const unsigned c = (piece >> 4) > start ? text[start] : 0u; // the head's first unit
    const std::uint8_t apart = spacing.Apart(at[-1], c);
    std::uint8_t joined = joinedByLooks[previous << 6 | look];
    if ((apart & AsciiSpacing::AfterPrefix) && IsWordChar(c) &&
        FollowsNamePrefix(line, token.First)) {
        look = PackLook({}, MarkOfLook(static_cast<std::uint8_t>(look)));
        joined = joinedByLooks[previous << 6 | look];
    }
    if (((joined | apart) & AsciiSpacing::Rare) ||
        ((apart & AsciiSpacing::StarHead) && static_cast<PieceKind>(piece & 7) == PieceKind::Unit))
        return AsciiTokenByRule(line, syntax, token, start, second, previous, look, begin, at);
    bool joins = joined == AsciiSpacing::BySecond ? spacing.SecondJoins(second)
                                                  : (joined & AsciiSpacing::Blank) == 0;
    if (!joins)
        return {look, true};
    if (apart & AsciiSpacing::Ask)
        return {look, HeadStaysApart(Sink<char>(begin, at), HeadAt(text, piece, start).Text)};
    return {look, (apart & AsciiSpacing::Blank) != 0};
}

// The end of the token whose first piece is at first.
inline const std::uint32_t* TokenEnd(const std::uint32_t* first, const std::uint32_t* end) {
    const std::uint32_t* next = first + 1;
    while (next != end && (*next & 8) == 0)
        ++next;
    return next;
}

// Looks of tokens one after the other.
struct LookRun {
    const std::uint8_t* Begin;
    const std::uint8_t* End;
};

// The looks of the tokens from the one whose first piece is first, at
// start in the text, as many as a buffer of this thread holds: out of the
// loop of rendering, where a call for each would cost it the registers it
// keeps.
[[gnu::noinline]] LookRun LookUpAhead(const SourceLine& line, const SyntaxIndex& syntax,
                                      const std::uint32_t* first, std::size_t start) {
    thread_local std::uint8_t looks[256];
    const std::uint32_t* end = line.Pieces.data() + line.Pieces.size();
    std::size_t n = 0;
    for (; n < sizeof looks && first != end; ++n) {
        const std::uint32_t* next = TokenEnd(first, end);
        looks[n] = LookUpAt(line, syntax, first, next, start);
        start = next[-1] >> 4;
        first = next;
    }
    return {looks, looks + n};
}

// Writes the tokens of a line of ASCII at at, behind what was written from
// begin on, as AppendTokens does; returns the end. The tables decide the
// blank before most tokens; for those they mark, more is asked. The looks
// come from [look, lookEnd), and then from LookUpAhead; with AllKept there
// is one for every token.
template <bool AllKept>
char* AppendAsciiTokens(const SourceLine& line, const SyntaxIndex& syntax, const char* begin,
                        char* at, const std::uint8_t* look, const std::uint8_t* lookEnd) {
    const std::uint32_t* pieces = line.Pieces.data();
    const std::uint32_t* piecesEnd = pieces + line.Pieces.size();
    const char16_t* text = line.Text.data();
    const std::size_t size = line.Text.size();
    const AsciiSpacing& tables = Tables().Ascii;
    const std::uint8_t* joinedByLooks = tables.JoinedFor(line.DeclaresMembers);
    auto span = [pieces](const std::uint32_t* first, const std::uint32_t* end) {
        return TokenSpan{static_cast<std::size_t>(first - pieces),
                         static_cast<std::size_t>(end - pieces)};
    };
    const std::uint32_t* piece = pieces;
    const std::uint32_t* next = TokenEnd(piece, piecesEnd);
    std::size_t start = 0;
    unsigned second = WindowToken().Look, previous = second;
    auto nextLook = [&]() -> unsigned {
        if constexpr (!AllKept) {
            if (look == lookEnd) {
                LookRun run = LookUpAhead(line, syntax, piece, start);
                look = run.Begin;
                lookEnd = run.End;
            }
        }
        return *look++;
    };
    unsigned current = nextLook();
    // Only the first token's look is read behind it.
    const unsigned first = (*piece >> 4) != 0 ? text[0] : 0u; // the head's first unit
    if (((tables.Apart('\0', first) | joinedByLooks[current]) & AsciiSpacing::Marks) != 0)
        current = AsciiTokenByRule(line, syntax, span(piece, next), start, second, previous,
                                   current, begin, at)
                      .Look;
    for (;;) {
        std::size_t tokenEnd = next[-1] >> 4;
        at = CopyAsciiToken(at, text, start, tokenEnd, size);
        start = tokenEnd;
        piece = next;
        if (piece == piecesEnd)
            break;
        next = TokenEnd(piece, piecesEnd);
        second = previous;
        previous = current;
        current = nextLook();
        const unsigned c = (*piece >> 4) > start ? text[start] : 0u;
        // Most tokens are decided by the blank bit alone.
        unsigned spacing = joinedByLooks[previous << 6 | current] | tables.Apart(at[-1], c);
        if (spacing > AsciiSpacing::Blank) [[unlikely]] {
            // Marks that change nothing here: behind a name prefix, a token
            // of no class, which has none to lose; a head of "*" that is no
            // pointer.
            if ((current & 7) == 0)
                spacing &= ~AsciiSpacing::AfterPrefix;
            if (static_cast<PieceKind>(*piece & 7) != PieceKind::Unit)
                spacing &= ~AsciiSpacing::StarHead;
            if ((spacing & AsciiSpacing::BySecond) && !tables.SecondJoins(second))
                spacing |= AsciiSpacing::Blank;
            if (spacing & AsciiSpacing::Marks) {
                SpacedToken token = MarkedAsciiToken(line, syntax, span(piece, next), start, second,
                                                     previous, current, begin, at);
                current = token.Look;
                spacing = token.Blank;
            } else if ((spacing & (AsciiSpacing::Blank | AsciiSpacing::Ask)) == AsciiSpacing::Ask) {
                spacing = HeadStaysApart(Sink<char>(begin, at), HeadAt(text, *piece, start).Text);
            }
            spacing &= AsciiSpacing::Blank;
        }
        *at = ' ';
        at += spacing;
    }
    return at;
}

// AppendAsciiTokens where some looks are to be looked up.
[[gnu::noinline]] char* AppendAsciiTokensLookingUp(const SourceLine& line,
                                                   const SyntaxIndex& syntax, const char* begin,
                                                   char* at, const std::uint8_t* look,
                                                   const std::uint8_t* lookEnd) {
    return AppendAsciiTokens<false>(line, syntax, begin, at, look, lookEnd);
}

char* AppendAsciiTokens(const SourceLine& line, const SyntaxIndex& syntax, const char* begin,
                        char* at) {
    if (at == begin && (line.Pieces[0] >> 4) == 0) {
        // Nothing may be written before the second token, which is then
        // spaced behind nothing.
        Sink<char> sink(begin, at);
        AppendTokens(line, syntax, sink);
        return sink.End();
    }
    // The looks kept by the indentation pass, for every token where there
    // are as many as pieces.
    const std::uint8_t* look = line.TokenLooks.data();
    std::size_t kept = line.LooksFrom == syntax.Serial() ? line.TokenLooks.size() : 0;
    if (kept >= line.Pieces.size())
        return AppendAsciiTokens<true>(line, syntax, begin, at, look, look + kept);
    return AppendAsciiTokensLookingUp(line, syntax, begin, at, look, look + kept);
}

template <typename Out>
void AppendLineTokens(const SourceLine& line, const SyntaxIndex& syntax, Out& out) {
    AppendTokens(line, syntax, out);
}

// A line of ASCII written as bytes: the tables decide most tokens.
void AppendLineTokens(const SourceLine& line, const SyntaxIndex& syntax, Sink<char>& out) {
    if (!line.Pieces.empty())
        out = Sink<char>(out.Begin(), AppendAsciiTokens(line, syntax, out.Begin(), out.End()));
}

// The rendered line appended to a string, which grows as it is written:
// for a line whose room, made at once, would take much memory.
class TextSink {
public:
    using Unit = char16_t;

    explicit TextSink(std::u16string& out) : out_(out) {}

    std::u16string_view Written() const { return out_; }
    bool Empty() const { return out_.empty(); }
    char16_t Last() const { return out_.back(); }

    void Put(char c) { out_ += static_cast<char16_t>(c); }
    void Put(std::string_view ascii) {
        for (char c : ascii)
            out_ += static_cast<char16_t>(c);
    }
    void Copy(const char16_t* from, std::size_t count) { out_.append(from, count); }
    void CopyToken(const char16_t* from, std::size_t count, const char16_t*) { Copy(from, count); }
    void Copy(std::u16string_view text) { out_ += text; }
    void Indent(std::u16string_view unit, std::size_t levels) {
        if (unit.size() == 1) {
            out_.append(levels, unit[0]);
            return;
        }
        for (std::size_t i = 0; i < levels; ++i)
            out_ += unit;
    }

private:
    std::u16string& out_;
};

template <typename Out>
void Render(const SourceLine& line, const SyntaxIndex& syntax,
            std::basic_string_view<typename Out::Unit> indentUnit, Out& out) {
    out.Indent(indentUnit, IndentLevels(line.Level));
    if (line.Verbatim) {
        out.Copy(line.Text);
        return;
    }
    AppendLineTokens(line, syntax, out);
    std::u16string_view comment = line.Comment();
    if (!comment.empty())
        AppendComment(comment, line.PieceCount() > 0, out);
}

} // namespace

char* RenderAsciiLine(const SourceLine& line, const SyntaxIndex& syntax,
                      std::string_view indentUnit, char* out) {
    Sink<char> sink(out, out);
    Render(line, syntax, indentUnit, sink);
    return sink.End();
}

char16_t* RenderUnits(const SourceLine& line, const SyntaxIndex& syntax,
                      std::u16string_view indentUnit, char16_t* out) {
    Sink<char16_t> sink(out, out);
    Render(line, syntax, indentUnit, sink);
    return sink.End();
}

bool RenderLine(const SourceLine& line, const SyntaxIndex& syntax, std::u16string_view indentUnit,
                std::u16string& out) {
    if (!IndentFits(line.Level, indentUnit.size()))
        return false;
    // Room made once, so that a long line is not copied as it grows.
    out.reserve(out.size() + RenderedSizeBound(line, indentUnit.size()));
    TextSink sink(out);
    Render(line, syntax, indentUnit, sink);
    return true;
}

std::u16string RenderLine(const SourceLine& line, const SyntaxIndex& syntax,
                          std::u16string_view indentUnit) {
    std::u16string out;
    RenderLine(line, syntax, indentUnit, out);
    return out;
}

} // namespace alinor
