#pragma once
// Look-up structures built once from the syntax tables.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/syntax_tables.h"
#include "engine/source_line.h"
#include "engine/word_chars.h"

namespace alinor {

struct TokenClass {
    bool IsOperator = false;
    bool IsKeyword = false;
    bool IsIndicator = false;
};

// What rendering asks of a token's key besides its class: whether it is
// empty (the token begins with ".") or one of a few signs alone.
enum class KeyMark : std::uint8_t {
    Other,
    Empty,
    OpenParen,
    CloseParen,
    OpenBracket,
    CloseBracket,
    Comma,
    Colon,
};

inline KeyMark MarkOfKey(std::size_t size, char16_t first) {
    if (size != 1)
        return size == 0 ? KeyMark::Empty : KeyMark::Other;
    switch (first) {
    case u'(':
        return KeyMark::OpenParen;
    case u')':
        return KeyMark::CloseParen;
    case u'[':
        return KeyMark::OpenBracket;
    case u']':
        return KeyMark::CloseBracket;
    case u',':
        return KeyMark::Comma;
    case u':':
        return KeyMark::Colon;
    default:
        return KeyMark::Other;
    }
}

// A token's class and key mark in one byte, as a line keeps them per token.
constexpr std::uint8_t PackLook(TokenClass c, KeyMark mark) {
    return static_cast<std::uint8_t>(c.IsOperator | c.IsKeyword << 1 | c.IsIndicator << 2 |
                                     static_cast<unsigned>(mark) << 3);
}
constexpr KeyMark MarkOfLook(std::uint8_t look) {
    return static_cast<KeyMark>(look >> 3);
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ull; // FNV-1a
        for (char16_t c : s)
            h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

class SyntaxIndex {
public:
    explicit SyntaxIndex(SyntaxTables tables);
    // The index points into its own tables, so it stays where it was built.
    SyntaxIndex(const SyntaxIndex&) = delete;
    SyntaxIndex& operator=(const SyntaxIndex&) = delete;

    // Everything the tables say about one key.
    struct KeyInfo {
        TokenClass Class;
        const IndentEntry* Before = nullptr; // first entry in table order
        const IndentEntry* After = nullptr;
        DirectiveKind Directive = DirectiveKind::None; // of the key, as DirectiveKindOf
        std::uint8_t Look = 0;                         // of a token whose key this is (PackLook)
        // Of the key, as ActsAmongMembers, OpensMembers and ClosesMembers.
        bool ActsAmongMembers = false;
        bool OpensMembers = false;
        bool ClosesMembers = false;
        bool Acts = false; // Before or After is set
    };
    // A token's entry (nullptr when no table holds its key) and look, and
    // whether the entry has an indentation entry.
    struct Found {
        const KeyInfo* Info = nullptr;
        std::uint8_t Look = 0;
        bool Acts = false;
        static Found Of(const KeyInfo& info) { return {&info, info.Look, info.Acts}; }
    };

    const SyntaxTables& Tables() const { return tables_; }
    // Told apart from that of any other index built by the process, never 0.
    std::uint64_t Serial() const { return serial_; }
    // nullptr when no table holds the key.
    const KeyInfo* Find(std::u16string_view key) const {
        if (key.size() > longestKey_)
            return nullptr;
        if (!key.empty() && key[0] < 128 && key.size() < 32 &&
            !asciiShapes_[key[0] * 32 + key.size()])
            return nullptr;
        return FindInMap(key);
    }
    // The entry of a token's key, built only when some table could hold it,
    // and the token's look: its class and key mark (PackLook).
    const KeyInfo* LookUpToken(const SourceLine& line, TokenSpan token, std::uint8_t& look,
                               TokenKeyBuffer& scratch) const;
    // The same for a token of one piece of text, length characters at text
    // (never none: analysis makes no empty piece of text): false when its
    // key is to be built, as LookUpToken does.
    bool LookUpText(const char16_t* text, std::size_t length, Found& found) const;
    // LookUpToken for a token that is not one piece of text, or whose text
    // LookUpText leaves to have its key built.
    Found FindBuiltKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& scratch) const;
    const KeyInfo* FindToken(const SourceLine& line, TokenSpan token, KeyMark& mark,
                             TokenKeyBuffer& scratch) const {
        std::uint8_t look;
        const KeyInfo* info = LookUpToken(line, token, look, scratch);
        mark = MarkOfLook(look);
        return info;
    }
    // The class of a key of one ASCII character, without a look-up.
    TokenClass ClassOfAscii(char c) const {
        const KeyInfo* info = singleAscii_[static_cast<unsigned char>(c) & 127];
        return info ? info->Class : TokenClass{};
    }
    DirectiveKind DirectiveKindOf(std::u16string_view keyword) const;
    // Whether a keyword still acts on a line that declares members: the end
    // of the block, a union inside it, the compiler directives and ":".
    bool ActsAmongMembers(std::u16string_view keyword) const;
    // Whether the keyword opens or closes a block of members.
    static bool OpensMembers(std::u16string_view keyword);
    static bool ClosesMembers(std::u16string_view keyword);
    // The entries of a word table by their first character, in table order.
    class FirstCharIndex {
    public:
        void Add(std::u16string_view word);
        // Indexes large groups of entries; called once all entries are added.
        void Finish();
        bool MayStart(char16_t c) const {
            return c < 128 ? asciiStart_[c] != Start::None : present_[c];
        }
        const std::vector<std::u16string_view>& For(char16_t c) const {
            if (c < 128)
                return ascii_[c];
            return present_[c] ? Other(c) : none_;
        }
        // The length of the first entry, in table order, that text holds at
        // position at; 0 when none does. A text of char holds ASCII alone.
        template <typename Char>
        std::size_t MatchAt(std::basic_string_view<Char> text, std::size_t at) const {
            std::uint32_t c = CodeUnit(text[at]);
            if (c < 128 && asciiStart_[c] == Start::Alone)
                return 1;
            return MatchInGroup(text, at);
        }

    private:
        // How entries start with an ASCII character: Alone when the first of
        // them is that character alone, which then always matches first.
        enum class Start : std::uint8_t { None, Alone, Group };
        // Entries of one first character by text, with their distinct lengths,
        // so that a long group costs a look-up per length, not per entry.
        struct LargeGroup {
            std::unordered_map<std::u16string_view, std::uint32_t, StringHash> FirstIndex;
            std::vector<std::size_t> Lengths;
        };
        static constexpr std::size_t LargeGroupSize = 16;

        template <typename Char>
        std::size_t MatchInGroup(std::basic_string_view<Char> text, std::size_t at) const;
        const std::vector<std::u16string_view>& Other(char16_t c) const;
        std::array<std::vector<std::u16string_view>, 128> ascii_;
        std::array<Start, 128> asciiStart_{};
        std::bitset<65536> present_;
        std::unordered_map<char16_t, std::vector<std::u16string_view>> other_;
        std::unordered_map<char16_t, LargeGroup> large_;
        std::vector<std::u16string_view> none_;
    };

    const FirstCharIndex& Operators() const { return operators_; }
    // Whether an operator or an indicator starts with c.
    bool StartsEntry(char16_t c) const {
        return c < 128 ? startsEntryAscii_[c] : operators_.MayStart(c) || indicators_.MayStart(c);
    }
    const FirstCharIndex& Indicators() const { return indicators_; }
    // Whether no operator or indicator holds a blank, a tab, a separator
    // ("()[],:") or a word character, and every indicator is one character:
    // analysis then sets them apart in one scan of the code.
    bool SetsApartInOneScan() const { return oneScan_; }

private:
    using Map = std::unordered_map<std::u16string, std::uint32_t, StringHash, std::equal_to<>>;
    // Keys are views of the index's own tables.
    KeyInfo& InfoFor(std::u16string_view key);
    void MarkKeywords();
    const KeyInfo* FindInMap(std::u16string_view key) const;

    SyntaxTables tables_;
    std::uint64_t serial_;
    std::unordered_map<std::u16string_view, KeyInfo, StringHash> keys_;
    std::size_t longestKey_ = 0;
    // Which (first ASCII character, length < 32) pairs any key has: most names are
    // told apart without hashing.
    std::bitset<128 * 32> asciiShapes_;
    std::array<const KeyInfo*, 128> singleAscii_{}; // keys of one ASCII character
    // What a token of text learns from its first character, ASCII as it
    // stands: its entry and look when its key is that character alone (or
    // empty, for "."), and the keys of two or more characters that start
    // with it lower-cased.
    std::array<Found, 128> ofOne_{};
    struct FirstChar {
        std::uint32_t Lengths = 0; // bit n: a key of n < 31 characters; bit 31: a longer one
        std::uint32_t Longest = 0; // 0 when there is none
    };
    std::array<FirstChar, 128> firstChars_{};
    static constexpr std::size_t MaxShortKey = 24;
    // The entry of ASCII text of 2 to MaxShortKey characters, lower-cased.
    const KeyInfo* FindAscii(const char16_t* text, std::size_t size) const;
    // A token of text of two or more characters, the first ASCII and not
    // ".", whose look and entry are no key's yet.
    bool LookUpLonger(const char16_t* text, std::size_t length, const FirstChar& from,
                      Found& found) const;
    // The ASCII keys of 2 to MaxShortKey characters without capitals, by
    // their length and first four characters (fewer for a shorter key), in
    // words of four characters: text matches where each word of it, with
    // the fold of a word (0x20 in each letter), equals the key's.
    struct ShortSlot {
        std::uint64_t Head = 0;
        std::uint64_t HeadFold = 0;
        std::uint32_t Size = 0;
        std::uint32_t Rest = 0;        // in restWords_: the words from the fifth character on
        const KeyInfo* Info = nullptr; // nullptr: an empty slot
    };
    static std::uint64_t HeadOf(const char16_t* text, std::size_t size);
    static std::size_t ShortSlotOf(std::uint64_t head, std::size_t size, unsigned shift);
    std::vector<ShortSlot> short_; // a power of two of slots, at most a quarter of them taken
    std::size_t shortMask_ = 0;    // the number of slots less one
    unsigned shortShift_ = 0;      // 64 less the bits of a slot number
    // Per key past four characters: a word and its fold for each four
    // characters from the fifth on, the last one ending with the key.
    std::vector<std::uint64_t> restWords_;
    // FindBuiltKey for a token that does not begin with a literal.
    Found FindOtherKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& scratch) const;
    Found FindTypedName(std::u16string_view name) const;
    Map directives_;
    FirstCharIndex operators_;
    FirstCharIndex indicators_;
    std::array<bool, 128> startsEntryAscii_{};
    bool oneScan_ = false;
};

