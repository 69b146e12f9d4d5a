/*
 * Checks reading text line by line from bytes, writing it back, and reading and writing whole
 * files. A TextReader first looks for a byte order mark, which fixes the format and moves the
 * position behind it; the lines are then read in that format until AtEnd. The tests compare lines,
 * positions, terminators and flags, and feed what was read to a TextWriter to see that the bytes
 * survive. The optimised ways of reading are held against plain ReadLine or against the codec. The
 * fixture for disk tests gives each one its own temporary folder, while the other tests work in
 * memory.
 */
#include "config/text_file.h"

#include "config/file_bytes.h"
#include "config/text_codec.h"
#include "support/text_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace alinor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TextWriter;

// The halves are taken by value, so the result doesn't depend on the byte order of the machine.
// U+20AC gives AC 20 in little endian and 20 AC in big endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Le(std::u16string_view text) {
    return Utf16Bytes(text, false);
}
std::string Be(std::u16string_view text) {
    return Utf16Bytes(text, true);
}

// What the file job gets from a file: one line at least, and Position after each.
struct ReadResult {
    TextFormat Format = TextFormat::Ansi;
    std::vector<std::u16string> Lines;
    std::vector<std::uint64_t> Positions;
    std::uint64_t Length = 0;
    bool Nul = false;
    bool Odd = false;
};

// Reading bytes line by line into one kept buffer gives what ReadLine gives.
void ExpectReadsIntoAsReadLine(const std::string& bytes) {
    // Two readers go through the same bytes in step. DetectFormat must be called on both, as it
    // also moves each one behind the mark.
    TextReader expected(bytes);
    TextReader kept(bytes);
    TextFormat format = expected.DetectFormat();
    ASSERT_EQ(kept.DetectFormat(), format);
    std::u16string buffer;
    while (!expected.AtEnd()) {
        std::u16string line = expected.ReadLine(format);
        EXPECT_EQ(kept.ReadLineInto(format, buffer), line);
        EXPECT_EQ(kept.Position(), expected.Position());
        EXPECT_EQ(kept.LastTerminator(), expected.LastTerminator());
    }
    // The loop follows the other reader, so without this line a kept reader with text left over
    // would pass unnoticed.
    EXPECT_TRUE(kept.AtEnd());
}

// Detects the format before the first line, then reads to the end. The flags are taken last
// because they are raised by what the reading meets on its way.
ReadResult ReadAll(TextReader& file) {
    ReadResult result;
    result.Format = file.DetectFormat();
    result.Length = file.Length();
    // The condition stands at the end so that empty bytes still give one empty line. Callers may
    // thus use the last element of Lines without a check.
    do {
        result.Lines.push_back(file.ReadLine(result.Format));
        result.Positions.push_back(file.Position());
    } while (!file.AtEnd());
    result.Nul = file.SawNul();
    result.Odd = file.SawOddTrailingByte();
    return result;
}

