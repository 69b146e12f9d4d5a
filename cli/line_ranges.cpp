/*
 * Reads line ranges from option text and narrows a whole file's formatting to them. Two parsers
 * turn text into LineRange values, and JoinRanges merges those. KeepOnlyRanges drives the rest:
 * SpliceLines cuts source and formatted text into LineSpans and pairs them by index, the result is
 * checked again, and the indentation problem is dropped when it cannot concern the chosen lines.
 * Offsets count bytes, while UnitReader steps in one- or two-byte units so that UTF-16 line ends
 * are found correctly.
 */
#include "cli/line_ranges.h"

#include <algorithm>

#include "engine/safety_check.h"

namespace alinor::cli {
namespace {

// A line number: 1 or more, decimal digits only, at most 18 of them.
std::optional<std::size_t> LineNumber(std::string_view text) {
    // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so neither the sum below nor
    // the Last + 1 in JoinRanges wraps for numbers read here.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    std::size_t number = 0;
    for (char c : text)
        number = number * 10 + static_cast<std::size_t>(c - '0');
    if (number == 0)
        return std::nullopt;
    return number;
}

// Gives one part more than there are separators, empty ones included: "3:" becomes "3" and "",
// which LineNumber then refuses. The parts are views into text and live no longer than it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == text.npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// One line of a text: its bytes from Begin, its line end from ContentEnd to End.
struct LineSpan {
    std::size_t Begin = 0;
    std::size_t ContentEnd = 0;
    std::size_t End = 0;
};

// Reads Bytes as units of Size bytes. At(i) takes a byte offset, not a unit index, and with Size 2
// also reads byte i + 1, so callers stay below WholeEnd. With 7 bytes and a start at 2, WholeEnd
// gives 7 - 5 % 2 = 6.
struct UnitReader {
    std::string_view Bytes;
    std::size_t Size = 1;
    bool BigEndian = false;

    unsigned At(std::size_t i) const {
        auto byte = [this](std::size_t k) { return static_cast<unsigned char>(Bytes[k]); };
        if (Size == 1)
            return byte(i);
        return BigEndian ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i);
    }
    // The end of the whole units from i on.
    std::size_t WholeEnd(std::size_t i) const { return Bytes.size() - (Bytes.size() - i) % Size; }
};

UnitReader ReaderFor(std::string_view bytes, TextFormat format) {
    bool wide = format == TextFormat::Utf16Le || format == TextFormat::Utf16Be;
    return {bytes, wide ? 2u : 1u, format == TextFormat::Utf16Be};
}

// The lines as the engine reads them: each ends at LF, CR or CR LF, and a
// line end at the very end of the text starts no further line.
std::vector<LineSpan> SourceLines(const UnitReader& text, std::size_t begin) {
    // Never returns an empty list: a text with nothing after its mark gives one empty line.
    // SpliceLines relies on this when it calls back().
    std::vector<LineSpan> lines;
    const std::size_t end = text.WholeEnd(begin);
    std::size_t at = begin;
    for (;;) {
        LineSpan line{at, at, at};
        while (line.ContentEnd < end && text.At(line.ContentEnd) != '\n' &&
               text.At(line.ContentEnd) != '\r')
            line.ContentEnd += text.Size;
        line.End = line.ContentEnd;
        if (line.End < end) {
            bool carriageReturn = text.At(line.End) == '\r';
            line.End += text.Size;
            if (carriageReturn && line.End < end && text.At(line.End) == '\n')
                line.End += text.Size;
        }
        lines.push_back(line);
        at = line.End;
        // The first test means no line end was found, the second that the line end closed the
        // text: "a\n" gives one line, not two.
        if (at == line.ContentEnd || at == end)
            return lines;
    }
}

// The lines as the engine writes them: CR LF between two lines, none after the last.
std::vector<LineSpan> WrittenLines(const UnitReader& text, std::size_t begin) {
    std::vector<LineSpan> lines;
    const std::size_t end = text.WholeEnd(begin);
    std::size_t at = begin;
    // Only the pair CR LF splits here; a lone CR or LF stays inside its line. Unlike in
    // SourceLines, a CR LF at the very end is followed by one more, empty line.
    for (std::size_t i = begin; i < end; i += text.Size) {
        if (text.At(i) == '\r' && i + text.Size < end && text.At(i + text.Size) == '\n') {
            lines.push_back({at, i, i + 2 * text.Size});
            at = i + 2 * text.Size;
            // Together with the loop's own step this passes both units of the pair.
            i += text.Size;
        }
    }
    lines.push_back({at, end, end});
    return lines;
}

bool InRanges(const std::vector<LineRange>& ranges, std::size_t line) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [line](const LineRange& r) { return r.First <= line && line <= r.Last; });
}

} // namespace

