// The engine with tables made from the input: the source, then the six
// configuration files in loading order, separated by 0x1E bytes. A file that
// is not there keeps its built-in default.

#include <array>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

constexpr char Separator = '\x1e';

std::vector<std::string_view> SplitParts(std::string_view input, std::size_t most) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < most) {
        std::size_t at = input.find(Separator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    parts.push_back(input);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace alinor;
    static const SyntaxTables defaults = BuiltinSyntaxTables();
    fuzz::WithinBudget(data, size, [&] {
        std::string_view input(reinterpret_cast<const char*>(data), size);
        std::vector<std::string_view> parts = SplitParts(input, 7);
        SyntaxTables tables = defaults;
        if (parts.size() > 1)
            tables.KeywordTable = ParseWordList(parts[1]);
        if (parts.size() > 2)
            tables.OperatorTable = ParseWordList(parts[2]);
        if (parts.size() > 3)
            tables.IndicatorTable = ParseWordList(parts[3]);
        if (parts.size() > 4)
            tables.DirectiveTable = ParseDirectiveTable(parts[4]);
        if (parts.size() > 5)
            tables.IndentAfterTable = ParseIndentTable(parts[5]);
        if (parts.size() > 6)
            tables.IndentBeforeTable = ParseIndentTable(parts[6]);
        // Operators and indicators decide where tokens split, and some tables
        // make a joined pair split differently on the next run; with the
        // default ones the output must be stable.
        bool stable = tables.OperatorTable == defaults.OperatorTable &&
                      tables.IndicatorTable == defaults.IndicatorTable;
        const SyntaxIndex syntax(std::move(tables));
        std::string source(parts[0]);
        return fuzz::CheckEnginePromises(source, syntax, u"\t", stable);
    });
    return 0;
}
