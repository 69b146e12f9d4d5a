// TextReader and TextWriter: bytes read into lines and written back in the
// file job's order give the same bytes, every line end turned into CR LF and
// none after the last line, for every file the job accepts; the bytes
// written to disk and read back are the same.

#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/text_writer.h"

namespace {

using alinor::TextFormat;
using alinor::TextReader;
using alinor::fuzz::Fail;
using alinor::testing::TextWriter;

struct Unit {
    std::size_t Size;
    bool BigEndian;
};

// UTF-8 falls to the default with the formats not named here. Single bytes are enough there, since
// NUL, CR and LF never occur inside a longer UTF-8 sequence.
Unit UnitOf(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Le:
        return {2, false};
    case TextFormat::Utf16Be:
        return {2, true};
    case TextFormat::Utf32Le:
        return {4, false};
    case TextFormat::Utf32Be:
        return {4, true};
    default:
        return {1, false};
    }
}

std::size_t MarkSize(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        return 3;
    case TextFormat::Utf16Le:
    case TextFormat::Utf16Be:
        return 2;
    case TextFormat::Utf32Le:
    case TextFormat::Utf32Be:
        return 4;
    default:
        return 0;
    }
}

// Puts the unit together from its most significant byte down. Little-endian 0D 00 with Size 2
// reads index 1, then index 0, and gives 0x0D. The caller must see to it that a whole unit lies at
// the position.
std::uint32_t ValueAt(std::string_view bytes, std::size_t at, Unit unit) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < unit.Size; ++i) {
        std::size_t index = unit.BigEndian ? i : unit.Size - 1 - i;
        value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
    }
    return value;
}

// The lines of a body as raw unit bytes, and where each one ends in the file.
struct Model {
    std::vector<std::string_view> Lines;
    std::vector<std::size_t> EndPositions;
    bool HasNul = false;
    bool OddTail = false;
};

Model ModelOf(std::string_view bytes, std::size_t markSize, Unit unit) {
    Model model;
    std::string_view body = bytes.substr(markSize);
    // A body of 7 bytes with units of 2 gives 6: the last byte belongs to no unit, stays out of
    // the lines and sets OddTail.
    std::size_t whole = body.size() - body.size() % unit.Size;
    model.OddTail = whole != body.size();
    std::size_t start = 0;
    std::size_t i = 0;
    bool endedByTerminator = false;
    while (i < whole) {
        std::uint32_t value = ValueAt(body, i, unit);
        // NUL ends a line here just as CR and LF do, but also sets HasNul, which means the job has
        // to refuse the file.
        if (value != 0 && value != '\r' && value != '\n') {
            i += unit.Size;
            endedByTerminator = false;
            continue;
        }
        model.HasNul = model.HasNul || value == 0;
        model.Lines.push_back(body.substr(start, i - start));
        i += unit.Size;
        // CR LF counts as one line end; the bound keeps a CR in the last unit from being looked
        // past.
        if (value == '\r' && i < whole && ValueAt(body, i, unit) == '\n')
            i += unit.Size;
        model.EndPositions.push_back(markSize + i);
        start = i;
        endedByTerminator = true;
    }
    // A body ending in a terminator gets no further empty line, while an empty body still gives
    // one: "a LF" makes one line, "a LF b" makes two. The end recorded here is the size of the
    // file, so it includes an odd trailing byte.
    if (model.Lines.empty() || !endedByTerminator) {
        model.Lines.push_back(body.substr(start, whole - start));
        model.EndPositions.push_back(bytes.size());
    }
    return model;
}

std::string Expected(std::string_view bytes, std::size_t markSize, const Model& model,
                     TextFormat format) {
    std::string out(bytes.substr(0, markSize));
    for (std::size_t i = 0; i < model.Lines.size(); ++i) {
        // The line end goes before each line but the first, so "a LF b LF" becomes "a CR LF b"
        // with nothing after b.
        if (i > 0)
            out += alinor::fuzz::LineEndBytes(format);
        out += model.Lines[i];
    }
    return out;
}

// Reads and writes back as the file job does; false when the job would refuse.
bool RoundTrip(TextReader& in, TextWriter& out, std::uint64_t length, const Model* model,
               TextFormat& format) {
    format = in.DetectFormat();
    if (in.Length() != length)
        Fail("Length is not the size of the file");
    if (!alinor::IsRewritableFormat(format))
        return false;
    std::vector<std::u16string> lines;
    std::uint64_t position = in.Position();
    if (position != MarkSize(format))
        Fail("Position after the mark");
    // Reads before testing for the end, so an empty file gives one empty line, as in ModelOf.
    do {
        lines.push_back(in.ReadLine(format));
        std::uint64_t now = in.Position();
        if (now < position || now > length)
            Fail("Position out of order");
        position = now;
        // The size test guards the index should the reader find more lines than the model. After a
        // NUL the ends are no longer compared, since such a file is refused below.
        if (model && lines.size() <= model->EndPositions.size() && !in.SawNul() &&
            now != model->EndPositions[lines.size() - 1])
            Fail("Position is not where the line ends");
    } while (!in.AtEnd());
    if (in.SawNul() || in.SawOddTrailingByte())
        return false;
    if (position != length)
        Fail("Position at the end is not the length");
    out.WriteMark(format);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size())
            out.WriteLine(lines[i], format);
        else
            out.WriteText(lines[i], format);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last two need their length given: made from a plain literal, a string_view stops at the
    // first zero byte, which would turn the one into the UTF-16 mark FF FE and the other into an
    // empty string.
    static const std::string_view Marks[] = {"",         "\xEF\xBB\xBF",      "\xFF\xFE",
                                             "\xFE\xFF", {"\xFF\xFE\0\0", 4}, {"\0\0\xFE\xFF", 4}};
    if (size == 0)
        return 0;
    // The first input byte picks the mark, so 8 gives 8 % 6 = 2, which is FF FE; the remaining
    // bytes become the body.
    std::string bytes(Marks[data[0] % 6]);
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    alinor::fuzz::WithinBudget(data, size, [&] {
        TextReader in(bytes);
        TextWriter out;
        TextFormat format = TextFormat::Ansi;
        // The model needs the format, which the reading finds first.
        TextFormat detected = TextReader(bytes).DetectFormat();
        Model model = ModelOf(bytes, MarkSize(detected), UnitOf(detected));
        bool accepted = RoundTrip(in, out, bytes.size(), &model, format);
        if (accepted != (alinor::IsRewritableFormat(detected) && !model.HasNul && !model.OddTail))
            Fail("refused a file the model accepts, or the other way round");
        std::string written = accepted ? out.Bytes() : std::string();
        if (accepted && written != Expected(bytes, MarkSize(format), model, format))
            Fail("bytes -> lines -> bytes changed the text");

        // A refused file goes to disk as an empty one, so writing and reading back nothing is
        // tried too.
        std::filesystem::path target = alinor::fuzz::ScratchFolder() / "target";
        if (!alinor::WriteWholeFile(target, written))
            Fail("writing the scratch file failed");
        std::string diskWritten;
        if (!alinor::ReadWholeFile(target, diskWritten) || diskWritten != written)
            Fail("the bytes read back from disk differ from those written");
        return 2 * written.size();
    });
    return 0;
}