std::optional<LineRange> LineRangeFromText(std::string_view text) {
    std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() != 2)
        return std::nullopt;
    std::optional<std::size_t> first = LineNumber(parts[0]);
    std::optional<std::size_t> last = LineNumber(parts[1]);
    if (!first || !last || *first > *last)
        return std::nullopt;
    return LineRange{*first, *last};
}

std::optional<LineRange> SelectionFromText(std::string_view text) {
    std::vector<std::string_view> parts = Split(text, 'x');
    if (parts.size() != 4)
        return std::nullopt;
    std::optional<std::size_t> numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = LineNumber(parts[i]);
        if (!numbers[i])
            return std::nullopt;
    }
    std::pair start{*numbers[0], *numbers[1]};
    std::pair end{*numbers[2], *numbers[3]};
    if (end < start)
        std::swap(start, end);
    if (end.first > start.first && end.second == 1)
        --end.first;
    return LineRange{start.first, end.first};
}

std::vector<LineRange> JoinRanges(std::vector<LineRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const LineRange& a, const LineRange& b) { return a.First < b.First; });
    std::vector<LineRange> joined;
    for (const LineRange& range : ranges) {
        // The + 1 joins neighbours, so 1:3 and 4:6 become 1:6. The max keeps a range that encloses
        // the next: 1:9 followed by 2:3 stays 1:9.
        if (!joined.empty() && range.First <= joined.back().Last + 1)
            joined.back().Last = std::max(joined.back().Last, range.Last);
        else
            joined.push_back(range);
    }
    return joined;
}

std::size_t CountSourceLines(std::string_view source, TextFormat format) {
    // A source shorter than its mark would otherwise put the start past the end, and the unsigned
    // subtraction in WholeEnd would wrap.
    std::size_t mark = std::min(MarkBytes(format).size(), source.size());
    return SourceLines(ReaderFor(source, format), mark).size();
}

bool SpliceLines(std::string_view source, std::string_view formatted, TextFormat format,
                 const std::vector<LineRange>& ranges, std::string& spliced) {
    const std::size_t mark = MarkBytes(format).size();
    if (source.size() < mark || formatted.substr(0, mark) != source.substr(0, mark))
        return false;
    const std::vector<LineSpan> before = SourceLines(ReaderFor(source, format), mark);
    const std::vector<LineSpan> after = WrittenLines(ReaderFor(formatted, format), mark);
    // Formatting drops the lines at the end that hold nothing; here they stay.
    if (before.size() < after.size())
        return false;
    spliced.assign(source.substr(0, mark));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const LineSpan& own = before[i];
        // Ranges count from 1, the index from 0. Only the content comes from the formatted line;
        // its CR LF is left behind and the source's own line end follows below.
        if (i < after.size() && InRanges(ranges, i + 1))
            spliced += formatted.substr(after[i].Begin, after[i].ContentEnd - after[i].Begin);
        else
            spliced += source.substr(own.Begin, own.ContentEnd - own.Begin);
        spliced += source.substr(own.ContentEnd, own.End - own.ContentEnd);
    }
    // Bytes after the last whole unit, such as an odd one in UTF-16, belong to no line and are
    // carried over here.
    spliced += source.substr(before.back().End);
    return true;
}

bool ProblemTouchesRanges(IndentProblem problem, const std::vector<LineRange>& ranges,
                          std::size_t lineCount) {
    if (!problem.Any() || ranges.empty())
        return problem.Any();
    // The last selected line that exists. With 10 lines, 8:20 counts as 10 and 12:15 is ignored; 0
    // means that no range reaches the text.
    std::size_t lastSelected = 0;
    for (const LineRange& range : ranges) {
        if (range.First <= lineCount)
            lastSelected = std::max(lastSelected, std::min(range.Last, lineCount));
    }
    if (problem.What == IndentProblem::Kind::BelowZero)
        return problem.Line <= lastSelected;
    return lastSelected >= lineCount && lastSelected > 0;
}

bool KeepOnlyRanges(std::string_view source, const std::vector<LineRange>& ranges,
                    FormattedSource& formatted) {
    std::string spliced;
    // A result equal to the source needs no check, as nothing changed. On failure formatted.Bytes
    // still holds the whole file's formatting, so callers must heed the return value.
    if (!SpliceLines(source, formatted.Bytes, formatted.Format, ranges, spliced) ||
        (spliced != source && !CheckFormattedBytes(source, spliced, formatted.Format).Passed)) {
        formatted.Reason = RefusalReason::CheckFailed;
        return false;
    }
    formatted.Bytes = std::move(spliced);
    if (!ProblemTouchesRanges(formatted.Problem, ranges,
                              CountSourceLines(source, formatted.Format)))
        formatted.Problem = {};
    return true;
}

} // namespace alinor::cli