// Files on disk, in a folder of the test's own.
class TextFileOnDisk : public ::testing::Test {
protected:
    // The folder name holds the test's name and the process id, and leftovers of an interrupted
    // run are removed before the test begins.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("alinor_text_file_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Put(const std::string& bytes, const std::string& name = "source.pb") {
        fs::path path = dir_ / name;
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file when the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

// The size of the buffer that files were once read through: lines and
// units around it are still worth reading.
constexpr std::size_t BufferSize = 4096;

// Positions are byte offsets from the start of the data, mark and line ends included. The flags
// come last with defaults, so most cases can leave them out.
struct LineCase {
    const char* Name;
    std::string Bytes;
    TextFormat Format;
    std::vector<std::u16string> Lines;
    std::vector<std::uint64_t> Positions;
    bool Nul = false;
    bool Odd = false;
};

TEST(TextFileTest, SplitsLines) {
    // A final line end adds no empty line: "a\r\nb\r\n" gives two lines, ending at 3 and 6. LF CR
    // is two ends, CR LF is one, and a NUL ends a line too and raises Nul. In UTF-16 whole units
    // decide, so U+0D0A is text though its bytes are 0D and 0A: there the mark takes 2 bytes,
    // "a\r\n" 6, "b\r" 4 and "c\n" 4, which gives 8, 12 and 16. Stray bytes at the end are
    // dropped, but they count in the position and raise Odd.
    const LineCase cases[] = {
        {"empty", "", TextFormat::Ansi, {u""}, {0}},
        {"only mark", "\xEF\xBB\xBF", TextFormat::Utf8, {u""}, {3}},
        {"final CR LF", "a\r\nb\r\n", TextFormat::Ansi, {u"a", u"b"}, {3, 6}},
        {"no final CR LF", "a\r\nb", TextFormat::Ansi, {u"a", u"b"}, {3, 4}},
        {"empty last line", "a\r\n\r\n", TextFormat::Ansi, {u"a", u""}, {3, 5}},
        {"mixed ends", "a\nb\rc\r\nd", TextFormat::Ansi, {u"a", u"b", u"c", u"d"}, {2, 4, 7, 8}},
        {"LF CR", "a\n\rb", TextFormat::Ansi, {u"a", u"", u"b"}, {2, 3, 4}},
        {"NUL", "ab\0cd"s, TextFormat::Ansi, {u"ab", u"cd"}, {3, 5}, true},
        {"CR at end", "a\r", TextFormat::Ansi, {u"a"}, {2}},
        {"utf8 position", "\xEF\xBB\xBFx\r\ny", TextFormat::Utf8, {u"x", u"y"}, {6, 7}},
        {"utf8 text", "\xEF\xBB\xBF\xC3\xA9\xC0\r\n", TextFormat::Utf8, {u"\u00E9\xDCC0"}, {8}},
        {"ansi text", "\x80\xE9\x81", TextFormat::Ansi, {u"\u20AC\u00E9\u0081"}, {3}},
        {"utf16le",
         "\xFF\xFE" + Le(u"a\r\nb\rc\n\u0D0A"),
         TextFormat::Utf16Le,
         {u"a", u"b", u"c", u"\u0D0A"},
         {8, 12, 16, 18}},
        {"utf16le NUL",
         "\xFF\xFE" + Le(u"a"s + u'\0' + u"b"),
         TextFormat::Utf16Le,
         {u"a", u"b"},
         {6, 8},
         true},
        {"utf16le surrogates",
         "\xFF\xFE" + Le(u"\xDC00\xD800x"),
         TextFormat::Utf16Le,
         {u"\xDC00\xD800x"},
         {8}},
        {"utf16be",
         "\xFE\xFF" + Be(u"a\r\nb\n\u0A00\u0D00"),
         TextFormat::Utf16Be,
         {u"a", u"b", u"\u0A00\u0D00"},
         {8, 12, 16}},
        {"utf16le odd byte",
         "\xFF\xFE" + Le(u"a") + "b",
         TextFormat::Utf16Le,
         {u"a"},
         {5},
         false,
         true},
        {"utf16le odd byte after LF",
         "\xFF\xFE" + Le(u"a\n") + "b",
         TextFormat::Utf16Le,
         {u"a", u""},
         {6, 7},
         false,
         true},
        {"utf16be odd byte after CR",
         "\xFE\xFF" + Be(u"a\r") + "b",
         TextFormat::Utf16Be,
         {u"a", u""},
         {6, 7},
         false,
         true},
        {"utf32le",
         "\xFF\xFE\0\0a\0\0\0\r\0\0\0\n\0\0\0\x00\xF6\x01\0"s,
         TextFormat::Utf32Le,
         {u"a", u"\U0001F600"},
         {16, 20}},
        {"utf32be",
         "\0\0\xFE\xFF\0\0\0a\0\0\0\n\0\0\0b\0\0"s,
         TextFormat::Utf32Be,
         {u"a", u"b"},
         {12, 18},
         false,
         true},
    };
    for (const LineCase& c : cases) {
        TextReader file(c.Bytes);
        ReadResult result = ReadAll(file);
        EXPECT_EQ(result.Format, c.Format) << c.Name;
        EXPECT_EQ(result.Lines, c.Lines) << c.Name;
        EXPECT_EQ(result.Positions, c.Positions) << c.Name;
        EXPECT_EQ(result.Length, c.Bytes.size()) << c.Name;
        EXPECT_EQ(result.Nul, c.Nul) << c.Name;
        EXPECT_EQ(result.Odd, c.Odd) << c.Name;
        // Reading on past the end is allowed and gives an empty line.
        EXPECT_EQ(file.ReadLine(c.Format), u"") << c.Name;
    }
}

// Lines of one-byte units are searched 8 bytes at a time, and those of
// ASCII alone take a way of their own: each line reads as its bytes decode,
// wherever a byte beyond ASCII stands before or after its end.
TEST(TextFileTest, ReadsLinesAsTheirBytesDecode) {
    for (TextFormat format : {TextFormat::Ansi, TextFormat::Utf8}) {
        std::string mark = format == TextFormat::Utf8 ? "\xEF\xBB\xBF" : "";
        // Sizes up to 17 cover less than one step of 8 bytes, two full steps, and one byte more.
        for (std::size_t size = 0; size < 18; ++size) {
            // The last round, with at equal to size, leaves the line all ASCII.
            for (std::size_t at = 0; at <= size; ++at) {
                std::string line(size, 'a');
                if (at < size)
                    line[at] = '\x82';
                // A byte beyond ASCII follows directly behind the line end, where it can fall into
                // the same step of 8 bytes. It must not change how the line before it is read.
                std::string bytes = mark + line + "\r\n\x82z";
                TextReader file(bytes);
                ASSERT_EQ(file.DetectFormat(), format);
                std::u16string expected =
                    format == TextFormat::Ansi ? DecodeAnsi(line) : DecodeUtf8(line);
                EXPECT_EQ(file.ReadLine(format), expected) << size << " " << at;
                // The position is the mark, the line and the two bytes of CR LF: in UTF-8 with a
                // line of 5 that is 3 + 5 + 2 = 10.
                EXPECT_EQ(file.Position(), mark.size() + size + 2) << size << " " << at;
            }
        }
    }
}

// Read into a buffer that is kept from line to line, each line reads as
// ReadLine reads it, whatever the lines before left in the buffer.
TEST(TextFileTest, ReadsIntoAKeptBufferAsReadLineReads) {
    for (std::string mark : {"", "\xEF\xBB\xBF", "\xFF\xFE"}) {
        std::string bytes = mark;
        // Long and short lines alternate, so that a short one is read while the buffer has just
        // held a longer text.
        for (std::size_t size : {20, 0, 9, 3, 17, 8, 7, 1, 16, 2}) {
            for (std::size_t at = 0; at <= size; at += 3) {
                // The letter changes with the index, from "a" to "d" and onwards, so text left
                // over from an earlier line would differ from what is expected.
                std::string line(size, 'a' + static_cast<char>(at));
                if (at < size)
                    line[at] = '\x82';
                for (char c : line) {
                    bytes += c;
                    if (mark == "\xFF\xFE")
                        bytes += '\0';
                }
                // In the one-byte formats LF ends the lines with an odd index and CR LF the
                // others, so both kinds meet lines of many lengths. UTF-16 needs the zero byte
                // behind each of the two.
                bytes += mark == "\xFF\xFE" ? "\r\0\n\0"s : at % 2 ? "\n" : "\r\n";
            }
        }
        // The text ends with a line that has no terminator. Behind the UTF-16 mark these two bytes
        // form one unit, 7A82.
        bytes += "\x82z";
        ExpectReadsIntoAsReadLine(bytes);
    }
}

// A line is widened as it is searched while it fits in the room that the
// buffer kept from the lines before, and searched first when it is longer:
// both read as ReadLine reads, with a unit beyond ASCII anywhere or nowhere,
// in each format.
TEST(TextFileTest, ReadsLinesWithinAndBeyondTheKeptRoomAlike) {
    struct Case {
        std::size_t Size;
        std::size_t HighAt; // npos: none
    };
    constexpr std::size_t none = std::string::npos;
    // The sizes stand just below, on and above 16 and 256, with some far longer. The high byte is
    // put at the end of a line, at its start, inside it or directly behind the first 16 units.
    const Case cases[] = {{15, none}, {16, 15},  {31, 16},   {255, none},  {256, 255}, {257, none},
                          {257, 256}, {300, 17}, {300, 299}, {1000, none}, {1000, 0},  {1000, 500}};
    for (std::string mark : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        std::string lines = "x\r\n";
        for (const Case& c : cases) {
            std::string line(c.Size, 'a');
            if (c.HighAt != none)
                line[c.HighAt] = '\x82';
            // A line of up to six letters follows each long one: 300 % 7 gives 6 and 15 % 7 gives
            // 1. It ends with a bare LF, so both kinds of line end occur in the same text.
            lines += line + "\r\n" + std::string(c.Size % 7, 'b') + "\n";
        }
        std::string bytes = mark + lines;
        if (mark.size() == 2) {
            std::u16string units;
            for (char c : lines)
                units += static_cast<char16_t>(static_cast<unsigned char>(c));
            bytes = mark + Utf16Bytes(units, mark == "\xFE\xFF");
        }
        ExpectReadsIntoAsReadLine(bytes);
    }
}

// Whether a line read into a kept buffer was of ASCII alone is known for
// one-byte units, within the kept room and beyond it, left in place or not.
TEST(TextFileTest, TellsALineOfAsciiInOneByteUnits) {
    struct Case {
        std::string Line;
        bool Ascii;
    };
    // The plain "ab" at the end follows a line that was not ASCII, which shows that the answer
    // belongs to the last line read and doesn't stick. An empty line counts as ASCII.
    const Case cases[] = {{"", true},
                          {"ab", true},
                          {"a\x82", false},
                          {std::string(255, 'a') + "\x82", false},
                          {std::string(300, 'a'), true},
                          {std::string(300, 'a') + "\xE9", false},
                          {"ab", true}};
    for (std::string mark : {"", "\xEF\xBB\xBF", "\xFF\xFE"}) {
        // Leaving long ASCII lines in place is a setting of the reader, made before the first line
        // is read. It must not change the answer.
        for (bool leave : {false, true}) {
            std::string lines;
            for (const Case& c : cases)
                lines += c.Line + "\r\n";
            std::u16string units;
            for (char c : lines)
                units += static_cast<char16_t>(static_cast<unsigned char>(c));
            std::string bytes = mark + (mark.size() == 2 ? Le(units) : lines);
            TextReader file(bytes);
            TextFormat format = file.DetectFormat();
            if (leave)
                file.LeaveLongAsciiLines();
            std::u16string buffer;
            for (const Case& c : cases) {
                file.ReadLineInto(format, buffer);
                // For UTF-16 the answer is false even for "ab", so false means "not known to be
                // ASCII" rather than "holds something else".
                EXPECT_EQ(file.LastLineAscii(), c.Ascii && mark.size() != 2)
                    << c.Line.size() << " bytes, mark of " << mark.size() << ", left " << leave;
            }
        }
    }
}

TEST(TextFileTest, DetectsMarks) {
    struct Case {
        std::string Bytes;
        TextFormat Format;
        std::uint64_t Position;
        bool Rewritable;
    };
    // FF FE 00 00 could also be a UTF-16 mark followed by a NUL, but the longer UTF-32 mark wins.
    // With just one zero byte behind it, FF FE stays UTF-16. A mark that is cut short is no mark:
    // the format is Ansi and the position stays 0, so its bytes are read as text.
    const Case cases[] = {
        {"", TextFormat::Ansi, 0, true},
        {"ab", TextFormat::Ansi, 0, true},
        {"\xEF\xBB\xBF", TextFormat::Utf8, 3, true},
        {"\xEF\xBB", TextFormat::Ansi, 0, true},
        {"\xFF\xFE", TextFormat::Utf16Le, 2, true},
        {"\xFF\xFE\0"s, TextFormat::Utf16Le, 2, true},
        {"\xFF\xFE\x41\x42", TextFormat::Utf16Le, 2, true}, // "ÿþAB" in ISO 8859-1
        {"\xFF\xFE\0\0"s, TextFormat::Utf32Le, 4, false},
        {"\xFE\xFF", TextFormat::Utf16Be, 2, true},
        {"\0\0\xFE\xFF"s, TextFormat::Utf32Be, 4, false},
        {"\0\0\xFE"s, TextFormat::Ansi, 0, true},
        {"\xFE", TextFormat::Ansi, 0, true},
    };
    for (const Case& c : cases) {
        TextReader file(c.Bytes);
        TextFormat format = file.DetectFormat();
        EXPECT_EQ(format, c.Format) << ::testing::PrintToString(c.Bytes);
        EXPECT_EQ(file.Position(), c.Position) << ::testing::PrintToString(c.Bytes);
        // The two UTF-32 formats can be read but not written back, which matches the writer
        // refusing them.
        EXPECT_EQ(IsRewritableFormat(format), c.Rewritable);
    }
}

// NUL, CR and LF are left out because they would end a line. A break follows each byte divisible
// by 16, the last after 240, so 241 to 255 form a final line without an end, as the rewriting
// drops a final CR LF.
std::string AnsiLinesOfEveryByte() {
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '\r' || byte == '\n')
            continue;
        bytes.push_back(static_cast<char>(byte));
        if (byte % 16 == 0)
            bytes += "\r\n";
    }
    return bytes;
}

