#include "engine/check_lexer.h"

#include <array>
#include <type_traits>

#include "engine/reserved_words.h"

namespace alinor {
namespace {

template <typename Char> std::uint32_t Unit(Char c) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

enum CharClass : std::uint16_t {
    Blank = 1,
    Digit = 2,
    Letter = 4,
    HexDigit = 8,
    Joining = 16,      // may join what follows: a scope, suffix, field, prefix or pair
    PartStart = 32,    // may begin a literal or a comment
    AfterWord = 64,    // joins a word before it: "$", ".", "\\" or "#"
    MayJoinNext = 128, // other than a word character, may join what follows blanks
    SignOrColon = 256, // may join a word before it in some places
    PairEnd = 512,     // may end a pair: "<", ">", "=" or ":"
    Comparison = 1024, // "<", ">" or "=", which begin a pair with a pair's end only
    LineEnd = 2048,    // CR or LF, which ends a line
};

// The classes of the first 256 units; every unit from 0x80 on is a letter.
constexpr std::array<std::uint16_t, 256> CharClasses = [] {
    std::array<std::uint16_t, 256> classes{};
    for (std::uint32_t u = 0; u < 256; ++u) {
        std::uint32_t lower = u | 0x20;
        bool digit = u >= '0' && u <= '9';
        classes[u] = static_cast<std::uint16_t>(
            (u == ' ' || u == '\t' ? Blank : 0) | (digit ? Digit : 0) |
            ((lower >= 'a' && lower <= 'z') || u == '_' || u >= 0x80 ? Letter : 0) |
            (digit || (lower >= 'a' && lower <= 'f') ? HexDigit : 0));
    }
    for (char c : {':', '$', '.', '\\', '*', '<', '>', '='})
        classes[static_cast<unsigned char>(c)] |= Joining;
    for (char c : {'"', '\'', ';'})
        classes[static_cast<unsigned char>(c)] |= PartStart;
    for (char c : {'$', '.', '\\', '#'})
        classes[static_cast<unsigned char>(c)] |= AfterWord;
    for (char c : {'$', '#', '.', '~', '<', '>', '=', ':', '*', '+', '-'})
        classes[static_cast<unsigned char>(c)] |= MayJoinNext;
    for (char c : {':', '+', '-'})
        classes[static_cast<unsigned char>(c)] |= SignOrColon;
    for (char c : {'<', '>', '=', ':'})
        classes[static_cast<unsigned char>(c)] |= PairEnd;
    for (char c : {'<', '>', '='})
        classes[static_cast<unsigned char>(c)] |= Comparison;
    for (char c : {'\r', '\n'})
        classes[static_cast<unsigned char>(c)] |= LineEnd;
    return classes;
}();

template <typename Char> std::uint16_t ClassOf(Char c) {
    std::uint32_t u = Unit(c);
    return u < CharClasses.size() ? CharClasses[u] : std::uint16_t(Letter);
}

template <typename Char> bool IsBlank(Char c) {
    return ClassOf(c) & Blank;
}

template <typename Char> bool IsDigit(Char c) {
    return ClassOf(c) & Digit;
}

template <typename Char> bool IsLetter(Char c) {
    return ClassOf(c) & Letter;
}

template <typename Char> bool IsNameChar(Char c) {
    return ClassOf(c) & (Letter | Digit);
}

template <typename Char> bool IsHexDigit(Char c) {
    return ClassOf(c) & HexDigit;
}

template <typename Char> bool IsJoining(Char c) {
    return ClassOf(c) & Joining;
}

template <typename Char> char Lower(Char c) {
    std::uint32_t u = Unit(c);
    return static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
}

constexpr std::string_view PseudoTypes[] = {"ascii", "utf8", "unicode", "bstr", "variant"};

template <typename Char>
bool EqualsLower(std::basic_string_view<Char> text, std::string_view word) {
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != word[i])
            return false;
    return true;
}

// Whether an exponent's or a pseudo-type's sign may follow x, with p before it.
template <typename Char> bool SignMayJoin(Char p, Char x) {
    return (Lower(x) == 'e' && (IsDigit(p) || p == Char('.'))) ||
           (Lower(x) == 'p' && p == Char('.'));
}

// A run of blanks in code: the line written up to it, and the code behind it.
template <typename Char> struct BlankRun {
    const Char* Line;
    const Char* Written;
    const Char* Next;
    const Char* End;

    // The n-th character before the blanks, counting back from 0.
    Char Before(std::size_t n) const {
        return static_cast<std::size_t>(Written - Line) > n ? *(Written - 1 - n) : Char(0);
    }
    Char After(std::size_t n) const {
        return static_cast<std::size_t>(End - Next) > n ? Next[n] : Char(0);
    }
    // Whether the word before the blanks starts the line: only the line's
    // first token may be a label.
    bool WordStartsLine() const {
        const Char* word = Written;
        while (word > Line && IsNameChar(word[-1]))
            --word;
        return word == Line;
    }
};

// Whether the lexer may read other tokens once the blanks are gone. Blanks
// count between two word characters, and where they keep apart what would
// join: a word and the scope, "$", suffix, field, label or constant behind
// it; an exponent or a pseudo-type and its sign; a "#" or "." and what
// follows; the two halves of a pair; a scope and its pointer; a "~" and its
// string. Behind a "*", "$" or "\\" prefix the lexer passes over blanks itself.
template <typename Char>
[[gnu::always_inline]] inline bool BlanksMayCount(const BlankRun<Char>& run) {
    auto pairs = [](Char c) {
        return c == Char('<') || c == Char('>') || c == Char('=') || c == Char(':');
    };
    Char x = run.Before(0);
    Char y = run.After(0);
    if (IsNameChar(x) || x == Char('$')) {
        if (y == Char(':'))
            return run.After(1) == Char(':') || run.WordStartsLine();
        return IsNameChar(y) || y == Char('$') || y == Char('.') || y == Char('\\') ||
               y == Char('#') ||
               ((y == Char('+') || y == Char('-')) && SignMayJoin(run.Before(1), x));
    }
    switch (Unit(x)) {
    case '#':
    case '.':
    case '~':
        return true;
    case '<':
    case '>':
    case '=':
        return pairs(y);
    case ':':
        return run.Before(1) == Char(':') || pairs(y);
    case '*':
        return run.Before(1) == Char(':');
    case '+':
    case '-':
        return SignMayJoin(run.Before(2), run.Before(1));
    default:
        return false;
    }
}

// What BlanksMayCount tells, at once for most runs: blanks behind what
// joins nothing, behind a word character, and behind the first half of a
// comparison pair. Some characters are written before the blanks.
template <typename Char> [[gnu::always_inline]] inline bool BlanksCount(const BlankRun<Char>& run) {
    std::uint16_t before = ClassOf(run.Written[-1]);
    if (!(before & (Letter | Digit | MayJoinNext)))
        return false;
    if (before & (Letter | Digit)) {
        std::uint16_t after = ClassOf(run.After(0));
        if (after & (Letter | Digit | AfterWord))
            return true;
        if (!(after & SignOrColon))
            return false;
    } else if (before & Comparison) {
        return ClassOf(run.After(0)) & PairEnd;
    }
    return BlanksMayCount(run);
}

// WriteSpareCode, testing for the line's end where Tested; else the CR or
// LF behind the line stops every loop. Each way is a function of its own,
// with the blank rule inline.
template <bool Tested, typename Char>
[[gnu::noinline]] std::size_t WriteSpare(std::basic_string_view<Char> line, std::size_t from,
                                         const Char* written, Char*& out) {
    const Char* in = line.data() + from;
    const Char* end = line.data() + line.size();
    auto within = [end](const Char* at) { return !Tested || at < end; };
    Char* to = out; // kept in a register, not written through out each time
    if (within(in) && !IsBlank(*in))
        *to++ = *in++;
    while (within(in)) {
        Char c = *in;
        if (!(ClassOf(c) & (Blank | PartStart | LineEnd))) {
            *to++ = c;
            ++in;
            continue;
        }
        if (!IsBlank(c))
            break;
        while (within(++in) && IsBlank(*in)) {
        }
        // A quote, a ";" or the line's end behind the blanks counts as the
        // end of the code would: as no character that may join.
        if (to > written && BlanksCount(BlankRun<Char>{written, to, in, end}))
            *to++ = Char(' ');
    }
    out = to;
    return static_cast<std::size_t>(in - line.data());
}

} // namespace

