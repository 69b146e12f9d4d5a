/*
 * Checks how the syntax tables are built, from the embedded default texts up to loading a
 * configuration folder. The first tests pin the embedded texts and the tables parsed from them,
 * the next ones feed small texts to the parsers for word lists, deltas and key-value lines, and
 * the last group works on real files. Tables of entries are turned into strings by Describe before
 * they are compared, so that a mismatch prints as readable text. The loading tests share a fixture
 * that makes a temporary folder for each test and notes the name of a file that failed to load.
 */
#include "config/syntax_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace alinor {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::u16string>;

// Binary mode keeps CR LF as it is on disk, which a comparison byte for byte needs. A file that
// can't be opened reads as an empty string, without an error of its own.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives "keyword:kind", with the kind as its number. Each UTF-16 unit is narrowed to one char,
// which is exact for the ASCII keywords used here.
std::string Describe(const DirectiveEntry& e) {
    return std::string(e.Keyword.begin(), e.Keyword.end()) + ":" +
           std::to_string(static_cast<int>(e.Kind));
}

// The "(" comes from NeedsParen and not from the keyword, so an entry with the keyword
// "startdrawing" that needs a parenthesis prints as "startdrawing(:1".
std::string Describe(const IndentEntry& e) {
    return std::string(e.Keyword.begin(), e.Keyword.end()) + (e.NeedsParen ? "(" : "") + ":" +
           std::to_string(e.Delta);
}

// Both overloads for a single entry must stand above this template: they are in an unnamed
// namespace, where lookup by argument type at the point of use would not find them.
template <typename Entry> std::vector<std::string> Describe(const std::vector<Entry>& table) {
    std::vector<std::string> out;
    for (const Entry& e : table)
        out.push_back(Describe(e));
    return out;
}

// Expectations rather than assertions, so one run reports each table that differs instead of
// stopping at the first.
void ExpectSameTables(const SyntaxTables& a, const SyntaxTables& b) {
    EXPECT_EQ(a.KeywordTable, b.KeywordTable);
    EXPECT_EQ(a.OperatorTable, b.OperatorTable);
    EXPECT_EQ(a.IndicatorTable, b.IndicatorTable);
    EXPECT_EQ(Describe(a.DirectiveTable), Describe(b.DirectiveTable));
    EXPECT_EQ(Describe(a.IndentAfterTable), Describe(b.IndentAfterTable));
    EXPECT_EQ(Describe(a.IndentBeforeTable), Describe(b.IndentBeforeTable));
}

// The fixed sizes matter beside the comparison: if an asset and its embedded copy changed
// together, the bytes would still agree, and the size would show a change of length.
TEST(SyntaxDefaultsTest, EmbeddedFilesMatchAssetsByteForByte) {
    const std::pair<std::string_view, std::size_t> sizes[] = {
        {"Alinor - Keywords.txt", 739},      {"Alinor - Operators.txt", 90},
        {"Alinor - Variables.txt", 313},     {"Alinor - Compiler.txt", 582},
        {"Alinor - Indentation +.txt", 868}, {"Alinor - Indentation -.txt", 808},
    };
    for (const auto& [name, size] : sizes) {
        EXPECT_EQ(BuiltinDefault(name).size(), size) << name;
        EXPECT_EQ(BuiltinDefault(name),
                  ReadBytes(fs::path(ALINOR_SOURCE_DIR) / "assets/config" / name));
    }
    EXPECT_EQ(BuiltinVersionText().size(), 52u);
    // A name without an embedded text gives an empty view rather than a failure.
    EXPECT_TRUE(BuiltinDefault("Alinor.ini").empty());
    // The accented letter is the single byte E9, the 19th of the text, so the default is not
    // stored as UTF-8, where that letter would take two bytes.
    EXPECT_EQ(BuiltinDefault("Alinor - Keywords.txt").substr(0, 19), "; Liste des mot-cl\xE9");
}

