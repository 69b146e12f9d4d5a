/*
 * Turns the syntax tables into structures that tell a key's classes, indentation entries and
 * marks, and which operator or indicator stands at a place in a text. The constructor builds
 * everything, and its order matters: the tables are first merged into one map by key, the keyword
 * checks are then stored in its entries, and the look bytes and the flat tables for short ASCII
 * keys are derived last. The map's keys are views of the index's own tables, and the flat tables
 * point at the map's entries. A look-up passes cheap filters first, then the flat tables, and the
 * map serves the keys those do not hold.
 */
#include "engine/syntax_index.h"

#include <algorithm>
#include <atomic>

#include "config/lower_case.h"
#include "engine/word_chars.h"

namespace alinor {
namespace {

// An entry that cannot reach across a blank, a separator or a word.
bool IsSignEntry(std::u16string_view entry) {
    // An empty entry passes as well, since none_of holds for no characters. It does no harm,
    // because FirstCharIndex::Add skips empty words.
    return std::none_of(entry.begin(), entry.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || IsWordChar(c) ||
               std::u16string_view(u"()[],:").find(c) != std::u16string_view::npos;
    });
}

// These lists are compared exactly as written, so a keyword has to be lower-cased before it is
// asked about.
constexpr std::u16string_view OpeningKeywords[] = {u"structure", u"interface"};
constexpr std::u16string_view ClosingKeywords[] = {u"endstructure", u"endinterface"};
// Besides the closing keywords and the compiler directives.
constexpr std::u16string_view OthersAmongMembers[] = {u"structureunion", u"endstructureunion",
                                                      u":"};

template <std::size_t N>
bool IsOneOf(std::u16string_view keyword, const std::u16string_view (&keywords)[N]) {
    return std::find(std::begin(keywords), std::end(keywords), keyword) != std::end(keywords);
}

} // namespace

void SyntaxIndex::FirstCharIndex::Add(std::u16string_view word) {
    if (word.empty())
        return;
    // The word is kept as a view, so the string behind it must outlive the index.
    char16_t c = word.front();
    if (c < 128) {
        // Only the first entry of a character decides this. With "<" ahead of "<=" in the table
        // the state is Alone and MatchAt answers 1 even at "<="; with "<=" first it is Group and
        // the entries are compared.
        if (ascii_[c].empty())
            asciiStart_[c] = word.size() == 1 ? Start::Alone : Start::Group;
        ascii_[c].push_back(word);
        return;
    }
    // MayStart and For test this bit before they touch the map, and Other relies on it.
    present_[c] = true;
    other_[c].push_back(word);
}

void SyntaxIndex::FirstCharIndex::Finish() {
    auto index = [this](char16_t c, const std::vector<std::u16string_view>& entries) {
        // MatchInGroup tests the same limit and then takes the large group for granted, so the two
        // tests must agree and no word may be added after this call.
        if (entries.size() <= LargeGroupSize)
            return;
        LargeGroup& group = large_[c];
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            // A repeated entry keeps its lowest index, so that table order still decides.
            group.FirstIndex.try_emplace(entries[i], i);
            group.Lengths.push_back(entries[i].size());
        }
        // In ascending order, MatchInGroup can stop at the first length that no longer fits, and
        // the last length is the longest.
        std::sort(group.Lengths.begin(), group.Lengths.end());
        group.Lengths.erase(std::unique(group.Lengths.begin(), group.Lengths.end()),
                            group.Lengths.end());
    };
    for (char16_t c = 0; c < 128; ++c)
        index(c, ascii_[c]);
    for (const auto& [c, entries] : other_)
        index(c, entries);
}

template <typename Char>
std::size_t SyntaxIndex::FirstCharIndex::MatchInGroup(std::basic_string_view<Char> text,
                                                      std::size_t at) const {
    // Both ways below give the first match in table order, not the longest: with "<=" ahead of
    // "<=>" in the table, the text "<=>" yields 2.
    auto first = static_cast<char16_t>(CodeUnit(text[at]));
    const std::vector<std::u16string_view>& entries = For(first);
    if (entries.size() <= LargeGroupSize) {
        for (std::u16string_view entry : entries)
            if (entry.size() <= text.size() - at &&
                std::equal(entry.begin(), entry.end(), text.begin() + at))
                return entry.size();
        return 0;
    }
    const LargeGroup& group = large_.find(first)->second;
    if constexpr (sizeof(Char) == 1) {
        // Looked up by the group's UTF-16 keys, in a window as long as its
        // longest entry.
        std::string_view window = text.substr(at, group.Lengths.back());
        // The copy starts at the match position, hence the 0. Near the end of the text the window
        // is shorter than the longest entry, and the lengths that do not fit are skipped.
        return MatchInGroup(std::u16string_view(std::u16string(window.begin(), window.end())), 0);
    } else {
        // The lowest table index among the matches of all lengths wins. If "ab" is entry 3 and
        // "abc" entry 9, the text "abcd" gives 3 and so the length 2.
        std::uint32_t best = UINT32_MAX;
        for (std::size_t length : group.Lengths) {
            if (length > text.size() - at)
                break;
            auto it = group.FirstIndex.find(text.substr(at, length));
            if (it != group.FirstIndex.end())
                best = std::min(best, it->second);
        }
        return best == UINT32_MAX ? 0 : entries[best].size();
    }
}