template <typename Char>
std::size_t WriteSpareCode(std::basic_string_view<Char> line, std::size_t from, const Char* written,
                           Char*& out, bool lineEndBehind) {
    if (!lineEndBehind) [[unlikely]]
        return WriteSpare<true>(line, from, written, out);
    return WriteSpare<false>(line, from, written, out);
}

template <typename Char> void CheckBuffer<Char>::Grow(std::size_t size) {
    std::size_t capacity = std::max(size, 2 * capacity_);
    std::unique_ptr<Char[]> data(new Char[capacity]);
    std::copy(data_.get(), data_.get() + size_, data.get());
    data_ = std::move(data);
    capacity_ = capacity;
}

template <typename Char> std::size_t CheckLexer<Char>::WordEnd(std::size_t i) const {
    while (i < run_.size() && IsNameChar(run_[i]))
        ++i;
    return i;
}

// A "." and a type name behind a name; ".p-ascii" and its kin are one suffix.
template <typename Char> std::size_t CheckLexer<Char>::SuffixEnd(std::size_t dot) const {
    std::size_t end = WordEnd(dot + 1);
    if (!EqualsLower(Slice(dot + 1, end), "p") || At(end) != Char('-'))
        return end;
    std::size_t pseudoEnd = WordEnd(end + 1);
    for (std::string_view name : PseudoTypes)
        if (EqualsLower(Slice(end + 1, pseudoEnd), name))
            return pseudoEnd;
    return end;
}

