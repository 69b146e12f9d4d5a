#include "config/text_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace alinor {
namespace {

// Windows-1252 at 80..9F; the unassigned bytes stand for themselves.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> MakeAnsiTable() {
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = static_cast<char16_t>(byte);
    for (int i = 0; i < 32; ++i)
        table[0x80 + i] = HighControls[i];
    return table;
}

constexpr std::array<char16_t, 256> AnsiTable = MakeAnsiTable();

char EncodeAnsiChar(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// ASCII, most of a source, stands for itself in every code page here. It is
// converted in blocks, in loops simple enough for the compiler to do many
// units at once.
constexpr std::size_t AsciiBlock = 256;
// Too short for blocks to pay.
constexpr std::size_t ShortText = 16;

// Copies the units at the start of [in, in + count) to out, converted, block
// by block while the blocks hold only ASCII; returns how many units that
// was. The block after them is copied too, and is for the caller to redo.
template <typename From, typename To>
std::size_t CopyAscii(const From* in, std::size_t count, To* out) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t size = std::min(AsciiBlock, count - i);
        From bits = 0;
        for (std::size_t k = i; k < i + size; ++k) {
            bits |= in[k];
            out[k] = static_cast<To>(in[k]);
        }
        if (bits >= 0x80)
            break;
        i += size;
    }
    return i;
}

constexpr char16_t EscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Allowed range of the second byte of a sequence led by lead.
void SecondByteRange(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
}

int SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Decodes the well-formed sequence at p into out; returns its length, or 0
// when the bytes at p do not start one.
int DecodeSequence(const unsigned char* p, const unsigned char* end, char16_t*& out) {
    int length = SequenceLength(p[0]);
    if (length == 0 || end - p < length)
        return 0;
    unsigned char low;
    unsigned char high;
    SecondByteRange(p[0], low, high);
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
    }
    std::uint32_t code = p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        code = code << 6 | (p[i] & 0x3F);
    if (code < 0x10000) {
        *out++ = static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return length;
}

char* EncodeCodePoint(std::uint32_t code, char* out) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | code >> 6);
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | code >> 12);
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | code >> 18);
        *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Encodes the unit at text[i] (and its low surrogate when paired); returns
// how many units were used.
std::size_t EncodeUnit(std::u16string_view text, std::size_t i, char*& out) {
    char16_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF) {
        out = EncodeCodePoint(c, out);
        return 1;
    }
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        std::uint32_t code = 0x10000 + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
        out = EncodeCodePoint(code, out);
        return 2;
    }
    if (c >= 0xDC80 && c <= 0xDCFF)
        *out++ = static_cast<char>(c - EscapeBase);
    else
        out = EncodeCodePoint(0xFFFD, out);
    return 1;
}

constexpr std::size_t EncodeChunk = 4096;

// Decodes [p, end) into out, which has room for a unit a byte, with decode
// telling the units of the character that begins at a byte beyond ASCII and
// returning its length. The ASCII between such characters goes 16 bytes at
// a time where SSE2 is at hand.
template <typename DecodeOne>
char16_t* DecodeBytes(const unsigned char* p, const unsigned char* end, char16_t* out,
                      DecodeOne decode) {
#if defined(__SSE2__)
    // No character gives more units than it has bytes, so that each store
    // of 16 units stays within the room of the bytes left.
    __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (high == 0) {
            p += 16;
            out += 16;
            continue;
        }
        auto ascii = static_cast<std::size_t>(std::countr_zero(high));
        p += ascii;
        out += ascii;
        // The run of characters beyond ASCII that begins here, one by one.
        do
            p += decode(p, out);
        while (p < end && *p >= 0x80);
    }
#endif
    while (p < end) {
        if (*p < 0x80)
            *out++ = *p++;
        else
            p += decode(p, out);
    }
    return out;
}

