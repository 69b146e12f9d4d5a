/*
 * Gives the safety check pairs of a source text and a formatted text, and expects either a pass or
 * the number of the first line that differs, with 0 standing for a pass. The tables run as UTF-16
 * text, and several also as 8-bit bytes, so that both ways of reading must reach the same verdict.
 * The last tests turn this round: they run the formatting engine on generated lines and on the
 * golden sources and require its output to pass. The refusing cases matter most, because a check
 * that accepted everything would satisfy the others.
 */
#include "engine/safety_check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/indentation.h"
#include "engine/line_analysis.h"
#include "engine/rendering.h"
#include "support/check_text.h"
#include "support/compute_indentation.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

struct CheckCase {
    std::u16string Source;
    std::u16string Output;
    std::size_t Line = 0; // first differing line; 0 when the check passes
};

void ExpectCases(const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        SafetyCheckResult result = testing::CheckFormattedText(c.Source, c.Output);
        EXPECT_EQ(result.Passed, c.Line == 0) << ToUtf8(c.Source) << " -> " << ToUtf8(c.Output);
        EXPECT_EQ(result.Line, c.Line) << ToUtf8(c.Source) << " -> " << ToUtf8(c.Output);
    }
}

// The same cases read as 8-bit bytes, whose line ends and literals are
// looked for eight at a time.
void ExpectCasesInBytes(const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        // Copies each character into a single byte, so a table used here must stay within 8-bit
        // characters. Cases with a line break keep their line numbers, as CR and LF are copied
        // unchanged.
        std::string source(c.Source.begin(), c.Source.end());
        std::string output(c.Output.begin(), c.Output.end());
        SafetyCheckResult result = CheckFormattedBytes(source, output, TextFormat::Ansi);
        EXPECT_EQ(result.Line, c.Line) << source << " -> " << output;
    }
}

// All of these must pass: other spacing between tokens, another kind of line end, blanks added or
// dropped at the edges of a line, and empty lines dropped at the end. An empty comment may go as
// well, so "x = 1 ;" matches "x = 1", while the inside of a string stays as it was.
TEST(SafetyCheckTest, AcceptsWhatTheEngineChanges) {
    ExpectCases({
        {u"If a=1 And b<>2 ;check it", u"If a = 1 And b <> 2 ; check it"},
        {u"    x=1\n\ty = 2", u"x = 1\r\n\t\ty = 2"},
        {u"x = 1 ;", u"x = 1"},
        {u"x = 1 ;   ", u"x = 1"},
        {u";--------", u";- -------"},
        {u";{-abc   ", u";{- abc"},
        {u";;x", u"; ;x"},
        {u";\tx", u"; \tx"},
        {u"f( a ,b )", u"f(a, b)"},
        {u"x = .5 + 1", u"x = .5+ 1"},
        {u"s$ = \"a  b\" + 'c'", u"s$ = \"a  b\" + 'c'"},
        {u"h$=~\"<td class=\\\"x\\\">;</td>\" ; c", u"h$ = ~\"<td class=\\\"x\\\">;</td>\" ; c"},
        {u"c=';' : q='\"'", u"c = ';' : q = '\"'"},
        {u"a = \"abc ; def", u"a = \"abc ; def"},
        {u"  !  mov eax, 1 ; keep", u"\t!  mov eax, 1 ; keep"},
        {u"a\r\nb\rc\nd", u"a\r\nb\r\nc\r\nd"},
        {u"a\r\n", u"a"},
        {u"a\r\n\r\n", u"a\r\n"},
        {u"a\r\n\r\n\r\n", u"a"},
        {u"a\n \n\t\n ; \n;\n", u"a"},
        {u"a\r\r\r", u"a\r"},
        {u"\n\n", u""},
        {u"If a\r\n\r\n", u"If a\r\n\t"},
        {u"", u""},
        {u"\t \t", u""},
        {u"If  a\tAnd\t\tb", u"If a And b"},
        {u"*p = @ x", u"*p = @x"},
        {u"x = a *b + ( * p ) + $ FF", u"x = a * b + (*p) + $FF"},
        {u"If \\ x Or a(1) \\y", u"If \\x Or a(1)\\y"},
        {u"*grid\\ rows=1", u"*grid\\rows = 1"},
        {u"Default:x=0", u"Default : x = 0"},
        // Only the indentation differs: the rest is the same text.
        {u"\t\t\"a\\\" b\" ; x", u"  \"a\\\" b\" ; x"},
        {u" \t!x", u"!x"},
    });
}

