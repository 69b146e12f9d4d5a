/*
 * Checks the indentation pass on its own, without the formatter around it: lines are analysed,
 * testing::ComputeIndentation writes a level into each, and the levels and the reported problem
 * are compared with expected ones. Two tables of cases run on the default syntax through one
 * parameterised test. The single tests mostly swap in small directive and indent tables to reach
 * edge cases such as unknown kinds, long words and overflow. The last ones show that no state
 * passes from one file to the next and that a hook can stop the pass.
 */
#include <gtest/gtest.h>

#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "engine/indentation.h"
#include "engine/line_analysis.h"
#include "support/compute_indentation.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

// Name becomes part of the test's name, so it must be unique within its table and hold only
// letters and digits. Levels needs one entry for each line.
struct IndentCase {
    std::string Name;
    std::vector<std::u16string> Lines;
    std::vector<std::int32_t> Levels;
    // In the cases below, 0 means no problem, a positive number is the first line, counted from 1,
    // whose level fell below zero, and -1 means that blocks are still open at the end.
    int Problem; // as testing::ProblemOf reads it
};

// The level in each line means nothing to these tests until ComputeIndentation has run over the
// result.
std::vector<SourceLine> Analyse(const std::vector<std::u16string>& texts, const SyntaxIndex& s) {
    std::vector<SourceLine> lines;
    for (const std::u16string& t : texts)
        lines.push_back(AnalyseLine(t, s));
    return lines;
}

std::vector<std::int32_t> LevelsOf(const std::vector<SourceLine>& lines) {
    std::vector<std::int32_t> levels;
    for (const SourceLine& l : lines)
        levels.push_back(l.Level);
    return levels;
}

// The leading "::" is needed: inside alinor, a plain testing:: finds the project's own helpers,
// such as testing::DefaultSyntax. The cases run under the prefixes Table/ and Names/, so the plain
// tests further down can share this suite name.
class ComputeIndentationTest : public ::testing::TestWithParam<IndentCase> {};

TEST_P(ComputeIndentationTest, StoresLevelsAndProblem) {
    const IndentCase& c = GetParam();
    std::vector<SourceLine> lines = Analyse(c.Lines, testing::DefaultSyntax());
    std::optional<IndentProblem> problem =
        testing::ComputeIndentation(lines, testing::DefaultSyntax());
    // The result is empty when a hook abandons the pass, and reading it then would be undefined,
    // so the test stops here in that case.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(LevelsOf(lines), c.Levels);
    EXPECT_EQ(*problem, testing::ProblemOf(c.Problem));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComputeIndentationTest,
    ::testing::Values(
        IndentCase{"OneLineIf", {u"If a : b = 1 : Else : b = 2 : EndIf", u"c = 3"}, {0, 0}, 0},
        IndentCase{"IfElseIfElse",
                   {u"If a = 1", u"b = 2", u"ElseIf a = 2", u"b = 3", u"Else", u"b = 4", u"EndIf"},
                   {0, 1, 0, 1, 0, 1, 0},
                   0},
        IndentCase{"Select",
                   {u"Select a", u"Case 1", u"b = 1", u"Case 2, 3", u"b = 2", u"Default", u"b = 0",
                    u"EndSelect"},
                   {0, 1, 2, 1, 2, 1, 2, 0},
                   0},
        IndentCase{"CompilerIfWithTwoHeaders",
                   {u"CompilerIf #NewApi", u"Procedure Show(text.s)", u"CompilerElse",
                    u"Procedure Show(text.s, mode)", u"CompilerEndIf", u"Debug text",
                    u"EndProcedure"},
                   {0, 1, 0, 1, 0, 1, 0},
                   0},
        IndentCase{"ParenthesisRule",
                   {u"If StartDrawing(ImageOutput(0))", u"Box(0, 0, 10, 10)", u"StopDrawing()",
                    u"EndIf", u"StartDrawing = 1"},
                   {0, 2, 1, 0, 0},
                   0},
        IndentCase{"StrayEndIf",
                   {u"a = 1", u"EndIf", u"If b", u"c = 1", u"EndIf", u"d = 1"},
                   {0, 0, 0, 0, 0, 0},
                   2},
        IndentCase{"DataSection",
                   {u"DataSection", u"Values:", u"Data.l 1, 2", u"EndDataSection"},
                   {0, 1, 2, 0},
                   0},
        IndentCase{"NeverClosed", {u"If a", u"b"}, {0, 1}, -1},
        IndentCase{"AboveZeroWins", {u"EndIf", u"If a", u"If b"}, {0, 0, 0}, -1},
        IndentCase{"BelowZeroAtEndOnly", {u"If a : EndIf : EndIf"}, {0}, 0},
        IndentCase{
            "EmptyLineCanBeFirstNegative", {u"If a : EndIf : EndIf", u"", u"; c"}, {0, 0, 0}, 2},
        IndentCase{"ParenKeywordWithoutParen",
                   {u"x = StartDrawing + 1 : If a", u"b", u"EndIf"},
                   {0, 1, 0},
                   0},
        IndentCase{"EndWithEmptyStack", {u"CompilerEndIf", u"a"}, {0, 0}, 1},
        IndentCase{"TwoEndsOnOneLine",
                   {u"CompilerIf A", u"CompilerIf B", u"x", u"CompilerEndIf : CompilerEndIf", u"y"},
                   {0, 1, 2, 0, 0},
                   0},
        IndentCase{"EndThenStartOnOneLine",
                   {u"CompilerIf A", u"x", u"CompilerEndIf : CompilerIf #B", u"y", u"CompilerEndIf",
                    u"z", u"w"},
                   {0, 1, 0, 1, 0, 0, 0},
                   0},
        IndentCase{"AssemblerLinesDoNotAct", {u"If a", u"!If b", u"EndIf"}, {0, 1, 0}, 0}),
    [](const ::testing::TestParamInfo<IndentCase>& info) { return info.param.Name; });