// Encodes text into out, which has room for the bytes of every unit, at
// least one a unit, with encode writing the bytes of the character that
// begins at a unit beyond ASCII and returning how many units it took. The
// ASCII between such characters goes 8 units at a time where SSE2 is at
// hand.
template <typename EncodeOne>
char* EncodeUnits(std::u16string_view text, char* out, EncodeOne encode) {
    const char16_t* units = text.data();
    std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // The 8 bytes stored for 8 units lie within the bytes that those units
    // give, and so are all written again where they are not ASCII.
    __m128i beyondAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (size - i >= 8) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
        __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, beyondAscii), _mm_setzero_si128());
        auto asciiBits = static_cast<unsigned>(_mm_movemask_epi8(ascii));
        if (asciiBits == 0xFFFF) {
            i += 8;
            out += 8;
            continue;
        }
        auto prefix = static_cast<std::size_t>(std::countr_one(asciiBits) / 2);
        i += prefix;
        out += prefix;
        // The run of characters beyond ASCII that begins here, one by one.
        do
            i += encode(i, out);
        while (i < size && units[i] >= 0x80);
    }
#endif
    while (i < size) {
        if (units[i] < 0x80)
            *out++ = static_cast<char>(units[i++]);
        else
            i += encode(i, out);
    }
    return out;
}

} // namespace

std::u16string DecodeAnsi(std::string_view bytes) {
    std::u16string text;
    DecodeAnsi(bytes, text);
    return text;
}

void DecodeAnsi(std::string_view bytes, std::u16string& text) {
    text.resize(bytes.size());
    DecodeAnsi(bytes, text.data());
}

char16_t* DecodeAnsi(std::string_view bytes, char16_t* out) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    return DecodeBytes(p, p + bytes.size(), out, [](const unsigned char* at, char16_t*& to) {
        *to++ = AnsiTable[*at];
        return 1;
    });
}

void EncodeAnsi(std::u16string_view text, std::string& out) {
    std::size_t start = out.size();
    out.resize(start + text.size());
    EncodeAnsi(text, out.data() + start);
}

char* EncodeAnsi(std::u16string_view text, char* out) {
    return EncodeUnits(text, out, [text](std::size_t i, char*& to) {
        *to++ = EncodeAnsiChar(text[i]);
        return std::size_t{1};
    });
}

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string text;
    DecodeUtf8(bytes, text);
    return text;
}

void DecodeUtf8(std::string_view bytes, std::u16string& text) {
    // Every byte gives at most one unit; a four-byte sequence gives two.
    text.resize(bytes.size());
    text.resize(static_cast<std::size_t>(DecodeUtf8(bytes, text.data()) - text.data()));
}

char16_t* DecodeUtf8(std::string_view bytes, char16_t* out) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    return DecodeBytes(p, end, out, [end](const unsigned char* at, char16_t*& to) {
        if (int length = DecodeSequence(at, end, to))
            return length;
        *to++ = static_cast<char16_t>(EscapeBase + *at);
        return 1;
    });
}

void EncodeUtf8(std::u16string_view text, std::string& out) {
    // Every unit gives one byte at least, and ASCII, most lines, one exactly.
    std::size_t before = out.size();
    out.resize(before + text.size());
    char* ascii = out.data() + before;
    std::size_t i = 0;
    if (text.size() >= ShortText) {
        i = CopyAscii(text.data(), text.size(), ascii);
    } else {
        for (; i < text.size() && text[i] < 0x80; ++i)
            ascii[i] = static_cast<char>(text[i]);
    }
    if (i == text.size())
        return;
    out.resize(before + i);
    while (i < text.size()) {
        std::size_t chunk = std::min(EncodeChunk, text.size() - i);
        std::size_t start = out.size();
        // Three bytes per unit at most, plus one for a pair split at the end.
        out.resize(start + 3 * chunk + 1);
        char* p = out.data() + start;
        std::size_t stop = i + chunk;
        while (i < stop) {
            if (stop - i >= ShortText) {
                std::size_t ascii = CopyAscii(text.data() + i, stop - i, p);
                i += ascii;
                p += ascii;
            }
            for (std::size_t block = std::min(stop, i + AsciiBlock); i < block;) {
                if (text[i] < 0x80)
                    *p++ = static_cast<char>(text[i++]);
                else
                    i += EncodeUnit(text, i, p);
            }
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
    }
}

char* EncodeUtf8(std::u16string_view text, char* out) {
    return EncodeUnits(text, out,
                       [text](std::size_t i, char*& to) { return EncodeUnit(text, i, to); });
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    EncodeUtf8(text, out);
    return out;
}

std::u16string FromUtf8(std::string_view bytes) {
    return DecodeUtf8(bytes);
}

} // namespace alinor
