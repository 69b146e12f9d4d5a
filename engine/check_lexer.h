#pragma once
// The safety check's own PureBasic lexer, kept apart from the engine's line
// analysis so that the two can disagree only by a refusal. It cuts the code
// of one line into the tokens the compiler reads: names with their "$",
// "#" constants, "*" pointers, field-access chains, "Module::" scopes, type
// suffixes and pseudo-types, numbers with exponents, hexadecimal numbers,
// the two-character operators and labels. Blanks between tokens do not
// count; a blank that cuts a token does. The digits of a binary number are
// read as those of any number behind the "%": the two readings group them
// apart only where an exponent follows, which no program holds.

#include <cstdint>
#include <string>
#include <string_view>

namespace alinor {

// The tokens in order, each followed by one blank: no token holds a blank,
// so two lists are equal exactly when their texts are.
template <typename Char> struct CheckTokens {
    std::basic_string<Char> Chars;

    void Clear() { Chars.clear(); }
    bool operator==(const CheckTokens&) const = default;
};

// Lexes the code of one line, run by run: the code between literals, with
// each literal in its place. Works on UTF-16 code units and equally on the
// bytes of an 8-bit or UTF-8 text, since every rule is about ASCII.
template <typename Char> class CheckLexer {
public:
    using Text = std::basic_string_view<Char>;

    explicit CheckLexer(CheckTokens<Char>& out) : out_(out) {}

    void Code(Text run);
    void Literal(Char quote);

private:
    enum class Previous : std::uint8_t { Nothing, Operand, Name, Closer, Other };

    Char At(std::size_t i) const { return i < run_.size() ? run_[i] : Char(0); }
    std::size_t WordEnd(std::size_t i) const;
    std::size_t SuffixEnd(std::size_t dot) const;
    std::size_t FieldChainEnd(std::size_t i) const;
    std::size_t PrefixedEnd(std::size_t prefix) const;
    bool PreviousIsOperand() const;
    void AppendChars(std::size_t begin);
    void Emit(std::size_t begin, Previous kind);
    void AppendToLast(std::size_t begin);
    void Name(std::size_t begin);
    void Number();
    void Other();

    CheckTokens<Char>& out_;
    Text run_;
    std::size_t at_ = 0;
    Previous previous_ = Previous::Nothing;
    Text previousName_;
};

extern template class CheckLexer<char>;
extern template class CheckLexer<char16_t>;

} // namespace alinor
