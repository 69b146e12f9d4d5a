/*
 * Checks the quick answer StayApartByPair gives from two characters alone against StayApart, which
 * is handed the whole text on each side. The first test walks the 128 by 128 ASCII pairs and,
 * wherever the pair claims an answer, surrounds it with many contexts that must not change it. The
 * second makes sure characters beyond ASCII are left undecided.
 */
#include "engine/word_chars.h"

#include <gtest/gtest.h>

#include <string>

namespace alinor {
namespace {

// Where the pair of characters answers, StayApart gives that answer whatever
// stands before and behind them: exponents, pseudo-types, scopes, "$" and
// numbers around, and an empty side for NUL.
TEST(StayApartByPairTest, AnswersAsStayApartInEveryContext) {
    const std::u16string before[] = {u"",    u"1",  u"1.", u".",  u"::", u":", u"$",   u"a$",
                                     u".p",  u"1e", u"x",  u"#",  u"e",  u"+", u"1e+", u"$1",
                                     u"1.5", u"a.", u"-",  u"1E", u"*",  u"<", u")"};
    const std::u16string after[] = {u"",   u"1", u"a", u"-", u"+",  u"$", u":", u"5",
                                    u"x1", u"*", u"=", u".", u"\\", u"e", u"#", u"1e"};
    int answered = 0;
    for (char16_t a = 0; a < 128; ++a) {
        for (char16_t b = 0; b < 128; ++b) {
            PairApart pair = StayApartByPair(a, b);
            if (pair == PairApart::Ask)
                continue;
            ++answered;
            for (const std::u16string& head : before) {
                std::u16string left = a == 0 ? u"" : head + a;
                for (const std::u16string& tail : after) {
                    std::u16string right = b == 0 ? u"" : b + tail;
                    ASSERT_EQ(StayApart<char16_t>(left, right), pair == PairApart::Yes)
                        << "between \"" << std::string(left.begin(), left.end()) << "\" and \""
                        << std::string(right.begin(), right.end()) << "\"";
                }
            }
        }
    }
    // The loop skips undecided pairs, so a shortcut that answered Ask throughout would pass it. At
    // least 15361 of the 16384 pairs must be decided.
    EXPECT_GT(answered, 128 * 120);
}

TEST(StayApartByPairTest, AsksBeyondAscii) {
    EXPECT_EQ(StayApartByPair(u'a', char16_t{0xE9}), PairApart::Ask);
    EXPECT_EQ(StayApartByPair(char16_t{0x4E2D}, u'1'), PairApart::Ask);
    // Where char is signed, 0xC3 is a negative value, which must still count as beyond ASCII.
    EXPECT_EQ(StayApartByPair('a', static_cast<char>(0xC3)), PairApart::Ask);
}

} // namespace
} // namespace alinor
