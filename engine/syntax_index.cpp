#include "engine/syntax_index.h"

#include <algorithm>
#include <atomic>

#include "engine/word_chars.h"

namespace alinor {
namespace {

char16_t LowerAscii(char16_t c) {
    return static_cast<unsigned>(c - u'A') < 26 ? static_cast<char16_t>(c + 32) : c;
}

// An entry that cannot reach across a blank, a separator or a word.
bool IsSignEntry(std::u16string_view entry) {
    return std::none_of(entry.begin(), entry.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || IsWordChar(c) ||
               std::u16string_view(u"()[],:").find(c) != std::u16string_view::npos;
    });
}

} // namespace

void SyntaxIndex::FirstCharIndex::Add(std::u16string_view word) {
    if (word.empty())
        return;
    char16_t c = word.front();
    if (c < 128) {
        if (ascii_[c].empty())
            asciiStart_[c] = word.size() == 1 ? Start::Alone : Start::Group;
        ascii_[c].push_back(word);
        return;
    }
    present_[c] = true;
    other_[c].push_back(word);
}

void SyntaxIndex::FirstCharIndex::Finish() {
    auto index = [this](char16_t c, const std::vector<std::u16string_view>& entries) {
        if (entries.size() <= LargeGroupSize)
            return;
        LargeGroup& group = large_[c];
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            group.FirstIndex.try_emplace(entries[i], i);
            group.Lengths.push_back(entries[i].size());
        }
        std::sort(group.Lengths.begin(), group.Lengths.end());
        group.Lengths.erase(std::unique(group.Lengths.begin(), group.Lengths.end()),
                            group.Lengths.end());
    };
    for (char16_t c = 0; c < 128; ++c)
        index(c, ascii_[c]);
    for (const auto& [c, entries] : other_)
        index(c, entries);
}

