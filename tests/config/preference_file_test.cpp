/*
 * Checks the parsing, look-up, enumeration and writing of ini-style preference files, often by
 * comparing exact bytes. Look-ups and changes work on the entries before the first group header. A
 * file that is only read keeps its bytes, while a change writes it all again in one form: byte
 * order mark, blank line, then lines ended by CR LF. The fixture gives each of its tests a
 * temporary folder, and files are read back after Close, or after an Open that closes the
 * document.
 */
#include "config/preference_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace alinor {
namespace {

namespace fs = std::filesystem;

const std::string Mark = "\xEF\xBB\xBF";
const std::string Head = Mark + "\r\n";

class PreferenceFileTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and test name keep test processes that run at once out of each other's
        // folders; remove_all then clears what an aborted run with the same ID left.
        folder_ = fs::temp_directory_path() /
                  ("alinor-pref-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Write(const std::string& bytes, const std::string& name = "test.ini") {
        fs::path path = folder_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is returned. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
};

// "G:name", "C:text", "E:key=value", separated by "|".
std::string Describe(const std::vector<PreferenceItem>& items) {
    std::ostringstream out;
    for (const PreferenceItem& item : items) {
        if (out.tellp() > 0)
            out << "|";
        switch (item.Kind) {
        case PreferenceItem::ItemKind::Group:
            out << "G:" << item.Key;
            break;
        case PreferenceItem::ItemKind::Comment:
            out << "C:" << item.Key;
            break;
        case PreferenceItem::ItemKind::Entry:
            out << "E:" << item.Key << "=" << item.Value;
            break;
        }
    }
    return out.str();
}

struct ParseCase {
    std::string Bytes;
    std::string Expected;
};

TEST(PreferenceParseTest, SplitsLinesIntoItems) {
    // Blanks go before a key, around the first equals sign and, one at most, after a comment's
    // semicolon, but stay at the end of a value. A semicolon inside a value is plain text. CR and
    // LF each end a line and empty lines give no item, so CR LF adds nothing extra.
    const ParseCase cases[] = {
        {"", ""},
        {Mark, ""},
        {"  Version=1", "E:Version=1"},
        {"Version   =   1   ", "E:Version=1   "},
        {"\t key \t=\t value", "E:key=value"},
        {";comment", "C:comment"},
        {"; comment", "C:comment"},
        {";  two", "C: two"},
        {"  \t;x", "C:x"},
        {"[Options] extra", "G:Options"},
        {"[Options", "G:Options"},
        {"[]", "G:"},
        {"a = b = c", "E:a=b = c"},
        {"a = b ; c", "E:a=b ; c"},
        {"lonely\r\nnext", "E:lonely=|E:next="},
        {"lonely\nnext", "E:lonely=|E:next="},
        {"lonely\rnext", "E:lonely=|E:next="},
        {"=x", "E:=x"},
        {"a=1\n\n\r\r\n\rb=2\r\n", "E:a=1|E:b=2"},
        {"a=1\r\n   \t", "E:a=1"},
        {"\r\n\r\n", ""},
        {Mark + "k=\xC3\xA9", "E:k=\xC3\xA9"},
        {"k=\xC3\xA9", "E:k=\xC3\x83\xC2\xA9"}, // no mark: each byte a character
        {"k=\x80\xFF", "E:k=\xC2\x80\xC3\xBF"},
        {"\xEF\xBB", "E:\xC3\xAF\xC2\xBB="},
        {"x=1\n[G]\ny=2", "E:x=1|G:G|E:y=2"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Describe(ParsePreferenceText(c.Bytes)), c.Expected) << c.Bytes;
}

TEST_F(PreferenceFileTest, GetTextMatchesKeysIgnoringAsciiCaseOnly) {
    PreferenceFile document;
    ASSERT_TRUE(document.Open(Write(Mark + "  Version =  1 \t\n\xC3\x89t\xC3\xA9=x\n"
                                           "version=2\n")));
    // Of two entries with the same key the first wins, and the blank and tab that the parser
    // leaves after the value are cut here.
    EXPECT_EQ(document.GetText(u"version", u"d"), u"1");
    EXPECT_EQ(document.GetText(u"VERSION", u"d"), u"1");
    EXPECT_EQ(document.GetText(u"\u00C9T\u00C9", u"d"), u"d");
    EXPECT_EQ(document.GetText(u"\u00E9t\u00E9", u"d"), u"d");
    EXPECT_EQ(document.GetText(u"\u00C9t\u00E9", u"d"), u"x");
    EXPECT_EQ(document.GetText(u"missing", u"d"), u"d");
}

TEST_F(PreferenceFileTest, GetNumberReadsDecimalAndSaturates) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"1   ", 1},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-7", -7},
        {"+5", 5},
        {"- 5", 0},
        {"$10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    // The default 42 is for a missing key; a value that does not start with a number, such as
    // "abc", "- 5" or an empty one, reads as 0.
    for (const auto& [value, expected] : cases) {
        PreferenceFile document;
        ASSERT_TRUE(document.Open(Write("n = " + value)));
        EXPECT_EQ(document.GetNumber(u"N", 42), expected) << value;
        EXPECT_EQ(document.GetNumber(u"missing", 42), 42);
    }
}

TEST_F(PreferenceFileTest, GroupEndsLookUpsAndEnumeration) {
    PreferenceFile document;
    ASSERT_TRUE(document.Open(Write("a = 1 \n; note\n b=\t2\nA = 3\n[Options] x\nc = 4\n")));
    EXPECT_EQ(document.GetText(u"c", u"d"), u"d");
    EXPECT_EQ(document.GetText(u"a", u"d"), u"1");
    ASSERT_TRUE(document.RewindEntries());
    // Enumeration skips the comment and, unlike a look-up, also gives the repeated key A.
    std::vector<std::u16string> seen;
    while (document.NextEntry())
        seen.push_back(document.EntryKey() + u"=" + document.EntryValue());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a=1", u"b=2", u"A=3"}));
    EXPECT_EQ(document.EntryKey(), u"A"); // a failed NextEntry leaves the cursor
    EXPECT_FALSE(document.NextEntry());
    ASSERT_TRUE(document.RewindEntries());
    ASSERT_TRUE(document.NextEntry());
    EXPECT_EQ(document.EntryKey(), u"a");
}

TEST_F(PreferenceFileTest, CreateAndSetWriteExactBytes) {
    fs::path path = folder_ / "Alinor.ini";
    PreferenceFile document;
    ASSERT_TRUE(document.Create(path));
    document.SetText(u"Tab", u"");
    document.SetNumber(u"Backup", 1);
    document.Close();
    EXPECT_EQ(Read(path), Head + "Tab = \r\nBackup = 1\r\n");

    // Create empties the existing file, and with no entry set Close adds nothing, not even the
    // mark and blank line of Head.
    ASSERT_TRUE(document.Create(path));
    document.Close();
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(PreferenceFileTest, SetReplacesInPlaceOrInsertsAtEndOfLeadingSection) {
    struct SetCase {
        std::string Before;
        std::string After;
    };
    // A changed entry keeps its place but takes the new spelling of its key and loses its old
    // tail; a new one goes before the first header, or at the end if there is none. With tab=1 and
    // tab=2 the first is replaced, the second stays, and Backup goes after both.
    const SetCase cases[] = {
        {"; head  \nBACKUP=0 ; long tail that the rewrite must cut off\n[G]\nbackup=9\n",
         Head + "; head  \r\nBackup = -5\r\nTab = \t\r\n[G]\r\nbackup = 9\r\n"},
        {"[G]\nx=1", Head + "Backup = -5\r\nTab = \t\r\n[G]\r\nx = 1\r\n"},
        {"", Head + "Backup = -5\r\nTab = \t\r\n"},
        {"tab=1\ntab=2", Head + "Tab = \t\r\ntab = 2\r\nBackup = -5\r\n"},
    };
    for (const SetCase& c : cases) {
        fs::path path = Write(c.Before);
        PreferenceFile document;
        ASSERT_TRUE(document.Open(path));
        document.SetNumber(u"Backup", -5);
        document.SetText(u"Tab", u"\t");
        // The stored tab is cut on reading, which gives an empty text rather than the default,
        // though the file keeps it.
        EXPECT_EQ(document.GetText(u"tab", u"d"), u"");
        document.Close();
        EXPECT_EQ(Read(path), c.After) << c.Before;
    }
}

TEST_F(PreferenceFileTest, ReadOnlyUseKeepsFileUntouched) {
    const std::string latin1 = "cl\xE9 = caf\xE9\r\n\r\n[x]";
    fs::path path = Write(latin1);
    PreferenceFile document;
    ASSERT_TRUE(document.Open(path));
    EXPECT_EQ(document.GetText(u"cl\u00E9", u"d"), u"caf\u00E9");
    document.Close();
    EXPECT_EQ(Read(path), latin1);

    ASSERT_TRUE(document.Open(path));
    document.SetText(u"k", u"\u00E9");
    document.Close();
    // One SetText rewrites the whole file: the single-byte text becomes UTF-8, the blank line
    // goes, k lands before [x], and the last line gets its line end.
    EXPECT_EQ(Read(path), Head + "cl\xC3\xA9 = caf\xC3\xA9\r\nk = \xC3\xA9\r\n[x]\r\n");
}

TEST_F(PreferenceFileTest, FailedOpenRemembersPathForLaterWrite) {
    fs::path path = folder_ / "new.ini";
    PreferenceFile document;
    // Open fails, yet the document stays usable as an empty one bound to this path: look-ups give
    // defaults and RewindEntries succeeds. Without a change, Close creates no file.
    EXPECT_FALSE(document.Open(path));
    EXPECT_EQ(document.GetNumber(u"Backup", 7), 7);
    EXPECT_TRUE(document.RewindEntries());
    EXPECT_FALSE(document.NextEntry());
    document.Close();
    EXPECT_FALSE(fs::exists(path));

    EXPECT_FALSE(document.Open(path));
    document.SetNumber(u"Backup", 0);
    document.Close();
    EXPECT_EQ(Read(path), Head + "Backup = 0\r\n");
}

TEST_F(PreferenceFileTest, FolderAndBadPathsFail) {
    PreferenceFile document;
    EXPECT_FALSE(document.RewindEntries());
    // A folder, or a path whose parent is missing, leaves no document open, unlike a missing file
    // in an existing folder, so the later SetText has nowhere to go.
    EXPECT_FALSE(document.Open(folder_));
    EXPECT_FALSE(document.Create(folder_ / "no" / "such.ini"));
    EXPECT_FALSE(document.RewindEntries());
    document.SetText(u"k", u"v");
    document.Close();
    EXPECT_FALSE(fs::exists(folder_ / "no"));
}

TEST_F(PreferenceFileTest, UnwritableFileIsReadOnlyAndSetsAreLost) {
    // Root may write despite the owner_read mode set below, so the file would change and the last
    // check would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    fs::path path = Write("k = 1\n");
    fs::permissions(path, fs::perms::owner_read);
    PreferenceFile document;
    ASSERT_TRUE(document.Open(path));
    EXPECT_EQ(document.GetNumber(u"k", 0), 1);
    document.SetNumber(u"k", 2);
    document.Close();
    EXPECT_EQ(Read(path), "k = 1\n");
}

TEST_F(PreferenceFileTest, OpenClosesThePreviousDocumentFirst) {
    fs::path first = folder_ / "first.ini";
    fs::path second = Write("x = 1", "second.ini");
    PreferenceFile document;
    ASSERT_TRUE(document.Create(first));
    document.SetText(u"a", u"b");
    // No Close comes before this: Open itself has to finish first.ini, and none of its entries may
    // show up in the new document.
    ASSERT_TRUE(document.Open(second));
    EXPECT_EQ(Read(first), Head + "a = b\r\n");
    EXPECT_EQ(document.GetText(u"a", u"none"), u"none");
    EXPECT_EQ(document.GetText(u"x", u"none"), u"1");
}

} // namespace
} // namespace alinor
