// Inputs that the fuzz targets found breaking a promise of the engine:
// formatting twice gives the same bytes as formatting once, the text format
// survives, and the output grows no faster than the input.

#include <chrono>
#include <string>

#include "config/syntax_tables.h"
#include "config/text_file.h"
#include "engine/format_text.h"
#include "engine/syntax_index.h"
#include "reliability/reliability_support.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

using namespace alinor::testing;

struct Case {
    const char* Name;
    std::string Source;
};

std::string Repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TextFormat FormatOf(const std::string& bytes) {
    return TextReader(bytes).DetectFormat();
}

// Formatting the output again changes nothing, and the output is read in the
// format of its source.
TEST(EnginePromises, FormattingTwiceGivesTheSameBytes) {
    const Case cases[] = {
        {"names behind a dot token", ".a b c"},
        {"a keyword behind a dot token", ".x If\r\ny\r\nEndIf"},
        {"a dot token in a longer line", "x = .DeclareModule M : Global g.i"},
        {"a UTF-8 mark behind the indentation", "\t\xEF\xBB\xBF"
                                                "a=1"},
        {"a UTF-16 mark behind the indentation", "  \xFF\xFE"
                                                 "b=2\r\nc=3"},
        {"a big-endian mark behind the indentation", " \xFE\xFF"
                                                     "x"},
    };
    for (const Case& c : cases) {
        FormattedSource once = FormatSourceBytes(c.Source, DefaultSyntax(), u"\t");
        if (once.Refused)
            continue;
        EXPECT_EQ(FormatOf(once.Bytes), FormatOf(c.Source)) << c.Name;
        FormattedSource twice = FormatSourceBytes(once.Bytes, DefaultSyntax(), u"\t");
        EXPECT_FALSE(twice.Refused) << c.Name;
        EXPECT_EQ(twice.Bytes, once.Bytes) << c.Name;
    }
}

// Each line is indented by its level, so a few bytes that open many levels
// followed by many short lines would make the output grow with the square of
// the input. It is refused instead once it outgrows the input by far.
TEST(EnginePromises, OutputGrowsAtMostLinearly) {
    SyntaxTables tables = BuiltinSyntaxTables();
    tables.IndentAfterTable.push_back({u"deep", false, 4000000});
    const SyntaxIndex deepSyntax(std::move(tables));
    struct Growth {
        const char* Name;
        const SyntaxIndex& Syntax;
        std::string Source;
        std::u16string Unit = u"          ";
    };
    const Growth cases[] = {
        {"many levels, many empty lines", DefaultSyntax(),
         Repeat("If:", 3000) + Repeat("\r\n", 3000)},
        {"one line opening many levels", DefaultSyntax(), Repeat("If a\r\n", 3000)},
        {"a table entry of four million levels", deepSyntax, "deep\r\n" + Repeat("x\r\n", 20)},
        {"two lines at four million levels", deepSyntax, "deep\r\nx\r\nx", u"\t"},
    };
    for (const Growth& c : cases) {
        FormattedSource formatted = FormatSourceBytes(c.Source, c.Syntax, c.Unit);
        std::size_t bound = 64 * c.Source.size() + (std::size_t{1} << 20);
        EXPECT_TRUE(formatted.Refused || formatted.Bytes.size() <= bound)
            << c.Name << ": " << formatted.Bytes.size() << " bytes from " << c.Source.size();
    }
}

// Edited tables change the spacing, never what the text means: the safety
// check does not refuse the engine's own output.
TEST(EnginePromises, EditedTablesKeepTheMeaning) {
    struct Edited {
        const char* Name;
        std::string Keywords;
        std::string Source;
    };
    const Edited cases[] = {
        // A blank behind "~" would turn the unterminated ~"\" into a string.
        {"~ as a keyword", "~", "~\"\\\""},
        {"~ as a keyword before a literal", "~\r\nif", "If ~\"a\\\"b\" : x = ~ \"c\""},
    };
    for (const Edited& c : cases) {
        SyntaxTables tables = BuiltinSyntaxTables();
        tables.KeywordTable = ParseWordList(c.Keywords);
        const SyntaxIndex syntax(std::move(tables));
        FormattedSource formatted = FormatSourceBytes(c.Source, syntax, u"\t");
        EXPECT_NE(formatted.Reason, RefusalReason::CheckFailed) << c.Name;
    }
}

// A file whose indentation outgrows its bound is refused before the
// indentation is written out, not after megabytes of it.
TEST(EnginePromises, ADeepIndentationIsRefused) {
    SyntaxTables tables = BuiltinSyntaxTables();
    tables.IndentAfterTable.insert(tables.IndentAfterTable.begin(), {u"if", false, 4000000});
    const SyntaxIndex syntax(std::move(tables));
    const std::string source = "If a\r\n" + Repeat("x\r\n", 20);
    FormattedSource formatted = FormatSourceBytes(source, syntax, u"\t");
    EXPECT_TRUE(formatted.Refused);
    EXPECT_EQ(formatted.Reason, RefusalReason::IndentTooDeep);
}

} // namespace
} // namespace alinor
