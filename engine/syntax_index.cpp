#include "engine/syntax_index.h"

#include <algorithm>

namespace alinor {

void SyntaxIndex::FirstCharIndex::Add(std::u16string_view word) {
    if (word.empty())
        return;
    char16_t c = word.front();
    if (c < 128) {
        ascii_[c].push_back(word);
        return;
    }
    present_[c] = true;
    other_[c].push_back(word);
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
    for (std::uint32_t i = 0; i < tables_.DirectiveTable.size(); ++i)
        directives_.try_emplace(tables_.DirectiveTable[i].Keyword, i);
}

const SyntaxIndex::KeyInfo* SyntaxIndex::FindInMap(std::u16string_view key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
}

TokenClass SyntaxIndex::ClassOf(std::u16string_view key) const {
    const KeyInfo* info = Find(key);
    return info ? info->Class : TokenClass{};
}

const IndentEntry* SyntaxIndex::IndentBefore(std::u16string_view key) const {
    const KeyInfo* info = Find(key);
    return info ? info->Before : nullptr;
}

const IndentEntry* SyntaxIndex::IndentAfter(std::u16string_view key) const {
    const KeyInfo* info = Find(key);
    return info ? info->After : nullptr;
}

DirectiveKind SyntaxIndex::DirectiveKindOf(std::u16string_view keyword) const {
    auto it = directives_.find(keyword);
    return it == directives_.end() ? DirectiveKind::None : tables_.DirectiveTable[it->second].Kind;
}

} // namespace alinor
