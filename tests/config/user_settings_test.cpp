/*
 * Round-trips the settings file as real bytes in a temporary folder. The table-driven tests write
 * a file, load it into a Settings object, compare its fields and in one test the returned
 * SettingsChoice, then save that object and compare the whole file. That comparison is byte for
 * byte, so key order, line ends and the leading byte order mark are fixed here too. Other tests
 * save before they load, or put a folder where the file belongs.
 */
#include "config/user_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace alinor {
namespace {

namespace fs = std::filesystem;

// A UTF-8 byte order mark and an empty line, so the mark does not stand in front of the first key.
const std::string Head = "\xEF\xBB\xBF\r\n";

class UserSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests running at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() /
                  ("alinor-settings-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ini_ = folder_ / "Alinor.ini";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Replaces the whole file. Binary mode keeps \r\n as given, and the temporary stream closes
    // with the statement, so the next call sees all the bytes.
    void Write(const std::string& bytes) { std::ofstream(ini_, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(ini_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    fs::path ini_;
};

struct LoadCase {
    const char* Name;
    std::optional<std::string> File; // nullopt: no "Alinor.ini"
    std::u16string Unit;
    // 0 for a tab, else the number of characters, as with 3 for "abc"; -1 when the list has no
    // such entry, as with twelve blanks.
    int Index;
    std::int32_t Backup;
    std::string Saved; // the file written back without a change
};

TEST_F(UserSettingsTest, LoadsAndSavesBackUnchanged) {
    const LoadCase cases[] = {
        {"no file", std::nullopt, u"\t", 0, 1, Head + "Tab = \r\nBackup = 1\r\n"},
        {"four blanks", "Tab = ____\r\n", u"    ", 4, 1, Head + "Tab = ____\r\nBackup = 1\r\n"},
        {"empty tab", "Tab =\r\nBackup = 0\r\n", u"\t", 0, 0, Head + "Tab = \r\nBackup = 0\r\n"},
        {"inner blank", "Tab = _ _\r\n", u"   ", 3, 1, Head + "Tab = ___\r\nBackup = 1\r\n"},
        {"any text", "Tab = abc\r\n", u"abc", 3, 1, Head + "Tab = abc\r\nBackup = 1\r\n"},
        {"twelve blanks", "Tab = ____________\r\n", std::u16string(12, u' '), -1, 1,
         Head + "Tab = ____________\r\nBackup = 1\r\n"},
        {"ten blanks", "Tab = __________\r\n", std::u16string(10, u' '), 10, 1,
         Head + "Tab = __________\r\nBackup = 1\r\n"},
        {"backup 2", "Backup = 2\r\n", u"\t", 0, 2, Head + "Tab = \r\nBackup = 2\r\n"},
        {"backup text", "Backup = abc\r\n", u"\t", 0, 0, Head + "Tab = \r\nBackup = 0\r\n"},
        {"tab in a group", "[Options]\r\nTab = __\r\n", u"\t", 0, 1,
         Head + "Tab = \r\nBackup = 1\r\n"},
        {"other keys dropped", "; mine\r\nTab = _\r\nColour = red\r\n", u" ", 1, 1,
         Head + "Tab = _\r\nBackup = 1\r\n"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one path, and each ends by saving a file that a case without one must
        // not see.
        fs::remove(ini_);
        if (c.File)
            Write(*c.File);
        Settings settings;
        // No case expects "x" or 7, so a field that loading left untouched would show.
        settings.IndentUnit = u"x";
        settings.Backup = 7;
        SettingsChoice choice = LoadSettings(ini_, settings);
        EXPECT_EQ(settings.IndentUnit, c.Unit);
        EXPECT_EQ(choice.IndentIndex, c.Index);
        EXPECT_EQ(settings.Backup, c.Backup);
        EXPECT_EQ(choice.BackupTicked, c.Backup != 0);
        if (c.File) {
            EXPECT_EQ(Read(), *c.File) << "loading writes nothing";
        }
        SaveSettings(ini_, settings);
        EXPECT_EQ(Read(), c.Saved);
    }
}

// A valid LineEnd is read in any letter case and written back as a third
// line; without one, or with another value, the file keeps its two lines.
TEST_F(UserSettingsTest, LineEndIsReadAndSavedBackOnlyWhenValid) {
    struct Case {
        std::string File;
        LineEndMode Mode;
        std::string Saved;
    };
    const std::string two = Head + "Tab = \r\nBackup = 1\r\n";
    // The mode alone does not decide the third line: the first two cases both load as CrLf, but
    // only the second, which names it, saves it.
    const Case cases[] = {
        {"Tab =\r\n", LineEndMode::CrLf, two},
        {"LineEnd = CRLF\r\n", LineEndMode::CrLf, two + "LineEnd = CRLF\r\n"},
        {"LineEnd = LF\r\n", LineEndMode::Lf, two + "LineEnd = LF\r\n"},
        {"LineEnd = Keep\r\n", LineEndMode::Keep, two + "LineEnd = Keep\r\n"},
        {"lineend =  keep \r\n", LineEndMode::Keep, two + "LineEnd = Keep\r\n"},
        {"LineEnd = lf\r\nBackup = 1\r\n", LineEndMode::Lf, two + "LineEnd = LF\r\n"},
        {"LineEnd = Unix\r\n", LineEndMode::CrLf, two},
        {"LineEnd = CR\r\n", LineEndMode::CrLf, two},
        {"LineEnd =\r\n", LineEndMode::CrLf, two},
        {"[Options]\r\nLineEnd = LF\r\n", LineEndMode::CrLf, two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Write(c.File);
        Settings settings;
        // Starts away from CrLf, so the cases expecting CrLf prove that loading sets the default
        // itself.
        settings.LineEnd = LineEndMode::Keep;
        LoadSettings(ini_, settings);
        EXPECT_EQ(settings.LineEnd, c.Mode);
        SaveSettings(ini_, settings);
        EXPECT_EQ(Read(), c.Saved);
    }
}

TEST_F(UserSettingsTest, SavesEveryEntryOfTheIndentList) {
    for (int index = 0; index < IndentChoiceCount; ++index) {
        Settings settings{IndentUnitForIndex(index), index % 2};
        SaveSettings(ini_, settings);
        // A tab is saved as an empty value and each blank as an underscore: index 3 gives "Tab =
        // ___" with "Backup = 1".
        std::string tab = index == 0 ? "" : std::string(static_cast<std::size_t>(index), '_');
        EXPECT_EQ(Read(),
                  Head + "Tab = " + tab + "\r\nBackup = " + std::to_string(index % 2) + "\r\n");
        Settings loaded;
        EXPECT_EQ(LoadSettings(ini_, loaded).IndentIndex, index);
        EXPECT_EQ(loaded.IndentUnit, settings.IndentUnit);
    }
}

TEST_F(UserSettingsTest, SaveThatCannotCreateLeavesNothing) {
    // A folder at this path makes opening the file for writing fail. Saving must return without an
    // exception and leave the folder, and loading must then give the defaults of an absent file.
    fs::create_directory(ini_);
    SaveSettings(ini_, Settings{});
    EXPECT_TRUE(fs::is_directory(ini_));
    Settings settings;
    SettingsChoice choice = LoadSettings(ini_, settings);
    EXPECT_EQ(settings.IndentUnit, u"\t");
    EXPECT_EQ(choice.IndentIndex, 0);
    EXPECT_TRUE(choice.BackupTicked);
}

} // namespace
} // namespace alinor
