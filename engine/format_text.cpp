#include "engine/format_text.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "config/text_codec.h"
#include "engine/line_analysis.h"
#include "engine/rendering.h"
#include "engine/safety_check.h"

namespace alinor {
namespace {

// Written in the 8-bit code page, these would be read back as a mark of
// another encoding.
bool BeginsLikeAMark(std::u16string_view line) {
    return line.starts_with(u"\u00EF\u00BB\u00BF") || line.starts_with(u"\u00FF\u00FE") ||
           line.starts_with(u"\u00FE\u00FF");
}

bool IsOneByteFormat(TextFormat format) {
    return format == TextFormat::Ansi || format == TextFormat::Utf8;
}

// Nothing but indentation once rendered: an empty line, one of blanks and
// tabs, or one whose comment is empty.
bool HoldsNothing(const SourceLine& line) {
    return !line.Verbatim && line.PieceCount() == 0 && line.Comment().empty();
}

// The indentation of a whole file fits within 16 code units per byte of its
// source (and 256 Ki more), so that the output grows no faster than the
// input, whatever the tables say.
std::uint64_t IndentBudget(std::size_t sourceSize) {
    return std::uint64_t{16} * sourceSize + (std::uint64_t{1} << 18);
}

std::uint64_t IndentWidth(std::int32_t level, std::u16string_view indentUnit) {
    return level > 0 ? std::uint64_t(level) * indentUnit.size() : 0;
}

// The line ends that lineEnd writes after every line but the last, and
// after the last.
struct LineEnds {
    LineTerminator Between;
    LineTerminator AtEnd;
};

LineEnds LineEndsFor(LineEndMode mode, LineTerminator firstLineEnd, bool endsWithLineEnd) {
    switch (mode) {
    case LineEndMode::Lf:
        return {LineTerminator::Lf, LineTerminator::None};
    case LineEndMode::Keep: {
        LineTerminator first = firstLineEnd;
        if (first != LineTerminator::Lf && first != LineTerminator::Cr)
            first = LineTerminator::CrLf;
        return {first, endsWithLineEnd ? first : LineTerminator::None};
    }
    default:
        return {LineTerminator::CrLf, LineTerminator::None};
    }
}

// A buffer of one line is let go once used when it took a lot of memory.
void ReleaseIfLarge(std::u16string& text) {
    if (text.capacity() > (std::size_t{1} << 20))
        std::u16string().swap(text);
}

// The lines of a source in memory, read one after the other.
class LineSource {
public:
    // A long line of ASCII is analysed as its bytes, where they stand.
    explicit LineSource(std::string_view bytes) : file_(bytes), format_(file_.DetectFormat()) {
        file_.LeaveLongAsciiLines();
    }

    TextFormat Format() const { return format_; }
    std::size_t Count() const { return count_; }
    LineTerminator FirstLineEnd() const { return firstLineEnd_; }
    bool EndsWithLineEnd() const { return endsWithLineEnd_; }
    bool AtEnd() const { return file_.AtEnd(); }
    std::uint64_t Position() const { return file_.Position(); }
    // Whether the line read last is known to be of ASCII alone.
    bool Ascii() const { return file_.LastLineAscii(); }

    // Reads the next line: None, or why the source is refused.
    RefusalReason Next() {
        text_ = file_.ReadLineInto(format_, buffer_);
        if (text_.size() + file_.LongAsciiLine().size() > MaxFormattedLineLength)
            return RefusalReason::LineTooLong;
        LineTerminator terminator = file_.LastTerminator();
        if (firstLineEnd_ == LineTerminator::None)
            firstLineEnd_ = terminator;
        endsWithLineEnd_ = terminator != LineTerminator::None;
        if (file_.SawNul())
            return RefusalReason::NulUnit;
        ++count_;
        return RefusalReason::None;
    }

