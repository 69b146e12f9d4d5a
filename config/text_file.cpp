#include "config/text_file.h"

#include "config/text_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace alinor {
namespace {

// How a format lays out its units in bytes.
struct UnitShape {
    std::size_t Size;
    bool BigEndian;
};

constexpr UnitShape Narrow{1, false};
constexpr UnitShape Utf16Le{2, false};
constexpr UnitShape Utf16Be{2, true};
constexpr UnitShape Utf32Le{4, false};
constexpr UnitShape Utf32Be{4, true};

template <UnitShape Shape> std::uint32_t UnitAt(const unsigned char* p) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < Shape.Size; ++i) {
        std::size_t index = Shape.BigEndian ? i : Shape.Size - 1 - i;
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

constexpr std::uint64_t EachByte = 0x0101010101010101ull;

// High bits set at the bytes of word that are zero, and maybe at bytes
// above them: the lowest one is exact.
std::uint64_t ZeroBytes(std::uint64_t word) {
    return (word - EachByte) & ~word & (EachByte << 7);
}

// High bits set at the NUL, LF and CR in word, as ZeroBytes.
std::uint64_t LineEndBytes(std::uint64_t word) {
    return ZeroBytes(word) | ZeroBytes(word ^ (EachByte * 0x0A)) |
           ZeroBytes(word ^ (EachByte * 0x0D));
}

// Where a line ends, and whether all the bytes before are ASCII (known for
// one-byte units only).
struct LineEnd {
    std::size_t Offset;
    bool Ascii = false;
};

#if defined(__SSE2__)
__m128i Load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// All ones at the NUL, LF and CR in bytes.
__m128i LineEndBytes(__m128i bytes) {
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
}

// Bit i set where byte i of bytes is NUL, LF or CR.
unsigned LineEndBits(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(LineEndBytes(bytes)));
}

// Bit i set where byte i of bytes is beyond ASCII.
unsigned HighBits(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

void StoreWidened(__m128i bytes, char16_t* out) {
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// The line end in the first block of 16 bytes that has one, given its bits
// and the high bits of the bytes before the block.
LineEnd EndInBlock(std::size_t offset, unsigned ends, unsigned high, unsigned highBefore) {
    unsigned before = (ends & -ends) - 1;
    return {offset + std::countr_zero(ends), (highBefore | (high & before)) == 0};
}

// The 8 units of two bytes at p, in the order of this machine.
template <UnitShape Shape> __m128i LoadUnits(const unsigned char* p) {
    __m128i units = Load16(p);
    if constexpr (Shape.BigEndian != (std::endian::native == std::endian::big))
        units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    return units;
}

// Both bits of byte 2i and 2i + 1 set where unit i of units is NUL, LF or CR.
unsigned UnitLineEndBits(__m128i units) {
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_setzero_si128()),
                                _mm_cmpeq_epi16(units, _mm_set1_epi16(0x0A)));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16(0x0D)));
    return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

// The first NUL, LF or CR in [begin, begin + length), 16 or 8 bytes at a
// time.
LineEnd FindByteLineEnd(const unsigned char* begin, std::size_t length) {
    std::uint64_t seen = 0; // the bytes before the end, ORed
    std::size_t i = 0;
#if defined(__SSE2__)
    unsigned high = 0;
    // A long line 64 bytes at a time, up to the 64 that hold its end.
    for (; i + 64 <= length; i += 64) {
        __m128i a = Load16(begin + i);
        __m128i b = Load16(begin + i + 16);
        __m128i c = Load16(begin + i + 32);
        __m128i d = Load16(begin + i + 48);
        __m128i ends = _mm_or_si128(_mm_or_si128(LineEndBytes(a), LineEndBytes(b)),
                                    _mm_or_si128(LineEndBytes(c), LineEndBytes(d)));
        if (_mm_movemask_epi8(ends) != 0)
            break;
        high |= HighBits(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    }
    for (; i + 16 <= length; i += 16) {
        __m128i bytes = Load16(begin + i);
        if (unsigned ends = LineEndBits(bytes))
            return EndInBlock(i, ends, HighBits(bytes), high);
        high |= HighBits(bytes);
    }
    if (high != 0)
        seen = EachByte << 7;
#endif
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, begin + i, 8);
        std::uint64_t found = LineEndBytes(word);
        if (found != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                // The bytes below the lowest found.
                seen |= word & (((found & -found) >> 7) - 1);
                return {i + std::countr_zero(found) / 8, (seen & (EachByte << 7)) == 0};
            }
            break;
        }
        seen |= word;
    }
    for (; i < length && !EndsLine(begin[i]); ++i)
        seen |= begin[i];
    return {i, (seen & (EachByte << 7)) == 0};
}

