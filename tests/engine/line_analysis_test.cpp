#include <gtest/gtest.h>

#include <optional>

#include "engine/line_analysis.h"
#include "support/default_syntax.h"
#include "support/line_views.h"

namespace alinor {
namespace {

using Strings = std::vector<std::u16string>;

struct AnalysisCase {
    std::u16string Line;
    Strings Tokens;
    Strings StringLits;
    Strings CharLits;
    std::u16string Comment;
};

class AnalyseLineTest : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(AnalyseLineTest, SplitsTheLine) {
    const AnalysisCase& c = GetParam();
    SourceLine line = AnalyseLine(c.Line, testing::DefaultSyntax());
    EXPECT_EQ(TokenTexts(line), c.Tokens);
    EXPECT_EQ(StringLiterals(line), c.StringLits);
    EXPECT_EQ(CharLiterals(line), c.CharLits);
    EXPECT_EQ(std::u16string(line.Comment()), c.Comment);
    EXPECT_EQ(line.Level, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnalyseLineTest,
    ::testing::Values(
        AnalysisCase{u"MessageRequester(\"a;b\", \"(c)\") ; note",
                     {u"MessageRequester", u"(", u"§000000", u",", u"§000001", u")"},
                     {u"\"a;b\"", u"\"(c)\""},
                     {},
                     u"note"},
        AnalysisCase{u"If a=1 And b<>2 ;check it",
                     {u"If", u"a", u"=", u"1", u"And", u"b", u"<>", u"2"},
                     {},
                     {},
                     u"check it"},
        AnalysisCase{u"*p=@x", {u"*p", u"=", u"@", u"x"}, {}, {}, u""},
        AnalysisCase{u"x=-7", {u"x", u"=", u"-", u"7"}, {}, {}, u""},
        AnalysisCase{u"a<=b", {u"a", u"<=", u"b"}, {}, {}, u""},
        AnalysisCase{u"c = 'a' + \"it's\"",
                     {u"c", u"=", u"¤000000", u"+", u"§000000"},
                     {u"\"it's\""},
                     {u"'a'"},
                     u""},
        AnalysisCase{u"\t\t;{ Region", {}, {}, {}, u"{ Region"},
        AnalysisCase{u"Procedure.l Test(a.l, *b.POINT)",
                     {u"Procedure.l", u"Test", u"(", u"a.l", u",", u"*b.POINT", u")"},
                     {},
                     {},
                     u""},
        AnalysisCase{u"If Not(a):b=1:EndIf",
                     {u"If", u"Not", u"(", u"a", u")", u":", u"b", u"=", u"1", u":", u"EndIf"},
                     {},
                     {},
                     u""},
        AnalysisCase{u"x = 1 ;", {u"x", u"=", u"1"}, {}, {}, u""},
        AnalysisCase{u"a = \"abc ; def", {u"a", u"=", u"\"abc", u";", u"def"}, {}, {}, u""},
        AnalysisCase{u"", {}, {}, {}, u""}, AnalysisCase{u" \t  \t", {}, {}, {}, u""},
        AnalysisCase{u"a = \"x;y\" ; z", {u"a", u"=", u"§000000"}, {u"\"x;y\""}, {}, u"z"},
        AnalysisCase{u"  ;  ", {}, {}, {}, u""}, AnalysisCase{u";;x", {}, {}, {}, u";x"},
        AnalysisCase{u";\tx ", {}, {}, {}, u"\tx"},
        AnalysisCase{u"s = \"\" + \"\"",
                     {u"s", u"=", u"§000000", u"+", u"§000001"},
                     {u"\"\"", u"\"\""},
                     {},
                     u""},
        AnalysisCase{u"a.b\\c", {u"a.b\\c"}, {}, {}, u""},
        AnalysisCase{u"a   =    b", {u"a", u"=", u"b"}, {}, {}, u""},
        // Character literals holding a quote or a semicolon stay whole.
        AnalysisCase{u"c = ';' ; semicolon", {u"c", u"=", u"¤000000"}, {}, {u"';'"}, u"semicolon"},
        AnalysisCase{u"q = '\"' + \"x\"",
                     {u"q", u"=", u"¤000000", u"+", u"§000000"},
                     {u"\"x\""},
                     {u"'\"'"},
                     u""},
        AnalysisCase{u"x = 'a ; it's", {u"x", u"=", u"'a"}, {}, {}, u"it's"},
        // Escaped strings end at the first quote that no backslash escapes.
        AnalysisCase{u"h$ = ~\"<td class=\\\"x\\\">\" ; cell",
                     {u"h$", u"=", u"~", u"§000000"},
                     {u"\"<td class=\\\"x\\\">\""},
                     {},
                     u"cell"},
        AnalysisCase{u"p = ~\"a\\\\\" + \"b\"",
                     {u"p", u"=", u"~", u"§000000", u"+", u"§000001"},
                     {u"\"a\\\\\"", u"\"b\""},
                     {},
                     u""},
        // The module separator is part of the name.
        AnalysisCase{u"x=Gfx::Draw(1)", {u"x", u"=", u"Gfx::Draw", u"(", u"1", u")"}, {}, {}, u""},
        // Literals written against other text stay inside their token.
        AnalysisCase{u"Debug\"x\"", {u"Debug§000000"}, {u"\"x\""}, {}, u""},
        AnalysisCase{u"\"a\"\"b\"", {u"§000000§000001"}, {u"\"a\"", u"\"b\""}, {}, u""},
        // Placeholder look-alikes in code are plain text.
        AnalysisCase{u"§000000 = \"x\"", {u"§000000", u"=", u"§000000"}, {u"\"x\""}, {}, u""}));

TEST(AnalyseLineTest, KeepsPlaceholderLookAlikesApartFromLiterals) {
    SourceLine line = AnalyseLine(u"§000000 = \"x\"", testing::DefaultSyntax());
    ASSERT_EQ(line.PieceCount(), 3u);
    EXPECT_EQ(line.KindOf(0), PieceKind::Text);
    EXPECT_EQ(line.KindOf(2), PieceKind::StringLiteral);
}

TEST(AnalyseLineTest, KeepsAssemblerLinesVerbatim) {
    SourceLine line = AnalyseLine(u"\t  ! v_r = sqrt(v_x);  ", testing::DefaultSyntax());
    EXPECT_TRUE(line.Verbatim);
    EXPECT_EQ(line.Text, u"! v_r = sqrt(v_x);  ");
    EXPECT_TRUE(TokenTexts(line).empty());
}

TEST(TokenKeyTest, LowerCasesAndCutsAtTheFirstDot) {
    EXPECT_EQ(TokenKey(u"Procedure.l"), u"procedure");
    EXPECT_EQ(TokenKey(u"EndIf"), u"endif");
    EXPECT_EQ(TokenKey(u"a.l"), u"a");
    EXPECT_EQ(TokenKey(u".5"), u"");
    EXPECT_EQ(TokenKey(u"ÉTÉ"), u"été");
}

} // namespace
} // namespace alinor

namespace alinor {
namespace {

// Many entries with one first character are looked up by length; the first
// entry in table order must still win, sorted or not.
TEST(AnalyseLineTest, LargeOperatorGroupsKeepTableOrder) {
    for (bool sorted : {true, false}) {
        SyntaxTables tables = BuiltinSyntaxTables();
        tables.OperatorTable = {u"&a"};
        for (int i = 0; i < 30; ++i)
            tables.OperatorTable.push_back(u"&" + std::u16string(1, u'b' + (i % 20)) +
                                           std::u16string(i / 20, u'='));
        tables.OperatorTable.push_back(u"&b=");
        if (sorted)
            SortWordList(tables.OperatorTable);
        SyntaxIndex syntax(std::move(tables));
        SourceLine line = AnalyseLine(u"x&b=+&a&c", syntax);
        // Sorted, the longest entry comes first; unsorted, "&b" stands before "&b=".
        std::vector<std::u16string> expected =
            sorted ? std::vector<std::u16string>{u"x", u"&b=", u"+", u"&a", u"&c"}
                   : std::vector<std::u16string>{u"x", u"&b", u"=+", u"&a", u"&c"};
        EXPECT_EQ(TokenTexts(line), expected) << (sorted ? "sorted" : "unsorted");
    }
}

// The pieces of a line: " " before a piece that starts a token, "|" before
// one that continues it.
std::u16string PieceLayout(const SourceLine& line) {
    std::u16string layout;
    for (std::size_t i = 0; i < line.PieceCount(); ++i) {
        if (i > 0)
            layout += line.StartsToken(i) ? u' ' : u'|';
        layout += line.PieceText(i);
    }
    return layout;
}

struct PassCase {
    std::u16string Line;
    std::optional<Strings> Operators; // the built-in tables when not given
    Strings Indicators;
    std::u16string Layout;
};

// Each pass acts on the text the one before it left, skipped or not: tabs,
// "::" and separators, entries holding blanks, separators or other letters,
// an indicator that starts with a blank, and lines in which no pass acts
// on the first characters or on any.
TEST(AnalyseLineTest, EachPassReadsWhatTheOneBeforeLeft) {
    const PassCase cases[] = {
        {u"a:::b(c)", std::nullopt, {}, u"a:: : b ( c )"},
        {u"x\t=\t1,\t::y", std::nullopt, {}, u"x = 1 , ::y"},
        {u"$FF+a$-b", std::nullopt, {}, u"$ FF + a$ - b"},
        {u"*p=a**b", std::nullopt, {}, u"*p = a * *b"},
        {u"1e-x:y", std::nullopt, {}, u"1e-x : y"},
        {u"f(a,b)::g", Strings{u"(", u"::"}, {u","}, u"f ( a , b ) ::g"},
        {u"a b+c", Strings{u"a b", u"+"}, {}, u"a b + c"},
        {u"p - -q", Strings{u"-"}, {u" -", u"-"}, u"p - - q"},
        {u"k = \u00e9+\u00e9bc", Strings{u"\u00e9"}, {u"+\u00e9"}, u"k = \u00e9 +\u00e9bc"},
        {u"x = a+b", Strings{u"#"}, {}, u"x = a+b"},
        {u"ab \u00e9 c\u00e9+e", Strings{u"+"}, {u"\u00e9"}, u"ab \u00e9 c\u00e9 + e"},
        {u"x = \t(a\u00e9b)", Strings{u"\u00e9b"}, {u"("}, u"x = ( a\u00e9b )"},
    };
    for (const PassCase& c : cases) {
        SyntaxTables tables = BuiltinSyntaxTables();
        if (c.Operators) {
            tables.OperatorTable = *c.Operators;
            tables.IndicatorTable = c.Indicators;
        }
        SyntaxIndex syntax(std::move(tables));
        SourceLine line = AnalyseLine(c.Line, syntax);
        EXPECT_EQ(PieceLayout(line), c.Layout);
        // A record used before gives the same pieces.
        SourceLine reused = AnalyseLine(u"Reused(line$, 1) ; x", syntax);
        AnalyseLine(c.Line, syntax, reused);
        EXPECT_EQ(reused.Text, line.Text);
        EXPECT_EQ(reused.Pieces, line.Pieces);
    }
}

// Tables whose entries are signs, the indicators of one character, are set
// apart in one scan; an indicator that no line holds keeps the same tables
// on the passes, which must give the same pieces.
TEST(AnalyseLineTest, OneScanAndThePassesAgree) {
    const Strings operatorTables[] = {
        BuiltinSyntaxTables().OperatorTable,
        {u"->", u"-", u"<<", u"<", u"$", u".", u"+"},
    };
    const char16_t* lines[] = {
        u"a:::b(c),::d\t:e",
        u"x=Size-1+a$-b",
        u"*p=a**b<<2",
        u"y=@x~z?w",
        u"1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1",
        u"x=a.p-b-c",
        u"a::-b a:::*2 c::*2",
        u"$FF+a$-b\\c",
        u"p\\x+1 Gfx::*p-2",
        u"-1 x- \t-",
        u"a<-b->c.d$e",
        u"1e+5e-x 1.e+2",
        u"k=-(-a)*-b",
        u"If a<>b:c=%1010",
        u"  \t*p-1 ; x",
        u" \tRetry:a=-1",
        u"   \"s\"+1",
    };
    for (const Strings& operators : operatorTables) {
        SyntaxTables tables = BuiltinSyntaxTables();
        tables.OperatorTable = operators;
        SyntaxIndex oneScan(tables);
        tables.IndicatorTable.push_back(u"\u00a7\u00a7");
        SyntaxIndex passes(std::move(tables));
        ASSERT_TRUE(oneScan.SetsApartInOneScan());
        ASSERT_FALSE(passes.SetsApartInOneScan());
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            SourceLine expected = AnalyseLine(lines[i], passes);
            SourceLine line = AnalyseLine(lines[i], oneScan);
            EXPECT_EQ(PieceLayout(line), PieceLayout(expected)) << "line " << i;
            EXPECT_EQ(line.Text, expected.Text);
            EXPECT_EQ(line.Pieces, expected.Pieces);
        }
    }
}

// Entries that could reach across a blank, a separator or a word, or an
// indicator of more than one character, keep the tables on the passes.
TEST(AnalyseLineTest, OnlySignEntriesAreSetApartInOneScan) {
    const std::pair<Strings, Strings> tables[] = {
        {{u"<>", u"-"}, {u"-", u"$"}},
        {{u"a b"}, {}},
        {{u"("}, {}},
        {{u"and"}, {}},
        {{u"\u00e9"}, {}},
        {{u"<\t"}, {}},
        {{u"-"}, {u"->"}},
        {{}, {u"1"}},
    };
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        SyntaxTables edited = BuiltinSyntaxTables();
        edited.OperatorTable = tables[i].first;
        edited.IndicatorTable = tables[i].second;
        EXPECT_EQ(SyntaxIndex(std::move(edited)).SetsApartInOneScan(), i == 0) << i;
    }
}

// A line of ASCII analysed as its bytes gives the record of its text, where
// the one scan serves the tables, where it gives up on a line, where the
// tables need the passes and where a large group of entries is looked up.
TEST(AnalyseLineTest, BytesOfAsciiGiveTheRecordOfTheirText) {
    SyntaxTables passes = BuiltinSyntaxTables();
    passes.IndicatorTable.push_back(u"\u00a7\u00a7");
    // Signs only, so that the one scan serves them, and ahead of the built-in
    // entries, which take "&" alone.
    SyntaxTables large = BuiltinSyntaxTables();
    Strings group;
    for (char16_t a : std::u16string_view(u"=<>+*"))
        for (char16_t b : std::u16string_view(u"=<>+*"))
            group.push_back({u'&', a, b});
    large.OperatorTable.insert(large.OperatorTable.begin(), group.begin(), group.end());
    const SyntaxIndex syntaxes[] = {SyntaxIndex(BuiltinSyntaxTables()),
                                    SyntaxIndex(std::move(passes)), SyntaxIndex(std::move(large))};
    ASSERT_TRUE(syntaxes[2].SetsApartInOneScan());
    const char* lines[] = {
        "",
        "   ",
        "  ! mov eax, ebx ; verbatim",
        "\t\tIf a=1 And b<>2 ;check it",
        "MessageRequester(\"a;b\", \"(c)\") ; note",
        "c = 'a' + \"it's\" + ~\"esc \\\" aped\" + 'x;y'",
        "x$ = \"open",
        "s = ~\"left open \\\"",
        " \tRetry:a=-1 : Gfx::*p-2",
        "1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1xe-1",
        "1e+5e-x 1.e+2 x=a.p-b-c",
        "1XE-1XE-1XE-1XE-1XE-1XE-1 y=A.P-B-C",
        "ITh.5EE-10E-5_eDLLBre+30E-5_eDLLBre+3MP",
        "p\\x+1 List()\\Name = *b.POINT\\y ; a\tb  ",
        "x&=<y&<>z&& &*+",
        "k=-(-a)*-b << 2 : $FF+a$-b\\c",
    };
    for (std::size_t s = 0; s < std::size(syntaxes); ++s) {
        for (const char* text : lines) {
            std::string_view bytes(text);
            SourceLine expected =
                AnalyseLine(std::u16string(bytes.begin(), bytes.end()), syntaxes[s]);
            SourceLine line = AnalyseLine(u"Reused(line$, 1) ; x", syntaxes[s]);
            AnalyseLine(bytes, syntaxes[s], line);
            EXPECT_EQ(line.Text, expected.Text) << s << ": " << text;
            EXPECT_EQ(line.Pieces, expected.Pieces) << s << ": " << text;
            EXPECT_EQ(line.Verbatim, expected.Verbatim) << s << ": " << text;
        }
    }
}

} // namespace
} // namespace alinor