// Reads every line and writes them back as the file job does.
TEST(TextFileTest, WritesBackInTheFormatRead) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Expected; // empty: the bytes themselves
    };
    // The cases with an empty Expected must come back byte for byte, malformed UTF-8 and lone
    // surrogates included. The others show what rewriting changes: each line end becomes CR LF and
    // a final one is lost.
    const Case cases[] = {
        {"every ansi byte", AnsiLinesOfEveryByte(), ""},
        {"malformed utf8",
         "\xEF\xBB\xBFok \xC3\xA9\r\n\xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80\r\n\xE2\x82\r\n"
         "\xFF\xFE\x80 \xF0\x9F\x98\x80\xF0\x9F",
         ""},
        {"utf16le", "\xFF\xFE" + Le(u"\xD800 \xDC00\r\n\xDE00\xD83D\U0001F600\r\n\u20AC"), ""},
        {"utf16be", "\xFE\xFF" + Be(u"\xD800 \xDC00\r\n\xDE00\xD83D\U0001F600\r\n\u20AC"), ""},
        {"empty", "", ""},
        {"only mark", "\xEF\xBB\xBF", ""},
        {"final CR LF dropped", "a\r\nb\r\n", "a\r\nb"},
        {"empty last line", "a\r\n\r\n", "a\r\n"},
        {"ends become CR LF", "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"utf16le ends", "\xFF\xFE" + Le(u"a\nb\r"), "\xFF\xFE" + Le(u"a\r\nb")},
    };
    for (const Case& c : cases) {
        TextReader source(c.Bytes);
        ReadResult read = ReadAll(source);
        TextWriter target;
        target.WriteMark(read.Format);
        // Each line but the last is written with its end. The two lines of "a\r\nb\r\n" therefore
        // come out as "a\r\nb", and "a\r\n\r\n", read as "a" and an empty line, as "a\r\n".
        for (std::size_t i = 0; i + 1 < read.Lines.size(); ++i)
            target.WriteLine(read.Lines[i], read.Format);
        target.WriteText(read.Lines.back(), read.Format);
        std::string expected = c.Expected.empty() ? c.Bytes : c.Expected;
        EXPECT_FALSE(target.WriteFailed()) << c.Name;
        EXPECT_EQ(target.Bytes(), expected) << c.Name;
    }
}

