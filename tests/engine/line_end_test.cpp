// The line ends of the formatted text and the lines dropped at its end, in
// every line-end mode and every encoding; a second run changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "config/text_codec.h"
#include "engine/format_text.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr LineEndMode Modes[] = {LineEndMode::CrLf, LineEndMode::Lf, LineEndMode::Keep};
constexpr TextFormat Formats[] = {TextFormat::Ansi, TextFormat::Utf8, TextFormat::Utf16Le,
                                  TextFormat::Utf16Be};

const char* NameOf(LineEndMode mode) {
    return mode == LineEndMode::CrLf ? "CRLF" : mode == LineEndMode::Lf ? "LF" : "Keep";
}

const char* NameOf(TextFormat format) {
    switch (format) {
    case TextFormat::Utf8:
        return "UTF-8";
    case TextFormat::Utf16Le:
        return "UTF-16LE";
    case TextFormat::Utf16Be:
        return "UTF-16BE";
    default:
        return "ANSI";
    }
}

// The text behind the mark of the format.
std::string Encoded(std::u16string_view text, TextFormat format) {
    std::string bytes;
    switch (format) {
    case TextFormat::Ansi:
        // ANSI text gets no mark, so the formatter finds nothing in front of the text that names
        // the encoding.
        EncodeAnsi(text, bytes);
        break;
    case TextFormat::Utf8:
        // The mark goes in first and the text behind it, which relies on EncodeUtf8 appending to
        // what bytes already holds.
        bytes = "\xEF\xBB\xBF";
        EncodeUtf8(text, bytes);
        break;
    default: {
        bool big = format == TextFormat::Utf16Be;
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        // Each unit is written as two bytes by itself, so a surrogate pair keeps its order and
        // needs no case of its own. For 0x00E9, low is E9 and high is 00: little-endian writes E9
        // 00, big-endian 00 E9.
        for (char16_t unit : text) {
            char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
            bytes += big ? high : low;
            bytes += big ? low : high;
        }
    }
    }
    return bytes;
}

FormattedSource Format(std::string_view bytes, LineEndMode mode) {
    return FormatSourceBytes(bytes, testing::DefaultSyntax(), u"\t", mode);
}

struct ModeCase {
    const char* Name;
    std::string Source; // ASCII, written in each format
    std::string CrLf, Lf, Keep;

    const std::string& Expected(LineEndMode mode) const {
        return mode == LineEndMode::CrLf ? CrLf : mode == LineEndMode::Lf ? Lf : Keep;
    }
};

// Each case in each format and mode gives its expected text in that format,
// and the expected text formats to itself.
void ExpectCases(const std::vector<ModeCase>& cases) {
    for (const ModeCase& c : cases) {
        for (TextFormat format : Formats) {
            for (LineEndMode mode : Modes) {
                SCOPED_TRACE(std::string(c.Name) + ", " + NameOf(format) + ", " + NameOf(mode));
                std::string expected = Encoded(FromUtf8(c.Expected(mode)), format);
                FormattedSource once = Format(Encoded(FromUtf8(c.Source), format), mode);
                // The assertion leaves ExpectCases at once, so a refusal skips the remaining
                // cases, while a mere mismatch is recorded and the loops go on.
                ASSERT_FALSE(once.Refused);
                EXPECT_EQ(once.Bytes, expected);
                EXPECT_EQ(Format(expected, mode).Bytes, expected);
            }
        }
    }
}

// CrLf and Lf write no line end behind the last line that holds something. Keep writes one if the
// source itself ended in a line end: "a=1\n \n\t\n" gives "a = 1\n", but "a=1\r\n  \r\n\t \t"
// gives "a = 1", as its last line was left open. Blanks, tabs and a bare ";" count as nothing,
// whereas a comment holding a tab or a lone "!" counts as something. If no line remains, the
// result is empty in all three modes.
TEST(LineEndTest, TrailingLinesThatHoldNothingGoInOneRun) {
    ExpectCases({
        {"no empty line", "a=1\r\n", "a = 1", "a = 1", "a = 1\r\n"},
        {"one empty line", "a=1\r\n\r\n", "a = 1", "a = 1", "a = 1\r\n"},
        {"two empty lines", "a=1\r\n\r\n\r\n", "a = 1", "a = 1", "a = 1\r\n"},
        {"three empty lines", "a=1\r\n\r\n\r\n\r\n", "a = 1", "a = 1", "a = 1\r\n"},
        {"blank-only last lines", "a=1\r\n  \r\n\t \t", "a = 1", "a = 1", "a = 1"},
        {"blank-only lines and a line end", "a=1\n \n\t\n", "a = 1", "a = 1", "a = 1\n"},
        {"empty comments at the end", "a=1\r\n;\r\n  ;  \r\n", "a = 1", "a = 1", "a = 1\r\n"},
        {"indented empty lines at the end", "If a\r\n\r\n\t\r\n", "If a", "If a", "If a\r\n"},
        {"empty lines inside stay", "a\r\n\r\n \r\nb\r\n\r\n", "a\r\n\r\n\r\nb", "a\n\n\nb",
         "a\r\n\r\n\r\nb\r\n"},
        {"a comment of a tab holds something", "a\r\n;\t\r\n", "a\r\n; \t", "a\n; \t",
         "a\r\n; \t\r\n"},
        {"an assembler line holds something", "a\r\n!\r\n\r\n", "a\r\n!", "a\n!", "a\r\n!\r\n"},
        {"only empty lines", "\r\n\r\n\r\n", "", "", ""},
        {"only blanks and tabs", " \t \r\n  ", "", "", ""},
        {"empty", "", "", "", ""},
    });
}