// Names that are keywords never act: fields, methods, pointers and addresses,
// and the blocks of modules, imports and unions keep their levels.
INSTANTIATE_TEST_SUITE_P(
    Names, ComputeIndentationTest,
    ::testing::Values(
        IndentCase{"StructureWithKeywordFields",
                   {u"Structure GSList", u"*next.GSList", u"data.i", u"next.i", u"StructureUnion",
                    u"a.l", u"EndStructureUnion", u"CompilerIf #X", u"extra.i", u"CompilerEndIf",
                    u"EndStructure", u"x = 1"},
                   {0, 1, 1, 1, 1, 2, 1, 1, 2, 1, 0, 0},
                   0},
        IndentCase{"InterfaceWithNext",
                   {u"Interface IEnum Extends IUnknown", u"Next(a.l, b.i, c.i)", u"Reset()",
                    u"Skip(n.l)", u"EndInterface", u"If a", u"EndIf"},
                   {0, 1, 1, 1, 0, 0, 0},
                   0},
        IndentCase{"PointersAndAddresses",
                   {u"Procedure P()", u"*Next.Node = *First", u"x = @Data + ?Next", u"* Next = 0",
                    u"EndProcedure"},
                   {0, 1, 1, 1, 0},
                   0},
        IndentCase{"ProcedureC", {u"ProcedureC Q()", u"x", u"EndProcedure"}, {0, 1, 0}, 0},
        IndentCase{"ProcedureCDLL", {u"ProcedureCDLL Q()", u"x", u"EndProcedure"}, {0, 1, 0}, 0},
        IndentCase{"EnumerationBinary",
                   {u"EnumerationBinary", u"#A", u"#B", u"EndEnumeration"},
                   {0, 1, 1, 0},
                   0},
        IndentCase{"Modules",
                   {u"DeclareModule M", u"Declare R()", u"EndDeclareModule", u"Module M",
                    u"Procedure R()", u"x = M::*p\\Next", u"EndProcedure", u"EndModule"},
                   {0, 1, 0, 0, 1, 2, 1, 0},
                   0},
        IndentCase{"Imports",
                   {u"ImportC \"x.lib\"", u"f(a.l)", u"EndImport", u"Import \"y.lib\"", u"g()",
                    u"EndImport"},
                   {0, 1, 0, 0, 1, 0},
                   0}),
    [](const ::testing::TestParamInfo<IndentCase>& info) { return info.param.Name; });

// Replaces the directive table and both indent tables whole, so a built-in word such as "if" acts
// only when the test lists it again. Keywords, operators and the rest stay built in.
SyntaxTables TablesWith(std::string_view compiler, std::string_view after,
                        std::string_view before) {
    SyntaxTables t = BuiltinSyntaxTables();
    t.DirectiveTable = ParseDirectiveTable(compiler);
    t.IndentAfterTable = ParseIndentTable(after);
    t.IndentBeforeTable = ParseIndentTable(before);
    return t;
}