// Stored order is longest word first and, within one length, descending by code unit: "restore",
// "newlist" and "forever" all have seven letters and stand in that order. Whoever walks the table
// from the front therefore meets a longer word before any shorter one that it begins with.
TEST(SyntaxDefaultsTest, WordTablesInStoredOrder) {
    SyntaxTables tables = BuiltinSyntaxTables();
    const Words keywords = {
        u"compilerendselect",
        u"procedurereturn",
        u"compilerdefault",
        u"endenumeration",
        u"enddatasection",
        u"compilerselect",
        u"compilerelseif",
        u"includebinary",
        u"compilerendif",
        u"xincludefile",
        u"proceduredll",
        u"endstructure",
        u"endprocedure",
        u"endinterface",
        u"compilerelse",
        u"compilercase",
        u"includepath",
        u"includefile",
        u"enumeration",
        u"datasection",
        u"compilerif",
        u"structure",
        u"prototype",
        u"protected",
        u"procedure",
        u"interface",
        u"endselect",
        u"endimport",
        u"endmacro",
        u"restore",
        u"newlist",
        u"forever",
        u"foreach",
        u"endwith",
        u"default",
        u"declare",
        u"static",
        u"shared",
        u"select",
        u"repeat",
        u"newmap",
        u"import",
        u"global",
        u"elseif",
        u"define",
        u"while",
        u"until",
        u"redim",
        u"macro",
        u"endif",
        u"debug",
        u"with",
        u"wend",
        u"step",
        u"read",
        u"next",
        u"list",
        u"else",
        u"data",
        u"case",
        u"xor",
        u"not",
        u"for",
        u"dim",
        u"and",
        u"to",
        u"or",
        u"if",
        u":",
    };
    EXPECT_EQ(tables.KeywordTable, keywords);
    // The two-character operators come first, so ">=" stands ahead of ">" and "=". Within each
    // length the code units descend, from "|" (7C) down to "!" (21).
    EXPECT_EQ(tables.OperatorTable, (Words{u">>", u">=", u"<>", u"<=", u"<<", u"|", u"^", u">",
                                           u"=", u"<", u"/", u"-", u"+", u"*", u"&", u"%", u"!"}));
    EXPECT_EQ(tables.IndicatorTable, (Words{u"~", u"\\", u"@", u"?", u"-", u"*", u"%", u"$"}));
}

// Unlike the word tables, these keep the order of the lines in their text and are not sorted by
// length.
TEST(SyntaxDefaultsTest, KeyValueTablesInFileOrder) {
    SyntaxTables tables = BuiltinSyntaxTables();
    // The number is the kind: 1 for a directive that starts a block, 2 for one in the middle and 3
    // for one that ends it.
    EXPECT_EQ(Describe(tables.DirectiveTable),
              (std::vector<std::string>{"compilerif:1", "compilerelse:2", "compilerelseif:2",
                                        "compilerendif:3", "compilerselect:1", "compilercase:2",
                                        "compilerdefault:2", "compilerendselect:3"}));
    // Every entry in file order, as "keyword:delta", "(" marking NeedsParen.
    EXPECT_EQ(Describe(tables.IndentAfterTable), (std::vector<std::string>{
                                                     "select:2",
                                                     "case:1",
                                                     "default:1",
                                                     "if:1",
                                                     "else:1",
                                                     "elseif:1",
                                                     "for:1",
                                                     "foreach:1",
                                                     "procedure:1",
                                                     "proceduredll:1",
                                                     "procedurec:1",
                                                     "procedurecdll:1",
                                                     "macro:1",
                                                     "repeat:1",
                                                     "while:1",
                                                     "with:1",
                                                     "datasection:1",
                                                     "data:-1",
                                                     "includebinary:-1",
                                                     "enumeration:1",
                                                     "enumerationbinary:1",
                                                     "structure:1",
                                                     "structureunion:1",
                                                     "interface:1",
                                                     "declaremodule:1",
                                                     "module:1",
                                                     "import:1",
                                                     "importc:1",
                                                     "startdrawing(:1",
                                                     "containergadget(:1",
                                                     "panelgadget(:1",
                                                     "scrollareagadget(:1",
                                                     "opengadgetlist(:1",
                                                     "start3d(:1",
                                                     "opensubmenu(:1",
                                                     "compilerif:1",
                                                     "compilerelse:1",
                                                     "compilerelseif:1",
                                                     "compilerselect:2",
                                                     "compilercase:1",
                                                     "compilerdefault:1",
                                                 }));
    // The deltas of this table balance those of the table above. "select" adds 2 after itself and
    // "endselect" takes 2 away before itself, while "case" takes 1 before and gives 1 back after.
    // "data" and "includebinary" do the reverse, +1 before and -1 after. A changed delta in one
    // table usually needs its counterpart changed in the other.
    EXPECT_EQ(Describe(tables.IndentBeforeTable), (std::vector<std::string>{
                                                      "else:-1",
                                                      "elseif:-1",
                                                      "endif:-1",
                                                      "case:-1",
                                                      "default:-1",
                                                      "endselect:-2",
                                                      "endprocedure:-1",
                                                      "endmacro:-1",
                                                      "forever:-1",
                                                      "next:-1",
                                                      "until:-1",
                                                      "wend:-1",
                                                      "includebinary:1",
                                                      "data:1",
                                                      "enddatasection:-1",
                                                      "endenumeration:-1",
                                                      "endinterface:-1",
                                                      "enddeclaremodule:-1",
                                                      "endmodule:-1",
                                                      "endimport:-1",
                                                      "endstructure:-1",
                                                      "endstructureunion:-1",
                                                      "endwith:-1",
                                                      "stopdrawing(:-1",
                                                      "closegadgetlist(:-1",
                                                      "stop3d(:-1",
                                                      "closesubmenu(:-1",
                                                      "compilerendif:-1",
                                                      "compilerelse:-1",
                                                      "compilerelseif:-1",
                                                      "compilercase:-1",
                                                      "compilerdefault:-1",
                                                      "compilerendselect:-2",
                                                  }));
}