    // Reads and analyses the next line into line, whose buffers are reused
    // unless the line before made them large.
    RefusalReason NextAnalysed(const SyntaxIndex& syntax, SourceLine& line) {
        if (line.Text.capacity() > (std::size_t{1} << 20))
            line = SourceLine();
        if (RefusalReason reason = Next(); reason != RefusalReason::None)
            return reason;
        if (std::string_view ascii = file_.LongAsciiLine(); !ascii.empty())
            AnalyseLine(ascii, syntax, line);
        else
            AnalyseLine(text_, syntax, line);
        ReleaseIfLarge(buffer_);
        return RefusalReason::None;
    }

    // What the end of the source holds against it, once AtEnd.
    RefusalReason EndRefusal() const {
        return file_.SawOddTrailingByte() ? RefusalReason::OddTrailingByte : RefusalReason::None;
    }

private:
    TextReader file_;
    TextFormat format_;
    std::u16string buffer_;    // holds the line read last
    std::u16string_view text_; // the line read last
    std::size_t count_ = 0;
    LineTerminator firstLineEnd_ = LineTerminator::None; // None: no line end yet
    bool endsWithLineEnd_ = false;
};

// The bytes written so far, in a string grown ahead of them, so that a line
// is written through a pointer into room made once for it.
class OutputBytes {
public:
    void Reserve(std::size_t size) { bytes_.reserve(size); }
    std::size_t Size() const { return size_; }

    // Room for size bytes behind those written, kept up to where EndAt says.
    char* Room(std::size_t size) {
        if (bytes_.size() - size_ < size)
            bytes_.resize(size_ + size + Ahead);
        return bytes_.data() + size_;
    }
    void EndAt(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.data()); }

    // The bytes written, to append to; then Appended.
    std::string& ToAppend() {
        bytes_.resize(size_);
        return bytes_;
    }
    void Appended() { size_ = bytes_.size(); }

    // The first size bytes, moved out.
    std::string Take(std::size_t size) {
        bytes_.resize(size);
        std::string bytes;
        bytes.swap(bytes_);
        return bytes;
    }

private:
    // Growth ahead of the room asked for: little of the string is touched
    // before it is written.
    static constexpr std::size_t Ahead = std::size_t{1} << 14;

    std::string bytes_;
    std::size_t size_ = 0;
};

// Renders and encodes indented lines given one after the other, each behind
// the line end of the one before; Finish cuts off the lines at the end that
// hold nothing and writes the last line end. Such a line is never refused
// for its indentation, and a refusal of the first line for looking like a
// mark gives way to one for indentation met later.
class LineWriter {
public:
    LineWriter(TextFormat format, std::size_t sourceSize, const SyntaxIndex& syntax,
               std::u16string_view indentUnit, LineEndMode lineEnd)
        : format_(format), syntax_(syntax), indentUnit_(indentUnit), lineEnd_(lineEnd),
          budget_(IndentBudget(sourceSize)) {
        // Lines of ASCII read alike in both formats of one-byte units, and
        // are rendered into the output as they are.
        if (IsOneByteFormat(format) && IsAscii(indentUnit)) {
            asciiUnit_.emplace(indentUnit.begin(), indentUnit.end());
        }
        // Formatting rarely adds more than an eighth.
        output_.Reserve(sourceSize + sourceSize / 8 + 4096);
        output_.ToAppend() += MarkBytes(format);
        output_.Appended();
        mark_ = output_.Size();
    }

    RefusalReason Refusal() const { return refusal_; }

