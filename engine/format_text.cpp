#include "engine/format_text.h"

#include <algorithm>

#include "engine/line_analysis.h"
#include "engine/rendering.h"
#include "engine/safety_check.h"

namespace alinor {
namespace {

std::string_view FormatNameEn(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Be:
        return "UTF-16 big-endian";
    case TextFormat::Utf32Le:
        return "UTF-32 little-endian";
    case TextFormat::Utf32Be:
        return "UTF-32 big-endian";
    default:
        return "this";
    }
}

std::u16string_view FormatNameFr(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Be:
        return u"UTF-16 gros-boutiste";
    case TextFormat::Utf32Le:
        return u"UTF-32 petit-boutiste";
    case TextFormat::Utf32Be:
        return u"UTF-32 gros-boutiste";
    default:
        return u"inconnu";
    }
}

void NoteLineEnd(LineTerminator terminator, SourceText& text) {
    if (text.FirstLineEnd == LineTerminator::None)
        text.FirstLineEnd = terminator;
    text.EndsWithLineEnd = terminator != LineTerminator::None;
}

} // namespace

std::u16string RefusalTextFr(RefusalReason reason, TextFormat format) {
    switch (reason) {
    case RefusalReason::None:
        return {};
    case RefusalReason::Encoding:
        return u"son codage " + std::u16string(FormatNameFr(format)) + u" n'est pas pris en charge";
    case RefusalReason::NulUnit:
        return u"il contient un caractère nul";
    case RefusalReason::OddTrailingByte:
        return u"il se termine par un octet isolé";
    case RefusalReason::IndentTooDeep:
        return u"son indentation est trop profonde pour être écrite";
    case RefusalReason::CheckFailed:
        return u"le texte formaté diffère de l'original ailleurs que dans les espaces";
    case RefusalReason::MarkAtStart:
        return u"sans son indentation, il commencerait comme une marque de codage";
    case RefusalReason::LineTooLong:
        return u"une de ses lignes dépasse 16 777 216 caractères";
    }
    return {};
}

std::string RefusalTextEn(RefusalReason reason, TextFormat format) {
    switch (reason) {
    case RefusalReason::None:
        return {};
    case RefusalReason::Encoding:
        return std::string(FormatNameEn(format)) + " encoding is not supported";
    case RefusalReason::NulUnit:
        return "it contains a NUL character";
    case RefusalReason::OddTrailingByte:
        return "it ends with a stray byte";
    case RefusalReason::IndentTooDeep:
        return "the indentation is too deep to be written";
    case RefusalReason::MarkAtStart:
        return "without its indentation it would begin like a byte-order mark";
    case RefusalReason::CheckFailed:
        return "the formatted text differs from the source in more than spacing";
    case RefusalReason::LineTooLong:
        return "a line is longer than 16777216 characters";
    }
    return {};
}

StepStatus ReadSourceText(TextFile& file, const SyntaxIndex& syntax, SourceText& text,
                          RefusalReason& refusal, const ReadStep& step) {
    refusal = RefusalReason::None;
    text.Lines.clear();
    text.FirstLineEnd = LineTerminator::None;
    text.EndsWithLineEnd = false;
    text.Format = file.DetectFormat();
    text.Length = file.Length();
    if (!IsRewritableFormat(text.Format)) {
        refusal = RefusalReason::Encoding;
        return StepStatus::Refused;
    }
    do {
        std::u16string line = file.ReadLine(text.Format);
        if (line.size() > MaxFormattedLineLength) {
            refusal = RefusalReason::LineTooLong;
            return StepStatus::Refused;
        }
        text.Lines.push_back(AnalyseLine(line, syntax));
        NoteLineEnd(file.LastTerminator(), text);
        if (file.SawNul()) {
            refusal = RefusalReason::NulUnit;
            return StepStatus::Refused;
        }
        if (step && !step(file.Position(), text.Length))
            return StepStatus::Abandoned;
    } while (!file.AtEnd());
    if (file.SawOddTrailingByte()) {
        refusal = RefusalReason::OddTrailingByte;
        return StepStatus::Refused;
    }
    return StepStatus::Done;
}