// Bytes is a std::string and not a C string, so that a case can hold a NUL in its middle.
struct WordListCase {
    std::string Bytes;
    Words Expected;
};

// CR, LF, CR LF and NUL each end a line, blank lines and lines starting with ";" are dropped, and
// repeated words are kept. Spaces are trimmed but tabs are not: "\tif" stays three units long and
// so sorts ahead of the two "if".
TEST(SyntaxWordListTest, ReadsTrimsLowersAndSorts) {
    const std::u16string pair = u"\U00010080"; // low surrogate DC80 inside a valid pair
    const WordListCase cases[] = {
        {"", {}},
        {"\r\n  \r\n", {}},
        {"  ; remark\r\n;x\r\nb", {u"b"}},
        {"\tif\r\nif\r\n  If  ", {u"\tif", u"if", u"if"}},
        {"\xEF\xBB\xBF; c\r\nb", {u"\uFEFF; c", u"b"}},
        {"caf\xE9\r\n; caf\xE9", {u"caf\uFFFD"}},
        {"Restore\r\n\xC3\x89T\xC3\x89", {u"restore", u"\u00E9t\u00E9"}},
        {"\xF0\x90\x82\x80", {pair}},
        {"a\rb\nc\r\nd", {u"d", u"c", u"b", u"a"}},
        {std::string("x\0y", 3), {u"y", u"x"}},
        {"if\nor\nand\nxor\nif\nnot", {u"xor", u"not", u"and", u"or", u"if", u"if"}},
        {"z\n\xC3\xA9\nZZ", {u"zz", u"\u00E9", u"z"}},
    };
    for (const WordListCase& c : cases)
        EXPECT_EQ(ParseWordList(c.Bytes), c.Expected) << c.Bytes;
}

// A length of 10000 counts as 1000, its first four digits, so that word falls behind the one of
// 1001 units although it is the longest. The word of 9999 units comes first, and lengths of up to
// four digits compare as expected.
TEST(SyntaxWordListTest, LengthsOfFiveDigitsSortByTheirFirstFour) {
    const std::u16string len10000(10000, u'a');
    const std::u16string len9999(9999, u'a');
    const std::u16string len1001(1001, u'b');
    Words words = {len10000, len1001, len9999, u"c"};
    SortWordList(words);
    EXPECT_EQ(words, (Words{len9999, len1001, len10000, u"c"}));
}