TEST(TextFileTest, ReadsAcrossBufferBoundaries) {
    const std::size_t n = BufferSize;
    // The line runs through the alphabet, so a piece lost, doubled or moved while reading would
    // show, which a run of one letter would hide except by its length.
    std::string longLine(3 * n + 17, 'x');
    for (std::size_t i = 0; i < longLine.size(); ++i)
        longLine[i] = static_cast<char>('a' + i % 26);
    std::u16string longText(longLine.begin(), longLine.end());
    std::u16string accents(n, u'\u00E9'); // two bytes each: some split by the buffer end
    std::string accentBytes;
    for (std::size_t i = 0; i < n; ++i)
        accentBytes += "\xC3\xA9";
    // The lengths place the critical bytes on the edge. With n - 1 letters, CR is byte 4095 and LF
    // byte 4096, counted from 0. The UTF-8 mark of 3 bytes puts each two-byte character on an odd
    // offset, so one of them lies across 4096. In UTF-16 the mark and n / 2 - 2 units take n - 2
    // bytes, which leaves CR just before the edge and LF just behind it.
    const LineCase cases[] = {
        {"long line",
         longLine + "\r\nend",
         TextFormat::Ansi,
         {longText, u"end"},
         {longLine.size() + 2, longLine.size() + 5}},
        {"CR LF split",
         std::string(n - 1, 'x') + "\r\ny",
         TextFormat::Ansi,
         {std::u16string(n - 1, u'x'), u"y"},
         {n + 1, n + 2}},
        {"CR then LF at next buffer",
         std::string(n - 1, 'x') + "\r\n\r\n",
         TextFormat::Ansi,
         {std::u16string(n - 1, u'x'), u""},
         {n + 1, n + 3}},
        {"utf8 sequences split",
         "\xEF\xBB\xBF" + accentBytes + "\n",
         TextFormat::Utf8,
         {accents},
         {2 * n + 4}},
        {"utf16 CR LF split",
         "\xFF\xFE" + Le(std::u16string(n / 2 - 2, u'x') + u"\r\ny"),
         TextFormat::Utf16Le,
         {std::u16string(n / 2 - 2, u'x'), u"y"},
         {n + 2, n + 4}},
        {"utf16 long line",
         "\xFF\xFE" + Le(longText + u"\nz"),
         TextFormat::Utf16Le,
         {longText, u"z"},
         {2 * longText.size() + 4, 2 * longText.size() + 6}},
    };
    for (const LineCase& c : cases) {
        TextReader file(c.Bytes);
        ReadResult result = ReadAll(file);
        EXPECT_EQ(result.Format, c.Format) << c.Name;
        EXPECT_EQ(result.Lines, c.Lines) << c.Name;
        EXPECT_EQ(result.Positions, c.Positions) << c.Name;
    }
}

