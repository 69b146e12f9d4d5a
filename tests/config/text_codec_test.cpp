/*
 * Checks the conversions between UTF-16 text and bytes in Windows-1252 and UTF-8. Decoding must
 * lose nothing: a byte that is malformed in UTF-8 becomes a lone low surrogate, DC00 plus the
 * byte, and encoding turns it back into that byte. Tables of small cases fix the rules, and longer
 * texts check that the faster paths for blocks and ASCII runs give the same results. The encoders
 * append to the caller's string, so several tests start with text already in it.
 */
#include "config/text_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace alinor {
namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
// end.
std::string AllBytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.push_back(static_cast<char>(byte));
    return bytes;
}

std::string EncodedUtf8(std::u16string_view text) {
    std::string out;
    EncodeUtf8(text, out);
    return out;
}

// Windows-1252 gives no character to 81, 8D, 8F, 90 and 9D. They decode to the control code of the
// same value, which lets each byte keep a unit of its own and come back unchanged.
TEST(TextCodecAnsi, DecodesWindows1252) {
    struct Case {
        unsigned char Byte;
        char16_t Expected;
    };
    const Case cases[] = {
        {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'},
        {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x92, u'\u2019'},
        {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const Case& c : cases) {
        std::string byte(1, static_cast<char>(c.Byte));
        EXPECT_EQ(DecodeAnsi(byte), std::u16string(1, c.Expected)) << int(c.Byte);
    }
}

TEST(TextCodecAnsi, EveryByteRoundTrips) {
    std::string bytes = AllBytes();
    std::u16string text = DecodeAnsi(bytes);
    ASSERT_EQ(text.size(), 256u);
    // The "x" shows that encoding appends and leaves what the string held before.
    std::string out = "x";
    EncodeAnsi(text, out);
    EXPECT_EQ(out, "x" + bytes);
}

// One question mark stands for each UTF-16 unit, not for each character, so U+1F600 gives two and
// the four characters give five. U+0080 has no byte because byte 80 is the euro sign.
TEST(TextCodecAnsi, UnrepresentableBecomesQuestionMark) {
    std::string out;
    EncodeAnsi(u"a\u0080\u0100\u4E2D\U0001F600\u20ACb", out);
    // The literal is split because the "b" would otherwise be read as another hexadecimal digit of
    // "\x80". The escaped question marks keep the compiler from seeing a trigraph.
    EXPECT_EQ(out, "a???\?\?\x80"
                   "b");
}

// Long texts go in blocks, with a way of their own for ASCII: they convert
// as their units do one by one, wherever the others stand.
TEST(TextCodecAnsi, LongTextsConvertAsTheirUnits) {
    // The sizes lie on and around 16 and 256, with one well beyond, to reach the edges of the
    // blocks as well as the rest behind them.
    const std::size_t sizes[] = {15, 16, 17, 255, 256, 257, 600};
    for (std::size_t size : sizes) {
        // An index equal to size leaves the text all ASCII. The others put the one special byte at
        // the start, in the middle and at the end.
        for (std::size_t at : {size, std::size_t{0}, size / 2, size - 1}) {
            std::string bytes(size, 'a');
            if (at < size)
                bytes[at] = '\x80';
            std::u16string expected;
            for (char byte : bytes)
                expected += DecodeAnsi(std::string(1, byte));
            EXPECT_EQ(DecodeAnsi(bytes), expected) << size << " " << at;
            std::string out;
            EncodeAnsi(expected, out);
            EXPECT_EQ(out, bytes) << size << " " << at;
        }
    }
}

// A malformed sequence is escaped byte by byte, and decoding goes on at the next byte that can
// start a character: F0 9F before C3 A9 gives DCF0 DC9F and then the accented letter.
TEST(TextCodecUtf8, DecodesWellFormedAndEscapesMalformedBytes) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::u16string Expected;
    };
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation", "a\x80z", u"a\xDC80z"},
        {"overlong two", "\xC0\x80", u"\xDCC0\xDC80"},
        {"overlong C1", "\xC1\xBF", u"\xDCC1\xDCBF"},
        {"overlong three", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"overlong four", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"above 10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lead F5", "\xF5\x80", u"\xDCF5\xDC80"},
        {"byte FF", "\xFF", u"\xDCFF"},
        {"truncated at end", "\xE2\x82", u"\xDCE2\xDC82"},
        {"truncated before ascii", "\xE2\x82x", u"\xDCE2\xDC82x"},
        {"truncated before lead", "\xF0\x9F\xC3\xA9", u"\xDCF0\xDC9F\u00E9"},
        {"latin-1 in ascii run",
         "0123456789\xE9"
         "bcdefghijklmnop",
         u"0123456789\xDCE9"
         u"bcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.Bytes), c.Expected) << c.Name;
        // The way back must restore even malformed input exactly, or saving a text would change
        // bytes that nobody edited.
        EXPECT_EQ(EncodedUtf8(c.Expected), c.Bytes) << c.Name;
    }
}

