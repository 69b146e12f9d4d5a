// What the compiler reads as one unit comes out whole: names with their "$",
// field accesses, numbers with exponents, pseudo-types, "=<" and "=>",
// module-scoped pointers, labels; and such units never act as keywords.
#include <gtest/gtest.h>

#include "cli/messages.h"
#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

struct UnitCase {
    std::string Source; // lines joined by CR LF
    std::string Expected;
    IndentProblem Problem{};
};

void ExpectFormats(const UnitCase& c, const SyntaxIndex& syntax = testing::DefaultSyntax()) {
    FormattedSource result = FormatSourceBytes(c.Source, syntax, u"\t");
    ASSERT_FALSE(result.Refused) << c.Source << ": "
                                 << cli::RefusalTextEn(result.Reason, result.Format);
    EXPECT_EQ(result.Bytes, c.Expected) << c.Source;
    EXPECT_EQ(result.Problem, c.Problem) << c.Source;
}

class LexicalUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(LexicalUnitTest, ComesOutWhole) {
    ExpectFormats(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LexicalUnitTest,
    ::testing::Values(
        UnitCase{"a$ = \"x\"", "a$ = \"x\""},
        UnitCase{"Text$=Left(a$,2)+#CRLF$", "Text$ = Left(a$, 2) + #CRLF$"},
        UnitCase{"Dim n$(10) : n$(1)=\"q\"", "Dim n$(10) : n$(1) = \"q\""},
        UnitCase{"If ConfigPath$<>\"\"\r\nEndIf", "If ConfigPath$ <> \"\"\r\nEndIf"},
        UnitCase{"x=Module::Name$+m::*p\\a$", "x = Module::Name$ + m::*p\\a$"},
        UnitCase{"*p\\x=Items()\\Name+a(1)\\b[2]\\c", "*p\\x = Items()\\Name + a(1)\\b[2]\\c"},
        UnitCase{"x=*p\\next\\value", "x = *p\\next\\value"},
        UnitCase{"*obj\\Method(1) : Items()\\Name$=\"\"",
                 "*obj\\Method(1) : Items()\\Name$ = \"\""},
        UnitCase{"*grid\\ rows = 1", "*grid\\rows = 1"},
        UnitCase{"If \\Fov>20\r\nEndIf", "If \\Fov > 20\r\nEndIf"},
        UnitCase{"With *p\r\nIf\\x=1 : EndIf\r\nEndWith",
                 "With *p\r\n\tIf \\x = 1 : EndIf\r\nEndWith"},
        UnitCase{"$ a\\f\"", "$a \\f\""},
        UnitCase{"x=$$Gh$dn\\f", "x = $$Gh$dn\\f"}, // no hexadecimal digit behind "$"
        UnitCase{"x=1e-5+1.5E+3-$1E-5", "x = 1e-5 + 1.5E+3 - $1E - 5"},
        UnitCase{"x=.5e-2*a1e-5", "x = .5e-2*a1e - 5"}, // behind ".", as ".5+ 1"
        UnitCase{"x=%1E-1.E-5+a%1e-5-$.5e-2", "x = %1E-1.E - 5 + a % 1e-5 - $.5e-2"},
        UnitCase{"y=1+%5e-2", "y = 1 + %5e-2"},
        UnitCase{"x=a.p-utf8$1E-1.E-5", "x = a.p-utf8$1E - 1.E-5"}, // hexadecimal
        UnitCase{"x=u$$ 1E-1.E-5", "x = u$ $ 1E-1.E-5"}, UnitCase{"x=a.b::c$\\d", "x = a.b::c$\\d"},
        UnitCase{"x=a()\\ To%1E-1.E-5", "x = a()\\To % 1E-1.E - 5"},
        UnitCase{"Prototype.i P(a.p-ascii,b.p-unicode)", "Prototype.i P(a.p-ascii, b.p-unicode)"},
        UnitCase{"Declare F(a.P-UTF8,*b.p-bstr,c.p-variant)",
                 "Declare F(a.P-UTF8, *b.p-bstr, c.p-variant)"},
        UnitCase{"If x=<y Or y=>z\r\nEndIf", "If x =< y Or y => z\r\nEndIf"},
        UnitCase{"If a<=>b\r\nEndIf", "If a<=>b\r\nEndIf"},
        UnitCase{"oop::*Chain=oop::Next(oop::*Chain)", "oop::*Chain = oop::Next(oop::*Chain)"},
        UnitCase{"Retry:", "Retry:"}, UnitCase{"  Retry:x=1", "Retry: x = 1"},
        UnitCase{"Swap *a,*b : y=a*b", "Swap *a, *b : y = a * b"},
        UnitCase{"Procedure$ Name(a$)\r\nProcedureReturn a$\r\nEndProcedure",
                 "Procedure$ Name(a$)\r\n\tProcedureReturn a$\r\nEndProcedure"},
        UnitCase{"Select x\r\nDefault:x=0\r\nEndSelect",
                 "Select x\r\n\tDefault : x = 0\r\nEndSelect"},
        UnitCase{"While *Item\r\n*Item = *Item\\Next\r\nWend",
                 "While *Item\r\n\t*Item = *Item\\Next\r\nWend"},
        UnitCase{"If a\r\nx\\EndIf = 1\r\nEndIf", "If a\r\n\tx\\EndIf = 1\r\nEndIf"},
        UnitCase{"DataSection\r\nValues:\r\nData$ \"a\"\r\nEndDataSection",
                 "DataSection\r\n\tValues:\r\n\t\tData$ \"a\"\r\nEndDataSection"}));

// Units right beside a literal or a comment, where the scan that sets the
// literals apart finds their marks; behind a literal no label begins.
INSTANTIATE_TEST_SUITE_P(BesideLiterals, LexicalUnitTest,
                         ::testing::Values(UnitCase{"x=a$\"s\"", "x = a$\"s\""},
                                           UnitCase{"x=*p;c", "x = *p ; c"},
                                           UnitCase{"Debug \"a\"*p\\x", "Debug \"a\" * p\\x"},
                                           UnitCase{"'a'=<b", "'a' =< b"},
                                           UnitCase{"x=1e-'a'", "x = 1e - 'a'"},
                                           UnitCase{"\"s\" lbl: x", "\"s\" lbl : x"},
                                           UnitCase{"Retry:;c", "Retry: ; c"}));

// An entry added to an edited table sets apart what it matches, but never
// inside what the language reads as one unit.
TEST(LexicalUnitTest, EditedTablesNeverSplitAUnit) {
    SyntaxTables tables = BuiltinSyntaxTables();
    for (const char16_t* entry :
         {u"$", u"\\", u".", u"e", u"-", u"p", u"<", u"::", u"#", u"*", u":"}) {
        tables.OperatorTable.push_back(entry);
        tables.IndicatorTable.push_back(entry);
    }
    tables.KeywordTable.push_back(u"retry");
    SortWordList(tables.OperatorTable);
    SortWordList(tables.IndicatorTable);
    SyntaxIndex syntax(std::move(tables));
    for (const char* line : {"a$=#CRLF$", "x=*p\\next\\value", "x=1e-5", "P(a.p-ascii)", "If x=<y",
                             "oop::*Chain=0", "Retry:", "a.l=b<=c", "x=$FF"}) {
        FormattedSource result = FormatSourceBytes(line, syntax, u"\t");
        EXPECT_FALSE(result.Refused)
            << line << ": " << cli::RefusalTextEn(result.Reason, result.Format);
    }
}

// Every word that the built-in tables give a statement keeps its colon apart
// and its "\" as a With field, and the safety check reads it the same way.
TEST(LexicalUnitTest, BuiltinWordsAreNoLabelsAndTheCheckAgrees) {
    SyntaxTables tables = BuiltinSyntaxTables();
    std::vector<std::u16string> words = tables.KeywordTable;
    for (const auto* table : {&tables.IndentAfterTable, &tables.IndentBeforeTable})
        for (const IndentEntry& entry : *table)
            if (!entry.NeedsParen)
                words.push_back(entry.Keyword);
    for (const std::u16string& word : words) {
        std::string source = ToUtf8(word) + ":x\r\n" + ToUtf8(word) + "\\x";
        FormattedSource result = FormatSourceBytes(source, testing::DefaultSyntax(), u"\t");
        EXPECT_FALSE(result.Refused) << source;
    }
}

} // namespace
} // namespace alinor