namespace {

// Written in the 8-bit code page, these would be read back as a mark of
// another encoding.
bool BeginsLikeAMark(std::u16string_view line) {
    return line.starts_with(u"\u00EF\u00BB\u00BF") || line.starts_with(u"\u00FF\u00FE") ||
           line.starts_with(u"\u00FE\u00FF");
}

// Every line may be indented within MaxIndentWidth, but the whole file only
// within 16 code units per byte of its source (and 256 Ki more), so that the
// output grows no faster than the input, whatever the tables say.
bool IndentationFits(const SourceText& text, std::u16string_view indentUnit) {
    std::uint64_t budget = std::uint64_t{16} * text.Length + (std::uint64_t{1} << 18);
    for (const SourceLine& line : text.Lines) {
        std::uint64_t indent = line.Level > 0 ? std::uint64_t(line.Level) * indentUnit.size() : 0;
        if (indent > budget)
            return false;
        budget -= indent;
    }
    return true;
}

// Nothing but indentation once rendered: an empty line, one of blanks and
// tabs, or one whose comment is empty.
bool HoldsNothing(const SourceLine& line) {
    return !line.Verbatim && line.PieceCount() == 0 && line.Comment().empty();
}

// The lines up to the last one that holds something.
std::size_t WrittenLineCount(const std::vector<SourceLine>& lines) {
    std::size_t count = lines.size();
    while (count > 0 && HoldsNothing(lines[count - 1]))
        --count;
    return count;
}

struct LineEnds {
    LineTerminator Between; // after every line but the last
    LineTerminator AtEnd;   // after the last
};

LineEnds LineEndsFor(LineEndMode mode, const SourceText& text) {
    switch (mode) {
    case LineEndMode::Lf:
        return {LineTerminator::Lf, LineTerminator::None};
    case LineEndMode::Keep: {
        LineTerminator first = text.FirstLineEnd;
        if (first != LineTerminator::Lf && first != LineTerminator::Cr)
            first = LineTerminator::CrLf;
        return {first, text.EndsWithLineEnd ? first : LineTerminator::None};
    }
    default:
        return {LineTerminator::CrLf, LineTerminator::None};
    }
}

} // namespace

StepStatus WriteSourceText(TextFile& file, const SourceText& text, const SyntaxIndex& syntax,
                           std::u16string_view indentUnit, LineEndMode lineEnd,
                           RefusalReason& refusal, const WriteStep& step) {
    refusal = RefusalReason::None;
    file.WriteMark(text.Format);
    std::u16string rendered;
    const std::size_t count = WrittenLineCount(text.Lines);
    const LineEnds ends = LineEndsFor(lineEnd, text);
    if (!IndentationFits(text, indentUnit)) {
        refusal = RefusalReason::IndentTooDeep;
        return StepStatus::Refused;
    }
    for (std::size_t i = 0; i < count; ++i) {
        rendered.clear();
        if (!RenderLine(text.Lines[i], syntax, indentUnit, rendered)) {
            refusal = RefusalReason::IndentTooDeep;
            return StepStatus::Refused;
        }
        if (i == 0 && text.Format == TextFormat::Ansi && BeginsLikeAMark(rendered)) {
            refusal = RefusalReason::MarkAtStart;
            return StepStatus::Refused;
        }
        file.WriteLine(rendered, text.Format, i + 1 < count ? ends.Between : ends.AtEnd);
        if (step && !step(i, count))
            return StepStatus::Abandoned;
    }
    return StepStatus::Done;
}

namespace {

// The file, line by line: analysed, indented, rendered and encoded as it is
// read, so that no line is kept once written. The refusals and the bytes
// are those of ReadSourceText, ComputeIndentation and WriteSourceText in a
// row: a refusal that reading would meet wins over one that writing met
// before it, and lines at the end that hold nothing are cut off at the end.
class StreamingFormat {
public:
    StreamingFormat(std::string_view bytes, const SyntaxIndex& syntax,
                    std::u16string_view indentUnit, LineEndMode lineEnd)
        : bytes_(bytes), syntax_(syntax), indentUnit_(indentUnit), lineEnd_(lineEnd), pass_(syntax),
          budget_(std::uint64_t{16} * bytes.size() + (std::uint64_t{1} << 18)) {}

    FormattedSource Run() {
        auto input = TextFile::OpenMemoryView(bytes_);
        result_.Format = input->DetectFormat();
        if (!IsRewritableFormat(result_.Format))
            return Refuse(RefusalReason::Encoding);
        output_ = TextFile::CreateMemory();
        // Formatting rarely adds more than an eighth.
        output_->ReserveMemory(bytes_.size() + bytes_.size() / 8 + 4096);
        output_->WriteMark(result_.Format);
        SourceLine line;
        std::size_t number = 0;
        do {
            std::u16string text = input->ReadLine(result_.Format);
            if (text.size() > MaxFormattedLineLength)
                return Refuse(RefusalReason::LineTooLong);
            AnalyseLine(text, syntax_, line);
            NoteLineEnd(input->LastTerminator());
            if (input->SawNul())
                return Refuse(RefusalReason::NulUnit);
            pass_.Line(line, ++number);
            if (writeRefusal_ == RefusalReason::None || writeRefusal_ == RefusalReason::MarkAtStart)
                Write(line, number);
            if (line.Text.capacity() > (std::size_t{1} << 20))
                line = SourceLine();
        } while (!input->AtEnd());
        if (input->SawOddTrailingByte())
            return Refuse(RefusalReason::OddTrailingByte);
        if (writeRefusal_ != RefusalReason::None)
            return Refuse(writeRefusal_);
        return Finish();
    }

private:
    FormattedSource Refuse(RefusalReason reason) {
        result_.Refused = true;
        result_.Reason = reason;
        result_.Bytes.clear();
        return std::move(result_);
    }

