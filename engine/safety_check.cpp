#include "engine/safety_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/check_lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace alinor {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// The scan looks only at ASCII characters, so it runs on UTF-16 code units
// and equally on the bytes of an 8-bit or UTF-8 text, where no byte of a
// longer character is ASCII.
template <typename Char> using Text = std::basic_string_view<Char>;

// The characters of text from begin to end, where begin <= end <= its size:
// what substr gives, without its range check.
template <typename Char> Text<Char> Between(Text<Char> text, std::size_t begin, std::size_t end) {
    return Text<Char>(text.data() + begin, end - begin);
}

template <typename Char> bool IsBlank(Char c) {
    return c == ' ' || c == '\t';
}

// Bytes are read eight at a time where the host puts the first lowest.
constexpr bool WordsOfBytes = std::endian::native == std::endian::little;

// The high bit of each of the eight bytes from bytes on that is one of
// chars, and perhaps of some bytes above such a byte: after XOR with a
// byte, (x - 0x01..) & ~x & 0x80.. marks its first zero byte exactly, so
// the lowest bit set marks the first of chars.
template <typename... Bytes> std::uint64_t BytesAmong(const char* bytes, Bytes... chars) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    auto equal = [&](char c) {
        std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
        return (x - ones) & ~x;
    };
    return (equal(chars) | ...) & (ones * 0x80);
}