    // The line's text is of ASCII alone where ascii says so (its source line
    // was), and may be where it does not. Inlined into the loops over the
    // lines, whose call cost a short line a tenth of its writing.
    [[gnu::always_inline]] void Line(const SourceLine& line, std::size_t number,
                                     LineTerminator firstLineEnd, bool ascii) {
        // The first line end is known from the second line on, and goes
        // before every line from then on.
        if (number == 2) {
            std::string_view between =
                TerminatorBytes(LineEndsFor(lineEnd_, firstLineEnd, false).Between, format_);
            std::copy(between.begin(), between.end(), between_.begin());
            betweenSize_ = between.size();
        }
        std::uint64_t indent = IndentWidth(line.Level, indentUnit_);
        bool holdsNothing = HoldsNothing(line);
        if (indent <= budget_ && refusal_ == RefusalReason::None && !deepLineBefore_)
            budget_ -= indent;
        else if (!Admits(indent, holdsNothing))
            return;
        if (!IndentFits(line.Level, indentUnit_.size())) {
            deepLineBefore_ = holdsNothing;
            refusal_ = holdsNothing ? RefusalReason::None : RefusalReason::IndentTooDeep;
            return;
        }
        std::size_t endSize = betweenSize_;
        if (asciiUnit_ && (ascii || IsAscii(line.Text))) {
            // No line of ASCII begins like a mark.
            char* p = PutLineEnd(
                output_.Room(endSize + RenderedSizeBound(line, indentUnit_.size())), endSize);
            output_.EndAt(RenderAsciiLine(line, syntax_, *asciiUnit_, p));
        } else if (!WriteUtf16(line, endSize) && !WriteEncoded(line, number, endSize)) {
            return;
        }
        if (!holdsNothing)
            written_ = output_.Size();
    }

    std::string Finish(LineTerminator firstLineEnd, bool endsWithLineEnd) {
        std::string_view end;
        if (written_ != 0)
            end = TerminatorBytes(LineEndsFor(lineEnd_, firstLineEnd, endsWithLineEnd).AtEnd,
                                  format_);
        std::string bytes = output_.Take(written_ != 0 ? written_ : mark_);
        bytes += end;
        return bytes;
    }

private:
    // Whether a line is written at all where the budget is spent, a line has
    // been refused or one that holds nothing could not be indented.
    bool Admits(std::uint64_t indent, bool holdsNothing) {
        if (indent > budget_)
            refusal_ = RefusalReason::IndentTooDeep;
        if (refusal_ == RefusalReason::IndentTooDeep)
            return false;
        budget_ -= indent;
        if (!holdsNothing && deepLineBefore_)
            refusal_ = RefusalReason::IndentTooDeep;
        return refusal_ == RefusalReason::None;
    }

    // Writes the line end of endSize bytes at p, which has room for all four
    // bytes of between_ (every room made for a line holds more behind its
    // line end), and returns where the line goes.
    char* PutLineEnd(char* p, std::size_t endSize) const {
        std::memcpy(p, between_.data(), between_.size());
        return p + endSize;
    }

    // UTF-16 is rendered in place, its units in the output's own bytes in
    // the order of this machine, then put in the order of the format. They
    // lie at an even offset, behind the mark and line ends of whole units.
    // False, with nothing written, for the other formats and for a line
    // that needs a MiB or more: all of the room is taken at once, and what
    // it has left over would stay taken.
    bool WriteUtf16(const SourceLine& line, std::size_t endSize) {
        if (format_ != TextFormat::Utf16Le && format_ != TextFormat::Utf16Be)
            return false;
        std::size_t room = endSize + 2 * RenderedSizeBound(line, indentUnit_.size());
        if (room >= std::size_t{1} << 20)
            return false;
        char* p = output_.Room(room);
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(char16_t) != 0)
            return false;
        auto* units = reinterpret_cast<char16_t*>(PutLineEnd(p, endSize));
        char16_t* end = RenderUnits(line, syntax_, indentUnit_, units);
        bool bigEndian = format_ == TextFormat::Utf16Be;
        if (bigEndian != (std::endian::native == std::endian::big)) {
            for (char16_t* unit = units; unit != end; ++unit)
                *unit = static_cast<char16_t>(*unit << 8 | *unit >> 8);
        }
        output_.EndAt(reinterpret_cast<char*>(end));
        return true;
    }

