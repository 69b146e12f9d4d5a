#include <gtest/gtest.h>

#include "engine/line_analysis.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

// text with its first character replaced by first.
std::u16string WithFirst(char16_t first, std::u16string text) {
    text[0] = first;
    return text;
}

// A token's key is found from its text as from the key built in full:
// entries that share length and first, second and last characters, an entry
// with a capital, the longest entries that are hashed so and one longer.
TEST(SyntaxIndexTest, FindsATokenAsItsBuiltKey) {
    SyntaxTables tables = BuiltinSyntaxTables();
    const std::u16string long24(24, u'q');
    const std::u16string long25(25, u'q');
    for (const std::u16string& word :
         {std::u16string(u"abxd"), std::u16string(u"abyd"), std::u16string(u"abzzd"),
          std::u16string(u"AbCd"), std::u16string(u"zz"), long24, long25})
        tables.KeywordTable.push_back(word);
    SyntaxIndex syntax(std::move(tables));
    const std::u16string tokens[] = {u"abxd",
                                     u"ABYD",
                                     u"abyd.l",
                                     u"abwd",
                                     u"abzd",
                                     u"abzzd",
                                     u"AbCd",
                                     u"abcd",
                                     u"ZZ",
                                     u"zy",
                                     u"If",
                                     u"ENDIF",
                                     u"q",
                                     u"qq",
                                     long24,
                                     long25,
                                     WithFirst(u'Q', long24),
                                     u"abxdd",
                                     u"\u00e9t\u00e9"};
    for (std::size_t i = 0; i < std::size(tokens); ++i) {
        SourceLine line = AnalyseLine(tokens[i], syntax);
        TokenSpan token = TokenAt(line, 0);
        TokenKeyBuffer scratch;
        KeyMark mark;
        const SyntaxIndex::KeyInfo* found = syntax.FindToken(line, token, mark, scratch);
        ComputeTokenKey(line, token, scratch);
        EXPECT_EQ(found, syntax.Find(scratch.Key)) << "token " << i;
    }
}

// LookUpToken gives the first token of text the entry and look of its key
// built in full.
void ExpectLookOfBuiltKey(const SyntaxIndex& syntax, const std::u16string& text) {
    SourceLine line = AnalyseLine(text, syntax);
    TokenSpan token = TokenAt(line, 0);
    TokenKeyBuffer scratch;
    std::uint8_t look;
    const SyntaxIndex::KeyInfo* found = syntax.LookUpToken(line, token, look, scratch);
    ComputeTokenKey(line, token, scratch);
    const SyntaxIndex::KeyInfo* built = scratch.MatchesTables ? syntax.Find(scratch.Key) : nullptr;
    KeyMark mark =
        MarkOfKey(scratch.Key.size(), scratch.Key.empty() ? char16_t{0} : scratch.Key[0]);
    std::string name(text.begin(), text.end());
    EXPECT_EQ(found, built) << "token " << name;
    EXPECT_EQ(look, PackLook(built ? built->Class : TokenClass{}, mark)) << "token " << name;
}

