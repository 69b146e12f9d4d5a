#include <gtest/gtest.h>

#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "engine/format_text.h"

namespace alinor {
namespace {

SyntaxTables DeepIfTables(std::string_view delta) {
    SyntaxTables tables = BuiltinSyntaxTables();
    tables.IndentAfterTable = ParseIndentTable("if = " + std::string(delta));
    return tables;
}

std::string ManyLinesBehindAnIf(int lines) {
    std::string text = "If a";
    for (int i = 0; i < lines; ++i)
        text += "\r\nx";
    return text;
}

// UTF-16 is rendered in place in the output, lines of ASCII in Ansi and
// UTF-8 as bytes, and other lines as text: each gives the text that the
// others give, and a line too long for the room in place is rendered as text.
TEST(FormatSourceBytesTest, RendersTheSameTextInEveryFormat) {
    const SyntaxIndex syntax(BuiltinSyntaxTables());
    std::u16string longLine = u"x=a";
    for (int i = 0; i < 140000; ++i)
        longLine += u"+b";
    const std::u16string texts[] = {u"If a=1 ;x\r\n  b$=\"\u00E9\"+c\r\nEndIf\r\n\r\n",
                                    u"x=\u4E2D+\U0001F600*2:y=~\"\\\"\"\n\t!raw \u20AC\n",
                                    u"Procedure p(*a.l)\n;{-  mark\nEndProcedure  \n  \n",
                                    u"x=1\r\n" + longLine};
    for (const std::u16string& text : texts) {
        for (std::u16string_view unit : {u"\t", u"  ", u""}) {
            std::string utf8 = "\xEF\xBB\xBF" + ToUtf8(text);
            std::string le = "\xFF\xFE";
            std::string be = "\xFE\xFF";
            for (char16_t c : text) {
                le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
            }
            FormattedSource expected = FormatSourceBytes(utf8, syntax, unit, LineEndMode::Keep);
            ASSERT_FALSE(expected.Refused);
            std::u16string formatted = FromUtf8(expected.Bytes.substr(3));
            for (bool bigEndian : {false, true}) {
                FormattedSource result =
                    FormatSourceBytes(bigEndian ? be : le, syntax, unit, LineEndMode::Keep);
                ASSERT_FALSE(result.Refused);
                std::u16string units;
                for (std::size_t i = 2; i + 1 < result.Bytes.size(); i += 2) {
                    auto first = static_cast<unsigned char>(result.Bytes[i]);
                    auto second = static_cast<unsigned char>(result.Bytes[i + 1]);
                    units += static_cast<char16_t>(bigEndian ? first << 8 | second
                                                             : first | second << 8);
                }
                EXPECT_EQ(units, formatted);
            }
        }
    }
}

TEST(FormatSourceBytesTest, RefusesALineIndentedBeyondTheLimit) {
    SyntaxIndex syntax(DeepIfTables("1000000000"));
    FormattedSource result = FormatSourceBytes(ManyLinesBehindAnIf(1), syntax, u"  ");
    EXPECT_TRUE(result.Refused);
    EXPECT_EQ(result.Reason, RefusalReason::IndentTooDeep);
    EXPECT_TRUE(result.Bytes.empty());
}

TEST(FormatSourceBytesTest, RefusesAFileWhoseIndentationWouldNotFitInMemory) {
    // Each line alone is within the limit; all of them together are not.
    SyntaxIndex syntax(DeepIfTables("1000000"));
    FormattedSource result = FormatSourceBytes(ManyLinesBehindAnIf(100000), syntax, u"\t");
    EXPECT_TRUE(result.Refused);
    EXPECT_EQ(result.Reason, RefusalReason::IndentTooDeep);
}

TEST(FormatSourceBytesTest, DeepButBoundedIndentationIsWritten) {
    SyntaxIndex syntax(DeepIfTables("1000"));
    FormattedSource result = FormatSourceBytes(ManyLinesBehindAnIf(2), syntax, u"\t");
    ASSERT_FALSE(result.Refused);
    EXPECT_EQ(result.Bytes,
              "If a\r\n" + std::string(1000, '\t') + "x\r\n" + std::string(1000, '\t') + "x");
    EXPECT_EQ(result.Problem, IndentProblem::UnbalancedEnd());
}

} // namespace
} // namespace alinor