    // Renders the line as UTF-16 text and encodes it; false when refused.
    // For a line of ordinary size the text's buffer only grows, and it is
    // encoded into room in the output, as a line of ASCII is written.
    bool WriteEncoded(const SourceLine& line, std::size_t number, std::size_t endSize) {
        std::u16string_view text;
        std::size_t bound = RenderedSizeBound(line, indentUnit_.size());
        if (2 * bound < (std::size_t{1} << 20)) {
            if (rendered_.size() < bound)
                rendered_.resize(bound);
            char16_t* end = RenderUnits(line, syntax_, indentUnit_, rendered_.data());
            text = std::u16string_view(rendered_.data(), end - rendered_.data());
        } else {
            // A long line is appended, taking its room as it is written.
            rendered_.clear();
            RenderLine(line, syntax_, indentUnit_, rendered_);
            text = rendered_;
        }
        if (number == 1 && format_ == TextFormat::Ansi && BeginsLikeAMark(text)) {
            refusal_ = RefusalReason::MarkAtStart;
            return false;
        }
        // Four bytes for the line end, copied whole.
        std::size_t room = 4 + (format_ == TextFormat::Utf8 ? 3 : 1) * text.size();
        if (IsOneByteFormat(format_) && room < (std::size_t{1} << 20)) {
            char* p = PutLineEnd(output_.Room(room), endSize);
            output_.EndAt(format_ == TextFormat::Utf8 ? EncodeUtf8(text, p) : EncodeAnsi(text, p));
        } else {
            std::string& bytes = output_.ToAppend();
            bytes.append(between_.data(), endSize);
            AppendEncoded(text, format_, bytes);
            output_.Appended();
        }
        ReleaseIfLarge(rendered_);
        return true;
    }

    TextFormat format_;
    const SyntaxIndex& syntax_;
    std::u16string_view indentUnit_;
    std::array<char, 4> between_{}; // the line end between lines, in betweenSize_ bytes
    std::size_t betweenSize_ = 0;
    std::optional<std::string> asciiUnit_; // the unit as bytes, for lines of ASCII
    LineEndMode lineEnd_;
    std::uint64_t budget_;
    OutputBytes output_;
    std::u16string rendered_;
    std::uint64_t mark_ = 0;
    std::uint64_t written_ = 0; // bytes up to the end of the last line that holds something
    RefusalReason refusal_ = RefusalReason::None;
    bool deepLineBefore_ = false; // a line that holds nothing could not be indented
};

} // namespace

FormattedSource FormatSourceBytes(std::string_view bytes, const SyntaxIndex& syntax,
                                  std::u16string_view indentUnit, LineEndMode lineEnd) {
    FormattedSource result;
    auto refuse = [&result](RefusalReason reason) {
        result.Refused = true;
        result.Reason = reason;
        result.Bytes.clear();
        return result;
    };
    LineSource source(bytes);
    result.Format = source.Format();
    if (!IsRewritableFormat(result.Format))
        return refuse(RefusalReason::Encoding);
    {
        // The line records go before the check, which needs room of its own.
        IndentationPass pass(syntax);
        LineWriter writer(result.Format, bytes.size(), syntax, indentUnit, lineEnd);
        SourceLine line;
        do {
            if (RefusalReason reason = source.NextAnalysed(syntax, line);
                reason != RefusalReason::None)
                return refuse(reason);
            pass.Line(line, source.Count());
            writer.Line(line, source.Count(), source.FirstLineEnd(), source.Ascii());
        } while (!source.AtEnd());
        if (RefusalReason reason = source.EndRefusal(); reason != RefusalReason::None)
            return refuse(reason);
        if (writer.Refusal() != RefusalReason::None)
            return refuse(writer.Refusal());
        result.Bytes = writer.Finish(source.FirstLineEnd(), source.EndsWithLineEnd());
        result.Problem = pass.Result();
    }
    if (result.Bytes != bytes && !CheckFormattedBytes(bytes, result.Bytes, result.Format).Passed)
        return refuse(RefusalReason::CheckFailed);
    return result;
}

enum class PhaseKind { Read, Indent, Write };

struct SourceFormatter::Pass {
    Pass(std::string_view bytes, const SyntaxIndex& syntax, PhaseKind kind)
        : Kind(kind), Source(bytes), Indentation(syntax) {}