#if defined(__SSE2__)
inline __m128i SixteenBytes(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// A bit for each of the sixteen bytes that is one of chars, the first lowest.
template <typename... Bytes> unsigned BitsAmong(__m128i bytes, Bytes... chars) {
    __m128i marks = _mm_setzero_si128();
    ((marks = _mm_or_si128(marks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(chars)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
#endif

// The index of the first byte of text from i on that is one of chars, or
// text's size.
template <typename... Bytes>
std::size_t FindBytes(std::string_view text, std::size_t i, Bytes... chars) {
    for (; i + 8 <= text.size(); i += 8)
        if (std::uint64_t found = BytesAmong(text.data() + i, chars...))
            return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    while (i < text.size() && ((text[i] != chars) && ...))
        ++i;
    return i;
}

// What may begin a literal or a comment.
constexpr std::array<bool, 256> LiteralStarts = [] {
    std::array<bool, 256> starts{};
    for (char c : {'"', '\'', ';'})
        starts[static_cast<unsigned char>(c)] = true;
    return starts;
}();

template <typename Char> bool MayStartLiteral(Char c) {
    auto u = static_cast<std::make_unsigned_t<Char>>(c);
    return u < LiteralStarts.size() && LiteralStarts[u];
}

template <typename Char> std::size_t NextLiteralStart(Text<Char> line, std::size_t i) {
    if constexpr (sizeof(Char) == 1 && WordsOfBytes)
        return FindBytes(line, i, '"', '\'', ';');
    while (i < line.size() && !MayStartLiteral(line[i]))
        ++i;
    return i;
}

enum class PartKind : std::uint8_t { Code, String, EscapedString, CharLiteral, Comment, Verbatim };

// What a line means once spacing is set aside: its parts in order, the
// characters of all parts back to back. A code part holds the tokens the
// compiler reads, and so its characters: those of its tokens, with one
// blank between two word characters that blanks part.
template <typename Char> struct LineShape {
    CheckBuffer<Char> Chars;
    std::vector<std::pair<std::size_t, PartKind>> Parts; // start in Chars, kind

    void Clear() {
        Chars.Clear();
        Parts.clear();
    }
    void Add(PartKind kind, Text<Char> text) {
        Parts.emplace_back(Chars.Size(), kind);
        Chars.Append(text);
    }
    // The code between two literals makes one part, of what the lexer writes.
    void AddCode(Text<Char> code, CheckLexer<Char>& lexer) {
        std::size_t start = Chars.Size();
        lexer.Code(code);
        if (Chars.Size() > start)
            Parts.emplace_back(start, PartKind::Code);
    }
    // A comment counts without its blanks; one of blanks only counts for nothing.
    void AddComment(Text<Char> text) {
        std::size_t start = Chars.Size();
        for (Char c : text)
            if (c != ' ')
                Chars.Put(c);
        if (Chars.Size() > start)
            Parts.emplace_back(start, PartKind::Comment);
    }
    bool operator==(const LineShape&) const = default;
};

// The closing quote of ~"...", in which a backslash escapes the next character.
template <typename Char> std::size_t EscapedStringEnd(Text<Char> line, std::size_t open) {
    for (std::size_t j = open + 1; j < line.size(); ++j) {
        if (line[j] == '\\')
            ++j;
        else if (line[j] == '"')
            return j;
    }
    return npos;
}

// A quoted run holding ";" or a double quote is a character literal only when
// it is one character long, or when no comment can start any more.
template <typename Char> bool IsCharLiteral(Text<Char> content, bool commentPossible) {
    if (!commentPossible || content.size() == 1)
        return true;
    for (Char c : content)
        if (c == ';' || c == '"')
            return false;
    return true;
}

template <typename Char> bool HoldsTwoNonBlanks(Text<Char> text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < 2; ++i)
        count += !IsBlank(text[i]);
    return count == 2;
}

// The parts of a line, in order, handed to parts: a verbatim line, code
// runs, literals and a comment; parts passes over the code up to what may
// begin a literal or a comment. False when the line's parts were not all
// told, which only a spare reading asks for.
template <typename Char, typename Parts> bool ScanLine(Text<Char> line, Parts& parts) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == '!') {
        parts.Verbatim(Between(line, i, line.size()));
        return true;
    }
    std::size_t codeBegin = i;
    auto endCode = [&](std::size_t end) { parts.Code(Between(line, codeBegin, end)); };
    bool stringsPossible = true; // an unpaired double quote leaves the rest as code
    while (i < line.size()) {
        Char c = line[i];
        if (c == '"' && stringsPossible) {
            bool escaped = i > 0 && line[i - 1] == '~';
            std::size_t close = escaped ? EscapedStringEnd(line, i) : line.find(Char('"'), i + 1);
            if (close != npos) {
                Text<Char> literal = Between(line, i, close + 1);
                // Without a backslash both kinds mean the same text.
                bool escapes = escaped && literal.find(Char('\\')) != npos;
                endCode(i);
                parts.Literal(escapes ? PartKind::EscapedString : PartKind::String, literal);
                i = codeBegin = close + 1;
                continue;
            }
            // Where its backslashes end it may rest on the blanks between them.
            if (escaped && !Parts::TellsAllBlanks)
                return false;
            stringsPossible = false;
        } else if (c == '\'') {
            std::size_t close = line.find(Char('\''), i + 1);
            if (close != npos) {
                if (IsCharLiteral(Between(line, i + 1, close), stringsPossible)) {
                    endCode(i);
                    parts.Literal(PartKind::CharLiteral, Between(line, i, close + 1));
                    i = codeBegin = close + 1;
                    continue;
                }
                // Without its blanks a run of one character would be one.
                if (!Parts::TellsAllBlanks && !HoldsTwoNonBlanks(Between(line, i + 1, close)))
                    return false;
            }
        } else if (c == ';' && stringsPossible) {
            endCode(i);
            parts.Comment(Between(line, i + 1, line.size()));
            return true;
        }
        // Code up to what may begin a literal or a comment.
        i = parts.CodeFrom(line, i);
    }
    endCode(i);
    return true;
}

// A line's shape, as ScanLine hands it over.
template <typename Char> class ShapeParts {
public:
    static constexpr bool TellsAllBlanks = true;

    explicit ShapeParts(LineShape<Char>& shape) : shape_(shape), lexer_(shape.Chars) {}

    void Verbatim(Text<Char> text) { shape_.Add(PartKind::Verbatim, text); }
    std::size_t CodeFrom(Text<Char> line, std::size_t i) { return NextLiteralStart(line, i + 1); }
    void Code(Text<Char> code) { shape_.AddCode(code, lexer_); }
    void Literal(PartKind kind, Text<Char> text) {
        shape_.Add(kind, text);
        lexer_.Literal();
    }
    void Comment(Text<Char> text) { shape_.AddComment(text); }

private:
    LineShape<Char>& shape_;
    CheckLexer<Char> lexer_;
};

template <typename Char> void ShapeOf(Text<Char> line, LineShape<Char>& shape) {
    shape.Clear();
    // The tokens with a character between two hold at most twice the line:
    // room made once, not by doubling.
    shape.Chars.Reserve(2 * line.size());
    ShapeParts<Char> parts(shape);
    ScanLine(line, parts);
}

// A line rewritten without the blanks that cannot count, and without an
// empty comment: a line of the same shape. Two lines so rewritten alike
// have the same shape; two rewritten apart may still, for the lexer to tell.
template <typename Char> class SpareParts {
public:
    static constexpr bool TellsAllBlanks = false;

    SpareParts(CheckBuffer<Char>& line, bool lineEndBehind)
        : line_(line), lineEndBehind_(lineEndBehind) {}

    void Verbatim(Text<Char> text) { line_.Append(text); }
    // The code is written as it is scanned.
    std::size_t CodeFrom(Text<Char> line, std::size_t i) {
        Char* out = line_.End();
        i = WriteSpareCode(line, i, out - line_.Size(), out, lineEndBehind_);
        line_.EndAt(out);
        return i;
    }
    void Code(Text<Char>) {}
    void Literal(PartKind, Text<Char> text) { line_.Append(text); }
    void Comment(Text<Char> text) {
        Char* out = line_.End();
        *out = Char(';');
        Char* begin = ++out;
        for (Char c : text) {
            *out = c;
            out += c != Char(' ');
        }
        if (out > begin)
            line_.EndAt(out);
    }

private:
    CheckBuffer<Char>& line_;
    bool lineEndBehind_;
};

// False when the spare reading could not be told. A line that does not
// end its text has its line end behind it.
template <typename Char>
bool SpareLineOf(Text<Char> line, Text<Char> text, CheckBuffer<Char>& spare) {
    spare.Clear();
    spare.Reserve(line.size()); // the spare line is never longer
    SpareParts<Char> parts(spare, line.data() + line.size() != text.data() + text.size());
    return ScanLine(line, parts);
}

// Both line-end characters are below 14: one comparison passes over most characters.
template <typename Char> bool IsLineEnd(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c) <= '\r' && (c == '\r' || c == '\n');
}

// Lines ended by CR LF, CR or LF; a final line end is followed by an empty line.
template <typename Char> class LineCursor {
public:
    explicit LineCursor(Text<Char> text) : text_(text) {}

    // The next line, where no line end lies in the length of from behind its start.
    bool Next(Text<Char>& line, std::size_t from = 0) {
        if (done_)
            return false;
        std::size_t end = LineEnd(pos_ + from);
        if (end == text_.size()) {
            line = Between(text_, pos_, text_.size());
            done_ = true;
            return true;
        }
        line = Between(text_, pos_, end);
        PassLineEnd(end);
        return true;
    }

    // What follows the lines read so far, when a line may follow.
    bool Rest(Text<Char>& rest) const {
        rest = Between(text_, pos_, text_.size());
        return !done_;
    }
    // Moves past a line ended by the line end at length in the rest.
    void PassLine(std::size_t length) { PassLineEnd(pos_ + length); }

private:
    void PassLineEnd(std::size_t end) {
        pos_ = end + 1;
        if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
    }

    // A short line ends within a few characters; a longer one is searched
    // for both line ends at once, each search run again only once passed.
    std::size_t LineEnd(std::size_t from) {
        std::size_t near = std::min(text_.size(), from + NearLength);
        std::size_t i = from;
#if defined(__SSE2__)
        if constexpr (sizeof(Char) == 1) {
            for (; i + 16 <= near; i += 16)
                if (unsigned ends = BitsAmong(SixteenBytes(text_.data() + i), '\r', '\n'))
                    return i + static_cast<std::size_t>(std::countr_zero(ends));
        }
#endif
        if constexpr (sizeof(Char) == 1 && WordsOfBytes) {
            for (; i + 8 <= near; i += 8)
                if (std::uint64_t ends = BytesAmong(text_.data() + i, '\r', '\n'))
                    return i + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
        }
        for (; i < near; ++i)
            if (IsLineEnd(text_[i]))
                return i;
        if (near == text_.size())
            return near;
        return std::min(Find(Char('\r'), near, nextCr_), Find(Char('\n'), near, nextLf_));
    }
    // The first c from from on, when none lies between pos_ and from.
    std::size_t Find(Char c, std::size_t from, std::size_t& found) {
        if (found < from || found == npos) {
            found = text_.find(c, from);
            if (found == npos)
                found = text_.size();
        }
        return found;
    }

    static constexpr std::size_t NearLength = 128;
    Text<Char> text_;
    std::size_t pos_ = 0;
    std::size_t nextCr_ = npos;
    std::size_t nextLf_ = npos;
    bool done_ = false;
};

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& text) {
    if (bytes.size() % 2 != 0)
        return false;
    text.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto first = static_cast<unsigned char>(bytes[2 * i]);
        auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = bigEndian ? static_cast<char16_t>(first << 8 | second)
                            : static_cast<char16_t>(second << 8 | first);
    }
    return true;
}

