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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

namespace alinor {

// Characters written back to back. The room for a whole line is made
// before it is read, so that a write costs a comparison and a store.
template <typename Char> class CheckBuffer {
public:
    using Text = std::basic_string_view<Char>;

    void Clear() { size_ = 0; }
    void Reserve(std::size_t size) {
        if (size > capacity_)
            Grow(size);
    }
    void Put(Char c) {
        if (size_ == capacity_)
            Grow(size_ + 1);
        data_[size_++] = c;
    }
    void Append(Text text) {
        if (text.size() > capacity_ - size_)
            Grow(size_ + text.size());
        std::copy(text.begin(), text.end(), data_.get() + size_);
        size_ += text.size();
    }
    // Where the next character goes, within room reserved before; the
    // characters written from there on count once EndAt marks their end.
    Char* End() { return data_.get() + size_; }
    void EndAt(const Char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    std::size_t Size() const { return size_; }
    Char Back() const { return data_[size_ - 1]; }
    Text View() const { return Text(data_.get(), size_); }
    bool operator==(const CheckBuffer& other) const { return View() == other.View(); }

private:
    void Grow(std::size_t size); // out of line: the writes above stay small

    std::unique_ptr<Char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Lexes the code of one line, run by run: the code between literals, with
// each literal in its place. Works on UTF-16 code units and equally on the
// bytes of an 8-bit or UTF-8 text, since every rule is about ASCII.
template <typename Char> class CheckLexer {
public:
    using Text = std::basic_string_view<Char>;

    // Writes the tokens of the code to code, without their blanks, one tab
    // or blank between two: a blank where blanks part two word characters.
    // No token holds either, so the code's characters and its tokens are
    // both read back from what is written.
    explicit CheckLexer(CheckBuffer<Char>& code) : code_(code) {}

    void Code(Text run);
    void Literal();

private:
    enum class Previous : std::uint8_t { Nothing, Operand, Name, Closer, Other };

    Char At(std::size_t i) const { return i < run_.size() ? run_[i] : Char(0); }
    // The run from begin to end, both within it.
    Text Slice(std::size_t begin, std::size_t end) const {
        return Text(run_.data() + begin, end - begin);
    }
    std::size_t WordEnd(std::size_t i) const;
    std::size_t SuffixEnd(std::size_t dot) const;
    std::size_t FieldChainEnd(std::size_t i) const;
    std::size_t PrefixedEnd(std::size_t prefix) const;
    bool PreviousIsOperand() const;
    Char* TokenStart(std::size_t begin);
    void Write(std::size_t begin);
    void Emit(std::size_t begin, Previous kind);
    void AppendToLast(std::size_t begin);
    void Copy(std::size_t begin, Char* code);
    void Name(std::size_t begin);
    void NameHere();
    void JoinedName(std::size_t begin, std::size_t wordBegin, bool constant);
    void Number();
    void Other();
    void JoiningOperator(std::size_t begin, Char c);

    CheckBuffer<Char>& code_;
    std::size_t codeBegin_ = 0; // where the code of this run starts in code_
    Text run_;
    std::size_t at_ = 0;
    Previous previous_ = Previous::Nothing;
    Text previousName_;
};

// Writes the code of a line from from on, up to the next '"', "'" or ";"
// behind it or the line's end, whose index it returns, at out and moves
// out past it: as it stands but for its blanks. A run of blanks goes where
// taking it away leaves the lexer reading the same tokens, and becomes one
// blank elsewhere; so two codes written the same read the same tokens. The
// line written so far starts at written, and the room is made before.
// Where lineEndBehind, the CR or LF behind the line is read as its end.
template <typename Char>
std::size_t WriteSpareCode(std::basic_string_view<Char> line, std::size_t from, const Char* written,
                           Char*& out, bool lineEndBehind);

extern template class CheckBuffer<char>;
extern template class CheckBuffer<char16_t>;
extern template class CheckLexer<char>;
extern template class CheckLexer<char16_t>;
extern template std::size_t WriteSpareCode(std::string_view, std::size_t, const char*, char*&,
                                           bool);
extern template std::size_t WriteSpareCode(std::u16string_view, std::size_t, const char16_t*,
                                           char16_t*&, bool);

} // namespace alinor