TEST(TextFileTest, ReadsUnitSplitByBufferEnd) {
    // One byte read as Ansi leaves the UTF-16 units misaligned with the buffer.
    std::u16string text(BufferSize, u'\u0102');
    // The single LF in front moves all units to odd offsets. The two bytes of U+0102 differ, so
    // pairing them wrongly would give other text.
    const std::string bytes = "\n" + Le(text + u"\r\n!");
    TextReader file(bytes);
    EXPECT_EQ(file.ReadLine(TextFormat::Ansi), u"");
    EXPECT_EQ(file.ReadLine(TextFormat::Utf16Le), text);
    EXPECT_EQ(file.ReadLine(TextFormat::Utf16Le), u"!");
    EXPECT_TRUE(file.AtEnd());
    // The data has 8199 bytes, an odd number, but one was used up by the Ansi line. What counts is
    // whether bytes are left over from the position where the units began.
    EXPECT_FALSE(file.SawOddTrailingByte());
}

TEST(TextFileTest, BuffersWritesInOrder) {
    const std::size_t n = BufferSize;
    // The pieces step around the size n: "abc" and n - 4 bytes make n - 1, "e" fills it up to n
    // and "f" goes beyond. Later pieces are exactly n and more than three times n long, and the
    // last one is empty.
    const std::vector<std::string> pieces = {
        "abc",
        std::string(n - 4, 'd'),
        "e",
        "f",
        std::string(n, 'g'),
        "h",
        std::string(3 * n + 5, 'i'),
        std::string(n - 1, 'j'),
        "k",
        "",
    };
    TextWriter target;
    std::string expected;
    for (const std::string& piece : pieces) {
        target.WriteBytes(piece);
        expected += piece;
        // The position counts all bytes handed over so far, whether or not a writer would have
        // passed them on.
        EXPECT_EQ(target.Position(), expected.size());
    }
    std::u16string longText(2 * n + 1, u'\u00E9');
    target.WriteText(longText, TextFormat::Utf8);
    for (std::size_t i = 0; i < longText.size(); ++i)
        expected += "\xC3\xA9";
    target.WriteLine(u"end", TextFormat::Ansi);
    expected += "end\r\n";
    EXPECT_EQ(target.Bytes(), expected);
}

