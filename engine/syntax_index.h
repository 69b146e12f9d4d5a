#pragma once
// Look-up structures built once from the syntax tables.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/syntax_tables.h"

namespace alinor {

struct TokenClass {
    bool IsOperator = false;
    bool IsKeyword = false;
    bool IsIndicator = false;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept {
        return std::hash<std::u16string_view>{}(s);
    }
};

class SyntaxIndex {
public:
    explicit SyntaxIndex(SyntaxTables tables);
    // The index points into its own tables, so it stays where it was built.
    SyntaxIndex(const SyntaxIndex&) = delete;
    SyntaxIndex& operator=(const SyntaxIndex&) = delete;

    const SyntaxTables& Tables() const { return tables_; }
    TokenClass ClassOf(std::u16string_view key) const;
    // First entry in table order whose keyword equals key, or nullptr.
    const IndentEntry* IndentBefore(std::u16string_view key) const;
    const IndentEntry* IndentAfter(std::u16string_view key) const;
    DirectiveKind DirectiveKindOf(std::u16string_view keyword) const;
    // Entries of the operator (or indicator) table that begin with c, in table order.
    const std::vector<std::u16string_view>& OperatorsStartingWith(char16_t c) const;
    const std::vector<std::u16string_view>& IndicatorsStartingWith(char16_t c) const;

private:
    using Map = std::unordered_map<std::u16string, std::uint32_t, StringHash, std::equal_to<>>;
    using FirstCharMap = std::unordered_map<char16_t, std::vector<std::u16string_view>>;
    SyntaxTables tables_;
    Map classes_;
    Map before_;
    Map after_;
    Map directives_;
    FirstCharMap operators_;
    FirstCharMap indicators_;
};

} // namespace alinor