namespace alinor {
namespace {

// An 8-bit text whose first line starts, behind its indentation, with the
// bytes of a mark would be read back in another encoding once the
// indentation is gone.
TEST(FormatSourceBytesTest, RefusesAnAnsiTextThatWouldBeginLikeAMark) {
    SyntaxIndex syntax(BuiltinSyntaxTables());
    for (std::string source : {"\t\xEF\xBB\xBF"
                               "a=1",
                               "  \xFF\xFE"
                               "b=2",
                               " \xFE\xFF"
                               "x"}) {
        FormattedSource result = FormatSourceBytes(source, syntax, u"\t");
        EXPECT_TRUE(result.Refused);
        EXPECT_EQ(result.Reason, RefusalReason::MarkAtStart);
    }
    EXPECT_FALSE(FormatSourceBytes("x\r\n\t\xFF\xFE", syntax, u"\t").Refused);
}

} // namespace
} // namespace alinor

namespace alinor {
namespace {

// A line of exactly the limit is formatted; one code unit more and the
// whole source is refused, whichever line it is.
TEST(FormatSourceBytesTest, RefusesASourceWithALineBeyondTheLimit) {
    SyntaxIndex syntax(BuiltinSyntaxTables());
    std::string atLimit(MaxFormattedLineLength, 'x');
    FormattedSource formatted = FormatSourceBytes("If a\r\n" + atLimit, syntax, u"\t");
    ASSERT_FALSE(formatted.Refused);
    EXPECT_EQ(formatted.Bytes.size(), 6 + 1 + atLimit.size());

    FormattedSource refused = FormatSourceBytes("If a\r\n" + atLimit + "x\r\nEndIf", syntax, u"\t");
    EXPECT_TRUE(refused.Refused);
    EXPECT_EQ(refused.Reason, RefusalReason::LineTooLong);
    EXPECT_TRUE(refused.Bytes.empty());
}

} // namespace
} // namespace alinor

namespace alinor {
namespace {

// Edited tables may hold words among the operators and indicators. They are
// set apart only where a word begins or ends, and a word indicator keeps its
// blank between words: set apart anywhere and joined to what follows, they
// would turn "android" into "and roid" and "neg a" into "nega", and the
// safety check would then refuse the file.
TEST(FormatSourceBytesTest, WordEntriesNeverSplitOrMergeWords) {
    SyntaxTables tables = BuiltinSyntaxTables();
    tables.OperatorTable.push_back(u"and");
    tables.OperatorTable.push_back(u"mod");
    tables.IndicatorTable.push_back(u"neg");
    const SyntaxIndex syntax(std::move(tables));
    const std::pair<std::string, std::string> cases[] = {
        {"android=1", "android = 1"},
        {"x=a and b", "x = a and b"},
        {"x=(a)and(b)", "x = (a) and (b)"},
        {"x = 7 mod 2 : modulo = 1", "x = 7 mod 2 : modulo = 1"},
        {"x=neg a", "x = neg a"},
        {"x=neg(a)", "x = neg(a)"},
        {"x=neg-a", "x = neg-a"},
        {"renege=1", "renege = 1"},
        {"*p=@ x", "*p = @x"},
        // Behind a token that begins with ".", a word keeps its blank:
        // analysis, which matches entries as written, would not split ".And".
        {"x = . And(y)", "x = . And (y)"},
    };
    for (const auto& [source, expected] : cases) {
        FormattedSource formatted = FormatSourceBytes(source, syntax, u"\t");
        EXPECT_FALSE(formatted.Refused) << source;
        EXPECT_EQ(formatted.Bytes, expected) << source;
        EXPECT_EQ(FormatSourceBytes(formatted.Bytes, syntax, u"\t").Bytes, formatted.Bytes)
            << source;
    }
}

} // namespace
} // namespace alinor