// Lone low surrogates from DC80 to DCFF stand for a byte. Any other lone surrogate becomes U+FFFD,
// the bytes EF BF BD. DC41 must not turn into the letter A, since an ASCII byte is not escaped
// when decoding.
TEST(TextCodecUtf8, EncodesSurrogates) {
    struct Case {
        const char* Name;
        std::u16string Text;
        std::string Expected;
    };
    const Case cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"escaped byte", u"\xDC80\xDCFF", "\x80\xFF"},
        {"lone high", u"a\xD800", "a\xEF\xBF\xBD"},
        {"high before ascii", u"\xD800z", "\xEF\xBF\xBDz"},
        {"low below escapes", u"\xDC41", "\xEF\xBF\xBD"},
        {"low above escapes", u"\xDD00", "\xEF\xBF\xBD"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodedUtf8(c.Text), c.Expected) << c.Name;
}

TEST(TextCodecUtf8, LongTextWithPairAcrossChunks) {
    // With 4095 units in front, the pair takes units 4095 and 4096, one on each side of a boundary
    // at 4096. Halves encoded apart would give two U+FFFD instead of four bytes.
    std::u16string text(4095, u'a');
    text += u"\U0001F600\u00E9";
    text.append(5000, u'\u20AC');
    std::string expected(4095, 'a');
    expected += "\xF0\x9F\x98\x80\xC3\xA9";
    for (int i = 0; i < 5000; ++i)
        expected += "\xE2\x82\xAC";
    std::string out = "prefix";
    EncodeUtf8(text, out);
    EXPECT_EQ(out, "prefix" + expected);
    EXPECT_EQ(DecodeUtf8(expected), text);
}

TEST(TextCodecUtf8, LongTextsConvertAsTheirUnits) {
    const std::size_t sizes[] = {15, 16, 255, 256, 257, 600};
    for (std::size_t size : sizes) {
        for (std::size_t at : {size, std::size_t{0}, size / 2, size - 1}) {
            std::string bytes(size, 'a');
            std::u16string text(size, u'a');
            if (at < size) {
                // One unit is replaced by a valid two-byte character and a malformed byte, so the
                // bytes grow by two and the text by one, and both paths beyond ASCII are taken in
                // the middle of a run.
                bytes.replace(at, 1, "\xC3\xA9\xFF");
                text.replace(at, 1, u"\u00E9\xDCFF");
            }
            EXPECT_EQ(DecodeUtf8(bytes), text) << size << " " << at;
            EXPECT_EQ(EncodedUtf8(text), bytes) << size << " " << at;
        }
    }
}

// Encoded into room of three bytes a unit, a text gives the bytes that it
// gives appended to a string.
TEST(TextCodecUtf8, EncodesIntoRoomAsItAppends) {
    std::u16string pairAcross(4095, u'a');
    pairAcross += u"\U0001F600";
    const std::u16string texts[] = {u"",
                                    u"abc",
                                    std::u16string(300, u'x') + u"\u00E9",
                                    u"\U0001F600\xD83D\xDCFF\xDC80\xDE00\xD83D",
                                    std::u16string(17, u'\u4E2D') + u"ab\xD800",
                                    pairAcross};
    for (const std::u16string& text : texts) {
        std::string appended;
        EncodeUtf8(text, appended);
        // Three bytes a unit are enough: a single unit needs three at most, and a pair needs four
        // for its two units. The pointer returned marks the end of what was written, so the "#"
        // filling behind it is left out of the comparison.
        std::string room(3 * text.size(), '#');
        char* end = EncodeUtf8(text, room.data());
        EXPECT_EQ(std::string(room.data(), end), appended) << text.size();
    }
}

TEST(TextCodecUtf8, RandomBytesRoundTrip) {
    // The fixed seed makes each run try the same bytes, so the round number in a failure can be
    // found again.
    std::mt19937 random(12345);
    const std::string pieces[] = {"a",    "\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98",    "\xED",
                                  "\xA0", "\xF4", "\x90", "\xFF",     "0123456789abcdef"};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Half of the steps add a fragment of a sequence, as purely random bytes would seldom
            // form nearly valid characters.
            if (random() % 2)
                bytes += pieces[random() % std::size(pieces)];
            else
                bytes.push_back(static_cast<char>(random()));
        }
        ASSERT_EQ(EncodedUtf8(DecodeUtf8(bytes)), bytes) << round;
    }
}

TEST(TextCodecUtf8, ConveniencesMatch) {
    EXPECT_EQ(ToUtf8(u"\u00E9\xDC80"), "\xC3\xA9\x80");
    EXPECT_EQ(FromUtf8("\xC3\xA9\x80"), u"\u00E9\xDC80");
}

} // namespace
} // namespace alinor