TEST(TextFileTest, WritesMarksAndLineEnds) {
    struct Case {
        TextFormat Format;
        std::string Expected;
    };
    // Ansi has no mark, so its output starts with the text itself, and U+4E2D, which has no byte
    // there, becomes a question mark. The empty text written in between must add nothing.
    const Case cases[] = {
        {TextFormat::Ansi, "\xE9\r\n\x80?"},
        {TextFormat::Utf8, "\xEF\xBB\xBF\xC3\xA9\r\n\xE2\x82\xAC\xE4\xB8\xAD"},
        {TextFormat::Utf16Le, "\xFF\xFE" + Le(u"\u00E9\r\n\u20AC\u4E2D")},
        {TextFormat::Utf16Be, "\xFE\xFF" + Be(u"\u00E9\r\n\u20AC\u4E2D")},
    };
    for (const Case& c : cases) {
        TextWriter target;
        target.WriteMark(c.Format);
        target.WriteLine(u"\u00E9", c.Format);
        target.WriteText(u"", c.Format);
        target.WriteText(u"\u20AC\u4E2D", c.Format);
        EXPECT_FALSE(target.WriteFailed());
        EXPECT_EQ(target.Bytes(), c.Expected) << static_cast<int>(c.Format);
    }
}

// The terminator of each line read, as the Keep line ends need it.
TEST(TextFileTest, TellsWhatEndedEachLine) {
    using T = LineTerminator;
    const std::size_t n = BufferSize;
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<T> Terminators;
    };
    // A line end at the very end of the data belongs to the last line, and no further line with
    // None follows it. "\r\r\n\n" splits into CR, CR LF and LF: a CR takes an LF into its own end
    // only when that LF comes directly behind it.
    const Case cases[] = {
        {"empty", "", {T::None}},
        {"mixed", "a\r\nb\nc\rd", {T::CrLf, T::Lf, T::Cr, T::None}},
        {"final LF", "a\n", {T::Lf}},
        {"final CR", "a\r", {T::Cr}},
        {"CR then LF", "\r\r\n\n", {T::Cr, T::CrLf, T::Lf}},
        {"NUL", "a\0b"s, {T::Nul, T::None}},
        {"CR LF split by the buffer end", std::string(n - 1, 'x') + "\r\n", {T::CrLf}},
        {"utf16le", "\xFF\xFE" + Le(u"a\r\nb\rc\n"), {T::CrLf, T::Cr, T::Lf}},
        {"utf16be", "\xFE\xFF" + Be(u"a\r\nb\rc"), {T::CrLf, T::Cr, T::None}},
    };
    for (const Case& c : cases) {
        TextReader file(c.Bytes);
        TextFormat format = file.DetectFormat();
        std::vector<T> terminators;
        // The first read is made before the test for the end, so empty bytes give one line with
        // the terminator None.
        do {
            file.ReadLine(format);
            terminators.push_back(file.LastTerminator());
        } while (!file.AtEnd());
        EXPECT_EQ(terminators, c.Terminators) << c.Name;
    }
}