// MatchAt in the header calls this template for both text types, but its body is here, so each
// type must be instantiated by name.
template std::size_t SyntaxIndex::FirstCharIndex::MatchInGroup(std::string_view, std::size_t) const;
template std::size_t SyntaxIndex::FirstCharIndex::MatchInGroup(std::u16string_view,
                                                               std::size_t) const;

// Must be asked only for a character whose present_ bit is set, as For does: the result of the
// search is not checked.
const std::vector<std::u16string_view>& SyntaxIndex::FirstCharIndex::Other(char16_t c) const {
    return other_.find(c)->second;
}

// Every key has to enter the map through here, because Find rejects keys by longestKey_ and
// asciiShapes_ before it looks further. For "if" the bit is 105 * 32 + 2 = 3362. The reference
// stays good while more keys are added, as an unordered_map does not move its elements.
SyntaxIndex::KeyInfo& SyntaxIndex::InfoFor(std::u16string_view key) {
    longestKey_ = std::max(longestKey_, key.size());
    if (!key.empty() && key[0] < 128 && key.size() < 32)
        asciiShapes_[key[0] * 32 + key.size()] = true;
    return keys_[key];
}

SyntaxIndex::SyntaxIndex(SyntaxTables tables) : tables_(std::move(tables)) {
    // Counting starts at 1, so the 0 that a fresh line has in LooksFrom matches no index.
    static std::atomic<std::uint64_t> built{0};
    serial_ = ++built;
    keys_.reserve(tables_.OperatorTable.size() + tables_.KeywordTable.size() +
                  tables_.IndicatorTable.size() + tables_.IndentBeforeTable.size() +
                  tables_.IndentAfterTable.size());
    // The loops read the member, not the parameter, which has been moved from: the views made here
    // must point into the strings the index keeps.
    for (const std::u16string& word : tables_.OperatorTable) {
        InfoFor(word).Class.IsOperator = true;
        operators_.Add(word);
    }
    for (const std::u16string& word : tables_.KeywordTable)
        InfoFor(word).Class.IsKeyword = true;
    for (const std::u16string& word : tables_.IndicatorTable) {
        InfoFor(word).Class.IsIndicator = true;
        indicators_.Add(word);
    }
    for (const IndentEntry& entry : tables_.IndentBeforeTable) {
        KeyInfo& info = InfoFor(entry.Keyword);
        // Of several entries for one keyword, the first in table order counts.
        if (info.Before == nullptr)
            info.Before = &entry;
    }
    for (const IndentEntry& entry : tables_.IndentAfterTable) {
        KeyInfo& info = InfoFor(entry.Keyword);
        if (info.After == nullptr)
            info.After = &entry;
    }
    operators_.Finish();
    indicators_.Finish();
    for (char16_t c = 0; c < 128; ++c)
        startsEntryAscii_[c] = operators_.MayStart(c) || indicators_.MayStart(c);
    // One indicator of two characters, or one operator with a letter in it, is enough to turn this
    // off.
    oneScan_ = std::all_of(tables_.OperatorTable.begin(), tables_.OperatorTable.end(),
                           [](const std::u16string& word) { return IsSignEntry(word); }) &&
               std::all_of(tables_.IndicatorTable.begin(), tables_.IndicatorTable.end(),
                           [](const std::u16string& word) {
                               return word.size() <= 1 && IsSignEntry(word);
                           });
    // The first entry of a repeated directive counts. The map must be filled before MarkKeywords,
    // which asks DirectiveKindOf.
    for (std::uint32_t i = 0; i < tables_.DirectiveTable.size(); ++i)
        directives_.try_emplace(tables_.DirectiveTable[i].Keyword, i);
    MarkKeywords();
    // Acts and Look must be set before the entries are copied into ofOne_ below, since Found::Of
    // takes both by value.
    for (auto& [key, info] : keys_)
        info.Acts = info.Before != nullptr || info.After != nullptr;
    for (auto& [key, info] : keys_) {
        // For a "(" that is only an operator the byte is 1 | 2 << 3 = 17.
        info.Look = PackLook(info.Class, MarkOfKey(key.size(), key.empty() ? char16_t{0} : key[0]));
        if (key.size() == 1 && key[0] < 128)
            singleAscii_[key[0]] = &info;
        if (key.size() > 1 && key[0] < 128) {
            FirstChar& from = firstChars_[key[0]];
            // Lengths from 31 up share the top bit. Keys of 2 and 5 characters give 4 + 32 = 36.
            from.Lengths |= std::uint32_t{1} << std::min<std::size_t>(key.size(), 31);
            from.Longest = std::max<std::uint32_t>(from.Longest, key.size());
        }
    }
    // A token that begins with "." has an empty key, so the slot of "." holds the entry of the
    // empty key, if a table has one, and not that of "." itself.
    auto empty = keys_.find(std::u16string_view());
    for (char16_t c = 0; c < 128; ++c) {
        char16_t lower = LowerAscii(c);
        const KeyInfo* one =
            c == u'.' ? (empty == keys_.end() ? nullptr : &empty->second) : singleAscii_[lower];
        KeyMark mark = c == u'.' ? KeyMark::Empty : MarkOfKey(1, lower);
        ofOne_[c] = one ? Found::Of(*one) : Found{nullptr, PackLook({}, mark)};
        FirstChar& from = firstChars_[c];
        // A capital takes over what its small letter has, so that LookUpText can index with the
        // character as it stands.
        from.Lengths = firstChars_[lower].Lengths;
        from.Longest = firstChars_[lower].Longest;
    }
    // Sixteen slots take 4 bits of the hash, hence the shift of 60, and each doubling takes one
    // bit more. 100 keys need 400 slots and get 512, with a shift of 55. The empty slots that
    // remain are what ends a search in FindAscii.
    std::size_t shortSlots = 16;
    shortShift_ = 60;
    while (shortSlots < 4 * keys_.size()) {
        shortSlots *= 2;
        --shortShift_;
    }
    short_.resize(shortSlots);
    shortMask_ = shortSlots - 1;
    // Only letters get the bit, so "I" (0x49) matches "i" (0x69), while "[" does not match "{",
    // although the two differ by the same bit.
    auto foldOf = [](char16_t c) -> std::uint64_t { return c >= u'a' && c <= u'z' ? 0x20 : 0; };
    for (const auto& [key, info] : keys_) {
        // Keys of one character are served by singleAscii_, and HeadOf reads at least two. The
        // others skipped here are found through the map.
        if (key.size() < 2 || key.size() > MaxShortKey ||
            std::any_of(key.begin(), key.end(),
                        [](char16_t c) { return c >= 0x80 || LowerAscii(c) != c; }))
            continue;
        ShortSlot entry{HeadOf(key.data(), key.size()), 0, static_cast<std::uint32_t>(key.size()),
                        static_cast<std::uint32_t>(restWords_.size()), &info};
        // The first character belongs in the lowest 16 bits, the order in which HeadOf loads text
        // on a little-endian machine.
        for (std::size_t i = 0; i < std::min<std::size_t>(key.size(), 4); ++i)
            entry.HeadFold |= foldOf(key[i]) << 16 * i;
        for (std::size_t at = 4; at < key.size(); at += 4) {
            // The last word is moved back to end with the key, so that FindAscii does not read
            // past the text. A key of 10 characters has words from 4 and from 6, one of 5 has a
            // single word from 1.
            std::size_t from = std::min(at, key.size() - 4);
            std::uint64_t word = 0;
            std::uint64_t fold = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                word |= std::uint64_t{key[from + i]} << 16 * i;
                fold |= foldOf(key[from + i]) << 16 * i;
            }
            restWords_.push_back(word);
            restWords_.push_back(fold);
        }
        std::size_t slot = ShortSlotOf(entry.Head, key.size(), shortShift_);
        // FindAscii steps through the slots in the same way and stops at the first empty one.
        while (short_[slot].Info != nullptr)
            slot = (slot + 1) & (shortSlots - 1);
        short_[slot] = entry;
    }
}