    PhaseKind Kind;
    LineSource Source;
    IndentationPass Indentation;
    std::optional<LineWriter> Writer;
    SourceLine Line;
};

SourceFormatter::SourceFormatter(std::string_view bytes, const SyntaxIndex& syntax)
    : bytes_(bytes), syntax_(syntax) {}

SourceFormatter::~SourceFormatter() = default;

std::uint64_t SourceFormatter::Position() const {
    return pass_ ? pass_->Source.Position() : 0;
}

StepStatus SourceFormatter::Read(RefusalReason& refusal) {
    refusal = RefusalReason::None;
    if (!pass_ || pass_->Kind != PhaseKind::Read) {
        pass_ = std::make_unique<Pass>(bytes_, syntax_, PhaseKind::Read);
        linesDone_ = 0;
        format_ = pass_->Source.Format();
        if (!IsRewritableFormat(format_))
            refusal = RefusalReason::Encoding;
    } else if (pass_->Source.AtEnd()) {
        refusal = pass_->Source.EndRefusal();
        if (refusal == RefusalReason::None) {
            lineCount_ = pass_->Source.Count();
            firstLineEnd_ = pass_->Source.FirstLineEnd();
            endsWithLineEnd_ = pass_->Source.EndsWithLineEnd();
            pass_.reset();
            return StepStatus::Done;
        }
    }
    if (refusal == RefusalReason::None)
        refusal = pass_->Source.Next();
    if (refusal != RefusalReason::None) {
        pass_.reset();
        return StepStatus::Refused;
    }
    ++linesDone_;
    return StepStatus::More;
}

StepStatus SourceFormatter::Indent() {
    if (!pass_ || pass_->Kind != PhaseKind::Indent) {
        pass_ = std::make_unique<Pass>(bytes_, syntax_, PhaseKind::Indent);
        linesDone_ = 0;
        levelSum_ = 0;
        writtenCount_ = 0;
    }
    if (linesDone_ == lineCount_) {
        problem_ = pass_->Indentation.Result();
        pass_.reset();
        return StepStatus::Done;
    }
    SourceLine& line = pass_->Line;
    pass_->Source.NextAnalysed(syntax_, line); // refused by Read, if at all
    pass_->Indentation.Line(line, ++linesDone_);
    levelSum_ += line.Level > 0 ? static_cast<std::uint64_t>(line.Level) : 0;
    if (!HoldsNothing(line))
        writtenCount_ = linesDone_;
    return StepStatus::More;
}

StepStatus SourceFormatter::Write(std::u16string_view indentUnit, LineEndMode lineEnd,
                                  std::string& out, RefusalReason& refusal) {
    refusal = RefusalReason::None;
    if (!pass_ || pass_->Kind != PhaseKind::Write) {
        // The indentation of all lines, levelSum_ units wide, within the
        // budget: the lines at the end that hold nothing, which are not
        // written, count as they do in FormatSourceBytes.
        if (!indentUnit.empty() && levelSum_ > IndentBudget(bytes_.size()) / indentUnit.size()) {
            refusal = RefusalReason::IndentTooDeep;
            return StepStatus::Refused;
        }
        pass_ = std::make_unique<Pass>(bytes_, syntax_, PhaseKind::Write);
        pass_->Writer.emplace(format_, bytes_.size(), syntax_, indentUnit, lineEnd);
        linesDone_ = 0;
    }
    LineWriter& writer = *pass_->Writer;
    if (linesDone_ == writtenCount_) {
        out = writer.Finish(firstLineEnd_, endsWithLineEnd_);
        pass_.reset();
        return StepStatus::Done;
    }
    SourceLine& line = pass_->Line;
    pass_->Source.NextAnalysed(syntax_, line);
    ++linesDone_;
    pass_->Indentation.Line(line, linesDone_);
    writer.Line(line, linesDone_, firstLineEnd_, pass_->Source.Ascii());
    refusal = writer.Refusal();
    if (refusal != RefusalReason::None) {
        pass_.reset();
        return StepStatus::Refused;
    }
    return StepStatus::More;
}

} // namespace alinor
