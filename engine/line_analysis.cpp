#include "engine/line_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/lexical_units.h"
#include "engine/word_chars.h"

namespace alinor {
namespace {

constexpr char16_t Blank = u' ';
constexpr char16_t Tab = u'\t';
constexpr std::size_t MaxLineLength = (std::size_t{1} << 28) - 1;

template <typename Char> bool IsIndentChar(Char c) {
    return c == Char(Blank) || c == Char(Tab);
}

// The end of an escaped literal ~"...", in which \" and \\ are escapes.
template <typename Char>
std::size_t EscapedLiteralEnd(std::basic_string_view<Char> text, std::size_t open) {
    for (std::size_t j = open + 1; j < text.size(); ++j) {
        if (text[j] == Char('\\'))
            ++j;
        else if (text[j] == Char('"'))
            return j;
    }
    return std::u16string_view::npos;
}

// A character literal holding ";" or a double quote is taken only when it is
// a single character: anything longer is read as code and comment.
template <typename Char>
bool AcceptCharLiteral(std::basic_string_view<Char> content, bool commentPossible) {
    if (!commentPossible || content.size() == 1)
        return true;
    return std::none_of(content.begin(), content.end(),
                        [](Char c) { return c == Char(';') || c == Char('"'); });
}

// A character that may open a literal or a comment.
template <typename Char> bool MayOpen(Char c) {
    constexpr std::uint64_t Marks =
        std::uint64_t{1} << u'"' | std::uint64_t{1} << u'\'' | std::uint64_t{1} << u';';
    return CodeUnit(c) < 64 && (Marks >> CodeUnit(c) & 1) != 0;
}

#if defined(__SSE2__)
// Which of 16 bytes, or of 8 UTF-16 units, open a literal or a comment, as
// bits of its bytes.
template <typename Char> unsigned OpenBits(const Char* at) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    auto same = [units](char c) {
        return sizeof(Char) == 1 ? _mm_cmpeq_epi8(units, _mm_set1_epi8(c))
                                 : _mm_cmpeq_epi16(units, _mm_set1_epi16(c));
    };
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(same('"'), same('\'')), same(';'))));
}
#endif

template <typename Char> std::size_t NextMayOpen(std::basic_string_view<Char> text, std::size_t i) {
#if defined(__SSE2__)
    // 16 bytes at a time, as long as 16 are left.
    constexpr std::size_t Step = 16 / sizeof(Char);
    for (; i + Step <= text.size(); i += Step)
        if (unsigned hits = OpenBits(text.data() + i))
            return i + static_cast<std::size_t>(std::countr_zero(hits)) / sizeof(Char);
#endif
    while (i < text.size() && !MayOpen(text[i]))
        ++i;
    return i;
}

constexpr std::array<bool, 128> OpensOrMarks = [] {
    std::array<bool, 128> stops{};
    for (char c : std::string_view("\"';"))
        stops[static_cast<unsigned char>(c)] = true;
    for (char16_t c = 0; c < 128; ++c)
        stops[c] = stops[c] || MayMarkUnit(c);
    return stops;
}();

// The same, stopping also where a unit may be marked.
template <typename Char>
std::size_t NextMayOpenOrMark(std::basic_string_view<Char> text, std::size_t i) {
    while (i < text.size() && !(CodeUnit(text[i]) < 128 && OpensOrMarks[CodeUnit(text[i])]))
        ++i;
    return i;
}

