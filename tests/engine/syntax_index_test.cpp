#include <gtest/gtest.h>

#include "engine/line_analysis.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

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
                                     u"Q" + long24.substr(1),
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

} // namespace
} // namespace alinor
