/*
 * Checks the simple lower-casing of UTF-16 text: one code point maps to one code point, whatever
 * its neighbours, and what has no lower case passes unchanged, unpaired surrogates included.
 */
#include "config/lower_case.h"

#include <gtest/gtest.h>

namespace alinor {
namespace {

struct LowerCaseCase {
    std::u16string Input;
    std::u16string Expected;
};

TEST(LowerCaseTest, MapsEachCodePointToItsSimpleLowerCase) {
    const LowerCaseCase cases[] = {
        {u"", u""},
        {u"If ENDIF x_1 [A-Z]", u"if endif x_1 [a-z]"},
        {u"\u00C9COLE \u00C0 \u00C7A", u"\u00E9cole \u00E0 \u00E7a"},
        {u"\u03A3\u039F\u03A3", u"\u03C3\u03BF\u03C3"}, // no final-sigma rule
        {u"\u0130", u"i"},                              // simple mapping, no combining dot
        {u"\u1E9E\u00DF", u"\u00DF\u00DF"},
        {u"\U00010400x", u"\U00010428x"}, // Deseret, a surrogate pair
        {u"\u00E9\u4E2D", u"\u00E9\u4E2D"},
    };
    for (const LowerCaseCase& c : cases)
        EXPECT_EQ(LowerCase(c.Input), c.Expected);
}

TEST(LowerCaseTest, KeepsUnpairedSurrogates) {
    const std::u16string high(1, char16_t(0xD801));
    const std::u16string low(1, char16_t(0xDC00));
    EXPECT_EQ(LowerCase(high + u"A"), high + u"a");
    EXPECT_EQ(LowerCase(u"A" + low), u"a" + low);
    // Low before high is no pair. In the other order the units D801 DC00 would be U+10400 and
    // become U+10428.
    EXPECT_EQ(LowerCase(low + high), low + high);
    EXPECT_EQ(LowerCase(u"B" + high), u"b" + high);
}

} // namespace
} // namespace alinor