// "\" and a field name (blanks between allowed) with its "$", repeated.
template <typename Char> std::size_t CheckLexer<Char>::FieldChainEnd(std::size_t i) const {
    while (At(i) == Char('\\')) {
        std::size_t name = i + 1;
        while (IsBlank(At(name)))
            ++name;
        if (!IsLetter(At(name)))
            break;
        i = WordEnd(name);
        if (At(i) == Char('$'))
            ++i;
    }
    return i;
}

template <typename Char> bool CheckLexer<Char>::PreviousIsOperand() const {
    switch (previous_) {
    case Previous::Operand:
    case Previous::Closer:
        return true;
    case Previous::Name:
        return !IsReservedWord(previousName_);
    default:
        return false;
    }
}

// Where the token that starts at begin goes: behind the tab or blank that
// parts it from the token before in this code, a blank when blanks part the
// two and both meet at word characters. A token holds blanks only behind a
// "*", "$" or "\\", so no other blanks part two word characters.
template <typename Char> inline Char* CheckLexer<Char>::TokenStart(std::size_t begin) {
    Char* code = code_.End();
    if (code_.Size() > codeBegin_)
        *code++ = IsBlank(run_[begin - 1]) && IsNameChar(code_.Back()) && IsNameChar(run_[begin])
                      ? Char(' ')
                      : Char('\t');
    return code;
}

// The token from begin to at_, without its blanks.
template <typename Char> inline void CheckLexer<Char>::Write(std::size_t begin) {
    Copy(begin, TokenStart(begin));
}

template <typename Char> inline void CheckLexer<Char>::Copy(std::size_t begin, Char* code) {
    Text run = run_;
    std::size_t end = at_;
    for (std::size_t i = begin; i < end; ++i) {
        Char c = run[i];
        *code = c;
        code += !IsBlank(c);
    }
    code_.EndAt(code);
}

