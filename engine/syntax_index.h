#pragma once
// Look-up structures built once from the syntax tables.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/syntax_tables.h"
#include "engine/source_line.h"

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
inline std::uint8_t PackLook(TokenClass c, KeyMark mark) {
    return static_cast<std::uint8_t>(c.IsOperator | c.IsKeyword << 1 | c.IsIndicator << 2 |
                                     static_cast<unsigned>(mark) << 3);
}
inline KeyMark MarkOfLook(std::uint8_t look) {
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
    // The entry of a token's key, built only when some table could hold it.
    const KeyInfo* FindToken(const SourceLine& line, TokenSpan token, KeyMark& mark,
                             TokenKeyBuffer& scratch) const;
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
        // position at; 0 when none does.
        std::size_t MatchAt(std::u16string_view text, std::size_t at) const {
            char16_t c = text[at];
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

        std::size_t MatchInGroup(std::u16string_view text, std::size_t at) const;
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
    KeyInfo& InfoFor(const std::u16string& key);
    const KeyInfo* FindInMap(std::u16string_view key) const;

    SyntaxTables tables_;
    std::uint64_t serial_;
    std::unordered_map<std::u16string, KeyInfo, StringHash, std::equal_to<>> keys_;
    std::size_t longestKey_ = 0;
    // Which (first ASCII character, length < 32) pairs any key has: most names are
    // told apart without hashing.
    std::bitset<128 * 32> asciiShapes_;
    std::array<const KeyInfo*, 128> singleAscii_{}; // keys of one ASCII character
    static constexpr std::size_t MaxShortKey = 24;
    // The entry of ASCII text of 2 to MaxShortKey characters, lower-cased,
    // whose first character lower-cased is first.
    const KeyInfo* FindAscii(std::u16string_view text, char16_t first) const;
    // The ASCII keys of 2 to MaxShortKey characters by their length and a
    // few of their characters, so that a name is hashed without being read whole.
    struct ShortSlot {
        const char16_t* Key = nullptr;
        std::size_t Size = 0;
        const KeyInfo* Info = nullptr; // nullptr: an empty slot
    };
    static std::size_t ShortSlotOf(std::size_t size, char16_t first, char16_t second, char16_t last,
                                   std::size_t mask);
    std::vector<ShortSlot> short_; // a power of two of slots, at most a quarter of them taken
    // The entry of a token whose key is built.
    const KeyInfo* FindBuiltKey(const SourceLine& line, TokenSpan token, KeyMark& mark,
                                TokenKeyBuffer& scratch) const;
    Map directives_;
    FirstCharIndex operators_;
    FirstCharIndex indicators_;
    std::array<bool, 128> startsEntryAscii_{};
    bool oneScan_ = false;
};

} // namespace alinor
