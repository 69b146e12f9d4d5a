#include "engine/syntax_index.h"

namespace alinor {
namespace {

constexpr std::uint32_t OperatorBit = 1;
constexpr std::uint32_t KeywordBit = 2;
constexpr std::uint32_t IndicatorBit = 4;

template <typename Map>
void AddFlag(Map& map, const std::vector<std::u16string>& words, std::uint32_t bit) {
    for (const std::u16string& word : words)
        map[word] |= bit;
}

// Keeps the first entry of each keyword, as look-ups stop at the first match.
template <typename Map, typename Entries>
void IndexFirst(Map& map, const Entries& entries) {
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        map.try_emplace(entries[i].Keyword, i);
}

template <typename FirstCharMap>
void IndexByFirstChar(FirstCharMap& map, const std::vector<std::u16string>& words) {
    for (const std::u16string& word : words)
        if (!word.empty())
            map[word.front()].push_back(word);
}

const std::vector<std::u16string_view>& Lookup(
    const std::unordered_map<char16_t, std::vector<std::u16string_view>>& map, char16_t c) {
    static const std::vector<std::u16string_view> none;
    auto it = map.find(c);
    return it == map.end() ? none : it->second;
}

} // namespace

SyntaxIndex::SyntaxIndex(SyntaxTables tables) : tables_(std::move(tables)) {
    AddFlag(classes_, tables_.OperatorTable, OperatorBit);
    AddFlag(classes_, tables_.KeywordTable, KeywordBit);
    AddFlag(classes_, tables_.IndicatorTable, IndicatorBit);
    IndexFirst(before_, tables_.IndentBeforeTable);
    IndexFirst(after_, tables_.IndentAfterTable);
    IndexFirst(directives_, tables_.DirectiveTable);
    IndexByFirstChar(operators_, tables_.OperatorTable);
    IndexByFirstChar(indicators_, tables_.IndicatorTable);
}

TokenClass SyntaxIndex::ClassOf(std::u16string_view key) const {
    auto it = classes_.find(key);
    if (it == classes_.end())
        return {};
    return {(it->second & OperatorBit) != 0, (it->second & KeywordBit) != 0,
            (it->second & IndicatorBit) != 0};
}

const IndentEntry* SyntaxIndex::IndentBefore(std::u16string_view key) const {
    auto it = before_.find(key);
    return it == before_.end() ? nullptr : &tables_.IndentBeforeTable[it->second];
}

const IndentEntry* SyntaxIndex::IndentAfter(std::u16string_view key) const {
    auto it = after_.find(key);
    return it == after_.end() ? nullptr : &tables_.IndentAfterTable[it->second];
}

DirectiveKind SyntaxIndex::DirectiveKindOf(std::u16string_view keyword) const {
    auto it = directives_.find(keyword);
    return it == directives_.end() ? DirectiveKind::None : tables_.DirectiveTable[it->second].Kind;
}

const std::vector<std::u16string_view>& SyntaxIndex::OperatorsStartingWith(char16_t c) const {
    return Lookup(operators_, c);
}

const std::vector<std::u16string_view>& SyntaxIndex::IndicatorsStartingWith(char16_t c) const {
    return Lookup(indicators_, c);
}

} // namespace alinor
