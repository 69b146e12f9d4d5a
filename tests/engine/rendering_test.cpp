/*
 * Checks that an analysed line is written back with the right blanks, indentation and comment form
 * while its literals stay as they were. A line goes through AnalyseLine into a record, gets its
 * level by hand and is rendered, with or without an IndentationPass in between; both ways must
 * give the same text. The pass leaves looked-up facts in the record, and further tests make sure
 * that these are not used for other tables or for a later line. The byte rendering of ASCII lines
 * is held against the text rendering and the size bound.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/indentation.h"
#include "engine/line_analysis.h"
#include "engine/rendering.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

// Level counts indentation units, not characters: level 2 with a unit of four blanks puts eight
// blanks in front.
struct RenderCase {
    std::u16string Line;
    std::u16string Expected;
    std::int32_t Level = 0;
    std::u16string Unit = u"\t";
};

class RenderLineTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderLineTest, RendersTheLine) {
    const RenderCase& c = GetParam();
    SourceLine line = AnalyseLine(c.Line, testing::DefaultSyntax());
    line.Level = c.Level;
    EXPECT_EQ(RenderLine(line, testing::DefaultSyntax(), c.Unit), c.Expected);
}

// The pipeline renders with what the indentation pass looked up.
TEST_P(RenderLineTest, RendersTheSameBehindTheIndentationPass) {
    const RenderCase& c = GetParam();
    SourceLine line = AnalyseLine(c.Line, testing::DefaultSyntax());
    // A pass made for this one line carries no open block over from another case. The level is set
    // after it, so the case decides the indentation whatever the pass wrote there.
    IndentationPass(testing::DefaultSyntax()).Line(line, 1);
    line.Level = c.Level;
    EXPECT_EQ(RenderLine(line, testing::DefaultSyntax(), c.Unit), c.Expected);
}

// The sign cases turn on what stands in front. Behind an operand "-" is an operator with blanks on
// both sides; behind an operator, an opening parenthesis or a comma it stays on its operand, so
// "a-b*-c" becomes "a - b * -c". The keyword Not gets a blank before its parenthesis, while a
// called name such as SizeOf does not.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, RenderLineTest,
    ::testing::Values(
        RenderCase{u"If a=1 And b<>2 ;check it", u"If a = 1 And b <> 2 ; check it"},
        RenderCase{u"*p=@x", u"*p = @x"}, RenderCase{u"x=-7", u"x = -7"},
        RenderCase{u"a<=b", u"a <= b"},
        RenderCase{u"MessageRequester(\"a;b\", \"(c)\") ; note",
                   u"MessageRequester(\"a;b\", \"(c)\") ; note"},
        RenderCase{u"c = 'a' + \"it's\"", u"c = 'a' + \"it's\""},
        RenderCase{u"\t\t;{ Region", u"\t;{ Region", 1},
        RenderCase{u"Procedure.l Test(a.l, *b.POINT)", u"Procedure.l Test(a.l, *b.POINT)"},
        RenderCase{u"If Not(a):b=1:EndIf", u"If Not (a) : b = 1 : EndIf"},
        RenderCase{u"x = a-b*-c", u"x = a - b * -c"}, RenderCase{u"f(-1, -2)", u"f(-1, -2)"},
        RenderCase{u"Dim a.l(10) : a(0) = ~a(1)", u"Dim a.l(10) : a(0) = ~a(1)"},
        RenderCase{u"x=$FF+%1010", u"x = $FF + %1010"}, RenderCase{u"x = (a)-b", u"x = (a) - b"},
        RenderCase{u"CopyMemory(@a, *b, SizeOf(c))", u"CopyMemory(@a, *b, SizeOf(c))"}));

// An empty line still gets its indentation. A comment may begin with a head of signs, such as "{",
// "[-" or "/", which stays against the semicolon and is followed by a blank: ";{-abc" gives ";{-
// abc". Just one "-" belongs to the head, so ";--------" gives ";- -------". A head alone keeps
// its blank, while a semicolon with nothing behind it vanishes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, RenderLineTest,
    ::testing::Values(RenderCase{u"", u"        ", 2, u"    "}, RenderCase{u"", u"", 0},
                      RenderCase{u"   ; only", u"\t\t; only", 2}, RenderCase{u"x = 1 ;", u"x = 1"},
                      RenderCase{u";--------", u";- -------"},
                      RenderCase{u";-Section", u";- Section"}, RenderCase{u";{", u";{ "},
                      RenderCase{u";}", u";} "}, RenderCase{u";{-abc", u";{- abc"},
                      RenderCase{u";{/abc", u";{/ abc"}, RenderCase{u";[-abc", u";[- abc"},
                      RenderCase{u";[/abc", u";[/ abc"}, RenderCase{u";[abc", u";[ abc"},
                      RenderCase{u";]  abc  ", u";] abc"}, RenderCase{u";/abc", u";/ abc"},
                      RenderCase{u";;x", u"; ;x"}, RenderCase{u";\tx", u"; \tx"},
                      RenderCase{u"endif : EndIf : ENDIF", u"endif : EndIf : ENDIF"},
                      RenderCase{u"a$ = \"x\"", u"a$ = \"x\""},
                      RenderCase{u"p\\x = 5", u"p\\x = 5"}, RenderCase{u"x = .5 + 1", u"x = .5+ 1"},
                      RenderCase{u"x = [1]", u"x =[1]"}, RenderCase{u"a = b - - c", u"a = b - -c"},
                      RenderCase{u"x = a % -2", u"x = a % -2"},
                      RenderCase{u"x = y And -z", u"x = y And -z"}));

// The ";" inside ';' opens no comment, but the next one does. A literal written against a name or
// another literal stays there, as in Debug"x", since both form one token. An assembler line is
// copied behind its new indentation with its trailing blanks.
INSTANTIATE_TEST_SUITE_P(
    MendedCases, RenderLineTest,
    ::testing::Values(
        RenderCase{u"f(a,(b+c))", u"f(a, (b + c))"},
        RenderCase{u"x=Gfx::Draw(1)", u"x = Gfx::Draw(1)"}, RenderCase{u"a+~\"x\"", u"a + ~\"x\""},
        RenderCase{u"s=~\"<td class=\\\"x\\\">\"+t", u"s = ~\"<td class=\\\"x\\\">\" + t"},
        RenderCase{u"c=';';semi", u"c = ';' ; semi"}, RenderCase{u"q='\"'+1", u"q = '\"' + 1"},
        // Longer, a quoted run holding a double quote is code: its quote opens
        // the string that the next quote closes.
        RenderCase{u"q='a\"b'+1", u"q = 'a\"b' + 1"},
        RenderCase{u"q='a\"b'+\"c\"", u"q = 'a\"b'+\"c\""},
        RenderCase{u"Debug\"x\"", u"Debug\"x\""}, RenderCase{u"s=\"a\"\"b\"", u"s = \"a\"\"b\""},
        RenderCase{u"s=\"abc\"xyz", u"s = \"abc\"xyz"},
        RenderCase{u"§000001 = \"§\"", u"§000001 = \"§\""},
        RenderCase{u"  ! v_r = sqrt(v_x);  ", u"\t! v_r = sqrt(v_x);  ", 1},
        RenderCase{u"!Done:", u"!Done:"},
        // Behind a token that begins with ".", a name keeps its blank.
        RenderCase{u".a b c", u".a b c"}, RenderCase{u".x If", u".x If"},
        RenderCase{u"x = .5 :y", u"x = .5 : y"},
        // A blank between "~" and a plain string keeps it plain; an escaped
        // string left open stays as it is, up to the end of the line.
        RenderCase{u"x=~\"\\\"", u"x = ~\"\\\""},
        RenderCase{u"x=~\"a\\ \\\"  ", u"x = ~\"a\\ \\\"  "},
        RenderCase{u"u=~ \"\\]:If", u"u = ~ \" \\] : If"},
        RenderCase{u"x = ~ \"a\\\"b\"", u"x = ~ \"a\\\"b\""},
        RenderCase{u"x=~\"a\\\"b\"", u"x = ~\"a\\\"b\""}));

TEST(RenderLineTest, RefusesIndentationTooWideToWrite) {
    SourceLine line = AnalyseLine(u"x", testing::DefaultSyntax());
    // With a unit of two blanks this level asks for 2,000,000,000 characters. This overload
    // reports failure by its result and must leave out alone; the text put in beforehand shows
    // whether it was cleared or partly written.
    line.Level = 1000000000;
    std::u16string out = u"kept";
    EXPECT_FALSE(RenderLine(line, testing::DefaultSyntax(), u"  ", out));
    EXPECT_EQ(out, u"kept");
}

TEST(RenderLineTest, TableEntriesCannotSplitLiterals) {
    SyntaxTables tables = BuiltinSyntaxTables();
    // "0" and "§" occur in the placeholders that stand for literals in token texts, and the quote
    // delimits strings. As operators at the front of the table they would cut up both literals if
    // the analysis looked for operators inside them.
    tables.OperatorTable.insert(tables.OperatorTable.begin(), {u"\"", u"0", u"§"});
    SyntaxIndex syntax(std::move(tables));
    SourceLine line = AnalyseLine(u"a=\"x0§\"+'0'", syntax);
    EXPECT_EQ(RenderLine(line, syntax, u"\t"), u"a = \"x0§\" + '0'");
}

TEST(RenderLineTest, LooksUpWhatThePassDidNotKeepForItsTables) {
    SyntaxTables tables = BuiltinSyntaxTables();
    tables.KeywordTable.push_back(u"f");
    SyntaxIndex other(std::move(tables));
    const SyntaxIndex& syntax = testing::DefaultSyntax();
    SourceLine line = AnalyseLine(u"f(x)", syntax);
    // The pass runs with the tables in which f is a keyword. Rendering with syntax must not take
    // over what it kept, or f would get the blank of a keyword before its parenthesis.
    IndentationPass(other).Line(line, 1);
    EXPECT_EQ(RenderLine(line, syntax, u"\t"), u"f(x)");
    EXPECT_EQ(RenderLine(line, other, u"\t"), u"f (x)");

    IndentationPass(syntax).Line(line, 1);
    // Analysing into a used record must drop what the pass kept for f(x); otherwise If could be
    // spaced like the plain name f.
    AnalyseLine(u"If(a-1)", syntax, line);
    EXPECT_EQ(RenderLine(line, syntax, u"\t"), u"If (a - 1)");

    // Each "-(b)" adds four pieces, so with x, = and a the line has 160,003. The expected text
    // comes from a record that no pass has touched, and both must agree at this length too.
    std::u16string longLine = u"x=a";
    for (int i = 0; i < 40000; ++i)
        longLine += u"-(b)";
    std::u16string expected = RenderLine(AnalyseLine(longLine, syntax), syntax, u"\t");
    line = AnalyseLine(longLine, syntax);
    IndentationPass(syntax).Line(line, 1);
    EXPECT_EQ(RenderLine(line, syntax, u"\t"), expected);
}

// A line of ASCII is rendered as bytes into room made for it; they are the
// units that the text rendering gives, and the room is enough.
TEST(RenderLineTest, RendersLinesOfAsciiAsBytesAlike) {
    const SyntaxIndex& syntax = testing::DefaultSyntax();
    const std::u16string lines[] = {u"If a=1 And b<>2 ;check it",
                                    u"x=a~\"b\"+~ \"c\"",
                                    u"*p=@x*-*q",
                                    u"x = 1e-5-a$-$1e",
                                    u".p-ascii a",
                                    u"a$ $1 #X .b ::c",
                                    u"  ! raw;  ",
                                    u";{-  x  ",
                                    u"f(a,(b+c)) : g[1]\\x",
                                    u"",
                                    u"a\tb\t;\t"};
    for (const std::u16string& text : lines) {
        for (std::u16string_view unit : {u"\t", u"  ", u""}) {
            SourceLine line = AnalyseLine(text, syntax);
            line.Level = 3;
            std::u16string expected = RenderLine(line, syntax, unit);
            std::string asciiUnit(unit.begin(), unit.end());
            std::size_t room = RenderedSizeBound(line, unit.size());
            // The filler makes a byte that the returned end counts but that was never written show
            // up as "#" in the comparison.
            std::string bytes(room + 1, '#');
            char* end = RenderAsciiLine(line, syntax, asciiUnit, bytes.data());
            ASSERT_LE(static_cast<std::size_t>(end - bytes.data()), room);
            EXPECT_EQ(std::u16string(bytes.data(), end), expected)
                << std::string(text.begin(), text.end());
        }
    }
}

// The bytes of a line of ASCII are spaced through tables of their own, and
// copied in stores of several units, near the end of the text too: lines
// of every length, rare heads and among members, keywords behind a name
// prefix and pointers behind values, with the looks kept by the
// indentation pass or looked up, as the text rendering.
TEST(RenderLineTest, SpacesLinesOfAsciiAsTheTextRenderingDoes) {
    const SyntaxIndex& syntax = testing::DefaultSyntax();
    // This is an index of its own, so a line that went through its pass carries facts kept for
    // other tables, and rendering with syntax has to look them up itself.
    const SyntaxIndex other(BuiltinSyntaxTables());
    const std::u16string lines[] = {u"x",
                                    u"ab",
                                    u"a+b",
                                    u"f(x)",
                                    u"If a",
                                    u"x=12",
                                    u"abcdefg",
                                    u"abcdefgh",
                                    u"a=bcdefghijklmnopqrstuvwxyz",
                                    u"s=\"a literal of many units\"+b",
                                    u"a=-b",
                                    u"x=a*-b",
                                    u"y=(-1)",
                                    u"z=a- -b",
                                    u"p=@a+@b*c",
                                    u"q=*p\\x+?l",
                                    u"Next.i",
                                    u"Data.l x,y",
                                    u"If.i a :EndIf",
                                    u"x;",
                                    u"x ; ab",
                                    u"x ;twenty units of comment",
                                    u"; -  y  ",
                                    u";[/ z",
                                    u"a~\"b\"+~'c'",
                                    u".5+.l",
                                    u"a$ = b$+$FF-1e-5",
                                    u"x=@Read%u",
                                    u"q=a*Next(1)",
                                    u"z=(a) *p+b *q"};
    for (const std::u16string& text : lines) {
        for (const SyntaxIndex* pass : {&syntax, &other}) {
            for (bool members : {false, true}) {
                std::u16string_view unit = members ? u"\t" : u"";
                SourceLine line = AnalyseLine(text, syntax);
                IndentationPass(*pass).Line(line, 1);
                // Set by hand after the pass, so that each line is rendered with both values of
                // the flag whatever the pass decided.
                line.DeclaresMembers = members;
                line.Level = 1;
                std::u16string expected = RenderLine(line, syntax, unit);
                std::size_t room = RenderedSizeBound(line, unit.size());
                // The buffer has exactly the size of the bound and no spare byte, so a store that
                // runs past it leaves the allocation, where a memory checker can report it.
                auto bytes = std::make_unique<char[]>(room);
                char* end = RenderAsciiLine(line, syntax, std::string(unit.begin(), unit.end()),
                                            bytes.get());
                ASSERT_LE(static_cast<std::size_t>(end - bytes.get()), room);
                EXPECT_EQ(std::u16string(bytes.get(), end), expected)
                    << std::string(text.begin(), text.end()) << " members " << members << " kept "
                    << (pass == &syntax);
            }
        }
    }
}

} // namespace
} // namespace alinor
