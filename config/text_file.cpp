#include "config/text_file.h"

#include "config/text_codec.h"

#include <cstring>

namespace alinor {
namespace {

// How a format lays out its units in bytes.
struct UnitShape {
    std::size_t Size;
    bool BigEndian;
};

UnitShape ShapeOf(TextFormat format) {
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

std::uint32_t UnitAt(const unsigned char* p, UnitShape shape) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < shape.Size; ++i) {
        std::size_t index = shape.BigEndian ? i : shape.Size - 1 - i;
        value = value << 8 | p[index];
    }
    return value;
}

bool EndsLine(std::uint32_t unit) {
    return unit <= 0x0D && (unit == 0 || unit == 0x0A || unit == 0x0D);
}

// The terminator that a unit which ends a line begins.
LineTerminator TerminatorOf(std::uint32_t unit) {
    switch (unit) {
    case 0x0A:
        return LineTerminator::Lf;
    case 0x0D:
        return LineTerminator::Cr;
    default:
        return LineTerminator::Nul;
    }
}

// Offset of the first unit in [begin, end) that ends a line, or of the end.
std::size_t FindLineEnd(const unsigned char* begin, std::size_t length, UnitShape shape) {
    if (shape.Size == 1) {
        std::size_t i = 0;
        while (i < length && !EndsLine(begin[i]))
            ++i;
        return i;
    }
    std::size_t whole = length - length % shape.Size;
    std::size_t i = 0;
    while (i < whole && !EndsLine(UnitAt(begin + i, shape)))
        i += shape.Size;
    return i;
}

void DecodeUnits(std::string_view raw, UnitShape shape, std::u16string& text) {
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t count = raw.size() / shape.Size;
    text.clear();
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = UnitAt(p + i * shape.Size, shape);
        if (unit <= 0xFFFF) {
            text.push_back(static_cast<char16_t>(unit));
        } else if (unit <= 0x10FFFF) {
            unit -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (unit >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (unit & 0x3FF)));
        } else {
            text.push_back(u'\uFFFD');
        }
    }
}

void DecodeLine(std::string_view raw, TextFormat format, std::u16string& text) {
    switch (format) {
    case TextFormat::Ansi:
        return DecodeAnsi(raw, text);
    case TextFormat::Utf8:
        return DecodeUtf8(raw, text);
    default:
        return DecodeUnits(raw, ShapeOf(format), text);
    }
}

void EncodeUtf16(std::u16string_view text, bool bigEndian, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* p = out.data() + start;
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        *p++ = bigEndian ? high : low;
        *p++ = bigEndian ? low : high;
    }
}

// Appends the text in a rewritable format; false for the others.
bool EncodeText(std::u16string_view text, TextFormat format, std::string& out) {
    switch (format) {
    case TextFormat::Ansi:
        EncodeAnsi(text, out);
        return true;
    case TextFormat::Utf8:
        EncodeUtf8(text, out);
        return true;
    case TextFormat::Utf16Le:
    case TextFormat::Utf16Be:
        EncodeUtf16(text, format == TextFormat::Utf16Be, out);
        return true;
    default:
        return false;
    }
}

// The terminator's bytes in a rewritable format, by LineTerminator.
std::string_view TerminatorBytes(LineTerminator terminator, TextFormat format) {
    using namespace std::string_view_literals;
    static constexpr std::string_view narrow[] = {""sv, "\r\n"sv, "\n"sv, "\r"sv, "\0"sv};
    static constexpr std::string_view le[] = {""sv, "\r\0\n\0"sv, "\n\0"sv, "\r\0"sv, "\0\0"sv};
    static constexpr std::string_view be[] = {""sv, "\0\r\0\n"sv, "\0\n"sv, "\0\r"sv, "\0\0"sv};
    auto index = static_cast<std::size_t>(terminator);
    switch (format) {
    case TextFormat::Utf16Le:
        return le[index];
    case TextFormat::Utf16Be:
        return be[index];
    default:
        return narrow[index];
    }
}

bool StartsWith(const unsigned char* p, std::size_t length, std::string_view mark) {
    return length >= mark.size() && std::memcmp(p, mark.data(), mark.size()) == 0;
}

} // namespace

bool IsRewritableFormat(TextFormat format) {
    return format == TextFormat::Ansi || format == TextFormat::Utf8 ||
           format == TextFormat::Utf16Le || format == TextFormat::Utf16Be;
}

TextFormat TextReader::DetectFormat() {
    auto p = reinterpret_cast<const unsigned char*>(bytes_.data() + position_);
    std::size_t length = bytes_.size() - position_;
    struct Mark {
        std::string_view Bytes;
        TextFormat Format;
    };
    static constexpr Mark marks[] = {
        {{"\xFF\xFE\0\0", 4}, TextFormat::Utf32Le}, {"\xFF\xFE", TextFormat::Utf16Le},
        {"\xEF\xBB\xBF", TextFormat::Utf8},         {{"\0\0\xFE\xFF", 4}, TextFormat::Utf32Be},
        {"\xFE\xFF", TextFormat::Utf16Be},
    };
    for (const Mark& mark : marks) {
        if (StartsWith(p, length, mark.Bytes)) {
            position_ += mark.Bytes.size();
            return mark.Format;
        }
    }
    return TextFormat::Ansi;
}

void TextReader::ReadLine(TextFormat format, std::u16string& text) {
    UnitShape shape = ShapeOf(format);
    auto begin = reinterpret_cast<const unsigned char*>(bytes_.data() + position_);
    std::size_t length = bytes_.size() - position_;
    std::size_t end = FindLineEnd(begin, length, shape);
    DecodeLine(bytes_.substr(position_, end), format, text);
    position_ += end;
    lastTerminator_ = LineTerminator::None;
    if (end + shape.Size > length) {
        // A partial unit at the end belongs to no line.
        if (end < length) {
            sawOddByte_ = true;
            position_ = bytes_.size();
        }
        return;
    }
    std::uint32_t unit = UnitAt(begin + end, shape);
    position_ += shape.Size;
    lastTerminator_ = TerminatorOf(unit);
    if (unit == 0) {
        sawNul_ = true;
    } else if (unit == 0x0D && end + 2 * shape.Size <= length &&
               UnitAt(begin + end + shape.Size, shape) == 0x0A) {
        position_ += shape.Size;
        lastTerminator_ = LineTerminator::CrLf;
    }
}

std::u16string TextReader::ReadLine(TextFormat format) {
    std::u16string text;
    ReadLine(format, text);
    return text;
}

void TextWriter::WriteMark(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        bytes_ += "\xEF\xBB\xBF";
        break;
    case TextFormat::Utf16Le:
        bytes_ += "\xFF\xFE";
        break;
    case TextFormat::Utf16Be:
        bytes_ += "\xFE\xFF";
        break;
    default:
        break;
    }
}

void TextWriter::WriteText(std::u16string_view text, TextFormat format) {
    if (!EncodeText(text, format, bytes_))
        writeFailed_ = true;
}

void TextWriter::WriteLine(std::u16string_view text, TextFormat format) {
    WriteLine(text, format, LineTerminator::CrLf);
}

void TextWriter::WriteLine(std::u16string_view text, TextFormat format, LineTerminator terminator) {
    WriteText(text, format);
    WriteLineEnd(format, terminator);
}

void TextWriter::WriteLineEnd(TextFormat format, LineTerminator terminator) {
    if (!IsRewritableFormat(format)) {
        writeFailed_ = true;
        return;
    }
    for (char byte : TerminatorBytes(terminator, format))
        bytes_.push_back(byte);
}

} // namespace alinor
