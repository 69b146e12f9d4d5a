#include "engine/line_analysis.h"

#include <algorithm>

namespace alinor {
namespace {

constexpr char16_t Blank = u' ';
constexpr char16_t Tab = u'\t';
constexpr std::size_t MaxLineLength = (std::size_t{1} << 29) - 1;

bool IsIndentChar(char16_t c) { return c == Blank || c == Tab; }

// A run of the line: plain text, or a literal from quote to quote.
struct Segment {
    std::size_t Begin;
    std::size_t End;
    PieceKind Kind;
};

struct Split {
    std::vector<Segment> Segments;
    std::size_t CommentBegin; // position behind the ";", or npos
};

// The end of an escaped literal ~"...", in which \" and \\ are escapes.
std::size_t EscapedLiteralEnd(std::u16string_view text, std::size_t open) {
    for (std::size_t j = open + 1; j < text.size(); ++j) {
        if (text[j] == u'\\')
            ++j;
        else if (text[j] == u'"')
            return j;
    }
    return std::u16string_view::npos;
}

// A character literal holding ";" or a double quote is taken only when it is
// a single character: anything longer is read as code and comment.
bool AcceptCharLiteral(std::u16string_view content, bool commentPossible) {
    if (!commentPossible || content.size() == 1)
        return true;
    return content.find_first_of(u";\"") == std::u16string_view::npos;
}

// Sets the comment and the literals apart, scanning once from the left.
Split SplitLine(std::u16string_view text) {
    Split split{{}, std::u16string_view::npos};
    bool stringsPossible = true; // an unpaired double quote leaves the rest unprotected
    std::size_t plain = 0;
    std::size_t i = 0;
    auto literal = [&](std::size_t open, std::size_t close, PieceKind kind) {
        if (open > plain)
            split.Segments.push_back({plain, open, PieceKind::Text});
        split.Segments.push_back({open, close + 1, kind});
        plain = i = close + 1;
    };
    while (i < text.size()) {
        char16_t c = text[i];
        if (c == u'"' && stringsPossible) {
            bool escaped = i > 0 && text[i - 1] == u'~';
            std::size_t close = escaped ? EscapedLiteralEnd(text, i) : text.find(u'"', i + 1);
            if (close != std::u16string_view::npos) {
                literal(i, close, PieceKind::StringLiteral);
                continue;
            }
            stringsPossible = false;
        } else if (c == u'\'') {
            std::size_t close = text.find(u'\'', i + 1);
            if (close != std::u16string_view::npos &&
                AcceptCharLiteral(text.substr(i + 1, close - i - 1), stringsPossible)) {
                literal(i, close, PieceKind::CharLiteral);
                continue;
            }
        } else if (c == u';' && stringsPossible) {
            split.CommentBegin = i + 1;
            break;
        }
        ++i;
    }
    std::size_t plainEnd = split.CommentBegin == std::u16string_view::npos ? text.size() : i;
    if (plainEnd > plain)
        split.Segments.push_back({plain, plainEnd, PieceKind::Text});
    return split;
}

bool IsSeparator(char16_t c) {
    return c == u'(' || c == u')' || c == u'[' || c == u']' || c == u',';
}

// Tabs become blanks; brackets, commas and colons are set apart ("::" stays whole).
void SetSeparatorsApart(std::u16string_view text, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == Tab) {
            out += Blank;
        } else if (c == u':' && i + 1 < text.size() && text[i + 1] == u':') {
            out += u"::";
            ++i;
        } else if (IsSeparator(c) || c == u':') {
            out += Blank;
            out += c;
            out += Blank;
        } else {
            out += c;
        }
    }
}

// Puts blanks around every entry of a table, leftmost first, and at one
// position the first entry in table order.
template <typename EntriesFor>
void SetEntriesApart(std::u16string_view text, const EntriesFor& entriesFor, std::u16string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        if (text[i] != Blank) {
            for (std::u16string_view entry : entriesFor(text[i]))
                if (text.substr(i, entry.size()) == entry) {
                    length = entry.size();
                    break;
                }
        }
        if (length == 0) {
            out += text[i++];
            continue;
        }
        out += Blank;
        out.append(text.substr(i, length));
        out += Blank;
        i += length;
    }
}

class LineBuilder {
public:
    explicit LineBuilder(SourceLine& line) : line_(line) {}

    // Splits processed plain text at blanks into token pieces.
    void AddPlainText(std::u16string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == Blank) {
                inToken_ = false;
                ++i;
                continue;
            }
            std::size_t end = std::min(text.find(Blank, i), text.size());
            AddPiece(text.substr(i, end - i), PieceKind::Text);
            i = end;
        }
    }

    void AddLiteral(std::u16string_view text, PieceKind kind) { AddPiece(text, kind); }

private:
    void AddPiece(std::u16string_view text, PieceKind kind) {
        line_.Text.append(text);
        std::uint32_t end = static_cast<std::uint32_t>(line_.Text.size());
        line_.Pieces.push_back(end << 3 | (inToken_ ? 0u : 4u) | static_cast<std::uint32_t>(kind));
        inToken_ = true;
    }

    SourceLine& line_;
    bool inToken_ = false;
};

std::u16string_view TrimBlanks(std::u16string_view text) {
    std::size_t begin = text.find_first_not_of(Blank);
    if (begin == std::u16string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(Blank) - begin + 1);
}

bool IsVerbatimLine(std::u16string_view text, std::size_t& indentEnd) {
    indentEnd = 0;
    while (indentEnd < text.size() && IsIndentChar(text[indentEnd]))
        ++indentEnd;
    return indentEnd < text.size() && text[indentEnd] == u'!';
}

SourceLine VerbatimLine(std::u16string_view text) {
    SourceLine line;
    line.Verbatim = true;
    line.Text.assign(text);
    return line;
}

} // namespace

SourceLine AnalyseLine(std::u16string_view text, const SyntaxIndex& syntax) {
    std::size_t indentEnd;
    if (IsVerbatimLine(text, indentEnd) || text.size() > MaxLineLength)
        return VerbatimLine(text.substr(indentEnd));

    Split split = SplitLine(text);
    SourceLine line;
    line.Text.reserve(text.size());
    LineBuilder builder(line);
    thread_local std::u16string separated, operators, indicators;
    auto operatorsFor = [&](char16_t c) -> const auto& { return syntax.OperatorsStartingWith(c); };
    auto indicatorsFor = [&](char16_t c) -> const auto& { return syntax.IndicatorsStartingWith(c); };
    for (const Segment& segment : split.Segments) {
        std::u16string_view piece = text.substr(segment.Begin, segment.End - segment.Begin);
        if (segment.Kind != PieceKind::Text) {
            builder.AddLiteral(piece, segment.Kind);
            continue;
        }
        SetSeparatorsApart(piece, separated);
        SetEntriesApart(separated, operatorsFor, operators);
        SetEntriesApart(operators, indicatorsFor, indicators);
        builder.AddPlainText(indicators);
    }
    if (split.CommentBegin != std::u16string_view::npos)
        line.Text.append(TrimBlanks(text.substr(split.CommentBegin)));
    line.Text.shrink_to_fit();
    return line;
}

} // namespace alinor