template <typename Char> void CheckLexer<Char>::Emit(std::size_t begin, Previous kind) {
    Write(begin);
    previous_ = kind;
}

// A field chain behind a closer belongs to the closer's token.
template <typename Char> void CheckLexer<Char>::AppendToLast(std::size_t begin) {
    Copy(begin, code_.End());
    previous_ = Previous::Operand;
}

// A name from at_ on, as the token that starts at begin (at a "*" for a pointer).
// Name, Number and Other run once a token: inline, they cost no call.
template <typename Char> inline void CheckLexer<Char>::Name(std::size_t begin) {
    bool constant = run_[at_] == Char('#');
    std::size_t wordBegin = constant ? at_ + 1 : at_;
    at_ = WordEnd(wordBegin);
    Text word = Slice(wordBegin, at_);
    previousName_ = word;
    // Without a scope, "$", suffix, field or label behind it, the word is the token.
    if (!IsJoining(At(at_)))
        Emit(begin, constant ? Previous::Operand : Previous::Name);
    else
        JoinedName(begin, wordBegin, constant);
}

// The rest of a name whose word ends at at_, before what may join it.
template <typename Char>
void CheckLexer<Char>::JoinedName(std::size_t begin, std::size_t wordBegin, bool constant) {
    Text word = previousName_;
    bool plain = !constant;
    while (At(at_) == Char(':') && At(at_ + 1) == Char(':')) {
        std::size_t name = At(at_ + 2) == Char('*') ? at_ + 3 : at_ + 2;
        if (!IsLetter(At(name)))
            break;
        plain = false;
        at_ = WordEnd(name);
    }
    if (At(at_) == Char('$')) {
        plain = false;
        ++at_;
    }
    bool suffixed = At(at_) == Char('.') && IsLetter(At(at_ + 1));
    if (suffixed)
        at_ = SuffixEnd(at_);
    // Whether the word is reserved matters only before a "\\" or a ":".
    bool keyword = plain && (At(at_) == Char('\\') || At(at_) == Char(':')) && IsReservedWord(word);
    // Behind a keyword or a type suffix a "\\" is the field of a With block.
    std::size_t chainEnd = keyword || suffixed ? at_ : FieldChainEnd(at_);
    bool label = previous_ == Previous::Nothing && plain && !suffixed && chainEnd == at_ &&
                 begin == wordBegin && At(at_) == Char(':') && At(at_ + 1) != Char(':') && !keyword;
    at_ = label ? at_ + 1 : chainEnd;
    Emit(begin, plain && !label ? Previous::Name : Previous::Operand);
}

// A name or constant from at_ on, written as it is read: most are the word
// alone, and the general way writes the same characters over what is left
// behind the end.
template <typename Char> inline void CheckLexer<Char>::NameHere() {
    Text run = run_;
    std::size_t begin = at_;
    Char* code = TokenStart(begin);
    bool constant = run[begin] == Char('#');
    // A letter follows a "#", and every letter is a name character.
    std::size_t i = begin;
    do
        *code++ = run[i++];
    while (i < run.size() && IsNameChar(run[i]));
    std::size_t wordBegin = constant ? begin + 1 : begin;
    at_ = i;
    previousName_ = Slice(wordBegin, i);
    if (IsJoining(At(i))) {
        JoinedName(begin, wordBegin, constant);
        return;
    }
    code_.EndAt(code);
    previous_ = constant ? Previous::Operand : Previous::Name;
}

// Digits, a fraction, a signed exponent, and any letters that follow.
template <typename Char> inline void CheckLexer<Char>::Number() {
    std::size_t begin = at_;
    while (IsDigit(At(at_)))
        ++at_;
    if (At(at_) == Char('.')) {
        ++at_;
        while (IsDigit(At(at_)))
            ++at_;
    }
    if (Lower(At(at_)) == 'e' && (At(at_ + 1) == Char('+') || At(at_ + 1) == Char('-')) &&
        IsDigit(At(at_ + 2)))
        at_ += 2;
    at_ = WordEnd(at_);
    Emit(begin, Previous::Operand);
}