inline const SyntaxIndex::KeyInfo* SyntaxIndex::LookUpToken(const SourceLine& line, TokenSpan token,
                                                            std::uint8_t& look,
                                                            TokenKeyBuffer& scratch) const {
    std::size_t first = token.First;
    std::uint32_t piece = line.Pieces[first];
    Found found;
    if (token.End == first + 1 && (piece & 7) == 0) { // one piece of text
        std::size_t start = line.PieceStart(first);
        if (LookUpText(line.Text.data() + start, (piece >> 4) - start, found)) {
            look = found.Look;
            return found.Info;
        }
    }
    found = FindBuiltKey(line, token, scratch);
    look = found.Look;
    return found.Info;
}

inline SyntaxIndex::Found SyntaxIndex::FindBuiltKey(const SourceLine& line, TokenSpan token,
                                                    TokenKeyBuffer& scratch) const {
    // A literal first gives the key a placeholder, which no entry equals and
    // which marks nothing.
    PieceKind kind = line.KindOf(token.First);
    if (IsStringLiteral(kind) || kind == PieceKind::CharLiteral)
        return {};
    return FindOtherKey(line, token, scratch);
}

inline bool SyntaxIndex::LookUpText(const char16_t* text, std::size_t length, Found& found) const {
    char16_t c = text[0];
    if (c >= 128)
        return false;
    if (length == 1 || text[1] == u'.' || c == u'.') {
        found = ofOne_[c];
        return true;
    }
    const FirstChar& from = firstChars_[c];
    found = {};
    return from.Lengths == 0 || LookUpLonger(text, length, from, found);
}