// Keep takes the first line end of the source for all lines, so "a\rb\nc\r\n" becomes "a\rb\rc\r".
// The line ends of dropped lines have no say: "a\n\r\n\r\n" gives "a\n".
TEST(LineEndTest, EachModeWritesItsLineEnds) {
    ExpectCases({
        {"LF", "a=1\nb=2\n", "a = 1\r\nb = 2", "a = 1\nb = 2", "a = 1\nb = 2\n"},
        {"CR LF", "a=1\r\nb=2\r\n", "a = 1\r\nb = 2", "a = 1\nb = 2", "a = 1\r\nb = 2\r\n"},
        {"CR", "a=1\rb=2\r", "a = 1\r\nb = 2", "a = 1\nb = 2", "a = 1\rb = 2\r"},
        {"mixed, LF first", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd", "a\nb\nc\nd", "a\nb\nc\nd"},
        {"mixed, CR first", "a\rb\nc\r\n", "a\r\nb\r\nc", "a\nb\nc", "a\rb\rc\r"},
        {"first line end in the dropped lines", "a\n\r\n\r\n", "a", "a", "a\n"},
        {"no line end", "a=1", "a = 1", "a = 1", "a = 1"},
    });
}

TEST(LineEndTest, Utf16LineEndsAreWrittenInTheFileEncoding) {
    // The s suffix keeps the zero bytes, which would otherwise end the string at the first one.
    // The mark is a literal of its own because a hex escape takes all the hex digits that follow,
    // and the "a" behind \xFE is one.
    EXPECT_EQ(Format("\xFF\xFE"
                     "a\0\n\0b\0\n\0"s,
                     LineEndMode::Keep)
                  .Bytes,
              "\xFF\xFE"
              "a\0\n\0b\0\n\0"s);
    // No split is needed here, as the backslash of \0 ends the hex escape. The carriage return 00
    // 0D turns into the line feed 00 0A.
    EXPECT_EQ(Format("\xFE\xFF\0a\0\r\0b"s, LineEndMode::Lf).Bytes, "\xFE\xFF\0a\0\n\0b"s);
    EXPECT_EQ(Format("\xFF\xFE"
                     "a\0\n\0b\0"s,
                     LineEndMode::CrLf)
                  .Bytes,
              "\xFF\xFE"
              "a\0\r\0\n\0b\0"s);
}

TEST(LineEndTest, CrLfIsTheDefault) {
    EXPECT_EQ(Settings{}.LineEnd, LineEndMode::CrLf);
    const std::string source = "If a\nb=1\rEndIf\n\n";
    // The call leaves out the mode, so the default of the argument is tested along with the one in
    // Settings.
    EXPECT_EQ(FormatSourceBytes(source, testing::DefaultSyntax(), u"\t").Bytes,
              "If a\r\n\tb = 1\r\nEndIf");
}

std::u16string GoldenText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The mark is cut off because Encoded writes one of its own; left in, it would become a
    // character of the text.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return DecodeUtf8(std::string_view(bytes).substr(3));
    return DecodeAnsi(bytes);
}

// Lines of pieces that exercise spacing, literals, comments and indentation,
// ended by any line end, with lines that hold nothing at the end or not.
std::u16string GeneratedText(std::mt19937& random) {
    const std::u16string pieces[] = {
        u"If",  u"EndIf", u"a", u"=",  u"-",       u"*p",  u"(",           u")",   u",",
        u":",   u"\t",    u" ", u"  ", u"\"s;t\"", u"'c'", u"~\"e\\\"q\"", u"; c", u";",
        u"For", u"Next",  u"!", u"x$", u"\u00E9",  u"[",   u"]",           u"\"",  u"Debug",
    };
    const std::u16string_view ends[] = {u"\r\n", u"\n", u"\r"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::u16string text;
    for (int line = static_cast<int>(random() % 12); line > 0; --line) {
        for (int n = static_cast<int>(random() % 7); n > 0; --n)
            text += pieces[piece(random)];
        text += ends[random() % 3];
    }
    // Blanks added here stand behind the last line end, so the text can finish with an open line
    // of blanks. The line end added next closes that line or, without blanks, adds one more empty
    // line.
    for (int blank = static_cast<int>(random() % 3); blank > 0; --blank)
        text += random() % 2 ? u" \t" : u"";
    if (random() % 2 && !text.empty())
        text += ends[random() % 3];
    return text;
}

TEST(LineEndTest, FormattingTheOutputAgainGivesTheSameBytes) {
    std::vector<std::u16string> texts;
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(ALINOR_SOURCE_DIR) / "tests" / "golden"))
        if (e.path().extension() == ".pb")
            texts.push_back(GoldenText(e.path()));
    // Checked before the generated texts are added, which would hide that no golden file was
    // found.
    ASSERT_FALSE(texts.empty());
    std::mt19937 random(13);
    for (int i = 0; i < 300; ++i)
        texts.push_back(GeneratedText(random));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (TextFormat format : Formats) {
            for (LineEndMode mode : Modes) {
                SCOPED_TRACE("text " + std::to_string(i) + ", " + NameOf(format) + ", " +
                             NameOf(mode));
                FormattedSource once = Format(Encoded(texts[i], format), mode);
                ASSERT_FALSE(once.Refused) << ToUtf8(texts[i]);
                // Unmarked input must be reported as ANSI even when it is plain ASCII or empty,
                // which would be valid UTF-8 too.
                EXPECT_EQ(once.Format, format);
                // The second run sees only the bytes of the first, so spacing, line ends and
                // dropped lines must all be settled after one run. No expected text is needed to
                // check that.
                FormattedSource twice = Format(once.Bytes, mode);
                ASSERT_FALSE(twice.Refused);
                EXPECT_EQ(twice.Bytes, once.Bytes) << ToUtf8(texts[i]);
            }
        }
    }
}

} // namespace
} // namespace alinor