// Sets the comment and the literals apart, scanning once from the left
// from position from on, and hands each run to onRun as it is found:
// plain text with its first unit mark (or its end), so the units need not
// look for it again, or a literal from quote to quote. Returns the
// position behind the comment's ";", or npos.
template <typename Char, typename OnRun>
std::size_t SplitLine(std::basic_string_view<Char> text, std::size_t from, OnRun&& onRun) {
    constexpr std::size_t None = std::u16string_view::npos;
    std::size_t commentBegin = None;
    bool stringsPossible = true; // an unpaired double quote leaves the rest unprotected
    std::size_t plain = from;
    std::size_t mark = None; // the first unit mark behind plain
    std::size_t i = from;
    auto addPlain = [&](std::size_t end) {
        if (end > plain)
            onRun(plain, end, std::min(mark, end), PieceKind::Text);
    };
    auto literal = [&](std::size_t open, std::size_t close, PieceKind kind) {
        addPlain(open);
        onRun(open, close + 1, close + 1, kind);
        plain = i = close + 1;
        mark = None;
    };
    for (;;) {
        i = mark == None ? NextMayOpenOrMark(text, i) : NextMayOpen(text, i);
        if (i == text.size())
            break;
        Char c = text[i];
        if (MayMarkUnit(c)) {
            // The text behind the run begins with a quote or ";", which
            // reads as its end.
            if (IsUnitMarkAt(text.substr(plain), i - plain, plain == from))
                mark = i;
        } else if (c == Char('"') && stringsPossible) {
            bool escaped = i > 0 && text[i - 1] == Char('~');
            std::size_t close = escaped ? EscapedLiteralEnd(text, i) : text.find(Char('"'), i + 1);
            if (close != std::u16string_view::npos) {
                literal(i, close,
                        escaped ? PieceKind::EscapedStringLiteral : PieceKind::StringLiteral);
                continue;
            }
            // An escaped string left open runs to the end of the line, as it is:
            // a blank put in or taken out would change which quote its escapes
            // leave open.
            if (escaped) {
                literal(i, text.size() - 1, PieceKind::EscapedStringLiteral);
                break;
            }
            stringsPossible = false;
        } else if (c == Char('\'')) {
            std::size_t close = text.find(Char('\''), i + 1);
            if (close != std::u16string_view::npos &&
                AcceptCharLiteral(text.substr(i + 1, close - i - 1), stringsPossible)) {
                literal(i, close, PieceKind::CharLiteral);
                continue;
            }
        } else if (c == Char(';') && stringsPossible) {
            commentBegin = i + 1;
            break;
        }
        ++i;
    }
    addPlain(commentBegin == None ? text.size() : i);
    return commentBegin;
}

constexpr std::array<bool, 128> Separators = [] {
    std::array<bool, 128> separators{};
    for (char c : std::string_view("()[],:\t"))
        separators[static_cast<unsigned char>(c)] = true;
    return separators;
}();

template <typename Char> bool IsSeparator(Char c) {
    return CodeUnit(c) < 128 && Separators[CodeUnit(c)];
}

// A work buffer whose text is its first Size code units. Its storage is left
// uninitialised, so memory is only touched where text is written, and a
// buffer grown by a very long line is given back afterwards.
struct WorkBuffer {
    static constexpr std::size_t KeptCapacity = std::size_t{1} << 20;
    std::unique_ptr<char16_t[]> Storage;
    std::size_t Capacity = 0;
    std::size_t Size = 0;
    char16_t* Reserve(std::size_t n) {
        if (Capacity < n) {
            std::size_t wanted = std::max(n, std::min(Capacity * 2, KeptCapacity));
            // Empty, not half grown, should the allocation fail.
            Storage.reset();
            Capacity = Size = 0;
            Storage.reset(new char16_t[wanted]);
            Capacity = wanted;
        }
        return Storage.get();
    }
    void Trim() {
        if (Capacity > KeptCapacity) {
            Storage.reset();
            Capacity = Size = 0;
        }
    }
    std::u16string_view View() const { return {Storage.get(), Size}; }
};

// Writes a pass's text into a work buffer, for the pass after it.
class BufferOut {
public:
    BufferOut(WorkBuffer& buffer, std::size_t maxSize) : buffer_(buffer) {
        out_ = buffer.Reserve(maxSize);
    }
    ~BufferOut() { buffer_.Size = at_; }

    void Copy(std::u16string_view text) {
        std::copy(text.begin(), text.end(), out_ + at_);
        at_ += text.size();
    }
    void Put(char16_t c) { out_[at_++] = c; }
    void PutBlank() { out_[at_++] = Blank; }

private:
    WorkBuffer& buffer_;
    char16_t* out_;
    std::size_t at_ = 0;
};

template <typename Char> bool IsScope(std::basic_string_view<Char> text, std::size_t i) {
    return text[i] == Char(':') && i + 1 < text.size() && text[i + 1] == Char(':');
}

