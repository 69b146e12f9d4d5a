/*
 * Decides keyword membership by folding a word to lower case in a small stack buffer and looking
 * it up by binary search in a constant table. The table is fixed at compile time and the lookup
 * allocates nothing and keeps no state. The template serves narrow and UTF-16 text alike, since
 * both are reduced to plain char before the search.
 */
#pragma once
// The reserved words of PureBasic: behind one of them a "\" is the field of
// a With block, where behind a name it continues the name's field access.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace alinor {
namespace detail {

// In lower case and sorted.
inline constexpr std::string_view ReservedWords[] = {
    "align",
    "and",
    "array",
    "as",
    "break",
    "calldebugger",
    "case",
    "compilercase",
    "compilerdefault",
    "compilerelse",
    "compilerelseif",
    "compilerendif",
    "compilerendselect",
    "compilererror",
    "compilerif",
    "compilerselect",
    "compilerwarning",
    "continue",
    "data",
    "datasection",
    "debug",
    "debuglevel",
    "declare",
    "declarec",
    "declarecdll",
    "declaredll",
    "declaremodule",
    "default",
    "define",
    "dim",
    "disableasm",
    "disabledebugger",
    "disableexplicit",
    "else",
    "elseif",
    "enableasm",
    "enabledebugger",
    "enableexplicit",
    "end",
    "enddatasection",
    "enddeclaremodule",
    "endenumeration",
    "endif",
    "endimport",
    "endinterface",
    "endmacro",
    "endmodule",
    "endprocedure",
    "endselect",
    "endstructure",
    "endstructureunion",
    "endwith",
    "enumeration",
    "enumerationbinary",
    "extends",
    "fakereturn",
    "for",
    "foreach",
    "forever",
    "global",
    "gosub",
    "goto",
    "if",
    "import",
    "importc",
    "includebinary",
    "includefile",
    "includepath",
    "interface",
    "list",
    "macro",
    "macroexpandedcount",
    "map",
    "module",
    "newlist",
    "newmap",
    "next",
    "not",
    "or",
    "procedure",
    "procedurec",
    "procedurecdll",
    "proceduredll",
    "procedurereturn",
    "protected",
    "prototype",
    "prototypec",
    "read",
    "redim",
    "repeat",
    "restore",
    "return",
    "runtime",
    "select",
    "shared",
    "static",
    "step",
    "structure",
    "structureunion",
    "swap",
    "threaded",
    "to",
    "undefinemacro",
    "until",
    "unusemodule",
    "usemodule",
    "wend",
    "while",
    "with",
    "xincludefile",
    "xor",
};
// The binary search in IsReservedWord relies on this order, so a word added out of place stops the
// build instead of being missed at run time.
static_assert(std::is_sorted(std::begin(ReservedWords), std::end(ReservedWords)));

} // namespace detail

// Whether word, in any case of its ASCII letters, is a reserved word.
template <typename Char> bool IsReservedWord(std::basic_string_view<Char> word) {
    // Must hold the longest entry, "macroexpandedcount" with 18 letters; a longer entry than the
    // buffer could never match.
    char lower[24];
    if (word.size() > sizeof lower)
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(word[i]));
        // Tested before the narrowing below: U+0169 cut to one byte would be 0x69, an "i", and
        // with an "f" behind it would pass for "if".
        if (u >= 0x80)
            return false;
        lower[i] = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }
    // An empty word skips the loop and gives false here, as no entry is empty.
    return std::binary_search(std::begin(detail::ReservedWords), std::end(detail::ReservedWords),
                              std::string_view(lower, word.size()));
}

} // namespace alinor