// What the compiler reads as one token stays one: a blank put into it, or
// one taken out between two, is refused.
TEST(SafetyCheckTest, RefusesCutOrJoinedTokens) {
    // Several rules work in both directions: 1e-5 may not be split, nor may 1e - 5 be joined. The
    // last two cases differ by what stands before the colon: after "x = y" the blank is free, but
    // closing up "y :" at the start of a line would make a label of y, so it is refused.
    ExpectCases({
        {u"a$ = \"x\"", u"a $= \"x\"", 1},
        {u"p\\x = 5", u"p \\x = 5", 1},
        {u"x = 1e-5", u"x = 1e - 5", 1},
        {u"P(a.p-ascii)", u"P(a.p - ascii)", 1},
        {u"If x =< y", u"If x = < y", 1},
        {u"Retry:", u"Retry :", 1},
        {u"oop::*Chain = 0", u"oop:: * Chain = 0", 1},
        {u"If a<>b", u"If a < > b", 1},
        {u"x = a.l", u"x = a .l", 1},
        {u"x = #CRLF$", u"x = # CRLF$", 1},
        {u"x = 1e - 5", u"x = 1e-5", 1},
        {u"x = a \\b", u"x = a\\b", 1},
        {u"x = y : z", u"x = y: z", 0},
        {u"y : z", u"y: z", 1},
    });
}