// The first separator that is set apart from position i on, or the size of the text.
std::size_t NextSeparatorApart(std::u16string_view text, std::size_t i) {
    while (i < text.size()) {
        if (!IsSeparator(text[i]))
            ++i;
        else if (IsScope(text, i))
            i += 2;
        else
            break;
    }
    return i;
}

// Tabs become blanks; brackets, commas and colons are set apart ("::" stays
// whole), from the first separator set apart, at position at, on.
void SetSeparatorsApart(std::u16string_view text, std::size_t at, BufferOut& out) {
    std::size_t from = 0;
    for (; at < text.size(); at = NextSeparatorApart(text, from)) {
        char16_t c = text[at];
        out.Copy(text.substr(from, at - from));
        out.PutBlank();
        if (c != Tab) {
            out.Put(c);
            out.PutBlank();
        }
        from = at + 1;
    }
    out.Copy(text.substr(from));
}

// What stands around a run of plain code: the units or line text beside it.
template <typename Char> struct Neighbours {
    std::basic_string_view<Char> Before;
    std::basic_string_view<Char> After;
};

// StayApart on the code cut at position at, with the units around it as its
// ends. Out of line, so that ReadsAsOne, where the table answers, saves no
// registers for it.
template <typename Char>
[[gnu::noinline]] bool StayApartAt(std::basic_string_view<Char> text, std::size_t at,
                                   const Neighbours<Char>& around) {
    using View = std::basic_string_view<Char>;
    return StayApart(at == 0 ? around.Before : View(text.data(), at),
                     at == text.size() ? around.After : View(text.data() + at, text.size() - at));
}

// Whether a blank put in at position at would make the code read
// differently, with the units around it as its ends.
template <typename Char>
inline bool ReadsAsOne(std::basic_string_view<Char> text, std::size_t at,
                       const Neighbours<Char>& around) {
    Char a = at > 0 ? text[at - 1] : around.Before.empty() ? Char(0) : around.Before.back();
    Char b = at < text.size() ? text[at] : around.After.empty() ? Char(0) : around.After.front();
    PairApart answer = StayApartByPair(a, b);
    return answer == PairApart::Ask ? StayApartAt(text, at, around) : answer == PairApart::Yes;
}

// The length of an entry found at position at, or 0 when setting it apart
// would cut what reads as one unit, such as a word in two.
std::size_t SplitsNoWord(std::u16string_view text, std::size_t at, std::size_t length,
                         const Neighbours<char16_t>& around) {
    if (length == 0)
        return 0;
    auto cuts = [&](std::size_t i) {
        // Beside a blank nothing is cut.
        if ((i > 0 && text[i - 1] == Blank) || (i < text.size() && text[i] == Blank))
            return false;
        return ReadsAsOne(text, i, around);
    };
    return cuts(at) || cuts(at + length) ? 0 : length;
}

// The next position from at on whose character may start an entry.
std::size_t NextCandidate(std::u16string_view text, std::size_t at,
                          const SyntaxIndex::FirstCharIndex& entries) {
    while (at < text.size() && !entries.MayStart(text[at]))
        ++at;
    return at;
}

// An entry set apart: where it stands (the size of the text for none) and its length.
struct EntryApart {
    std::size_t At;
    std::size_t Length;
};

// The leftmost entry set apart from position at on, the first in table order there.
EntryApart NextEntryApart(std::u16string_view text, std::size_t at,
                          const SyntaxIndex::FirstCharIndex& entries,
                          const Neighbours<char16_t>& around) {
    for (at = NextCandidate(text, at, entries); at < text.size();
         at = NextCandidate(text, at + 1, entries))
        if (std::size_t length = SplitsNoWord(text, at, entries.MatchAt(text, at), around))
            return {at, length};
    return {text.size(), 0};
}