// The keyword checks' answers, kept in the entries of the only keys they
// can answer for: the directives and the keywords they name. Every other
// key is none of these.
void SyntaxIndex::MarkKeywords() {
    auto mark = [this](std::u16string_view keyword) {
        auto it = keys_.find(keyword);
        // No entry is made for a keyword that only the directive table or the lists above hold:
        // Find gives nullptr for it, and DirectiveKindOf still knows it.
        if (it == keys_.end())
            return;
        it->second.Directive = DirectiveKindOf(keyword);
        it->second.ActsAmongMembers = ActsAmongMembers(keyword);
        it->second.OpensMembers = OpensMembers(keyword);
        it->second.ClosesMembers = ClosesMembers(keyword);
    };
    for (const DirectiveEntry& entry : tables_.DirectiveTable)
        mark(entry.Keyword);
    for (std::u16string_view keyword : OpeningKeywords)
        mark(keyword);
    for (std::u16string_view keyword : ClosingKeywords)
        mark(keyword);
    for (std::u16string_view keyword : OthersAmongMembers)
        mark(keyword);
}

const SyntaxIndex::KeyInfo* SyntaxIndex::FindInMap(std::u16string_view key) const {
    // The flat tables lower-case what they are asked; a key with a capital
    // is asked of the map, where only the same capitals match.
    bool flat = key.size() <= MaxShortKey && std::none_of(key.begin(), key.end(), [](char16_t c) {
                    return c >= 0x80 || LowerAscii(c) != c;
                });
    if (flat && key.size() == 1)
        return singleAscii_[key[0]];
    if (flat && key.size() > 1)
        return FindAscii(key.data(), key.size());
    // Left for the map are the empty key, keys longer than MaxShortKey, and those with a capital
    // or a character outside ASCII.
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
}