// A token's look is its built key's class and mark, whichever way it is found:
// a key of one character or none, a first character that starts no longer
// key, a token longer than the longest key, text that is not ASCII, and
// keys of up to and past one and two words of four characters, whose
// letters alone match either case.
TEST(SyntaxIndexTest, GivesATokenTheLookOfItsBuiltKey) {
    SyntaxTables tables = BuiltinSyntaxTables();
    const std::u16string long41(41, u'k');
    for (const std::u16string& word :
         {std::u16string(u"q"), std::u16string(u"\u00e9t\u00e9"), std::u16string(u"Zed"), long41,
          std::u16string(u"ab_8"), std::u16string(u"ab_8e"), std::u16string(u"ab_8efgh"),
          std::u16string(u"ab_8efghi")})
        tables.KeywordTable.push_back(word);
    SyntaxIndex syntax(std::move(tables));
    const std::u16string tokens[] = {u"(",
                                     u")",
                                     u".",
                                     u"..",
                                     u".x",
                                     u"Q",
                                     u"q.l",
                                     u"(.x",
                                     u"1abc",
                                     u"123",
                                     u"zed",
                                     u"Zed",
                                     u"If",
                                     u"if.l",
                                     u"\u00e9t\u00e9",
                                     u"\u00c9T\u00c9",
                                     u"Ifx",
                                     long41,
                                     long41 + u"k",
                                     WithFirst(u'K', long41),
                                     u"AB_8",
                                     u"ab_9",
                                     u"AB_8E",
                                     u"ab_8E.x",
                                     u"ab_8EFGH",
                                     u"ab_8efgH",
                                     u"ab_8efgI",
                                     u"ab_8EFGHI",
                                     u"ab_8efghj",
                                     long41 + u"\u00e9"};
    for (const std::u16string& token : tokens)
        ExpectLookOfBuiltKey(syntax, token);
}

// Typed names, units and tokens that begin with a literal are answered
// without their key built; the look and entry are those of the built key.
TEST(SyntaxIndexTest, AnswersTypedNamesUnitsAndLiteralsAsTheirBuiltKey) {
    SyntaxTables tables = BuiltinSyntaxTables();
    const std::u16string long24(24, u'q');
    for (const std::u16string& word : {std::u16string(u"q"), long24, long24 + u"q"})
        tables.KeywordTable.push_back(word);
    SyntaxIndex syntax(std::move(tables));
    const std::u16string tokens[] = {
        u"Name$",          u"If$",     u"IF$",  u"Q$",   u"x$",   long24 + u"$", long24 + u"q$",
        u"\u00e9t\u00e9$", u"#PB_Any", u"#X.l", u"1e-5", u"p\\x", u".p-ascii",   u"Mod::x",
        u"\"abc\"x",       u"'c'If",   u"=<"};
    for (const std::u16string& token : tokens)
        ExpectLookOfBuiltKey(syntax, token);
}

// Each key's entry answers as the keyword checks do, the first directive
// entry of a keyword deciding, also when it names no kind.
TEST(SyntaxIndexTest, EntriesAnswerAsTheKeywordChecks) {
    SyntaxTables tables = BuiltinSyntaxTables();
    for (const char16_t* word : {u"twice", u"structureunion", u":", u"endinterface"})
        tables.KeywordTable.push_back(word);
    tables.DirectiveTable.push_back({u"compilerif", DirectiveKind::End});
    tables.DirectiveTable.push_back({u"twice", DirectiveKind::None});
    tables.DirectiveTable.push_back({u"twice", DirectiveKind::Middle});
    SyntaxIndex syntax(std::move(tables));
    std::vector<std::u16string> keys = syntax.Tables().KeywordTable;
    for (const IndentEntry& entry : syntax.Tables().IndentAfterTable)
        keys.push_back(entry.Keyword);
    for (const IndentEntry& entry : syntax.Tables().IndentBeforeTable)
        keys.push_back(entry.Keyword);
    for (const std::u16string& key : keys) {
        const SyntaxIndex::KeyInfo* info = syntax.Find(key);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Directive, syntax.DirectiveKindOf(key));
        EXPECT_EQ(info->ActsAmongMembers, syntax.ActsAmongMembers(key));
        EXPECT_EQ(info->OpensMembers, SyntaxIndex::OpensMembers(key));
        EXPECT_EQ(info->ClosesMembers, SyntaxIndex::ClosesMembers(key));
    }
    EXPECT_EQ(syntax.Find(u"compilerif")->Directive, DirectiveKind::Start);
    EXPECT_FALSE(syntax.Find(u"twice")->ActsAmongMembers);
    EXPECT_TRUE(syntax.Find(u"structureunion")->ActsAmongMembers);
}

} // namespace
} // namespace alinor