// Puts blanks around every entry of a table, leftmost first, and at one
// position the first entry in table order, from the first one on.
void SetEntriesApart(std::u16string_view text, EntryApart first,
                     const SyntaxIndex::FirstCharIndex& entries, const Neighbours<char16_t>& around,
                     BufferOut& out) {
    std::size_t from = 0;
    for (EntryApart entry = first; entry.At < text.size();
         entry = NextEntryApart(text, from, entries, around)) {
        out.Copy(text.substr(from, entry.At - from));
        out.PutBlank();
        out.Copy(text.substr(entry.At, entry.Length));
        out.PutBlank();
        from = entry.At + entry.Length;
    }
    out.Copy(text.substr(from));
}

// Collects the pieces of a line in the record's own buffers.
class LineBuilder {
public:
    // The pieces hold no more than the line: blanks are dropped and nothing
    // is added. So the record's text is grown for the line at once, written
    // straight into, and cut to what was written at the end. A long line
    // gets its room at once, not by doubling (no piece is empty), but its
    // text is grown only as it is written, so that memory is not touched
    // for the blanks it drops.
    LineBuilder(SourceLine& line, std::size_t lineSize) : text_(line.Text), pieces_(line.Pieces) {
        pieces_.clear();
        if (lineSize > WorkBuffer::KeptCapacity) {
            text_.reserve(lineSize);
            pieces_.reserve(lineSize);
        } else if (text_.size() < lineSize) {
            text_.resize(lineSize);
        }
        out_ = text_.data();
    }
    // Plain text of at most size code units follows.
    void BeginPlain(std::size_t size) { Room(size); }
    // The record's text holds what was written, and no more.
    void Finish() { text_.resize(end_); }

    // Plain text is split at blanks into token pieces; a piece stays open
    // for more text until a blank or EndPlain.
    void Copy(std::u16string_view text) {
        for (char16_t c : text) {
            if (c == Blank)
                PutBlank();
            else
                out_[end_++] = c;
        }
    }
    template <typename Char> void Put(Char c) { out_[end_++] = CodeUnit(c); } // not a blank
    // Copies the word characters of text from at on; returns where they end.
    template <typename Char>
    std::size_t PutWord(std::basic_string_view<Char> text, std::size_t at) {
        char16_t* out = out_ + end_;
        for (; at < text.size() && IsWordChar(text[at]); ++at)
            *out++ = CodeUnit(text[at]);
        end_ = out - out_;
        return at;
    }
    void PutBlank() {
        EndPiece();
        newToken_ = NewToken;
    }
    void EndPlain() { EndPiece(); }

    template <typename Char> void AddLiteral(std::basic_string_view<Char> text, PieceKind kind) {
        Append(text);
        AddPieceEnd(kind);
    }

    // A unit keeps its characters but the blanks inside a field access.
    template <typename Char>
    void AddUnit(std::basic_string_view<Char> text, PieceKind kind, bool startsToken,
                 bool setApart) {
        if (startsToken)
            newToken_ = NewToken;
        Room(text.size());
        for (Char c : text)
            if (!IsIndentChar(c))
                out_[end_++] = CodeUnit(c);
        AddPieceEnd(kind);
        if (setApart)
            newToken_ = NewToken;
    }
    template <typename Char> void AddComment(std::basic_string_view<Char> text) { Append(text); }

    // Where the plain text written so far ends, to take back what follows.
    struct Mark {
        std::size_t Pieces;
        std::size_t PieceBegin;
        std::size_t End;
        std::uint32_t NewToken;
    };
    Mark Here() const { return {pieces_.size(), pieceBegin_, end_, newToken_}; }
    void Rewind(const Mark& mark) {
        pieces_.resize(mark.Pieces);
        pieceBegin_ = mark.PieceBegin;
        end_ = mark.End;
        newToken_ = mark.NewToken;
    }

private:
    // The bit of a piece that starts a token.
    static constexpr std::uint32_t NewToken = 8;

