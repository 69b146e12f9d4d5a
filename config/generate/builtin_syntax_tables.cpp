// Writes the C++ source of BuiltinSyntaxTables: the built-in defaults parsed
// by the parsers of the configuration files, so that a run builds the tables
// from constant text instead of parsing them again.
// Usage: alinor_write_builtin_tables OUTPUT.cpp

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/syntax_tables.h"

namespace {

using alinor::BuiltinDefault;
using alinor::ConfigFile;
using alinor::ConfigFileNames;

// Uses the enumerator as an index, so ConfigFile and ConfigFileNames must keep the same order.
std::string_view Defaults(ConfigFile file) {
    return BuiltinDefault(ConfigFileNames[static_cast<int>(file)]);
}

// A literal of the units of text; an escape ends its piece of the literal, so
// that no character behind it reads as one of its digits.
std::string Literal(std::u16string_view text) {
    // For the text a?b the result is u"a\x3F" u"b", which the compiler joins again; in one piece,
    // \x3Fb would be a single escape.
    std::string out = "u\"";
    for (char16_t c : text) {
        // Quotes and backslashes would break the literal, and question marks could form a
        // trigraph. Everything outside printable ASCII is escaped too, so the source does not
        // depend on the compiler's character set.
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\' && c != u'?') {
            out += static_cast<char>(c);
            continue;
        }
        // The longest piece, \xFFFF" u", takes 10 characters and the terminator.
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\x%X\" u\"", static_cast<unsigned>(c));
        out += escape;
    }
    return out + "\"";
}

// The size is written out from the list, so the array type always matches the number of lines
// below it.
std::string WordArray(const char* name, const std::vector<std::u16string>& words) {
    std::string out = "constexpr std::array<std::u16string_view, " + std::to_string(words.size()) +
                      "> " + name + " = {\n";
    for (const std::u16string& word : words)
        out += "    " + Literal(word) + ",\n";
    return out + "};\n";
}

// The elements are braced themselves, so the array needs the double braces; with one pair, the
// first entry would be taken for the whole inner array.
std::string DirectiveArray(const std::vector<alinor::DirectiveEntry>& entries) {
    std::string out =
        "constexpr std::array<Directive, " + std::to_string(entries.size()) + "> Directives = {{\n";
    // The kind is written as a number and cast back, so the output is right only for the
    // DirectiveKind values this program was built with.
    for (const alinor::DirectiveEntry& entry : entries)
        out += "    {" + Literal(entry.Keyword) + ", DirectiveKind(" +
               std::to_string(static_cast<int>(entry.Kind)) + ")},\n";
    return out + "}};\n";
}

// The order of the values must follow the fields of Indent in Head.
std::string IndentArray(const char* name, const std::vector<alinor::IndentEntry>& entries) {
    std::string out =
        "constexpr std::array<Indent, " + std::to_string(entries.size()) + "> " + name + " = {{\n";
    for (const alinor::IndentEntry& entry : entries)
        out += "    {" + Literal(entry.Keyword) + ", " + (entry.NeedsParen ? "true" : "false") +
               ", " + std::to_string(entry.Delta) + "},\n";
    return out + "}};\n";
}

// Leaves both namespaces open; the arrays go inside them and Tail closes them.
constexpr const char* Head =
    R"(// Written by alinor_write_builtin_tables from the built-in defaults.
#include <array>
#include <cstdint>
#include <string_view>

#include "config/syntax_tables.h"

namespace alinor {
namespace {

struct Directive {
    std::u16string_view Keyword;
    DirectiveKind Kind;
};

struct Indent {
    std::u16string_view Keyword;
    bool NeedsParen;
    std::int32_t Delta;
};

)";

// Refers to the arrays by the names that main and DirectiveArray give them, so a name must change
// in both places. The arrays hold views of literals, which are copied here into the owning strings
// of SyntaxTables.
constexpr const char* Tail = R"(
template <std::size_t N>
std::vector<std::u16string> Words(const std::array<std::u16string_view, N>& words) {
    return std::vector<std::u16string>(words.begin(), words.end());
}

template <std::size_t N> std::vector<IndentEntry> Indents(const std::array<Indent, N>& entries) {
    std::vector<IndentEntry> table;
    table.reserve(N);
    for (const Indent& entry : entries)
        table.push_back({std::u16string(entry.Keyword), entry.NeedsParen, entry.Delta});
    return table;
}

} // namespace

SyntaxTables BuiltinSyntaxTables() {
    SyntaxTables tables;
    tables.KeywordTable = Words(Keywords);
    tables.OperatorTable = Words(Operators);
    tables.IndicatorTable = Words(Indicators);
    tables.DirectiveTable.reserve(Directives.size());
    for (const Directive& entry : Directives)
        tables.DirectiveTable.push_back({std::u16string(entry.Keyword), entry.Kind});
    tables.IndentAfterTable = Indents(IndentAfter);
    tables.IndentBeforeTable = Indents(IndentBefore);
    return tables;
}

} // namespace alinor
)";

} // namespace

// Returns 2 for wrong usage, 1 when the output cannot be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: alinor_write_builtin_tables OUTPUT.cpp\n");
        return 2;
    }
    // The whole text is built before the output is opened, since opening empties an existing file.
    // The arrays must come before Tail, which uses them.
    std::string text = Head;
    text += WordArray("Keywords", alinor::ParseWordList(Defaults(ConfigFile::Keywords)));
    text += WordArray("Operators", alinor::ParseWordList(Defaults(ConfigFile::Operators)));
    text += WordArray("Indicators", alinor::ParseWordList(Defaults(ConfigFile::Variables)));
    text += DirectiveArray(alinor::ParseDirectiveTable(Defaults(ConfigFile::Compiler)));
    text += IndentArray("IndentAfter", alinor::ParseIndentTable(Defaults(ConfigFile::IndentAfter)));
    text +=
        IndentArray("IndentBefore", alinor::ParseIndentTable(Defaults(ConfigFile::IndentBefore)));
    text += Tail;
    std::FILE* out = std::fopen(argv[1], "wb");
    // A failed open skips the write, and a short write counts as a failure.
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose writes out what is still buffered, so a full disk may show only here. The file is
    // closed even after a short write.
    if (out && std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "alinor_write_builtin_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
