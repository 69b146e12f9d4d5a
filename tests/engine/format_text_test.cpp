#include <gtest/gtest.h>

#include "config/syntax_tables.h"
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
    EXPECT_EQ(result.Bytes, "If a\r\n" + std::string(1000, '\t') + "x\r\n" +
                                std::string(1000, '\t') + "x");
    EXPECT_EQ(result.Problem, -1);
}

} // namespace
} // namespace alinor