    void Room(std::size_t size) {
        if (text_.size() - end_ < size) [[unlikely]]
            Grow(size);
    }
    [[gnu::noinline]] void Grow(std::size_t size) {
        text_.resize(end_ + size);
        out_ = text_.data();
    }
    template <typename Char> void Append(std::basic_string_view<Char> text) {
        Room(text.size());
        if constexpr (sizeof(Char) == 1)
            std::transform(text.begin(), text.end(), out_ + end_, CodeUnit<Char>);
        else
            std::copy(text.begin(), text.end(), out_ + end_);
        end_ += text.size();
    }
    void EndPiece() {
        if (end_ > pieceBegin_)
            AddPieceEnd(PieceKind::Text);
    }
    void AddPieceEnd(PieceKind kind) {
        pieces_.push_back(static_cast<std::uint32_t>(end_) << 4 | newToken_ |
                          static_cast<std::uint32_t>(kind));
        pieceBegin_ = end_;
        newToken_ = 0;
    }

    std::u16string& text_;
    std::vector<std::uint32_t>& pieces_;
    char16_t* out_; // the record's text, grown for the line
    std::size_t pieceBegin_ = 0;
    std::size_t end_ = 0;               // of the text written so far
    std::uint32_t newToken_ = NewToken; // for the next piece
};

template <typename Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
    std::size_t begin = text.find_first_not_of(Char(Blank));
    if (begin == std::u16string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(Char(Blank)) - begin + 1);
}

template <typename Char>
bool IsVerbatimLine(std::basic_string_view<Char> text, std::size_t& indentEnd) {
    indentEnd = 0;
#if defined(__SSE2__)
    // Most lines are either not indented or indented by several blanks.
    constexpr std::size_t Step = 16 / sizeof(Char);
    for (; indentEnd + Step <= text.size() && IsIndentChar(text[indentEnd]); indentEnd += Step) {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + indentEnd));
        __m128i indent = sizeof(Char) == 1
                             ? _mm_or_si128(_mm_cmpeq_epi8(units, _mm_set1_epi8(Blank)),
                                            _mm_cmpeq_epi8(units, _mm_set1_epi8(Tab)))
                             : _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(Blank)),
                                            _mm_cmpeq_epi16(units, _mm_set1_epi16(Tab)));
        if (unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(indent)) & 0xFFFFu) {
            indentEnd += static_cast<std::size_t>(std::countr_zero(other)) / sizeof(Char);
            break;
        }
    }
#endif
    while (indentEnd < text.size() && IsIndentChar(text[indentEnd]))
        ++indentEnd;
    return indentEnd < text.size() && text[indentEnd] == Char('!');
}

template <typename Char> void VerbatimLine(std::basic_string_view<Char> text, SourceLine& line) {
    line.Verbatim = true;
    line.Text.resize(text.size());
    std::transform(text.begin(), text.end(), line.Text.begin(), CodeUnit<Char>);
    line.Pieces.clear();
}

// SetEntriesApart straight into the builder, a character at a time, where
// none of the entries starts before position from.
void AddEntriesApart(std::u16string_view text, std::size_t from,
                     const SyntaxIndex::FirstCharIndex& entries, const Neighbours<char16_t>& around,
                     LineBuilder& builder) {
    builder.Copy(text.substr(0, from));
    for (std::size_t at = from; at < text.size(); ++at) {
        char16_t c = text[at];
        if (entries.MayStart(c)) {
            if (std::size_t length = SplitsNoWord(text, at, entries.MatchAt(text, at), around)) {
                builder.PutBlank();
                builder.Copy(text.substr(at, length));
                builder.PutBlank();
                at += length - 1;
                continue;
            }
        }
        if (c == Blank)
            builder.PutBlank();
        else
            builder.Put(c);
    }
}

// The first position from which on some pass may change text, or its size.
std::size_t FirstMarked(std::u16string_view text, const SyntaxIndex& syntax) {
    std::size_t at = 0;
    while (at < text.size() && !IsSeparator(text[at]) && !syntax.StartsEntry(text[at]))
        ++at;
    return at;
}

// Whether the separator pass leaves a blank right before text[at], where an
// entry starts (so no colon stands there).
template <typename Char>
bool BlankBeforeAfterSeparators(std::basic_string_view<Char> text, std::size_t at) {
    if (at == 0)
        return false;
    Char c = text[at - 1];
    if (c == Char(Blank) || (IsSeparator(c) && c != Char(':')))
        return true;
    if (c != Char(':'))
        return false;
    // Colons pair from the left: an odd one at the end of a run stands apart.
    std::size_t run = 1;
    while (run < at && text[at - 1 - run] == Char(':'))
        ++run;
    return run % 2 == 1;
}