// An optional sign comes first, then "$" for hexadecimal or "%" for binary, then digits up to the
// first one that doesn't fit: "%102" reads the binary 10 and gives 2. No digits at all gives 0, as
// does a space behind the sign. Leading spaces and tabs are skipped. Large values keep their low
// 32 bits, read as signed, so 4294967295 gives -1.
TEST(SyntaxDeltaTest, ReadsSignedHexBinaryAndDecimal) {
    const std::pair<std::u16string, std::int32_t> cases[] = {
        {u"-2", -2},
        {u"+3", 3},
        {u"$1F", 31},
        {u"$ff", 255},
        {u"%101", 5},
        {u"%102", 2},
        {u"2a", 2},
        {u"abc", 0},
        {u"", 0},
        {u"- 2", 0},
        {u"$", 0},
        {u" \t7", 7},
        {u"-$10", -16},
        {u"4294967295", -1},
        {u"2147483648", INT_MIN},
        {u"18446744073709551617", 1}, // 2^64 + 1 wraps in 64 bits
        {u"$123456789ABCDEF01", static_cast<std::int32_t>(0xABCDEF01u)},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ParseDelta(value), expected) << std::string(value.begin(), value.end());
    }
}

// Keys and values are matched without regard to case, and repeated keys each keep an entry. A
// remark behind a value is not cut off: "start ; x" is no known word and gives kind 0, as "bogus"
// does. Reading stops at the "[group]" line, which is why "y" is missing from the result.
TEST(SyntaxKeyValueTest, DirectiveKinds) {
    std::vector<DirectiveEntry> table = ParseDirectiveTable(
        "CompilerIf = START\ncompilerif = start ; x\n; note\nx = end\n x=bogus\n"
        "[group]\ny = start\n");
    EXPECT_EQ(Describe(table),
              (std::vector<std::string>{"compilerif:1", "compilerif:0", "x:3", "x:0"}));
}

// One closing "(" is taken off the key and recorded in NeedsParen. Repeated keys are kept here
// too, "If" and "if" as two entries, and the "[g]" line ends the table before "wend".
TEST(SyntaxKeyValueTest, IndentKeysAndParens) {
    std::vector<IndentEntry> table =
        ParseIndentTable("StartDrawing( = 1\nf(( = 1\n( = 3\nIf = -2\nif = 4 \n[g]\nwend = -1");
    EXPECT_EQ(Describe(table),
              (std::vector<std::string>{"startdrawing(:1", "f((:1", "(:3", "if:-2", "if:4"}));
    // The printed form can't show this: a keyword "f((" without NeedsParen would also print as
    // "f((:1". The field itself proves that just one parenthesis was taken off, and a key of "("
    // alone leaves an empty keyword.
    EXPECT_EQ(table[1].Keyword, u"f(");
    EXPECT_TRUE(table[2].Keyword.empty());
}

class SyntaxLoadTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("alinor-syntax-" + std::to_string(::getpid()) + "-" + info->name());
        // An earlier run that was cut short can have left a folder of this name, and tests that
        // count files need it empty.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The files that could not be loaded, by name.
    bool Load(SyntaxTables& tables) {
        // The result holds the failure, or nothing when all tables were loaded. The name is
        // widened unit by unit so that messages_ can be compared with a Words value.
        std::optional<SyntaxTablesError> failure = LoadSyntaxTables(folder_, tables);
        if (failure) {
            std::string_view name = ConfigFileName(failure->File);
            messages_.emplace_back(name.begin(), name.end());
        }
        return !failure;
    }
    fs::path PathOf(std::string_view name) const { return folder_ / name; }

    fs::path folder_;
    // Grows with each failed Load and is not cleared by it, so a test that loads repeatedly must
    // clear it in between.
    std::vector<std::u16string> messages_;
};

// Starts from an empty folder: each default must be written unchanged, and the tables read must
// equal those built without any file.
TEST_F(SyntaxLoadTest, WritesMissingDefaultsAndLoadsThem) {
    SyntaxTables tables;
    ASSERT_TRUE(Load(tables));
    EXPECT_TRUE(messages_.empty());
    for (std::string_view name : ConfigFileNames)
        EXPECT_EQ(ReadBytes(PathOf(name)), BuiltinDefault(name)) << name;
    ExpectSameTables(tables, BuiltinSyntaxTables());
}

