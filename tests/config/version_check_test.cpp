/*
 * Exercises the start-up comparison between the version recorded in the config folder and the
 * built-in one. The tests lay out files, run the check with a prepared answer, then look at the
 * questions asked and at what is left on disk. An equal number changes nothing. Otherwise a config
 * file with content brings a question: yes deletes the config files and records the built-in
 * version where it can be written, while no keeps them. Without such content, the version is
 * recorded unasked.
 */
#include "config/version_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/syntax_tables.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;

const std::string OldKeywords = "; old\r\nif\r\n";
// Where earlier versions wrote the built-in text to read it back: never used now.
constexpr std::string_view VersionScratchFileName = "Alinor - Version.temp";

class VersionCheckTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("alinor-version-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Write(std::string_view name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    // Gives nullopt for an absent file and for a folder of that name, so that an empty file stays
    // distinct from both.
    std::optional<std::string> Read(std::string_view name) const {
        if (!fs::is_regular_file(folder_ / name))
            return std::nullopt;
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    }
    std::string Keywords() const { return Read(ConfigFileNames[0]).value_or("<none>"); }
    std::string Version() const { return Read(VersionFileName).value_or("<none>"); }

    // Runs the check, answering with answer; records each question.
    void Check(bool answer) {
        // The callback runs inside the check, so scratchSeen_ holds the state of the folder at the
        // moment of the question, not afterwards.
        CheckConfigVersion(folder_, [&] {
            questions_.push_back(u"asked");
            scratchSeen_ = fs::exists(folder_ / VersionScratchFileName);
            return answer;
        });
    }
    int Questions() const { return static_cast<int>(questions_.size()); }

    fs::path folder_;
    std::vector<std::u16string> questions_;
    bool scratchSeen_ = false;
};

const std::string Builtin(BuiltinVersionText());

TEST_F(VersionCheckTest, FirstStartInAnEmptyFolderWritesTheVersionWithoutAsking) {
    // The prepared answer is no, yet the version is still written: without config files there is
    // nothing to ask about.
    Check(false);
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(Version(), Builtin);
    EXPECT_EQ(Builtin.size(), 52u);
    EXPECT_FALSE(fs::exists(folder_ / VersionScratchFileName));
    for (std::string_view name : ConfigFileNames)
        EXPECT_FALSE(fs::exists(folder_ / name)) << name;
}

TEST_F(VersionCheckTest, FirstStartWithOldFilesAsksOnceWhenAnsweredNo) {
    Write(ConfigFileNames[0], OldKeywords);
    // With no version file yet, even a no records the built-in version, which keeps the second
    // check silent. Where a differing version file already exists, a no leaves it alone and the
    // question returns.
    Check(false);
    ASSERT_EQ(Questions(), 1);
    EXPECT_EQ(Keywords(), OldKeywords);
    EXPECT_EQ(Version(), Builtin);
    Check(false);
    EXPECT_EQ(Questions(), 1) << "not asked again";
}

TEST_F(VersionCheckTest, SameVersionChangesNothing) {
    // Only the number counts: this text differs from the built-in one, and its comment line must
    // survive.
    const std::string version = "; mine\r\nVersion = 2\r\n";
    Write(VersionFileName, version);
    Write(ConfigFileNames[0], OldKeywords);
    Check(true);
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(Version(), version);
    EXPECT_EQ(Keywords(), OldKeywords);
    EXPECT_FALSE(fs::exists(folder_ / VersionScratchFileName));
}

TEST_F(VersionCheckTest, AnyOtherVersionAsksAndYesRebuilds) {
    // Any number but the built-in 2 asks, the newer 3 as well as 0, and so does a file without a
    // readable number, down to an empty one.
    const std::string versions[] = {"Version = 0\r\n", "Version = 3\r\n", "Other = 1\r\n",
                                    "Version = abc\r\n", ""};
    for (const std::string& version : versions) {
        SCOPED_TRACE(version);
        questions_.clear();
        // Starts at the wrong value, so the expectation below holds only if the callback ran and
        // cleared it.
        scratchSeen_ = true;
        Write(VersionFileName, version);
        for (std::string_view name : ConfigFileNames)
            Write(name, OldKeywords);
        Check(true);
        EXPECT_EQ(Questions(), 1);
        EXPECT_FALSE(scratchSeen_) << "the scratch file is gone before the question";
        EXPECT_FALSE(fs::exists(folder_ / VersionScratchFileName));
        for (std::string_view name : ConfigFileNames)
            EXPECT_FALSE(fs::exists(folder_ / name)) << name;
        EXPECT_EQ(Version(), Builtin);
    }
}