// The same right behind text[at - 1], where an entry ends.
template <typename Char>
bool BlankAtAfterSeparators(std::basic_string_view<Char> text, std::size_t at) {
    return at < text.size() &&
           (text[at] == Char(Blank) || (IsSeparator(text[at]) && !IsScope(text, at)));
}

// The length of the operator that the operator pass sets apart at
// position at, where it looks there, or 0. It is decided on the code as it
// stands: where no entry holds a blank, a tab or a separator, the blanks
// the separator pass puts in change no match, and StayApart tells a
// separator as it tells a blank.
template <typename Char>
std::size_t OperatorApartAt(std::basic_string_view<Char> text, std::size_t at,
                            const SyntaxIndex::FirstCharIndex& operators,
                            const Neighbours<Char>& around) {
    std::size_t length = operators.MatchAt(text, at);
    if (length == 0)
        return 0;
    std::size_t end = at + length;
    bool apart = (BlankBeforeAfterSeparators(text, at) || !ReadsAsOne(text, at, around)) &&
                 (BlankAtAfterSeparators(text, end) || !ReadsAsOne(text, end, around));
    return apart ? length : 0;
}

// An indicator "+" or "-" behind "e" or "p", which StayApart reads farther
// back than the character before it.
template <typename Char> bool ReadsFarBack(std::basic_string_view<Char> text, std::size_t at) {
    Char c = text[at];
    if ((c != Char('+') && c != Char('-')) || at == 0)
        return false;
    auto before = CodeUnit(text[at - 1]) | 0x20;
    return before == u'e' || before == u'p';
}

// The three passes in one scan, for tables that set apart in one scan: each
// character is written once, with a blank on a side where some pass puts
// one. The operators are decided as the operator pass meets them, left to
// right; the indicators, of one character each, on the blanks that the
// separators and operators leave beside them.
template <typename Char> class OneScan {
public:
    OneScan(std::basic_string_view<Char> text, const SyntaxIndex& syntax,
            const Neighbours<Char>& around, LineBuilder& builder)
        : text_(text), operators_(syntax.Operators()), indicators_(syntax.Indicators()),
          around_(around), builder_(builder) {}

    // False where an indicator would be read farther back across an
    // operator set apart before it: the caller takes back what was written
    // and runs the passes.
    bool Run() {
        std::size_t size = text_.size();
        for (std::size_t at = 0;;) {
            if (at == size)
                return true;
            Char c = text_[at];
            if (IsWordChar(c)) {
                // No entry starts with a word character, nor holds one.
                builder_.Put(c);
                at = builder_.PutWord(text_, at + 1);
            } else if (IsIndentChar(c)) {
                while (++at < size && IsIndentChar(text_[at])) {
                }
                builder_.PutBlank();
            } else if (IsScope(text_, at)) {
                builder_.Put(c);
                builder_.Put(c);
                at += 2;
            } else if (IsSeparator(c)) {
                builder_.PutBlank();
                builder_.Put(c);
                builder_.PutBlank();
                ++at;
            } else if (!Sign(at++)) {
                return false;
            }
        }
    }

private:
    static constexpr std::size_t None = std::u16string_view::npos;

    // Whether the operator pass sets an operator apart at position at.
    bool OperatorAt(std::size_t at) {
        if (opBegin_ == at)
            return true;
        if ((opBegin_ <= at && at < opEnd_) || !operators_.MayStart(text_[at]))
            return false;
        std::size_t length = OperatorApartAt(text_, at, operators_, around_);
        if (length == 0)
            return false;
        opBegin_ = at;
        opEnd_ = at + length;
        return true;
    }

    // Any other character: part of an operator or an indicator, or neither.
    bool Sign(std::size_t at) {
        Char c = text_[at];
        bool blankBefore = OperatorAt(at);
        bool blankAfter = opEnd_ == at + 1;
        if (indicators_.MayStart(c)) {
            bool farBack = opBegin_ < at && ReadsFarBack(text_, at);
            bool left = blankBefore || opEnd_ == at || BlankBeforeAfterSeparators(text_, at);
            if (!left && farBack)
                return false;
            if (left || !ReadsAsOne(text_, at, around_)) {
                // An operator set apart right behind passed the same test there.
                bool right = blankAfter || BlankAtAfterSeparators(text_, at + 1);
                if (!right && farBack)
                    return false;
                if (right || !ReadsAsOne(text_, at + 1, around_))
                    blankBefore = blankAfter = true;
            }
        }
        if (blankBefore)
            builder_.PutBlank();
        builder_.Put(c);
        if (blankAfter)
            builder_.PutBlank();
        return true;
    }

    std::basic_string_view<Char> text_;
    const SyntaxIndex::FirstCharIndex& operators_;
    const SyntaxIndex::FirstCharIndex& indicators_;
    const Neighbours<Char>& around_;
    LineBuilder& builder_;
    // The last operator set apart, [opBegin_, opEnd_).
    std::size_t opBegin_ = None;
    std::size_t opEnd_ = None;
};