std::size_t SyntaxIndex::FirstCharIndex::MatchInGroup(std::u16string_view text,
                                                      std::size_t at) const {
    const std::vector<std::u16string_view>& entries = For(text[at]);
    if (entries.size() <= LargeGroupSize) {
        for (std::u16string_view entry : entries)
            if (text.substr(at, entry.size()) == entry)
                return entry.size();
        return 0;
    }
    const LargeGroup& group = large_.find(text[at])->second;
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

const std::vector<std::u16string_view>& SyntaxIndex::FirstCharIndex::Other(char16_t c) const {
    return other_.find(c)->second;
}

SyntaxIndex::KeyInfo& SyntaxIndex::InfoFor(const std::u16string& key) {
    longestKey_ = std::max(longestKey_, key.size());
    if (!key.empty() && key[0] < 128 && key.size() < 32)
        asciiShapes_[key[0] * 32 + key.size()] = true;
    return keys_[key];
}

SyntaxIndex::SyntaxIndex(SyntaxTables tables) : tables_(std::move(tables)) {
    static std::atomic<std::uint64_t> built{0};
    serial_ = ++built;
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
    oneScan_ = std::all_of(tables_.OperatorTable.begin(), tables_.OperatorTable.end(),
                           [](const std::u16string& word) { return IsSignEntry(word); }) &&
               std::all_of(tables_.IndicatorTable.begin(), tables_.IndicatorTable.end(),
                           [](const std::u16string& word) {
                               return word.size() <= 1 && IsSignEntry(word);
                           });
    for (std::uint32_t i = 0; i < tables_.DirectiveTable.size(); ++i)
        directives_.try_emplace(tables_.DirectiveTable[i].Keyword, i);
    for (auto& [key, info] : keys_)
        info.Directive = DirectiveKindOf(key);
    for (const auto& [key, info] : keys_)
        if (key.size() == 1 && key[0] < 128)
            singleAscii_[key[0]] = &info;
    std::size_t shortSlots = 16;
    while (shortSlots < 4 * keys_.size())
        shortSlots *= 2;
    short_.resize(shortSlots);
    for (const auto& [key, info] : keys_) {
        if (key.size() < 2 || key.size() > MaxShortKey ||
            std::any_of(key.begin(), key.end(), [](char16_t c) { return c >= 0x80; }))
            continue;
        std::size_t slot =
            ShortSlotOf(key.size(), key[0], key[1], key[key.size() - 1], shortSlots - 1);
        while (short_[slot].Info != nullptr)
            slot = (slot + 1) & (shortSlots - 1);
        short_[slot] = {key.data(), key.size(), &info};
    }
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
        return FindAscii(key, key[0]);
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
}

const SyntaxIndex::KeyInfo* SyntaxIndex::FindToken(const SourceLine& line, TokenSpan token,
                                                   KeyMark& mark, TokenKeyBuffer& scratch) const {
    if (token.End == token.First + 1 && line.KindOf(token.First) == PieceKind::Text) {
        std::size_t start = line.PieceStart(token.First);
        const char16_t* text = line.Text.data() + start;
        std::size_t length = line.PieceEnd(token.First) - start;
        std::size_t size = 0;
        char16_t seen = 0; // every character up to the key's end, or-ed
        for (; size < length && text[size] != u'.'; ++size)
            seen |= text[size];
        if (seen < 0x80 && size > 0) {
            char16_t first = text[0] >= u'A' && text[0] <= u'Z' ? text[0] + 32 : text[0];
            mark = MarkOfKey(size, first);
            if (size > longestKey_ || (size < 32 && !asciiShapes_[first * 32 + size]))
                return nullptr;
            if (size == 1)
                return singleAscii_[first];
            if (size <= MaxShortKey)
                return FindAscii(std::u16string_view(text, size), first);
        }
    }
    return FindBuiltKey(line, token, mark, scratch);
}

// Out of line, as the next: the common path of FindToken stays lean.
[[gnu::noinline]] const SyntaxIndex::KeyInfo* SyntaxIndex::FindAscii(std::u16string_view text,
                                                                     char16_t first) const {
    std::size_t size = text.size();
    char16_t second = LowerAscii(text[1]);
    char16_t last = LowerAscii(text[size - 1]);
    std::size_t mask = short_.size() - 1;
    for (std::size_t slot = ShortSlotOf(size, first, second, last, mask);;
         slot = (slot + 1) & mask) {
        const ShortSlot& s = short_[slot];
        if (s.Info == nullptr)
            return nullptr;
        if (s.Size != size || s.Key[0] != first || s.Key[1] != second || s.Key[size - 1] != last)
            continue;
        std::size_t i = 2;
        while (i < size - 1 && LowerAscii(text[i]) == s.Key[i])
            ++i;
        if (i >= size - 1)
            return s.Info;
    }
}

std::size_t SyntaxIndex::ShortSlotOf(std::size_t size, char16_t first, char16_t second,
                                     char16_t last, std::size_t mask) {
    std::uint64_t h =
        size | std::uint64_t{first} << 8 | std::uint64_t{second} << 24 | std::uint64_t{last} << 40;
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

[[gnu::noinline]] const SyntaxIndex::KeyInfo*
SyntaxIndex::FindBuiltKey(const SourceLine& line, TokenSpan token, KeyMark& mark,
                          TokenKeyBuffer& scratch) const {
    // A literal alone has the key of its placeholder, which no entry equals.
    PieceKind kind = line.KindOf(token.First);
    if (token.End == token.First + 1 && (IsStringLiteral(kind) || kind == PieceKind::CharLiteral)) {
        mark = KeyMark::Other;
        return nullptr;
    }
    ComputeTokenKey(line, token, scratch);
    mark = MarkOfKey(scratch.Key.size(), scratch.Key.empty() ? char16_t{0} : scratch.Key[0]);
    return scratch.MatchesTables ? Find(scratch.Key) : nullptr;
}

DirectiveKind SyntaxIndex::DirectiveKindOf(std::u16string_view keyword) const {
    auto it = directives_.find(keyword);
    return it == directives_.end() ? DirectiveKind::None : tables_.DirectiveTable[it->second].Kind;
}

bool SyntaxIndex::OpensMembers(std::u16string_view keyword) {
    return keyword == u"structure" || keyword == u"interface";
}

bool SyntaxIndex::ClosesMembers(std::u16string_view keyword) {
    return keyword == u"endstructure" || keyword == u"endinterface";
}

bool SyntaxIndex::ActsAmongMembers(std::u16string_view keyword) const {
    return ClosesMembers(keyword) || keyword == u"structureunion" ||
           keyword == u"endstructureunion" || keyword == u":" ||
           DirectiveKindOf(keyword) != DirectiveKind::None;
}

} // namespace alinor