TEST(TextFileTest, WritesEachLineEndInTheFormat) {
    struct Case {
        TextFormat Format;
        std::string Expected;
    };
    const Case cases[] = {
        {TextFormat::Ansi, "a\r\nb\nc\rd"},
        {TextFormat::Utf8, "a\r\nb\nc\rd"},
        {TextFormat::Utf16Le, Le(u"a\r\nb\nc\rd")},
        {TextFormat::Utf16Be, Be(u"a\r\nb\nc\rd")},
    };
    // None writes the text alone, so the last line can go through the same call as the others. In
    // the UTF-16 formats CR and LF each take a whole unit of two bytes.
    for (const Case& c : cases) {
        TextWriter target;
        target.WriteLine(u"a", c.Format, LineTerminator::CrLf);
        target.WriteLine(u"b", c.Format, LineTerminator::Lf);
        target.WriteLine(u"c", c.Format, LineTerminator::Cr);
        target.WriteLine(u"d", c.Format, LineTerminator::None);
        EXPECT_EQ(target.Bytes(), c.Expected) << static_cast<int>(c.Format);
    }
}

// Writing a line end and the next text in one call must equal the two separate calls, for each
// pairing of format and terminator. That includes the UTF-32 formats, where both writers must
// agree on the failure as well as on the bytes.
TEST(TextFileTest, WritesALineBehindItsLineEnd) {
    const TextFormat formats[] = {TextFormat::Ansi,    TextFormat::Utf8,    TextFormat::Utf16Le,
                                  TextFormat::Utf16Be, TextFormat::Utf32Le, TextFormat::Utf32Be};
    const LineTerminator terminators[] = {LineTerminator::None, LineTerminator::CrLf,
                                          LineTerminator::Lf, LineTerminator::Cr,
                                          LineTerminator::Nul};
    for (TextFormat format : formats) {
        for (LineTerminator terminator : terminators) {
            TextWriter together;
            together.WriteText(u"a", format);
            together.WriteLineEndAndText(format, terminator, u"b = \u20AC\u4E2D");
            TextWriter apart;
            apart.WriteText(u"a", format);
            apart.WriteLineEnd(format, terminator);
            apart.WriteText(u"b = \u20AC\u4E2D", format);
            EXPECT_EQ(together.Bytes(), apart.Bytes()) << static_cast<int>(format);
            EXPECT_EQ(together.WriteFailed(), apart.WriteFailed()) << static_cast<int>(format);
        }
    }
}

TEST(TextFileTest, RefusesToWriteUtf32) {
    for (TextFormat format : {TextFormat::Utf32Le, TextFormat::Utf32Be}) {
        TextWriter target;
        target.WriteMark(format);
        target.WriteLine(u"a", format);
        // The failure is kept by the writer and asked for afterwards, as the calls above give no
        // result that is looked at. Nothing may have been written, not even the mark.
        EXPECT_TRUE(target.WriteFailed());
        EXPECT_EQ(target.Bytes(), "");
    }
}