// Out of line: the common path of LookUpToken stays lean.
[[gnu::noinline]] SyntaxIndex::Found
SyntaxIndex::FindOtherKey(const SourceLine& line, TokenSpan token, TokenKeyBuffer& scratch) const {
    PieceKind kind = line.KindOf(token.First);
    std::u16string_view text = line.PieceText(token.First);
    if (kind == PieceKind::Unit || kind == PieceKind::FieldAccess) {
        // Matches no entry. The key is cut at the first "." or goes on into
        // the token's next pieces; either way its first character and
        // whether it is longer than one are known here, unless it is empty.
        std::size_t size = std::min(text.find(u'.'), text.size());
        bool alone = token.End == token.First + 1;
        // A single character with more pieces behind it may be just the start of a longer key, so
        // its mark is not known yet and the key is built below.
        if (alone || (size > 0 && (size < text.size() || size > 1)))
            return {nullptr, PackLook({}, MarkOfKey(size, text.empty() ? char16_t{0} : text[0]))};
    }
    if (token.End == token.First + 1) {
        // The limit is one higher because the text still has its "$": "Left$" is looked up as
        // "Left".
        if (kind == PieceKind::TypedName && text.size() >= 2 && text.size() <= MaxShortKey + 1 &&
            std::all_of(text.begin(), text.end() - 1, [](char16_t c) { return c < 0x80; }))
            return FindTypedName(text.substr(0, text.size() - 1));
    }
    ComputeTokenKey(line, token, scratch);
    // A key that stands for a literal or a unit could still be spelled like an entry, so it is not
    // looked up at all.
    const KeyInfo* info = scratch.MatchesTables ? Find(scratch.Key) : nullptr;
    if (info != nullptr)
        return Found::Of(*info);
    return {nullptr, PackLook({}, MarkOfKey(scratch.Key.size(),
                                            scratch.Key.empty() ? char16_t{0} : scratch.Key[0]))};
}

// The key of a typed name of ASCII, 1 to MaxShortKey characters, as Find
// answers it lower-cased.
SyntaxIndex::Found SyntaxIndex::FindTypedName(std::u16string_view name) const {
    // FindAscii loads at least two characters at once, so a name of one must not reach it.
    const KeyInfo* info =
        name.size() == 1 ? singleAscii_[LowerAscii(name[0])] : FindAscii(name.data(), name.size());
    if (info != nullptr)
        return Found::Of(*info);
    return {nullptr, PackLook({}, MarkOfKey(name.size(), LowerAscii(name[0])))};
}

DirectiveKind SyntaxIndex::DirectiveKindOf(std::u16string_view keyword) const {
    auto it = directives_.find(keyword);
    return it == directives_.end() ? DirectiveKind::None : tables_.DirectiveTable[it->second].Kind;
}

bool SyntaxIndex::OpensMembers(std::u16string_view keyword) {
    return IsOneOf(keyword, OpeningKeywords);
}

bool SyntaxIndex::ClosesMembers(std::u16string_view keyword) {
    return IsOneOf(keyword, ClosingKeywords);
}

// Directives are taken from the table, so a new one there acts among members without a change to
// the lists above.
bool SyntaxIndex::ActsAmongMembers(std::u16string_view keyword) const {
    return ClosesMembers(keyword) || IsOneOf(keyword, OthersAmongMembers) ||
           DirectiveKindOf(keyword) != DirectiveKind::None;
}

} // namespace alinor