// Three files exist beforehand and three don't. An existing file counts even when it is empty or
// holds just a remark: its table is then empty and is not filled from the default.
TEST_F(SyntaxLoadTest, LeavesExistingFilesAlone) {
    const std::string keywords = "Foo\r\n  BAR ";
    std::ofstream(PathOf("Alinor - Keywords.txt"), std::ios::binary) << keywords;
    std::ofstream(PathOf("Alinor - Compiler.txt"), std::ios::binary) << "";
    std::ofstream(PathOf("Alinor - Indentation -.txt"), std::ios::binary) << "; only\r\n";
    SyntaxTables tables;
    ASSERT_TRUE(Load(tables));
    EXPECT_TRUE(messages_.empty());
    // Both words have three letters, so the descending order puts "foo" ahead of "bar", here also
    // the order of the file.
    EXPECT_EQ(tables.KeywordTable, (Words{u"foo", u"bar"}));
    EXPECT_TRUE(tables.DirectiveTable.empty());
    EXPECT_TRUE(tables.IndentBeforeTable.empty());
    // The 41 entries come from the default, since this file was not there before the load.
    EXPECT_EQ(tables.IndentAfterTable.size(), 41u);
    EXPECT_EQ(ReadBytes(PathOf("Alinor - Keywords.txt")), keywords);
    EXPECT_EQ(fs::file_size(PathOf("Alinor - Compiler.txt")), 0u);
    EXPECT_EQ(ReadBytes(PathOf("Alinor - Operators.txt")),
              BuiltinDefault("Alinor - Operators.txt"));
}

// A folder standing where a file belongs can be neither read nor replaced. The number in each case
// is how many files, in the order of ConfigFileNames, are handled before that one: with "Alinor -
// Compiler.txt" blocked, entries 0 to 2 are written and those behind it are not.
TEST_F(SyntaxLoadTest, FolderAtPathStopsWithOneMessage) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"Alinor - Compiler.txt", 3},
        {"Alinor - Keywords.txt", 0},
    };
    for (const auto& [name, written] : cases) {
        // Each case needs a fresh folder, as files written in the case before would spoil the
        // check of what exists.
        fs::remove_all(folder_);
        fs::create_directories(PathOf(name));
        messages_.clear();
        SyntaxTables tables;
        EXPECT_FALSE(Load(tables));
        std::u16string text(name.begin(), name.end());
        EXPECT_EQ(messages_, (Words{text}));
        EXPECT_TRUE(fs::is_directory(PathOf(name)));
        for (std::size_t i = 0; i < ConfigFileNames.size(); ++i) {
            if (ConfigFileNames[i] != name) {
                EXPECT_EQ(fs::exists(PathOf(ConfigFileNames[i])), i < written) << i;
            }
        }
    }
}

// The flag decides what a missing file means: with false it is an error, with true the embedded
// default takes its place. Neither may create a file, unlike LoadSyntaxTables.
TEST_F(SyntaxLoadTest, ReadSyntaxTablesNeverWrites) {
    SyntaxTables tables;
    std::optional<SyntaxTablesError> error = ReadSyntaxTables(folder_, false, tables);
    ASSERT_TRUE(error);
    EXPECT_EQ(ConfigFileName(error->File), "Alinor - Keywords.txt");
    EXPECT_EQ(error->Reason, TableFailure::Missing);
    EXPECT_TRUE(fs::is_empty(folder_));

    std::ofstream(PathOf("Alinor - Operators.txt"), std::ios::binary) << "+\n";
    ASSERT_FALSE(ReadSyntaxTables(folder_, true, tables));
    EXPECT_EQ(tables.OperatorTable, (Words{u"+"}));
    EXPECT_EQ(tables.KeywordTable, BuiltinSyntaxTables().KeywordTable);
    // Still one file in the folder, the operators written above, although the other tables came
    // from defaults.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // The fallback covers files that are missing, not those that are there and can't be read, so a
    // folder at the path fails even with the flag set.
    fs::create_directories(PathOf("Alinor - Compiler.txt"));
    error = ReadSyntaxTables(folder_, true, tables);
    ASSERT_TRUE(error);
    EXPECT_EQ(ConfigFileName(error->File), "Alinor - Compiler.txt");
    EXPECT_EQ(error->Reason, TableFailure::Unreadable);
}

} // namespace
} // namespace alinor