TEST_F(TextFileOnDisk, OpeningFailures) {
    EXPECT_FALSE(WriteWholeFile(dir_ / "no folder" / "x.temp", "x"));
    EXPECT_FALSE(WriteWholeFile(dir_, "x"));
    // The text put in beforehand shows that a failed read empties the caller's string, so old
    // contents can't be taken for those of the file.
    std::string bytes = "kept";
    EXPECT_FALSE(ReadWholeFile(dir_ / "missing.pb", bytes));
    EXPECT_EQ(bytes, "");
    // A folder is refused for reading as it is for writing above.
    EXPECT_FALSE(ReadWholeFile(dir_, bytes));
}

// A named pipe is no text file: refused at once, never waited on (the check
// runs in a child that an alarm ends, so that a wait fails the test).
TEST_F(TextFileOnDisk, NamedPipeIsRefusedWithoutWaiting) {
    const fs::path pipe = dir_ / "pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The child tries both to read and to write, and exits with 1 if either succeeds. It leaves by
    // _exit, so it doesn't run the test program's own cleanup a second time.
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        std::string bytes;
        ::_exit(ReadWholeFile(pipe, bytes) || WriteWholeFile(pipe, "x") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the alarm ended the child, it was killed by a signal and did not exit, which is how a
    // blocking open shows up here.
    EXPECT_TRUE(WIFEXITED(status)) << "waited for a writer";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TextFileOnDisk, WriteEmptiesAnExistingFile) {
    // The old contents are longer than the new, so a file that was overwritten but not cut would
    // keep a tail and fail the comparison.
    fs::path path = Put("old contents, longer than the new", "x.temp");
    ::chmod(path.c_str(), 0200); // write only
    // The file may be written but not read at this point, so the call must get by without read
    // permission. The mode is widened again before the file is read back.
    EXPECT_TRUE(WriteWholeFile(path, "new"));
    ::chmod(path.c_str(), 0600);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "new");
    // Writing no bytes still creates the file, and reading it succeeds with an empty string.
    EXPECT_TRUE(WriteWholeFile(dir_ / "fresh.temp", ""));
    ASSERT_TRUE(ReadWholeFile(dir_ / "fresh.temp", bytes));
    EXPECT_EQ(bytes, "");
}

TEST_F(TextFileOnDisk, ReportsFailedWrites) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // This device can be opened, but writes to it fail for want of space, so the failure has to be
    // noticed after the opening.
    EXPECT_FALSE(WriteWholeFile("/dev/full", "pending"));
}

TEST_F(TextFileOnDisk, ReadsWholeFile) {
    std::string content;
    for (int i = 0; i < 100000; ++i)
        content.push_back(static_cast<char>(i * 7));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Put(content), bytes));
    EXPECT_EQ(bytes, content);
    // The same string is used again, so this also checks that an empty file replaces the long
    // contents read before.
    ASSERT_TRUE(ReadWholeFile(Put(""), bytes));
    EXPECT_EQ(bytes, "");
}

// A reader reads the caller's bytes in place; the bytes taken out of a
// writer leave it empty.
TEST(TextFileMemory, ReadsInPlaceAndTakesTheBytesOut) {
    // The bytes need a variable that lives as long as the reader, since the reader keeps no copy
    // of them.
    const std::string source = "ab\r\ncd";
    TextReader file(source);
    std::u16string line;
    file.ReadLine(TextFormat::Ansi, line);
    EXPECT_EQ(line, u"ab");
    EXPECT_EQ(file.Position(), 4u);
    // The line replaces what the string held before: the result is "cd" and not "abcd".
    file.ReadLine(TextFormat::Ansi, line);
    EXPECT_EQ(line, u"cd");
    EXPECT_TRUE(file.AtEnd());

    TextWriter target;
    target.WriteText(u"X", TextFormat::Ansi);
    EXPECT_EQ(target.TakeBytes(), "X");
    EXPECT_EQ(target.Bytes(), "");
    // The position goes back to 0 with the bytes, so a writer that has been emptied counts from
    // the start again.
    EXPECT_EQ(target.Position(), 0u);

    // A reader over no bytes is at its end from the start, yet a read still gives an empty line.
    TextReader empty({});
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.ReadLine(TextFormat::Utf8), u"");
    EXPECT_EQ(empty.Length(), 0u);
}

} // namespace
} // namespace alinor
