#include "engine/lexical_units.h"

#include <iterator>
#include <unordered_set>

#include "config/lower_case.h"
#include "config/syntax_tables.h"
#include "engine/reserved_words.h"
#include "engine/word_chars.h"

namespace alinor {
namespace {

// What the language itself says of a word, from the built-in tables: the
// units come from the language, so an edited table cannot split one.
class LanguageWords {
public:
    LanguageWords() : tables_(BuiltinSyntaxTables()) {
        for (const auto* table : {&tables_.KeywordTable, &tables_.OperatorTable})
            for (const std::u16string& word : *table)
                statements_.insert(word);
        for (const DirectiveEntry& entry : tables_.DirectiveTable)
            statements_.insert(entry.Keyword);
        for (const auto* table : {&tables_.IndentAfterTable, &tables_.IndentBeforeTable})
            for (const IndentEntry& entry : *table)
                if (!entry.NeedsParen)
                    statements_.insert(entry.Keyword);
    }

    // A word that begins a statement: with a colon behind it, it is no label.
    template <typename Char> bool IsStatement(std::basic_string_view<Char> word) const {
        char16_t lower[32];
        if (word.size() > std::size(lower))
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            auto c = static_cast<char16_t>(CodeUnit(word[i]));
            if (c >= 0x80)
                return false;
            lower[i] = LowerAscii(c);
        }
        return statements_.contains(std::u16string_view(lower, word.size()));
    }

private:
    SyntaxTables tables_;
    std::unordered_set<std::u16string_view> statements_;
};

const LanguageWords& Language() {
    static const LanguageWords words;
    return words;
}

using detail::IsBlankOrTab;

template <typename Char> bool IsDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

template <typename Char> bool IsNameStart(Char c) {
    return IsWordChar(c) && !IsDigit(c);
}

// The first position from position i on at which the code holds anything
// that shows a unit beyond plain names and numbers, or its size.
template <typename Char>
std::size_t NextUnitMark(std::basic_string_view<Char> code, bool beginsLine, std::size_t i) {
    for (std::size_t n = code.size();; ++i) {
        while (i < n && !MayMarkUnit(code[i]))
            ++i;
        if (i == n || IsUnitMarkAt(code, i, beginsLine))
            return i;
    }
}

template <typename Char> class UnitScanner {
public:
    UnitScanner(std::basic_string_view<Char> code, bool beginsLine, std::vector<LexicalUnit>& units)
        : code_(code), beginsLine_(beginsLine), units_(units) {
        if (beginsLine) {
            lineStart_ = 0;
            while (lineStart_ < code_.size() && IsBlankOrTab(code_[lineStart_]))
                ++lineStart_;
        }
    }

    // Scans the code whose first unit mark is at position mark. No unit
    // ends before a mark, and only a field holds a blank, behind its "\\"
    // (a mark): from where the scan stands, it finds nothing before the
    // last blank before the next mark, and steps on the character behind
    // it, where it goes on. Behind the last mark it finds nothing.
    void Scan(std::size_t mark) {
        while (mark < code_.size()) {
            std::size_t from = mark;
            while (from > at_ && !IsBlankOrTab(code_[from - 1]))
                --from;
            at_ = from;
            while (at_ <= mark)
                Step();
            mark = NextUnitMark(code_, beginsLine_, at_);
        }
    }

private:
    static constexpr std::size_t npos = std::basic_string_view<Char>::npos;

    Char At(std::size_t i) const { return i < code_.size() ? code_[i] : Char(0); }
    bool AfterWord(std::size_t i) const { return i > 0 && IsWordChar(code_[i - 1]); }

    std::size_t WordEnd(std::size_t i) const {
        while (i < code_.size() && IsWordChar(code_[i]))
            ++i;
        return i;
    }

    void Add(std::size_t begin, std::size_t end, PieceKind kind, bool setApart = false) {
        // A pointer or a With field begins a token as its "*" or "\\" would,
        // set apart by analysis.
        bool prefix = code_[begin] == Char('*') || code_[begin] == Char('\\');
        units_.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), kind,
                          setApart, setApart || prefix});
        at_ = end;
    }

    void Step() {
        Char c = code_[at_];
        switch (c) {
        case Char('='):
            if (TryComparison())
                return;
            break;
        case Char('\\'):
            if (TryField())
                return;
            break;
        case Char('.'):
            if (TryPseudoType())
                return;
            if (IsDigit(At(at_ + 1)) && !IsFractionDot(at_)) {
                Number();
                return;
            }
            break;
        case Char('#'):
            if (IsNameStart(At(at_ + 1)) && !AfterWord(at_)) {
                Name(at_);
                return;
            }
            break;
        case Char('*'):
            if (IsPrefixOfName()) {
                ++at_;
                Name(at_ - 1);
                return;
            }
            break;
        default:
            if (IsWordChar(c) && !AfterWord(at_)) {
                if (IsDigit(c))
                    Number();
                else
                    Name(at_);
                return;
            }
        }
        ++at_;
    }

    // A pointer "*p". A "*" written right behind a value multiplies; with a
    // blank before it, it may be the pointer of a word the tables do not
    // know (Swap *a, *b), and stays.
    bool IsPrefixOfName() const {
        if (code_[at_] != Char('*') || !IsNameStart(At(at_ + 1)))
            return false;
        if (at_ == 0)
            return beginsLine_;
        Char before = code_[at_ - 1];
        return !IsWordChar(before) && before != Char(')') && before != Char(']') &&
               before != Char('$');
    }

    // "=<" and "=>", unless the "=" ends "<=" or ">=" (a "<" that ends a
    // comparison of its own does not count).
    bool TryComparison() {
        if (code_[at_] != Char('=') || (At(at_ + 1) != Char('<') && At(at_ + 1) != Char('>')))
            return false;
        bool behindComparison = !units_.empty() && units_.back().End == at_ &&
                                units_.back().Kind == PieceKind::Comparison;
        if (at_ > 0 && (code_[at_ - 1] == Char('<') || code_[at_ - 1] == Char('>')) &&
            !behindComparison)
            return false;
        Add(at_, at_ + 2, PieceKind::Comparison, true);
        return true;
    }

    // "\" and a name, each with blanks between allowed, as long as they follow.
    std::size_t FieldChainEnd(std::size_t i) const {
        while (At(i) == Char('\\')) {
            std::size_t name = i + 1;
            while (IsBlankOrTab(At(name)))
                ++name;
            if (!IsNameStart(At(name)))
                break;
            i = WordEnd(name);
            if (At(i) == Char('$'))
                ++i;
        }
        return i;
    }

    // A field behind ")" or "]" belongs to it; any other is a field of a With
    // block, a token of its own.
    bool TryField() {
        if (code_[at_] != Char('\\'))
            return false;
        std::size_t end = FieldChainEnd(at_);
        if (end == at_)
            return false;
        bool behindBracket =
            at_ > 0 && (code_[at_ - 1] == Char(')') || code_[at_ - 1] == Char(']'));
        if (behindBracket)
            Add(at_, end, PieceKind::FieldAccess);
        else
            Add(at_, end, PieceKind::Unit);
        return true;
    }

    // ".p-ascii" and its kin.
    bool TryPseudoType() {
        std::size_t name = at_ + 3;
        if (name > code_.size() || !detail::IsPseudoTypeAt(code_, name))
            return false;
        Add(at_, WordEnd(name), PieceKind::Unit);
        return true;
    }

    // Digits with an optional fraction; a unit only with a signed exponent.
    // Behind a "$" that no name took the digits are hexadecimal: "$1E-5" is
    // "$1E" minus 5, and a "." behind them begins a number of its own.
    void Number() {
        if (code_[at_] != Char('.') && IsHexBehindDollar(at_)) {
            at_ = WordEnd(at_);
            return;
        }
        std::size_t i = at_;
        while (IsDigit(At(i)))
            ++i;
        if (At(i) == Char('.')) {
            ++i;
            while (IsDigit(At(i)))
                ++i;
        }
        Char e = LowerAscii(At(i));
        if (e == Char('e') && (At(i + 1) == Char('+') || At(i + 1) == Char('-')) &&
            IsDigit(At(i + 2))) {
            Add(at_, WordEnd(i + 2), PieceKind::Unit);
            return;
        }
        at_ = WordEnd(i);
    }

    // Whether the "." at dot ends the whole part of a decimal number ("1.5"),
    // where elsewhere a "." and a digit begin one (".5", "a.5", "$1.5").
    bool IsFractionDot(std::size_t dot) const {
        std::size_t word = dot;
        while (word > 0 && IsDigit(code_[word - 1]))
            --word;
        if (word == dot || (word > 0 && IsWordChar(code_[word - 1])))
            return false;
        return (word == 0 || code_[word - 1] != Char('.')) && !IsHexBehindDollar(word);
    }

    // Hexadecimal digits behind a "$" that no name took, blanks between allowed.
    bool IsHexBehindDollar(std::size_t word) const {
        std::size_t dollar = word;
        while (dollar > 0 && IsBlankOrTab(code_[dollar - 1]))
            --dollar;
        return dollar > 0 && code_[dollar - 1] == Char('$') &&
               detail::IsHexDigitChar(code_[word]) && !detail::DollarEndsName(code_, dollar - 1);
    }

    // A name from at_ on, as the unit that starts at begin (a "*" before it).
    void Name(std::size_t begin) {
        bool prefixed = begin != at_;
        // Behind a "$" that no name took, hexadecimal digits are a number,
        // also with blanks between (rendering joins them).
        if (!prefixed && IsHexBehindDollar(at_)) {
            at_ = WordEnd(at_);
            return;
        }
        bool constant = code_[at_] == Char('#');
        std::size_t wordBegin = constant ? at_ + 1 : at_;
        std::size_t wordEnd = WordEnd(wordBegin);
        std::size_t i = wordEnd;
        Char next = At(i);
        if (!prefixed && !constant && next != Char(':') && next != Char('$') &&
            next != Char('\\')) {
            at_ = i; // a plain name, the most common case
            return;
        }
        // A word behind a dot is a type suffix: a "$" or a "::" behind it
        // belongs to no name.
        bool suffix = wordBegin > 0 && code_[wordBegin - 1] == Char('.');
        bool scoped = false;
        while (!suffix && At(i) == Char(':') && At(i + 1) == Char(':')) {
            std::size_t name = At(i + 2) == Char('*') ? i + 3 : i + 2;
            if (!IsNameStart(At(name)))
                break;
            scoped = true;
            i = WordEnd(name);
        }
        bool typed = At(i) == Char('$') && !suffix;
        if (typed)
            ++i;
        std::basic_string_view<Char> word = code_.substr(wordBegin, wordEnd - wordBegin);
        bool plain = !constant && !scoped && !typed && !prefixed;
        std::size_t chainEnd = i;
        // Behind a reserved word a "\" is the field of a With block.
        if (At(i) == Char('\\') && (!plain || !IsReservedWord(word)))
            chainEnd = FieldChainEnd(i);
        if (plain && chainEnd == i) {
            if (begin == lineStart_ && At(i) == Char(':') && At(i + 1) != Char(':') &&
                !Language().IsStatement(word)) {
                Add(begin, i + 1, PieceKind::Unit, true);
                return;
            }
            at_ = i;
            return;
        }
        bool typedName = typed && !constant && !scoped && !prefixed && chainEnd == i;
        Add(begin, chainEnd, typedName ? PieceKind::TypedName : PieceKind::Unit);
    }

    std::basic_string_view<Char> code_;
    bool beginsLine_;
    std::vector<LexicalUnit>& units_;
    std::size_t at_ = 0;
    std::size_t lineStart_ = npos;
};

} // namespace

template <typename Char>
void FindLexicalUnits(std::basic_string_view<Char> code, bool beginsLine, std::size_t mark,
                      std::vector<LexicalUnit>& units) {
    units.clear();
    UnitScanner<Char>(code, beginsLine, units).Scan(mark);
}

template void FindLexicalUnits(std::string_view, bool, std::size_t, std::vector<LexicalUnit>&);
template void FindLexicalUnits(std::u16string_view, bool, std::size_t, std::vector<LexicalUnit>&);

} // namespace alinor