inline bool SyntaxIndex::LookUpLonger(const char16_t* text, std::size_t length,
                                      const FirstChar& from, Found& found) const {
    // Past the longest key, no character can make the key match.
    std::size_t end = std::min<std::size_t>(length, from.Longest + 1);
    std::size_t size = 2;
    char16_t seen = text[0] | text[1];
    for (; size < end && text[size] != u'.'; ++size)
        seen |= text[size];
    if (size > from.Longest)
        return true;
    if (seen >= 0x80)
        return false;
    if (size < 31 && (from.Lengths >> size & 1) == 0)
        return true;
    if (size > MaxShortKey)
        return false;
    if (const KeyInfo* info = FindAscii(text, size))
        found = Found::Of(*info);
    return true;
}

inline std::uint64_t SyntaxIndex::HeadOf(const char16_t* text, std::size_t size) {
    std::uint64_t head = 0;
    std::memcpy(&head, text, size >= 4 ? 8 : 4);
    if (size == 3)
        head |= std::uint64_t{text[2]} << 32;
    return head;
}

inline std::size_t SyntaxIndex::ShortSlotOf(std::uint64_t head, std::size_t size, unsigned shift) {
    // Folded alike in every character, text hashes as its lower case does.
    return static_cast<std::size_t>(
        ((head | 0x0020002000200020ull) + size) * 0x9E3779B97F4A7C15ull >> shift);
}

inline const SyntaxIndex::KeyInfo* SyntaxIndex::FindAscii(const char16_t* text,
                                                          std::size_t size) const {
    std::uint64_t head = HeadOf(text, size);
    for (std::size_t slot = ShortSlotOf(head, size, shortShift_);; slot = (slot + 1) & shortMask_) {
        const ShortSlot& s = short_[slot];
        if (s.Info == nullptr)
            return nullptr;
        if (s.Size != size || (head | s.HeadFold) != s.Head)
            continue;
        const std::uint64_t* rest = restWords_.data() + s.Rest;
        for (std::size_t at = 4; at < size; at += 4, rest += 2) {
            std::uint64_t word;
            std::memcpy(&word, text + std::min(at, size - 4), 8);
            if ((word | rest[1]) != rest[0])
                break;
            if (at + 4 >= size)
                return s.Info;
        }
        if (size <= 4)
            return s.Info;
    }
}

} // namespace alinor