// Blanks and tabs, perhaps with a comment of blanks: what the output may
// leave out at the end of the file.
template <typename Char> bool HoldsNothing(Text<Char> line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == ';') {
        ++i;
        while (i < line.size() && line[i] == ' ')
            ++i;
    }
    return i == line.size();
}

// True when line and every source line after it hold nothing.
template <typename Char> bool RestHoldsNothing(Text<Char> line, LineCursor<Char>& lines) {
    do {
        if (!HoldsNothing(line))
            return false;
    } while (lines.Next(line));
    return true;
}

// The shape of a line starts behind its indentation: a quote there has no
// "~" before it, and a "!" makes a verbatim part of what follows.
template <typename Char> [[gnu::always_inline]] inline std::size_t IndentationOf(Text<Char> text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time where there is an indentation: it seldom fills them.
    if constexpr (sizeof(Char) == 1) {
        if (text.empty() || !IsBlank(text[0]))
            return 0;
        for (; i + 16 <= text.size(); i += 16) {
            if (auto others = ~BitsAmong(SixteenBytes(text.data() + i), ' ', '\t') & 0xFFFF)
                return i + static_cast<std::size_t>(std::countr_zero(others));
        }
    }
#endif
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// Where the next lines of both stand: the lengths of their indentations,
// and of what both hold before they first differ behind them. Neither holds
// a line end before the first difference.
struct LinePair {
    std::size_t SourceIndentation;
    std::size_t OutputIndentation;
    std::size_t SourceSame;
    std::size_t OutputSame;

    void Differ(std::size_t sourceAt, std::size_t outputAt) {
        SourceSame = sourceAt;
        OutputSame = outputAt;
    }
    // The texts behind the indentations are the same when both lines end
    // where they first differ.
    template <typename Char> bool SameText(Text<Char> source, Text<Char> output) const {
        return source.size() == SourceSame && output.size() == OutputSame;
    }
};

// When the next lines of both are the same behind their indentation, and
// so of the same shape, moves both past them. A text's end is left to the
// general way, where the pair tells how far the lines are the same.
template <typename Char>
bool PassSameLines(LineCursor<Char>& sourceLines, LineCursor<Char>& outputLines, LinePair& pair) {
    Text<Char> source;
    Text<Char> output;
    bool sourceMore = sourceLines.Rest(source);
    bool more = outputLines.Rest(output) && sourceMore; // both are read either way
    std::size_t i = pair.SourceIndentation = IndentationOf(source);
    std::size_t j = pair.OutputIndentation = IndentationOf(output);
    pair.Differ(i, j);
    if (!more)
        return false;
    // A block of bytes from i and j on that holds a difference or a line end
    // in the source tells by the first of each, its length where none.
    auto settle = [&](std::size_t same, std::size_t end) {
        if (end >= same) {
            pair.Differ(i + same, j + same);
            return false;
        }
        sourceLines.PassLine(i + end);
        outputLines.PassLine(j + end);
        return true;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, a bit for each.
    if constexpr (sizeof(Char) == 1) {
        for (; i + 16 <= source.size() && j + 16 <= output.size(); i += 16, j += 16) {
            __m128i sourceBytes = SixteenBytes(source.data() + i);
            __m128i same = _mm_cmpeq_epi8(sourceBytes, SixteenBytes(output.data() + j));
            unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(same)) & 0xFFFF;
            unsigned ends = BitsAmong(sourceBytes, '\r', '\n');
            if ((differ | ends) == 0)
                continue;
            auto firstOf = [](unsigned marks) {
                return marks == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(marks));
            };
            return settle(firstOf(differ), firstOf(ends));
        }
    }
#endif
    // Eight bytes at a time: the lowest bit set marks the first byte that
    // differs, and the first line end in the source.
    if constexpr (sizeof(Char) == 1 && WordsOfBytes) {
        for (; i + 8 <= source.size() && j + 8 <= output.size(); i += 8, j += 8) {
            std::uint64_t sourceWord;
            std::uint64_t outputWord;
            std::memcpy(&sourceWord, source.data() + i, 8);
            std::memcpy(&outputWord, output.data() + j, 8);
            std::uint64_t differ = sourceWord ^ outputWord;
            std::uint64_t ends = BytesAmong(source.data() + i, '\r', '\n');
            if ((differ | ends) == 0)
                continue;
            auto firstOf = [](std::uint64_t bits) {
                return bits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(bits)) / 8;
            };
            return settle(firstOf(differ), firstOf(ends));
        }
    }
    for (; i < source.size() && j < output.size(); ++i, ++j) {
        Char c = source[i];
        if (c != output[j]) {
            pair.Differ(i, j);
            return false;
        }
        if (IsLineEnd(c)) {
            sourceLines.PassLine(i);
            outputLines.PassLine(j);
            return true;
        }
    }
    pair.Differ(i, j);
    return false;
}