// The first unit in [begin, begin + length) that ends a line, or the end.
template <UnitShape Shape> LineEnd FindLineEnd(const unsigned char* begin, std::size_t length) {
    if constexpr (Shape.Size == 1) {
        return FindByteLineEnd(begin, length);
    } else {
        std::size_t whole = length - length % Shape.Size;
        std::size_t i = 0;
#if defined(__SSE2__)
        if constexpr (Shape.Size == 2) {
            for (; i + 16 <= whole; i += 16) {
                if (unsigned ends = UnitLineEndBits(LoadUnits<Shape>(begin + i)))
                    return {i + std::countr_zero(ends)};
            }
        }
#endif
        while (i < whole && !EndsLine(UnitAt<Shape>(begin + i)))
            i += Shape.Size;
        return {i};
    }
}

// The count units of two bytes at p, put at out in the order of this machine.
template <UnitShape Shape>
void CopyUnits(const unsigned char* p, std::size_t count, char16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), LoadUnits<Shape>(p + 2 * i));
#endif
    for (; i < count; ++i)
        out[i] = static_cast<char16_t>(UnitAt<Shape>(p + 2 * i));
}

template <UnitShape Shape> void DecodeUnits(std::string_view raw, std::u16string& text) {
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t count = raw.size() / Shape.Size;
    if constexpr (Shape.Size == 2) {
        text.resize(count);
        CopyUnits<Shape>(p, count, text.data());
    } else {
        text.clear();
        text.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t unit = UnitAt<Shape>(p + i * Shape.Size);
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
}

void DecodeLine(std::string_view raw, TextFormat format, std::u16string& text) {
    switch (format) {
    case TextFormat::Ansi:
        return DecodeAnsi(raw, text);
    case TextFormat::Utf8:
        return DecodeUtf8(raw, text);
    case TextFormat::Utf16Le:
        return DecodeUnits<Utf16Le>(raw, text);
    case TextFormat::Utf16Be:
        return DecodeUnits<Utf16Be>(raw, text);
    case TextFormat::Utf32Le:
        return DecodeUnits<Utf32Le>(raw, text);
    default:
        return DecodeUnits<Utf32Be>(raw, text);
    }
}

// ASCII reads alike in both formats of one-byte units.
void WidenAscii(const unsigned char* bytes, std::size_t size, char16_t* out) {
    for (std::size_t i = 0; i < size; ++i)
        out[i] = bytes[i];
}

void DecodeAscii(std::string_view raw, std::u16string& text) {
    text.resize(raw.size());
    WidenAscii(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), text.data());
}

// The line at the start of some bytes.
struct LineBounds {
    LineEnd Text;              // the bytes before the terminator
    std::size_t Size;          // with the terminator, or a partial unit at the end
    LineTerminator Terminator; // None at the end
    bool PartialUnit = false;  // left at the end: it belongs to no line
};

// The line whose text ends where text says.
template <UnitShape Shape>
LineBounds BoundsOf(LineEnd text, const unsigned char* begin, std::size_t length) {
    std::size_t end = text.Offset;
    if (end + Shape.Size > length)
        return {text, length, LineTerminator::None, end < length};
    std::uint32_t unit = UnitAt<Shape>(begin + end);
    if (unit == 0x0D && end + 2 * Shape.Size <= length &&
        UnitAt<Shape>(begin + end + Shape.Size) == 0x0A)
        return {text, end + 2 * Shape.Size, LineTerminator::CrLf};
    return {text, end + Shape.Size, TerminatorOf(unit)};
}

template <UnitShape Shape> LineBounds FindLine(const unsigned char* begin, std::size_t length) {
    return BoundsOf<Shape>(FindLineEnd<Shape>(begin, length), begin, length);
}

// Lines of up to so many units are widened into a buffer that has room for
// them from the lines before.
constexpr std::size_t WidenedAhead = 256;

