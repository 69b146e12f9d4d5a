#pragma once
// The characters that make up words, and which neighbours read as one unit.
// Two word characters with a blank between are two words, and without, one;
// formatting never changes which, nor for any other pair below.

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace alinor {

namespace detail {

// Digits, ASCII letters and "_"; every character beyond ASCII is a word
// character as well.
inline constexpr std::array<bool, 128> AsciiWordChars = [] {
    std::array<bool, 128> table{};
    for (unsigned c = 0; c < 128; ++c)
        table[c] =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return table;
}();

} // namespace detail

// A code unit as an unsigned number: a byte of char is never negative.
template <typename Char> constexpr std::uint32_t CodeUnit(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c);
}

template <typename Char> constexpr bool IsWordChar(Char c) {
    std::uint32_t u = CodeUnit(c);
    return u >= 0x80 || detail::AsciiWordChars[u];
}

namespace detail {

template <typename Char> constexpr bool IsComparisonChar(Char c) {
    return c == Char('<') || c == Char('>') || c == Char('=');
}

template <typename Char> constexpr bool IsDigitChar(Char c) {
    return c >= Char('0') && c <= Char('9');
}

template <typename Char> constexpr bool IsHexDigitChar(Char c) {
    return IsDigitChar(c) || (c >= Char('a') && c <= Char('f')) ||
           (c >= Char('A') && c <= Char('F'));
}

// Whether the word at begin is the name of a pseudo-type behind ".p-" ("utf8"
// in ".p-utf8"), and so no name of its own.
template <typename Char>
constexpr bool IsPseudoTypeAt(std::basic_string_view<Char> text, std::size_t begin) {
    if (begin < 3 || text[begin - 1] != Char('-') || (text[begin - 2] | 0x20) != Char('p') ||
        text[begin - 3] != Char('.'))
        return false;
    constexpr std::string_view Names[] = {"ascii", "utf8", "unicode", "bstr", "variant"};
    std::size_t end = begin;
    while (end < text.size() && IsWordChar(text[end]))
        ++end;
    for (std::string_view name : Names) {
        if (end - begin != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            Char c = text[begin + i];
            same = (c >= Char('A') && c <= Char('Z') ? Char(c + 32) : c) == Char(name[i]);
        }
        if (same)
            return true;
    }
    return false;
}

// Whether the "$" at position dollar is the string type of a name ("a$"),
// not the start of a hexadecimal number ("$FF", "1$F"), reading from the
// left the words and "$" signs that touch it: a name takes the "$" behind
// it, a number or a type suffix (".a") does not, and behind a "$" that a
// name did not take, a hexadecimal digit begins a number.
template <typename Char>
constexpr bool DollarEndsName(std::basic_string_view<Char> text, std::size_t dollar) {
    auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
    // Back to the first of the words and "$" signs that reach it; a "$" may
    // stand apart from the hexadecimal digits behind it, as rendering joins them.
    std::size_t start = dollar;
    for (;;) {
        std::size_t word = start;
        while (word > 0 && IsWordChar(text[word - 1]))
            --word;
        if (word == start)
            break;
        start = word;
        std::size_t sign = start;
        while (sign > 0 && blank(text[sign - 1]))
            --sign;
        if (sign == 0 || text[sign - 1] != Char('$'))
            break;
        start = sign - 1;
    }
    std::size_t i = start;
    while (i < dollar) {
        std::size_t from = i;
        while (i < dollar && blank(text[i]))
            ++i;
        if (text[i] == Char('$')) {
            if (i == dollar)
                return false;
            std::size_t digits = i + 1;
            while (digits < dollar && blank(text[digits]))
                ++digits;
            bool hex = IsHexDigitChar(text[digits]);
            i = hex ? digits : i + 1;
            if (hex)
                while (i < dollar && IsWordChar(text[i]))
                    ++i;
        } else {
            bool name = !IsDigitChar(text[i]) && (i == 0 || text[i - 1] != Char('.')) &&
                        !IsPseudoTypeAt(text, i);
            while (i < dollar && IsWordChar(text[i]))
                ++i;
            if (i == dollar)
                return name;
            if (name && text[i] == Char('$'))
                ++i; // its "$"
        }
        if (i == from)
            return false;
    }
    return false;
}

// Whether the letter at e ends the mantissa of a decimal number: digits, a
// fraction ("1.5e", ".5e", "1.e"), not inside a name, not behind a "$"
// that makes it hexadecimal ("$1E"; a "$" that ends a name, as in "a$1e",
// does not), and not the digits of an exponent before ("1E-1.e", where the
// number ends before the "."; a few exponents in a row are told apart).
template <typename Char>
constexpr bool EndsDecimalMantissa(std::basic_string_view<Char> text, std::size_t e,
                                   int depth = 0) {
    std::size_t start = e;
    while (start > 0 && IsWordChar(text[start - 1]))
        --start;
    if (!IsDigitChar(text[start])) {
        if (start != e || start < 2 || text[start - 1] != Char('.'))
            return false;
        std::size_t whole = start - 1;
        while (whole > 0 && IsWordChar(text[whole - 1]))
            --whole;
        if (whole == start - 1 || !IsDigitChar(text[whole]))
            return false;
        start = whole;
    }
    if (start >= 3 && (text[start - 1] == Char('+') || text[start - 1] == Char('-')) &&
        (text[start - 2] == Char('e') || text[start - 2] == Char('E')) && depth < 8 &&
        EndsDecimalMantissa(text, start - 2, depth + 1))
        return false;
    return start == 0 || text[start - 1] != Char('$') || DollarEndsName(text, start - 1);
}

// "1e-" or ".5E+": the sign of a decimal exponent ends the text.
template <typename Char> constexpr bool EndsWithExponentSign(std::basic_string_view<Char> text) {
    std::size_t n = text.size();
    if (n < 3 || (text[n - 1] != Char('+') && text[n - 1] != Char('-')) ||
        (text[n - 2] != Char('e') && text[n - 2] != Char('E')))
        return false;
    return EndsDecimalMantissa(text, n - 2);
}

// A number that ends with "e" or "E": a sign and a digit behind it would
// make an exponent.
template <typename Char> constexpr bool EndsWithExponentLetter(std::basic_string_view<Char> text) {
    std::size_t n = text.size();
    if (n < 2 || (text[n - 1] != Char('e') && text[n - 1] != Char('E')))
        return false;
    return EndsDecimalMantissa(text, n - 1);
}

// ".p-": a pseudo-type would follow.
template <typename Char> constexpr bool EndsWithPseudoTypeDash(std::basic_string_view<Char> text) {
    std::size_t n = text.size();
    return n >= 3 && text[n - 1] == Char('-') && (text[n - 2] | 0x20) == Char('p') &&
           text[n - 3] == Char('.');
}

} // namespace detail