// A word with nothing joining it and a one-character operator are read on a
// shorter way than a word or an operator that may join what follows; the
// two meet here, as do lines too long for the first look at their end and
// literals found eight bytes at a time in a byte text.
TEST(SafetyCheckTest, ReadsWordsAndOperatorsOnBothWays) {
    const std::vector<CheckCase> cases = {
        {u"x=a\\b+c", u"x = a\\b + c"},
        {u"x=a\\b", u"x = a \\b", 1},
        {u"x=a$+b.l", u"x = a$ + b.l"},
        {u"x=a.l", u"x = a. l", 1},
        {u"y=(a)* b", u"y = (a)*b"},
        {u"y=a[1]\\f", u"y = a[1] \\f"},
        {u"#a:x", u"#a : x"},
        {u"a:x", u"a : x", 1},
        {u"m::f(x)", u"m::f (x)"},
        {u"m::f(x)", u"m:: f(x)", 1},
        {u"a=b%c&d|e!f", u"a = b % c & d | e ! f"},
        {u"a<=b", u"a < = b", 1},
        {u"x=a=*p", u"x = a = * p"},
        {u"x=a$ff", u"x = a$ ff"},
        {u"abcdefghijklmnopqrstu=1\rb=2\r\nc=3", u"abcdefghijklmnopqrstu = 1\r\nb = 2\nc = 3"},
        {u"abcdefghijklmnopqrstuvwxyz=1\rb=2", u"abcdefghijklmnopqrstuvwxyz = 1\rb = 3", 2},
        {u"abcdefghijklmnopqrstuvwxyz=1\n\rb=2", u"abcdefghijklmnopqrstuvwxyz = 1\r\n\rb = 2"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG=1\rb=2",
         u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG = 1\r\nb=2"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG=1\r\nb=2",
         u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG = 1\rb=3", 2},
        {u"value=\"abc def\"+'q';note", u"value = \"abc def\" + 'q' ; note"},
        {u"longname=\"a b\" ; c", u"longname = \"a  b\" ; c", 1},
        {u"longname$=\"a;b\"+x ; c", u"longname$ = \"a;b\" + x; c"},
        {u"verylongname=a\"b", u"verylongname = a\"b"},
    };
    ExpectCases(cases);
    // The same table again, so that a shortcut in one of the two readers cannot give another
    // answer than the other reader.
    ExpectCasesInBytes(cases);
}

// A line pair whose blanks differ only where no token can change passes
// without its tokens being read; elsewhere the lexer tells. The two meet here.
TEST(SafetyCheckTest, ReadsBlanksOnBothWays) {
    // Pairs that look alike stand on both sides: "x : Lbl: y" may gain a blank before its second
    // colon, but "Lbl: x" may not, as there the colon belongs to the first word of the line.
    const std::vector<CheckCase> cases = {
        {u"x=a-b*(c)+f (1)", u"x = a - b * (c) + f(1)"},
        {u"node=node-1 : name+ 2", u"node = node - 1 : name + 2"},
        {u"x : Lbl: y", u"x : Lbl : y"},
        {u"q = ' ; x'", u"q = ' ;x'"},
        {u"y = ~ x", u"y = ~x"},
        {u"x = a.l \\b", u"x = a.l\\b"},
        {u"x = 1e-5 + .5e+1", u"x = 1e -5 + .5e+1", 1},
        {u"x = 1.e+2", u"x = 1.e+ 2", 1},
        {u"P(a.p-ascii)", u"P(a.p- ascii)", 1},
        {u"a::*p = 0", u"a:: *p = 0", 1},
        {u"a::*p = 0", u"a::* p = 0", 1},
        {u"Lbl: x", u"Lbl : x", 1},
        {u"h$ = ~\"\\\\\"", u"h$ = ~\"\\ \\\"", 1},
        {u"c = ' ;'", u"c = ';'", 1},
    };
    ExpectCases(cases);
    ExpectCasesInBytes(cases);
}

// Blanks are weighed at once behind a word character, behind what joins
// nothing and behind a comparison's first half, and the longer way elsewhere.
TEST(SafetyCheckTest, WeighsBlanksByTheCharacterBefore) {
    // The same blank can matter or not: closing up "> -b" is harmless, while opening ">=" to "> ="
    // cuts an operator in two, and closing up "a #b" joins two tokens.
    ExpectCases({
        {u"x = a , b", u"x = a,b"},
        {u"x = a #b", u"x = a#b", 1},
        {u"x = a >= b", u"x = a > = b", 1},
        {u"x = a > -b", u"x = a >-b"},
        {u"x = 1e-5 , 2", u"x = 1e- 5,2", 1},
    });
}

// Where two lines first differ in their line ends, or just before them,
// the line ends are looked for from there; bytes are compared sixteen or
// eight at a time.
TEST(SafetyCheckTest, FindsLineEndsWhereLinesFirstDiffer) {
    // The first difference falls within the first sixteen characters in some pairs and behind them
    // in others: at index 14 where "abcdefghij = 1" loses its line end, at index 30 where the full
    // alphabet line changes from CRLF to LF. A line added at the end is reported under its own
    // number, here 3.
    const std::vector<CheckCase> cases = {
        {u"  abcdefghij = 1\rb = 2", u"abcdefghij = 1\nb = 2"},
        {u"abcdefghij = 1\r\nb", u"    abcdefghij = 1\rb"},
        {u"abcdefghij = 1\r\n", u"abcdefghij = 1"},
        {u"abcdefghij = 1\rb", u"abcdefghij = 12\rb", 1},
        {u"abcdefghij = 1\rb", u"abcdefghij = \rb", 1},
        {u"abcdefghij = 1", u"abcdefghij = 1 + 1", 1},
        {u"x=1\nabcdefghij", u"x = 1\nabcdefghij\nc", 3},
        {u"abcdefghijklmnopqrstuvwxyz = 1\r\nb", u"abcdefghijklmnopqrstuvwxyz = 1\nb"},
        {u"abcdefghijklmnopqrstuvwxyz = 1\rb", u"abcdefghijklmnopqrstuvwxyz = 12\rb", 1},
        {u"abcdefghijklmnopq=1 + abcdefghijklmnopq\r\nb",
         u"abcdefghijklmnopq = 1 + abcdefghijklmnopq\r\nb"},
        {u"x=1 + abcdefghijklmnopqrstuvwxyz\nb", u"x = 1 + abcdefghijklmnopqrstuvwxyz\nc", 2},
        {u"abcdefghijklmno = 1\r\n", u"abcdefghijklmno = 1"},
    };
    ExpectCases(cases);
    ExpectCasesInBytes(cases);
}

// A line is read up to the line end behind it, or the last up to the end of
// its text, blanks there included.
TEST(SafetyCheckTest, ReadsLinesUpToTheirLineEnds) {
    const std::vector<CheckCase> lines = {
        {u"x = a # ", u"x = a#"},       {u"x = y$ ", u"x = y$"},     {u"a = ~ ", u"a = ~"},
        {u"x = a <", u"x = a < "},      {u"Lbl: x ", u"Lbl : x", 1}, {u"x = a #b", u"x = a#b", 1},
        {u"x = 1e-5", u"x = 1e- 5", 1},
    };
    // Every case runs four times, as the last line and before each kind of line end. The same text
    // follows on both sides, so the expected line stays the same.
    for (std::u16string end : {u"", u"\r\ny", u"\ny", u"\ry"}) {
        std::vector<CheckCase> cases;
        for (const CheckCase& c : lines)
            cases.push_back({c.Source + end, c.Output + end, c.Line});
        ExpectCases(cases);
        ExpectCasesInBytes(cases);
    }
}

// Indentations are passed over whatever their length; in bytes, sixteen
// at a time.
TEST(SafetyCheckTest, PassesOverIndentationsOfAnyLength) {
    // Sixteen blanks fill one step exactly. With four more, a whole step is followed by a rest of
    // 4; cut to 15 and followed by a tab, the two kinds fill a step together; the 18 tabs leave a
    // rest of 2.
    const std::u16string blanks(16, u' ');
    const std::u16string tabs(18, u'\t');
    const std::vector<CheckCase> cases = {
        {u"x=1\r\n" + blanks + u"    y=2", u"x = 1\r\n" + tabs + u"y = 2"},
        {blanks + u" y", u"\ty"},
        {blanks + u"\r\ny", u"\r\ny"},
        {blanks.substr(1) + u"\tz", u"z"},
        {u"x\r\n" + blanks + u"    ", u"x\r\n"},
        {u"x\n" + blanks + u"    a b", u"x\n" + tabs + u"ab", 2},
        {blanks + u"!x = 1", u"\t!x=1", 1},
    };
    ExpectCases(cases);
    ExpectCasesInBytes(cases);
}

// Each pair changes something that counts, often by a single blank. A comment holding a tab is not
// empty, so ";\t" may not vanish although a lone ";" may. Where one text has a line more than the
// other, the number is that of the extra line: "a\r\nb\r\nc" cut to two lines gives 3.
TEST(SafetyCheckTest, RefusesChangesOfMeaning) {
    ExpectCases({
        {u"x = 1", u"x = 2", 1},
        {u"s$ = \"a  b\"", u"s$ = \"a b\"", 1},
        {u"s$ = \"a\" + \"b\"", u"s$ = \"b\" + \"a\"", 1},
        {u"c = 'a'", u"c = ' a'", 1},
        {u"x = 1 ; note", u"x = 1 ; nope", 1},
        {u"x = 1 ;\tnote", u"x = 1 ; note", 1},
        {u";\t", u"", 1},
        {u"x = 1 ; a", u"x = 1 a", 1},
        {u"a ; b", u"a ; b ; c", 1},
        {u"h$ = ~\"a\\\"b c\"", u"h$ = ~\"a\\\"b  c\"", 1},
        {u"h$ = ~ \"a\\\"b\"", u"h$ = ~\"a\\\"b\"", 1},
        {u"!  mov eax, 1", u"! mov eax, 1", 1},
        {u"!x", u"x", 1},
        {u"a\nb", u"ab", 1},
        {u"ab", u"a\r\nb", 1},
        {u"a\r\nb\r\nc", u"a\r\nb", 3},
        {u"a\r\nb", u"a\r\nb\r\nc", 3},
        // Only lines that hold nothing may go at the end.
        {u"a\r\n\r\nb", u"a", 2},
        {u"a\r\n\r\n;x", u"a", 2},
        {u"a\r\n;\t", u"a", 2},
        {u"a\r\n\t\r\n!", u"a", 2},
        {u"a\r\n", u"a\r\n\r\n", 3},
        {u"a", u"a\r\n", 2},
        {u"If a", u"Ifa", 1},
        {u"Not 1", u"Not1", 1},
        {u"Android", u"And roid", 1},
        {u"x = \u00E9 t", u"x = \u00E9t", 1},
        {u"~\t\"a\\\"b\"", u"~\"a\\\"b\"", 1},
        {u"\ta b", u"ab", 1},
    });
}

TEST(SafetyCheckTest, ComparesBytesInTheirFormat) {
    // The byte order mark must be the same on both sides: dropping it and adding it are both
    // refused below, even where the text behind it is unchanged but for blanks.
    const std::string utf8Mark = "\xEF\xBB\xBF";
    EXPECT_TRUE(CheckFormattedBytes("x=1\r\n", "x = 1", TextFormat::Ansi).Passed);
    EXPECT_TRUE(CheckFormattedBytes("s=\"\xE9\"", "s = \"\xE9\"", TextFormat::Ansi).Passed);
    EXPECT_FALSE(CheckFormattedBytes("s=\"\xE9\"", "s = \"\xE8\"", TextFormat::Ansi).Passed);
    EXPECT_TRUE(CheckFormattedBytes(utf8Mark + "s=\"\xC3\xA9\"", utf8Mark + "s = \"\xC3\xA9\"",
                                    TextFormat::Utf8)
                    .Passed);
    EXPECT_FALSE(CheckFormattedBytes(utf8Mark + "x=1", "x = 1", TextFormat::Utf8).Passed);
    // Words stay apart in bytes too, an 8-bit or UTF-8 letter being a word character.
    EXPECT_FALSE(CheckFormattedBytes("If a", "Ifa", TextFormat::Ansi).Passed);
    EXPECT_FALSE(CheckFormattedBytes("x = \xE9 t", "x = \xE9t", TextFormat::Ansi).Passed);
    EXPECT_FALSE(
        CheckFormattedBytes(utf8Mark + "\xC3\xA9 t", utf8Mark + "\xC3\xA9t", TextFormat::Utf8)
            .Passed);
    EXPECT_TRUE(
        CheckFormattedBytes(utf8Mark + "\xC3\xA9  +t", utf8Mark + "\xC3\xA9 + t", TextFormat::Utf8)
            .Passed);
    EXPECT_FALSE(CheckFormattedBytes("x=1", utf8Mark + "x = 1", TextFormat::Utf8).Passed);
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end when turned into a
    // string. An octal escape takes three digits at most, so \0001 is a zero byte followed by the
    // character 1.
    EXPECT_TRUE(CheckFormattedBytes("\xFF\xFEx\0=\0001\0"s, "\xFF\xFEx\0 \0=\0 \0001\0"s,
                                    TextFormat::Utf16Le)
                    .Passed);
    // A changed high byte is another character.
    EXPECT_FALSE(
        CheckFormattedBytes("\xFF\xFE\"\0x\0\"\0"s, "\xFF\xFE\"\0x\1\"\0"s, TextFormat::Utf16Le)
            .Passed);
    // One zero byte too many leaves half a UTF-16 unit at the end, which is a difference although
    // no whole character was added.
    EXPECT_FALSE(CheckFormattedBytes("\xFF\xFEx\0"s, "\xFF\xFEx\0\0"s, TextFormat::Utf16Le).Passed);
    // Refused although both sides are identical: this format is not one the check accepts.
    EXPECT_FALSE(CheckFormattedBytes("x", "x", TextFormat::Utf32Le).Passed);
}

TEST(SafetyCheckTest, TakesLinearTimeOnHostileLines) {
    const std::size_t size = 2'000'000;
    // Long runs of quotes, backslashes and blanks in which a literal or comment could be looked
    // for again from every position. With 2,000,000 characters that would mean some 10 to the
    // power of 12 steps, far beyond the limit of five seconds.
    const std::u16string lines[] = {
        std::u16string(size, u'\''),
        std::u16string(size, u'"'),
        u"~\"" + std::u16string(size, u'\\'),
        std::u16string(size / 2, u'\'') + std::u16string(size / 2, u';'),
        std::u16string(size, u' ') + u";",
    };
    // A steady clock, so that setting the system time during the test cannot change the measured
    // span.
    auto start = std::chrono::steady_clock::now();
    for (const std::u16string& line : lines)
        EXPECT_TRUE(testing::CheckFormattedText(line, line).Passed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The engine's own output, line by line, the way the file job writes it.
std::u16string FormatLines(const std::vector<std::u16string>& input, std::u16string_view unit) {
    std::vector<SourceLine> lines;
    for (const std::u16string& text : input)
        lines.push_back(AnalyseLine(text, testing::DefaultSyntax()));
    // Needs all lines analysed first, as the indentation of a line follows from the blocks opened
    // and closed in the lines before it. Rendering comes last because it writes that indentation.
    testing::ComputeIndentation(lines, testing::DefaultSyntax());
    std::u16string out;
    // The line end goes between lines and not behind the last, so three lines give two CRLF. Join
    // uses LF for the source, which makes the check cope with differing line ends in every
    // generated text.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u"\r\n";
        RenderLine(lines[i], testing::DefaultSyntax(), unit, out);
    }
    return out;
}

std::u16string Join(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? u"\n" : u"") + lines[i];
    return text;
}

// Counts from 1, as the check does. It looks for LF alone, which is enough for both the LF of Join
// and the CRLF of FormatLines; the CR is cut off at the end. A number behind the last line gives
// an empty text, so a message about a missing line can still be built.
std::u16string LineAt(std::u16string_view text, std::size_t number) {
    for (std::size_t n = 1; n < number; ++n) {
        std::size_t end = text.find(u'\n');
        text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
    }
    return std::u16string(text.substr(0, text.find_first_of(u"\r\n")));
}

// Lines made of pieces that exercise literals, comments and spacing.
TEST(SafetyCheckTest, PassesOnTheEngineOutputForGeneratedLines) {
    // Many pieces are incomplete by themselves, such as a single quote sign or a lone tilde.
    // Strung together they form tokens that no one wrote down as a case: two ":" become "::", and
    // an open quote swallows the pieces behind it.
    const std::u16string pieces[] = {
        u"If",  u"EndIf", u"a",   u"=",       u"-",    u"*",    u"(",    u")",        u",",
        u" ",   u"  ",    u"\t",  u"\"s;t\"", u"\"\"", u"'c'",  u"';'",  u"'\"'",     u"~\"\\\"x\"",
        u"; c", u";",     u";-x", u"::",      u":",    u"[",    u"]",    u".5",       u"$",
        u"%",   u"@",     u"\\",  u"!",       u"'",    u"\"",   u"~",    u"Debug",    u"x.l",
        u"a$",  u"1e-5",  u"e",   u"E",       u"1",    u"+",    u".",    u".p-ascii", u"-ascii",
        u"=<",  u"<",     u">",   u"Retry:",  u"#C",   u"p\\x", u"Swap", u"Next",     u"*p",
    };
    // A fixed seed, so that a failing line turns up again on the next run.
    std::mt19937 random(4);
    // Both ends of the range are included, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Zero is allowed, so empty lines occur too, also at the end of a text, where the output may
    // drop them.
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::u16string> lines(8);
        for (std::u16string& line : lines)
            for (int n = length(random); n > 0; --n)
                line += pieces[pick(random)];
        std::u16string source = Join(lines);
        // Each text is formatted with a tab and with two blanks as the unit, which makes 600
        // checks from 300 rounds. The result has to pass with either.
        for (std::u16string_view unit : {u"\t", u"  "}) {
            std::u16string output = FormatLines(lines, unit);
            SafetyCheckResult result = testing::CheckFormattedText(source, output);
            EXPECT_TRUE(result.Passed) << ToUtf8(LineAt(source, result.Line)) << "\n->\n"
                                       << ToUtf8(LineAt(output, result.Line));
        }
    }
}

// Binary mode keeps the line ends as they are on disk, which the comparison of bytes depends on.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SafetyCheckTest, PassesOnTheGoldenSources) {
    std::filesystem::path folder = std::filesystem::path(ALINOR_SOURCE_DIR) / "tests" / "golden";
    // Counts the files really checked: with no .pb file in the folder, the loop would run through
    // without a single expectation, and the test would pass for nothing.
    int sources = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pb")
            continue;
        ++sources;
        std::string bytes = ReadBytes(entry.path());
        FormattedSource formatted = FormatSourceBytes(bytes, testing::DefaultSyntax(), u"\t");
        EXPECT_FALSE(formatted.Refused) << entry.path();
        // Uses the format found while formatting, so both sides are read in the encoding the
        // engine worked with.
        EXPECT_TRUE(CheckFormattedBytes(bytes, formatted.Bytes, formatted.Format).Passed)
            << entry.path();
    }
    EXPECT_GT(sources, 0);
}

} // namespace
} // namespace alinor