// An installation of the first version: its own version text and the six
// files as that version wrote them, the indentation tables without modules.
TEST_F(VersionCheckTest, FilesOfTheFirstVersionAreOfferedTheNewDefaults) {
    // Has 52 bytes, just like the built-in text, so length cannot tell the two apart.
    const std::string firstVersion = "; Version des fichiers de configuration\r\nVersion = 1";
    const std::string firstIndentAfter = "procedure = 1\r\nproceduredll = 1\r\nstructure = 1";
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        questions_.clear();
        Write(VersionFileName, firstVersion);
        for (std::string_view name : ConfigFileNames)
            Write(name, std::string(BuiltinDefault(name)));
        Write(ConfigFileNames[4], firstIndentAfter);
        Check(answer);
        EXPECT_EQ(Questions(), 1);
        SyntaxTables tables;
        // A yes only deletes the files; loading the tables writes the defaults back, so the text
        // at index 4 can be compared. After a no, loading must leave the old text in place.
        ASSERT_FALSE(LoadSyntaxTables(folder_, tables));
        EXPECT_EQ(Read(ConfigFileNames[4]).value_or(""),
                  answer ? std::string(BuiltinDefault(ConfigFileNames[4])) : firstIndentAfter);
        EXPECT_EQ(Version(), answer ? Builtin : firstVersion);
    }
}

TEST_F(VersionCheckTest, NoLeavesEverythingAndAsksAgain) {
    Write(VersionFileName, "Version = 0\r\n");
    Write(ConfigFileNames[5], OldKeywords);
    Check(false);
    // The first no left version 0 on disk, so this check meets the same mismatch.
    Check(false);
    EXPECT_EQ(Questions(), 2);
    EXPECT_EQ(Version(), "Version = 0\r\n");
    EXPECT_EQ(Read(ConfigFileNames[5]), OldKeywords);
}

TEST_F(VersionCheckTest, EmptyFilesAndFoldersDoNotCount) {
    Write(VersionFileName, "Version = 0\r\n");
    for (std::string_view name : ConfigFileNames)
        Write(name, "");
    fs::remove(folder_ / ConfigFileNames[2]);
    fs::create_directory(folder_ / ConfigFileNames[2]);
    // Nothing here has content to lose, so the prepared no is not asked for and the check goes on
    // as after a yes: the empty files are deleted, the folder at index 2 stays.
    Check(false);
    EXPECT_EQ(Questions(), 0) << "taken as yes";
    EXPECT_EQ(Version(), Builtin);
    for (std::size_t i = 0; i < ConfigFileNames.size(); ++i)
        EXPECT_EQ(fs::exists(folder_ / ConfigFileNames[i]), i == 2) << ConfigFileNames[i];
}

// The built-in number comes from memory: what stands at the old scratch
// file's name changes nothing and is left alone.
TEST_F(VersionCheckTest, TheOldScratchFileNameIsNeverUsed) {
    Write(VersionFileName, "Version = 0\r\n");
    Write(ConfigFileNames[0], OldKeywords);
    // A folder here would make writing a file of that name fail, and it must outlast the check.
    fs::create_directory(folder_ / VersionScratchFileName);
    Check(true);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Version(), Builtin);
    EXPECT_FALSE(fs::exists(folder_ / ConfigFileNames[0]));
    EXPECT_TRUE(fs::is_directory(folder_ / VersionScratchFileName));
}

// Two programs started together: neither asks nor deletes anything when the
// installed version is the built-in one.
TEST_F(VersionCheckTest, TwoChecksAtOnceNeitherAskNorDelete) {
    Write(VersionFileName, Builtin);
    for (std::string_view name : ConfigFileNames)
        Write(name, OldKeywords);
    std::atomic<int> questions{0};
    const AskUpdateFn ask = [&] {
        ++questions;
        return true;
    };
    // Whether the two checks overlap depends on timing, hence the many rounds. The first question
    // ends the loop, as the test has failed by then.
    for (int round = 0; round < 300 && questions == 0; ++round) {
        std::atomic<int> ready{0};
        auto check = [&] {
            // Each thread counts itself in and spins until both have, so that the two checks start
            // almost together.
            ++ready;
            while (ready < 2) {
            }
            CheckConfigVersion(folder_, ask);
        };
        std::thread first(check);
        std::thread second(check);
        // Both joins must come before the round ends: the threads refer to ready, which is local
        // to it, and destroying an unjoined thread ends the program.
        first.join();
        second.join();
    }
    EXPECT_EQ(questions, 0);
    for (std::string_view name : ConfigFileNames)
        EXPECT_EQ(Read(name), OldKeywords) << name;
    EXPECT_FALSE(fs::exists(folder_ / VersionScratchFileName));
}

TEST_F(VersionCheckTest, VersionFolderReadsAsZero) {
    // A folder in place of the version file yields no number, so the check asks. The yes deletes
    // the config file, but no version can be written over the folder, which stays.
    fs::create_directory(folder_ / VersionFileName);
    Write(ConfigFileNames[0], OldKeywords);
    Check(true);
    EXPECT_EQ(Questions(), 1);
    EXPECT_FALSE(fs::exists(folder_ / ConfigFileNames[0]));
    EXPECT_TRUE(fs::is_directory(folder_ / VersionFileName));
}

} // namespace
} // namespace alinor