// Whether a line of ASCII of size bytes is longer than the room in buffer.
bool ExceedsRoom(std::size_t size, const std::u16string& buffer) {
    return size > std::max(buffer.capacity(), WidenedAhead);
}

// The bytes of a line of ASCII that ends at end widened to its text at the
// start of buffer.
void WidenAsciiLine(const unsigned char* begin, LineEnd end, std::u16string& buffer) {
    if (ExceedsRoom(end.Offset, buffer)) {
        // Made from the bytes, rather than grown, filled and then widened.
        buffer = std::u16string(begin, begin + end.Offset);
        return;
    }
    std::size_t room = std::max(end.Offset, WidenedAhead);
    if (buffer.size() < room)
        buffer.resize(room);
    WidenAscii(begin, end.Offset, buffer.data());
}

#if defined(__SSE2__)
// The end, in units, of the line of two-byte units at begin when it lies
// within the first ahead units, which are put at out as they are searched;
// npos when it lies beyond.
template <UnitShape Shape>
std::size_t CopyUnitsToLineEnd(const unsigned char* begin, std::size_t ahead, char16_t* out) {
    for (std::size_t i = 0; i + 8 <= ahead; i += 8) {
        __m128i units = LoadUnits<Shape>(begin + 2 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), units);
        if (unsigned ends = UnitLineEndBits(units))
            return i + std::countr_zero(ends) / 2;
    }
    return std::u16string_view::npos;
}
#endif

// The line of two-byte units at begin, its units put at the start of
// buffer, which keeps room for the lines after, as a line of ASCII does.
template <UnitShape Shape>
LineBounds ReadUnitLine(const unsigned char* begin, std::size_t length, std::u16string& buffer) {
#if defined(__SSE2__)
    std::size_t ahead = std::min(length / 2, buffer.size());
    std::size_t end = CopyUnitsToLineEnd<Shape>(begin, ahead, buffer.data());
    if (end != std::u16string_view::npos)
        return BoundsOf<Shape>({2 * end}, begin, length);
#endif
    LineBounds line = FindLine<Shape>(begin, length);
    std::size_t count = line.Text.Offset / 2;
    std::size_t room = std::max(count, WidenedAhead);
    if (buffer.size() < room)
        buffer.resize(room);
    CopyUnits<Shape>(begin, count, buffer.data());
    return line;
}

LineBounds FindLine(std::string_view bytes, TextFormat format) {
    auto begin = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (format) {
    case TextFormat::Utf16Le:
        return FindLine<Utf16Le>(begin, bytes.size());
    case TextFormat::Utf16Be:
        return FindLine<Utf16Be>(begin, bytes.size());
    case TextFormat::Utf32Le:
        return FindLine<Utf32Le>(begin, bytes.size());
    case TextFormat::Utf32Be:
        return FindLine<Utf32Be>(begin, bytes.size());
    default:
        return FindLine<Narrow>(begin, bytes.size());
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

bool StartsWith(const unsigned char* p, std::size_t length, std::string_view mark) {
    return length >= mark.size() && std::memcmp(p, mark.data(), mark.size()) == 0;
}

} // namespace

bool IsRewritableFormat(TextFormat format) {
    return format == TextFormat::Ansi || format == TextFormat::Utf8 ||
           format == TextFormat::Utf16Le || format == TextFormat::Utf16Be;
}

bool AppendEncoded(std::u16string_view text, TextFormat format, std::string& out) {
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
    case TextFormat::Ansi:
    case TextFormat::Utf8:
        return narrow[index];
    default:
        return {};
    }
}

std::string_view MarkBytes(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        return "\xEF\xBB\xBF";
    case TextFormat::Utf16Le:
        return "\xFF\xFE";
    case TextFormat::Utf16Be:
        return "\xFE\xFF";
    default:
        return {};
    }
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
    std::string_view rest = bytes_.substr(position_);
    LineBounds line = FindLine(rest, format);
    std::string_view raw = rest.substr(0, line.Text.Offset);
    if (line.Text.Ascii)
        DecodeAscii(raw, text);
    else
        DecodeLine(raw, format, text);
    Consume(line.Size, line.Terminator, line.PartialUnit);
}