// "begin" is not the kind that opens a directive block, which is "start" in a test below, so
// "open" only adds its 1. "close" then finds nothing on the stack and applies its own -1: the
// running level goes 0, 1, 0.
TEST(ComputeIndentationTest, UnknownDirectiveKindActsAsPlainDelta) {
    SyntaxIndex syntax(TablesWith("open = begin\r\nclose = end", "open = 1", "close = -1"));
    std::vector<SourceLine> lines = Analyse({u"open", u"x", u"close", u"y"}, syntax);
    EXPECT_EQ(testing::ComputeIndentation(lines, syntax), testing::ProblemOf(0));
    EXPECT_EQ(LevelsOf(lines), (std::vector<std::int32_t>{0, 1, 0, 0}));
}

// Edited tables may hold words of any length and letters beyond ASCII; each
// acts in any letter case, and only the word itself does.
TEST(ComputeIndentationTest, EditedWordsOfAnyLengthAct) {
    const std::u16string words[] = {
        u"abcdefgh",                  // one word of packed letters
        u"abcdefghabcdefghabcdefgh",  // the longest packed key
        u"abcdefghabcdefghabcdefghx", // one letter more
        u"openthisblockwithanamelongerthanfortyletters",
        u"\u00E9tape",
    };
    for (const std::u16string& word : words) {
        SCOPED_TRACE(ToUtf8(word));
        std::string bytes; // a table without a mark is in the 8-bit code page
        EncodeAnsi(word, bytes);
        SyntaxIndex syntax(TablesWith("", bytes + " = 1", "end" + bytes + " = -1"));
        // Upper case is made by hand for just the letters used in the list, a to z and one
        // accented letter. A word with any other letter needs a further case here.
        std::u16string upper = word;
        for (char16_t& c : upper)
            c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32)
                : c == u'\u00E9'       ? u'\u00C9'
                                       : c;
        // The third line is the word with one letter more and must not act. If it did, the running
        // level would be 2 after it, and the closing line would land on 1 instead of 0.
        std::vector<SourceLine> lines =
            Analyse({upper, u"x", word + u"y", u"End" + upper, u"y"}, syntax);
        EXPECT_EQ(testing::ComputeIndentation(lines, syntax), testing::ProblemOf(0));
        EXPECT_EQ(LevelsOf(lines), (std::vector<std::int32_t>{0, 1, 1, 0, 0}));
    }
}

// Both words are known directives, but neither indent table gives them a delta, so the levels stay
// at 0 and no unclosed or stray block is reported.
TEST(ComputeIndentationTest, DirectiveWithoutIndentEntryNeverTouchesTheStack) {
    SyntaxIndex syntax(TablesWith("compilerif = start\r\ncompilerendif = end", "", ""));
    std::vector<SourceLine> lines = Analyse({u"CompilerIf A", u"x", u"CompilerEndIf"}, syntax);
    EXPECT_EQ(testing::ComputeIndentation(lines, syntax), testing::ProblemOf(0));
    EXPECT_EQ(LevelsOf(lines), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(ComputeIndentationTest, LevelsWrapAroundWithoutUndefinedBehaviour) {
    SyntaxIndex syntax(TablesWith("", "if = 2147483647", ""));
    std::vector<SourceLine> lines = Analyse({u"If a", u"If b", u"c"}, syntax);
    EXPECT_EQ(testing::ComputeIndentation(lines, syntax), testing::ProblemOf(3));
    EXPECT_EQ(LevelsOf(lines), (std::vector<std::int32_t>{0, 2147483647, 0}));
}

TEST(ComputeIndentationTest, EachFileStartsWithAnEmptyDirectiveStack) {
    const SyntaxIndex& syntax = testing::DefaultSyntax();
    std::vector<SourceLine> first = Analyse({u"CompilerIf A", u"x"}, syntax);
    EXPECT_EQ(testing::ComputeIndentation(first, syntax), testing::ProblemOf(-1));
    std::vector<SourceLine> second = Analyse({u"CompilerElse", u"y"}, syntax);
    EXPECT_EQ(testing::ComputeIndentation(second, syntax), testing::ProblemOf(1));
    EXPECT_EQ(LevelsOf(second), (std::vector<std::int32_t>{0, 0}));
}

TEST(ComputeIndentationTest, HookCanAbandonThePass) {
    std::vector<SourceLine> lines = Analyse({u"a", u"b", u"c"}, testing::DefaultSyntax());
    std::vector<std::size_t> seen;
    auto hook = [&](std::size_t i) {
        seen.push_back(i);
        return i < 1;
    };
    EXPECT_FALSE(testing::ComputeIndentation(lines, testing::DefaultSyntax(), hook).has_value());
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
}

} // namespace
} // namespace alinor