// Behind a prefix that makes a token with what follows, blanks do not count:
// "* p" where a value is expected is the pointer *p.
template <typename Char> std::size_t CheckLexer<Char>::PrefixedEnd(std::size_t prefix) const {
    std::size_t i = prefix + 1;
    while (IsBlank(At(i)))
        ++i;
    Char c = run_[prefix];
    if (c == Char('*') && IsLetter(At(i)) && !PreviousIsOperand())
        return i;
    if (c == Char('$') && IsHexDigit(At(i)))
        return i;
    return 0;
}

template <typename Char> inline void CheckLexer<Char>::Other() {
    std::size_t begin = at_;
    Char c = run_[at_];
    // Most operators are one character that joins nothing.
    if (!IsJoining(c)) {
        ++at_;
        Char* code = TokenStart(begin);
        *code++ = c;
        code_.EndAt(code);
        previous_ = c == Char(')') || c == Char(']') ? Previous::Closer : Previous::Other;
    } else {
        JoiningOperator(begin, c);
    }
}

// An operator from begin on, whose first character c may join what follows.
template <typename Char> void CheckLexer<Char>::JoiningOperator(std::size_t begin, Char c) {
    // Only "*" and "$" may be prefixes, only "\\" a field.
    if (std::size_t operand = c == Char('*') || c == Char('$') ? PrefixedEnd(at_) : 0) {
        at_ = operand;
        if (c == Char('*')) {
            Name(begin);
            previous_ = Previous::Operand;
            return;
        }
        at_ = WordEnd(at_);
        Emit(begin, Previous::Operand);
        return;
    }
    if (std::size_t chainEnd = c == Char('\\') ? FieldChainEnd(at_) : at_; chainEnd > at_) {
        at_ = chainEnd;
        if (previous_ == Previous::Closer)
            AppendToLast(begin);
        else
            Emit(begin, Previous::Operand);
        return;
    }
    Char next = At(at_ + 1);
    bool pair = (c == Char(':') && next == Char(':')) ||
                (c == Char('<') && (next == Char('=') || next == Char('>') || next == Char('<'))) ||
                (c == Char('>') && (next == Char('=') || next == Char('>'))) ||
                (c == Char('=') && (next == Char('<') || next == Char('>')));
    at_ += pair ? 2 : 1;
    Emit(begin, Previous::Other); // a closer joins nothing
}

template <typename Char> void CheckLexer<Char>::Code(Text run) {
    run_ = run;
    at_ = 0;
    codeBegin_ = code_.Size();
    // Every token holds at least one of the run's characters and is written
    // with at most one character before.
    code_.Reserve(code_.Size() + 2 * run.size());
    while (at_ < run_.size()) {
        Char c = run_[at_];
        Char next = At(at_ + 1);
        if (IsBlank(c))
            ++at_;
        else if (IsLetter(c) ||
                 (c == Char('#') && IsLetter(next) && !(at_ > 0 && IsNameChar(run_[at_ - 1]))))
            NameHere();
        else if (IsDigit(c) || (c == Char('.') && IsDigit(next)))
            Number();
        else if (c == Char('.') && IsLetter(next)) {
            std::size_t begin = at_;
            at_ = SuffixEnd(at_);
            Emit(begin, Previous::Other);
        } else
            Other();
    }
    run_ = {};
}

template <typename Char> void CheckLexer<Char>::Literal() {
    previous_ = Previous::Operand;
}

template class CheckBuffer<char>;
template class CheckBuffer<char16_t>;
template class CheckLexer<char>;
template class CheckLexer<char16_t>;
template std::size_t WriteSpareCode(std::string_view, std::size_t, const char*, char*&, bool);
template std::size_t WriteSpareCode(std::u16string_view, std::size_t, const char16_t*, char16_t*&,
                                    bool);

} // namespace alinor