void TextReader::Consume(std::size_t size, LineTerminator terminator, bool partialUnit) {
    position_ += size;
    lastTerminator_ = terminator;
    sawNul_ = sawNul_ || terminator == LineTerminator::Nul;
    sawOddByte_ = sawOddByte_ || partialUnit;
}

std::u16string_view TextReader::ReadLineInto(TextFormat format, std::u16string& buffer) {
    longAscii_ = {};
    lastAscii_ = false;
#if defined(__SSE2__)
    // Most lines end within the room that the buffer has from the lines
    // before: they are searched and widened in one pass, 16 bytes at a time.
    if (format == TextFormat::Ansi || format == TextFormat::Utf8) {
        auto begin = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
        std::size_t length = bytes_.size() - position_;
        std::size_t ahead = std::min(length, buffer.size());
        char16_t* out = buffer.data();
        unsigned high = 0;
        for (std::size_t i = 0; i + 16 <= ahead; i += 16) {
            __m128i bytes = Load16(begin + i);
            StoreWidened(bytes, out + i);
            if (unsigned ends = LineEndBits(bytes)) {
                LineEnd end = EndInBlock(i, ends, HighBits(bytes), high);
                if (!end.Ascii)
                    return TakeNarrowLine(format, end.Offset, false, buffer);
                // Its line end lies in the block: no unit is partial.
                LineBounds line = BoundsOf<Narrow>(end, begin, length);
                Consume(line.Size, line.Terminator, false);
                lastAscii_ = true;
                return std::u16string_view(out, end.Offset);
            }
            high |= HighBits(bytes);
        }
    }
#endif
    if (format == TextFormat::Utf16Le || format == TextFormat::Utf16Be)
        return ReadUnitsInto(format, buffer);
    return ReadAnyLineInto(format, buffer);
}

std::u16string_view TextReader::ReadAnyLineInto(TextFormat format, std::u16string& buffer) {
    if (format == TextFormat::Ansi || format == TextFormat::Utf8) {
        auto begin = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
        std::size_t length = bytes_.size() - position_;
        LineEnd end = FindByteLineEnd(begin, length);
        lastAscii_ = end.Ascii;
        if (end.Ascii && leaveLongAscii_ && ExceedsRoom(end.Offset, buffer)) {
            LineBounds line = BoundsOf<Narrow>(end, begin, length);
            Consume(line.Size, line.Terminator, line.PartialUnit);
            longAscii_ = std::string_view(reinterpret_cast<const char*>(begin), end.Offset);
            return {};
        }
        if (end.Ascii)
            WidenAsciiLine(begin, end, buffer);
        return TakeNarrowLine(format, end.Offset, end.Ascii, buffer);
    }
    ReadLine(format, buffer);
    return buffer;
}

std::u16string_view TextReader::ReadUnitsInto(TextFormat format, std::u16string& buffer) {
    auto begin = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
    std::size_t length = bytes_.size() - position_;
    LineBounds line = format == TextFormat::Utf16Be ? ReadUnitLine<Utf16Be>(begin, length, buffer)
                                                    : ReadUnitLine<Utf16Le>(begin, length, buffer);
    Consume(line.Size, line.Terminator, line.PartialUnit);
    return std::u16string_view(buffer.data(), line.Text.Offset / 2);
}

std::u16string_view TextReader::TakeNarrowLine(TextFormat format, std::size_t size, bool ascii,
                                               std::u16string& buffer) {
    auto begin = reinterpret_cast<const unsigned char*>(bytes_.data()) + position_;
    LineBounds line = BoundsOf<Narrow>({size, ascii}, begin, bytes_.size() - position_);
    Consume(line.Size, line.Terminator, line.PartialUnit);
    if (ascii)
        return std::u16string_view(buffer.data(), size);
    // Decoded into the room kept, which the line does not cut back.
    std::size_t room = std::max(size, WidenedAhead);
    if (buffer.size() < room)
        buffer.resize(room);
    std::string_view raw(reinterpret_cast<const char*>(begin), size);
    char16_t* end = format == TextFormat::Utf8 ? DecodeUtf8(raw, buffer.data())
                                               : DecodeAnsi(raw, buffer.data());
    return std::u16string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::u16string TextReader::ReadLine(TextFormat format) {
    std::u16string text;
    ReadLine(format, text);
    return text;
}

} // namespace alinor