// The work buffers of one thread's analysis.
struct AnalysisBuffers {
    WorkBuffer First;
    WorkBuffer Second;
    std::vector<LexicalUnit> Units;

    void Trim() {
        First.Trim();
        Second.Trim();
        if (Units.capacity() > WorkBuffer::KeptCapacity)
            std::vector<LexicalUnit>().swap(Units);
    }
};

// The passes one after the other on text, where the tables do not set
// apart in one scan or the scan gave up.
void AddPlainPasses(std::u16string_view text, const Neighbours<char16_t>& around,
                    const SyntaxIndex& syntax, AnalysisBuffers& buffers, LineBuilder& builder) {
    std::size_t marked = FirstMarked(text, syntax);
    if (marked == text.size()) {
        builder.Copy(text);
        builder.EndPlain();
        return;
    }
    if (std::size_t at = NextSeparatorApart(text, marked); at < text.size()) {
        {
            BufferOut out(buffers.First, text.size() * 3);
            SetSeparatorsApart(text, at, out);
        }
        text = buffers.First.View();
    }
    if (EntryApart first = NextEntryApart(text, marked, syntax.Operators(), around);
        first.At < text.size()) {
        {
            BufferOut out(buffers.Second, text.size() * 3);
            SetEntriesApart(text, first, syntax.Operators(), around, out);
        }
        text = buffers.Second.View();
    }
    AddEntriesApart(text, marked, syntax.Indicators(), around, builder);
    builder.EndPlain();
}

// Separators, operators and indicators set apart in code[begin, end), then
// the text split at blanks. A unit set apart beside it counts as a blank.
// A pass that changes nothing leaves its text where it is; each pass leaves
// the text before the first marked character as it is, and starts there.
// Code of bytes is only scanned once: false where the passes are needed.
template <typename Char>
bool AddPlainCode(std::basic_string_view<Char> code, std::size_t begin, std::size_t end,
                  bool apartBefore, bool apartAfter, const SyntaxIndex& syntax,
                  AnalysisBuffers& buffers, LineBuilder& builder) {
    using View = std::basic_string_view<Char>;
    if (begin == end)
        return true;
    View text(code.data() + begin, end - begin);
    builder.BeginPlain(text.size());
    Neighbours<Char> around{apartBefore ? View() : View(code.data(), begin),
                            apartAfter ? View() : View(code.data() + end, code.size() - end)};
    if (syntax.SetsApartInOneScan()) {
        LineBuilder::Mark mark = builder.Here();
        if (OneScan<Char>(text, syntax, around, builder).Run()) {
            builder.EndPlain();
            return true;
        }
        builder.Rewind(mark);
    }
    if constexpr (std::is_same_v<Char, char16_t>) {
        AddPlainPasses(text, around, syntax, buffers, builder);
        return true;
    }
    return false;
}