// Whether before and after, written side by side, would read as one unit
// where a blank between them reads as two: words, a name and its "$", type
// suffix, field or label colon or a "#" behind it, "#", "." and "::" before a name, "::", the
// two-character comparisons and shifts, the sign of an exponent or of a
// pseudo-type. A blank that stands there stays, and none is put in.
template <typename Char>
constexpr bool StayApart(std::basic_string_view<Char> before, std::basic_string_view<Char> after) {
    if (before.empty() || after.empty())
        return false;
    Char a = before.back();
    Char b = after.front();
    if (a == Char(' ') || b == Char(' '))
        return false;
    bool wordA = IsWordChar(a);
    bool wordB = IsWordChar(b);
    if (wordA) {
        if (wordB || b == Char('$') || b == Char('.') || b == Char('\\') || b == Char(':') ||
            b == Char('#'))
            return true;
        return (b == Char('+') || b == Char('-')) && after.size() > 1 && after[1] >= Char('0') &&
               after[1] <= Char('9') && detail::EndsWithExponentLetter(before);
    }
    if (wordB) {
        bool scope = a == Char(':') && before.size() > 1 && before[before.size() - 2] == Char(':');
        if (a == Char('#') || a == Char('.') || scope)
            return true;
        if (a == Char('$'))
            return b >= Char('0') && b <= Char('9');
        return (a == Char('+') || a == Char('-')) &&
               (detail::EndsWithExponentSign(before) || detail::EndsWithPseudoTypeDash(before));
    }
    if (a == Char('$'))
        return b == Char('\\');
    if (a == Char(':'))
        return b == Char(':') || b == Char('*');
    return detail::IsComparisonChar(a) && detail::IsComparisonChar(b);
}

namespace detail {

// The classes of ASCII characters that StayApart tells apart when it reads
// one character on either side; every character of the last class (NUL
// among them) stays apart from nothing, on either side.
inline constexpr std::u16string_view ApartClassChars[] = {
    u" ", u"0123456789", u"eE", u"$", u".", u"\\", u":", u"#", u"+", u"-", u"*", u"<", u">", u"="};
inline constexpr std::uint8_t WordApartClass = 14;
inline constexpr std::uint8_t OtherApartClass = 15;

inline constexpr std::array<std::uint8_t, 128> ApartClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char16_t c = 0; c < 128; ++c) {
        classes[c] = IsWordChar(c) ? WordApartClass : OtherApartClass;
        for (std::uint8_t k = 0; k < std::size(ApartClassChars); ++k)
            if (ApartClassChars[k].find(c) != std::u16string_view::npos)
                classes[c] = k;
    }
    return classes;
}();

} // namespace detail

// StayApart as the last character before a cut and the first behind it tell
// it: Ask where more of either side counts (a sign behind "e" or "E", a word
// behind ":", "+" or "-") or either character is beyond ASCII. NUL stands
// for an empty side.
enum class PairApart : std::uint8_t { No = 0, Yes = 1, Ask = 2 };

inline constexpr std::array<PairApart, 256> PairApartByClasses = [] {
    auto example = [](std::uint8_t k) -> char16_t {
        if (k < std::size(detail::ApartClassChars))
            return detail::ApartClassChars[k][0];
        return k == detail::WordApartClass ? u'a' : u'\0';
    };
    std::array<PairApart, 256> answers{};
    for (std::uint8_t i = 0; i < 16; ++i) {
        for (std::uint8_t j = 0; j < 16; ++j) {
            char16_t a = example(i);
            char16_t b = example(j);
            bool sign = b == u'+' || b == u'-';
            bool more = ((a == u'e' || a == u'E') && sign) ||
                        (IsWordChar(b) && (a == u':' || a == u'+' || a == u'-'));
            bool apart = StayApart(std::u16string_view(&a, 1), std::u16string_view(&b, 1));
            answers[i << 4 | j] = more ? PairApart::Ask : apart ? PairApart::Yes : PairApart::No;
        }
    }
    return answers;
}();

template <typename Char> constexpr PairApart StayApartByPair(Char a, Char b) {
    std::uint32_t ua = CodeUnit(a);
    std::uint32_t ub = CodeUnit(b);
    if ((ua | ub) >= 128)
        return PairApart::Ask;
    return PairApartByClasses[detail::ApartClasses[ua] << 4 | detail::ApartClasses[ub]];
}

} // namespace alinor