template <typename Char> SafetyCheckResult CompareLines(Text<Char> source, Text<Char> output) {
    LineCursor<Char> sourceLines(source);
    LineCursor<Char> outputLines(output);
    LineShape<Char> sourceShape;
    LineShape<Char> outputShape;
    Text<Char> sourceLine;
    Text<Char> outputLine;
    for (std::size_t line = 1;; ++line) {
        LinePair pair;
        if (PassSameLines(sourceLines, outputLines, pair))
            continue;
        bool haveSource = sourceLines.Next(sourceLine, pair.SourceSame);
        bool haveOutput = outputLines.Next(outputLine, pair.OutputSame);
        if (!haveSource && !haveOutput)
            return {};
        if (!haveOutput)
            return RestHoldsNothing(sourceLine, sourceLines) ? SafetyCheckResult{}
                                                             : SafetyCheckResult{false, line};
        if (!haveSource)
            return {false, line};
        if (pair.SameText(sourceLine, outputLine))
            continue; // the same text has the same shape, whatever its indentation
        Text<Char> sourceText = Between(sourceLine, pair.SourceIndentation, sourceLine.size());
        Text<Char> outputText = Between(outputLine, pair.OutputIndentation, outputLine.size());
        // The shapes' characters hold the spare lines first.
        if (SpareLineOf(sourceText, source, sourceShape.Chars) &&
            SpareLineOf(outputText, output, outputShape.Chars) &&
            sourceShape.Chars == outputShape.Chars)
            continue;
        ShapeOf(sourceText, sourceShape);
        ShapeOf(outputText, outputShape);
        if (!(sourceShape == outputShape))
            return {false, line};
    }
}

} // namespace

SafetyCheckResult CheckFormattedBytes(std::string_view source, std::string_view output,
                                      TextFormat format) {
    std::string_view mark = MarkBytes(format);
    if (!source.starts_with(mark) || !output.starts_with(mark))
        return {false, 0};
    source.remove_prefix(mark.size());
    output.remove_prefix(mark.size());
    switch (format) {
    case TextFormat::Ansi:
    case TextFormat::Utf8:
        // Both decodings give one character per byte sequence and back.
        return CompareLines(source, output);
    case TextFormat::Utf16Le:
    case TextFormat::Utf16Be: {
        bool bigEndian = format == TextFormat::Utf16Be;
        std::u16string sourceText;
        std::u16string outputText;
        if (!DecodeUtf16(source, bigEndian, sourceText) ||
            !DecodeUtf16(output, bigEndian, outputText))
            return {false, 0};
        return CompareLines<char16_t>(sourceText, outputText);
    }
    default:
        return {false, 0};
    }
}

} // namespace alinor