// Code between literals: its lexical units stay whole, the rest is split.
// The code's first unit mark is at position mark, before its end.
template <typename Char>
bool AddCode(std::basic_string_view<Char> code, bool beginsLine, std::size_t mark,
             const SyntaxIndex& syntax, AnalysisBuffers& buffers, LineBuilder& builder) {
    FindLexicalUnits(code, beginsLine, mark, buffers.Units);
    std::size_t plain = 0;
    bool apart = false;
    // A unit is set apart from its neighbours only where a blank would not
    // make them read differently.
    auto coheres = [code](std::size_t at) {
        return at > 0 && at < code.size() && StayApart(code.substr(0, at), code.substr(at));
    };
    for (const LexicalUnit& unit : buffers.Units) {
        // A With field behind a keyword is one already (the scanner saw it).
        bool field = code[unit.Begin] == Char('\\');
        bool startsToken = unit.StartsToken && (field || !coheres(unit.Begin));
        bool apartAfter = unit.SetApart && !coheres(unit.End);
        if (!AddPlainCode(code, plain, unit.Begin, apart, startsToken, syntax, buffers, builder))
            return false;
        builder.AddUnit(code.substr(unit.Begin, unit.End - unit.Begin), unit.Kind, startsToken,
                        apartAfter);
        plain = unit.End;
        apart = apartAfter;
    }
    return AddPlainCode(code, plain, code.size(), apart, false, syntax, buffers, builder);
}

// Analyses a line that is not verbatim; false where a line of bytes needs
// the passes.
template <typename Char>
bool AnalyseCode(std::basic_string_view<Char> text, std::size_t indentEnd,
                 const SyntaxIndex& syntax, SourceLine& line) {
    // Blanks at the start of the line are no unit, and set nothing apart
    // where no entry holds a blank.
    std::size_t codeBegin = syntax.SetsApartInOneScan() ? indentEnd : 0;
    LineBuilder builder(line, text.size());
    thread_local AnalysisBuffers buffers;
    constexpr bool MayGiveUp = sizeof(Char) == 1;
    bool scanned = true;
    std::size_t commentBegin = SplitLine(
        text, codeBegin, [&](std::size_t begin, std::size_t end, std::size_t mark, PieceKind kind) {
            std::basic_string_view<Char> piece(text.data() + begin, end - begin);
            if (MayGiveUp && !scanned)
                return;
            bool done = true;
            if (kind != PieceKind::Text)
                builder.AddLiteral(piece, kind);
            else if (mark == end)
                done = AddPlainCode(piece, 0, piece.size(), false, false, syntax, buffers, builder);
            else
                done = AddCode(piece, begin == codeBegin, mark - begin, syntax, buffers, builder);
            if constexpr (MayGiveUp)
                scanned = done;
        });
    // Only a long line grows the buffers past what they keep.
    if (text.size() * 3 > WorkBuffer::KeptCapacity)
        buffers.Trim();
    if (MayGiveUp && !scanned)
        return false;
    if (commentBegin != std::u16string_view::npos)
        builder.AddComment(TrimBlanks(text.substr(commentBegin)));
    builder.Finish();
    line.Verbatim = false;
    return true;
}

template <typename Char>
bool AnalyseAnyLine(std::basic_string_view<Char> text, const SyntaxIndex& syntax,
                    SourceLine& line) {
    line.Level = 0;
    line.DeclaresMembers = false;
    line.TokenLooks.clear();
    std::size_t indentEnd;
    if (IsVerbatimLine(text, indentEnd) || text.size() > MaxLineLength) {
        VerbatimLine(text.substr(indentEnd), line);
        return true;
    }
    return AnalyseCode(text, indentEnd, syntax, line);
}

} // namespace

void AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax, SourceLine& line) {
    AnalyseAnyLine(text, syntax, line);
}

void AnalyseLine(std::string_view ascii, const SyntaxIndex& syntax, SourceLine& line) {
    // Tables that the one scan cannot serve, and the rare code on which it
    // gives up, are analysed as UTF-16.
    if (syntax.SetsApartInOneScan() && AnalyseAnyLine(ascii, syntax, line))
        return;
    std::u16string wide(ascii.begin(), ascii.end());
    AnalyseLine(std::u16string_view(wide), syntax, line);
}

SourceLine AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax) {
    SourceLine line;
    AnalyseLine(text, syntax, line);
    line.Text.shrink_to_fit();
    line.Pieces.shrink_to_fit();
    return line;
}

} // namespace alinor
