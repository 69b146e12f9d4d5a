// Golden files: tests/golden/NAME.pb formats to NAME.golden, and the golden
// text formats to itself. Set ALINOR_UPDATE_GOLDEN=1 to write missing or
// changed golden files (then read the diff before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/line_analysis.h"
#include "support/default_syntax.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;

// ALINOR_SOURCE_DIR has to be defined by the build as a string that names the source tree; nothing
// here sets it.
fs::path GoldenDir() {
    return fs::path(ALINOR_SOURCE_DIR) / "tests" / "golden";
}

// Binary mode keeps each CR LF as two bytes on Windows too, which the byte comparisons depend on.
// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// mismatch rather than an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT rather than ASSERT, since an ASSERT cannot leave a function that returns a value. After a
// refusal the test is marked as failed and goes on with whatever Bytes holds.
std::string Format(std::string_view bytes) {
    FormattedSource result = FormatSourceBytes(bytes, testing::DefaultSyntax(), u"\t");
    EXPECT_FALSE(result.Refused);
    return result.Bytes;
}

std::vector<fs::path> GoldenInputs() {
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& e : fs::directory_iterator(GoldenDir()))
        if (e.path().extension() == ".pb")
            inputs.push_back(e.path());
    // A directory iterator gives no fixed order; sorting makes each run visit the inputs in the
    // same one.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(GoldenTest, EachInputFormatsToItsGoldenTextAndThatTextIsStable) {
    bool update = std::getenv("ALINOR_UPDATE_GOLDEN") != nullptr;
    // Without this check an empty folder would pass, as the loop below would have nothing to test.
    ASSERT_FALSE(GoldenInputs().empty());
    for (const fs::path& input : GoldenInputs()) {
        SCOPED_TRACE(input.filename().string());
        std::string formatted = Format(ReadBytes(input));
        fs::path golden = fs::path(input).replace_extension(".golden");
        // Only a missing or different file is written. The temporary stream closes at the end of
        // its statement, so the comparison below already reads the new bytes.
        if (update && (!fs::exists(golden) || ReadBytes(golden) != formatted))
            std::ofstream(golden, std::ios::binary) << formatted;
        EXPECT_EQ(formatted, ReadBytes(golden));
        EXPECT_EQ(Format(formatted), formatted);
    }
}

// Drops blanks, tabs and line ends, and comments made of nothing but ";".
std::u16string Squeezed(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            out += c;
    return out;
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(u"\r\n", start);
        // At the last line end is npos, and substr cuts the oversized count down to what is left.
        // Only CR LF separates lines, and a text that ends with one yields a final empty line:
        // "a\r\n" gives "a" and "".
        lines.push_back(text.substr(start, end - start));
        if (end == std::u16string::npos)
            return lines;
        start = end + 2;
    }
}

// Literals and comments of the source, in order.
std::vector<std::u16string> Protected(const std::u16string& text) {
    std::vector<std::u16string> parts;
    for (const std::u16string& line : SplitLines(text)) {
        SourceLine analysed = AnalyseLine(line, testing::DefaultSyntax());
        for (std::size_t i = 0; i < analysed.PieceCount(); ++i)
            if (analysed.KindOf(i) != PieceKind::Text)
                parts.emplace_back(analysed.PieceText(i));
        // Blanks inside a comment may change, so it is stored squeezed, while literals are kept
        // exactly. It goes in after the pieces because a comment ends its line.
        if (!analysed.Comment().empty())
            parts.push_back(Squeezed(std::u16string(analysed.Comment())));
    }
    return parts;
}

void ExpectOnlySpacingChanged(const std::string& inputBytes) {
    std::u16string input = DecodeAnsi(inputBytes);
    std::u16string output = DecodeAnsi(Format(inputBytes));
    std::vector<std::u16string> in = SplitLines(input), out = SplitLines(output);
    // Lines that hold nothing go at the end.
    while (in.size() > out.size() && (Squeezed(in.back()).empty() || Squeezed(in.back()) == u";"))
        in.pop_back();
    // The loop below indexes both vectors with the same i, so unequal counts must stop here.
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Only an empty comment may go.
        std::u16string before = Squeezed(in[i]), after = Squeezed(out[i]);
        // Squeezed keeps the ";" of an empty comment, so a line that lost one differs by exactly
        // that character: "a ;" gives "a;" before and "a" after.
        if (before != after) {
            EXPECT_EQ(before, after + u";") << "line " << i + 1;
        }
    }
    std::u16string haystack = output;
    std::u16string squeezedOutput = Squeezed(output);
    // Each cursor belongs to one form of the output and moves past what was found there, so a part
    // that occurs twice in the input cannot be matched twice at the same place.
    std::size_t at = 0, squeezedAt = 0;
    for (const std::u16string& part : Protected(input)) {
        std::size_t found = haystack.find(part, at);
        if (found != std::u16string::npos) {
            at = found + part.size();
            continue;
        }
        // A comment: its characters stand in order, blanks apart.
        found = squeezedOutput.find(Squeezed(part), squeezedAt);
        ASSERT_NE(found, std::u16string::npos) << "lost: " << ToUtf8(part);
        squeezedAt = found + Squeezed(part).size();
    }
}

TEST(FormattingPropertyTest, GoldenInputsChangeOnlyInSpacing) {
    for (const fs::path& input : GoldenInputs()) {
        // ExpectOnlySpacingChanged decodes input and output as 8-bit text, which would misread a
        // UTF-8 file.
        if (input.filename() == "utf8_with_mark.pb")
            continue;
        SCOPED_TRACE(input.filename().string());
        ExpectOnlySpacingChanged(ReadBytes(input));
    }
}

TEST(FormattingPropertyTest, GeneratedInputChangesOnlyInSpacing) {
    const char* pieces[] = {
        "If",      "EndIf",  "a",    "=",       "-",         "*p",    "(",           ")",
        ",",       ":",      "::",   "\"s;t\"", "'c'",       "';'",   "~\"e\\\"q\"", "; note",
        ";-x",     "Select", "Case", "1.5",     ".5",        "$FF",   "%1",          "<>",
        "<=",      "\t",     " ",    "  ",      "[",         "]",     "\\",          "@",
        "§000001", "Data.l", "!",    "x$",      "Procedure", "\"open"};
    // The fixed seed repeats the same numbers in each run. How the distribution maps them to
    // indexes is left to the standard library, so another library may build another text.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string input;
    for (int line = 0; line < 3000; ++line) {
        // Zero to eight pieces, so empty lines occur as well. Pieces are joined without blanks,
        // which lets neighbours merge into new tokens, and an unclosed quote or a ";" can swallow
        // the rest of the line.
        int count = static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i)
            input += pieces[pick(random)];
        input += "\r\n";
    }
    ExpectOnlySpacingChanged(input);
}

} // namespace
} // namespace alinor