    void NoteLineEnd(LineTerminator terminator) {
        if (firstLineEnd_ == LineTerminator::None)
            firstLineEnd_ = terminator;
        endsWithLineEnd_ = terminator != LineTerminator::None;
    }

    // Writes the line behind the line end of the one before, or refuses.
    // The line end after the last line that holds something is written by
    // Finish, which drops what follows that line; such a line is never
    // refused for its indentation.
    void Write(const SourceLine& line, std::size_t number) {
        std::uint64_t indent = line.Level > 0 ? std::uint64_t(line.Level) * indentUnit_.size() : 0;
        if (indent > budget_) {
            writeRefusal_ = RefusalReason::IndentTooDeep;
            return;
        }
        budget_ -= indent;
        bool holdsNothing = HoldsNothing(line);
        if (writeRefusal_ != RefusalReason::None || (!holdsNothing && deepLineBefore_)) {
            writeRefusal_ =
                writeRefusal_ == RefusalReason::None ? RefusalReason::IndentTooDeep : writeRefusal_;
            return;
        }
        rendered_.clear();
        if (!RenderLine(line, syntax_, indentUnit_, rendered_)) {
            if (holdsNothing)
                deepLineBefore_ = true;
            else
                writeRefusal_ = RefusalReason::IndentTooDeep;
            return;
        }
        if (number == 1 && result_.Format == TextFormat::Ansi && BeginsLikeAMark(rendered_)) {
            writeRefusal_ = RefusalReason::MarkAtStart;
            return;
        }
        if (number > 1)
            output_->WriteLine(u"", result_.Format, Between());
        output_->WriteText(rendered_, result_.Format);
        if (rendered_.capacity() > (std::size_t{1} << 20))
            std::u16string().swap(rendered_);
        if (!holdsNothing) {
            written_ = output_->Position();
            anyWritten_ = true;
        }
    }

    // The line end between lines, known once the first line is read.
    LineTerminator Between() const {
        SourceText text;
        text.FirstLineEnd = firstLineEnd_;
        return LineEndsFor(lineEnd_, text).Between;
    }

    FormattedSource Finish() {
        std::string bytes = output_->TakeMemoryBytes();
        output_.reset();
        std::size_t mark = MarkSize(result_.Format);
        bytes.resize(anyWritten_ ? written_ : mark);
        if (anyWritten_) {
            SourceText text;
            text.FirstLineEnd = firstLineEnd_;
            text.EndsWithLineEnd = endsWithLineEnd_;
            AppendLineEnd(LineEndsFor(lineEnd_, text).AtEnd, bytes);
        }
        result_.Problem = pass_.Result();
        result_.Bytes = std::move(bytes);
        if (result_.Bytes != bytes_ &&
            !CheckFormattedBytes(bytes_, result_.Bytes, result_.Format).Passed)
            return Refuse(RefusalReason::CheckFailed);
        return std::move(result_);
    }

    std::size_t MarkSize(TextFormat format) const {
        auto mark = TextFile::CreateMemory();
        mark->WriteMark(format);
        return mark->MemoryBytes().size();
    }

    void AppendLineEnd(LineTerminator terminator, std::string& bytes) const {
        auto end = TextFile::CreateMemory();
        end->WriteLine(u"", result_.Format, terminator);
        bytes += end->MemoryBytes();
    }

    std::string_view bytes_;
    const SyntaxIndex& syntax_;
    std::u16string_view indentUnit_;
    LineEndMode lineEnd_;
    IndentationPass pass_;
    std::uint64_t budget_;
    std::unique_ptr<TextFile> output_;
    std::u16string rendered_;
    FormattedSource result_;
    RefusalReason writeRefusal_ = RefusalReason::None;
    LineTerminator firstLineEnd_ = LineTerminator::None;
    bool endsWithLineEnd_ = false;
    std::size_t written_ = 0; // bytes up to the end of the last line that holds something
    bool anyWritten_ = false;
    bool deepLineBefore_ = false; // a line that holds nothing could not be indented
};

} // namespace

FormattedSource FormatSourceBytes(std::string_view bytes, const SyntaxIndex& syntax,
                                  std::u16string_view indentUnit, LineEndMode lineEnd) {
    return StreamingFormat(bytes, syntax, indentUnit, lineEnd).Run();
}

} // namespace alinor
