// Line ends on the command line: --line-endings and the LineEnd of
// Alinor.ini, a second run that finds nothing to change, and the same bytes
// as the desktop file job.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "config/user_settings.h"
#include "engine/format_text.h"
#include "queue/file_job.h"
#include "support/default_syntax.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/files.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ProcessResult;
using testing::ReadBytes;
using testing::WriteBytes;

// Sources that end with lines that hold nothing, in several line ends and encodings.
const std::vector<std::string>& Sources() {
    // The UTF-16 source needs the s suffix, which holds for the whole joined literal: without it
    // the string would end at the first NUL. That literal is also split before the 1, because \0
    // followed by a digit would be read as one longer octal escape.
    static const std::vector<std::string> sources = {
        "If a=1\r\nb=2\r\nEndIf\r\n\r\n",
        "If a=1\nb=2\nEndIf\n\n\n",
        "x=1\r\r\r\r",
        "x=1\r\n  \r\n\t",
        "\xEF\xBB\xBF"
        "x=\"\xC3\xA9\"\n ;\n\n",
        "\xFF\xFE"
        "x\0=\0"
        "1\0\n\0\n\0"s,
        "\r\n\r\n",
    };
    return sources;
}

class LineEndsTest : public ::testing::Test {
protected:
    // The settings folder is made here, so a test only has to write or remove Ini() itself.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "alinor-line-ends-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "xdg" / "alinor");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // alinor-format with Alinor.ini, when given, as the only user configuration.
    ProcessResult Run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), ALINOR_FORMAT_EXE);
        // This is the child's whole environment; nothing of the developer's own shell or settings
        // reaches the program.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                        "HOME=" + (root_ / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root_ / "xdg").string()};
        return testing::RunProcess(args, input, root_, env);
    }

    // The path where the program looks under XDG_CONFIG_HOME; each test decides whether the file
    // exists.
    fs::path Ini() const { return root_ / "xdg" / "alinor" / "Alinor.ini"; }

    fs::path root_;
};

// Runs each source with each option three times: in place, as a check, and in place again. The
// check must exit with 0 and print nothing, and the last run must leave the same bytes, so the
// result of formatting is itself fully formatted under the same option.
TEST_F(LineEndsTest, InPlaceThenCheckFindsNothingToChange) {
    const std::vector<std::vector<std::string>> options = {
        {}, {"--line-endings", "crlf"}, {"--line-endings", "lf"}, {"--line-endings", "keep"}};
    for (std::size_t s = 0; s < Sources().size(); ++s) {
        for (const std::vector<std::string>& option : options) {
            SCOPED_TRACE("source " + std::to_string(s) + (option.empty() ? "" : " " + option[1]));
            fs::path path = root_ / "x.pb";
            // Written anew for each option, so that no run starts from the result of the option
            // before.
            WriteBytes(path, Sources()[s]);
            std::vector<std::string> inPlace = option, check = option;
            inPlace.insert(inPlace.end(), {"-i", path.string()});
            check.insert(check.end(), {"--check", path.string()});
            EXPECT_EQ(Run(inPlace).ExitCode, 0);
            // The bytes after the first run, which the last run must reproduce.
            std::string once = ReadBytes(path);
            ProcessResult checked = Run(check);
            EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
            EXPECT_EQ(checked.Out, "");
            EXPECT_EQ(Run(inPlace).ExitCode, 0);
            EXPECT_EQ(ReadBytes(path), once);
        }
    }
}

// The same two CRLF lines go through stdin with varying settings. CRLF and LF convert the line
// ends and drop the one after the last line, while Keep leaves that one in place: "b=2\r\n"
// becomes "b = 2" under LF but "b = 2\r\n" under Keep. The option wins over the file, and an
// unknown value in the file, such as mac, acts like no setting and is no error.
TEST_F(LineEndsTest, OptionOverridesAlinorIni) {
    const std::string source = "a=1\r\nb=2\r\n";
    struct Case {
        std::string Ini; // empty: no Alinor.ini
        std::vector<std::string> Option;
        std::string Expected;
    };
    const Case cases[] = {
        {"", {}, "a = 1\r\nb = 2"},
        {"LineEnd = LF\r\n", {}, "a = 1\nb = 2"},
        {"LineEnd = Keep\r\n", {}, "a = 1\r\nb = 2\r\n"},
        {"LineEnd = Keep\r\n", {"--line-endings", "lf"}, "a = 1\nb = 2"},
        {"LineEnd = LF\r\n", {"--line-endings", "keep"}, "a = 1\r\nb = 2\r\n"},
        {"LineEnd = LF\r\n", {"--line-endings", "crlf"}, "a = 1\r\nb = 2"},
        {"LineEnd = mac\r\n", {}, "a = 1\r\nb = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ini + (c.Option.empty() ? "" : c.Option[1]));
        // The folder is shared by all cases of the test, so the file of the case before has to go;
        // removing a missing file is no error.
        fs::remove(Ini());
        if (!c.Ini.empty())
            WriteBytes(Ini(), c.Ini);
        ProcessResult result = Run(c.Option, source);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, c.Expected);
    }
}

// A wrong value on the command line ends with 2 and formats nothing, unlike a wrong one in
// Alinor.ini, which is passed over. The texts searched for here must change together with the
// program's messages.
TEST_F(LineEndsTest, UnknownValueIsAUsageErrorAndHelpSaysWhichToChoose) {
    ProcessResult wrong = Run({"--line-endings", "unix"}, "x\n");
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_NE(wrong.Err.find("crlf, lf or keep"), std::string::npos) << wrong.Err;
    EXPECT_EQ(wrong.Out, "");
    ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--line-endings crlf|lf|keep"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("keep for a project under git on Linux or macOS"), std::string::npos)
        << help.Out;
}

// The desktop reads Alinor.ini with LoadSettings and formats with FormatFile;
// alinor-format, given the same file, writes the same bytes.
TEST_F(LineEndsTest, DesktopJobWritesTheBytesOfAlinorFormat) {
    // Values such as keep in lower case and LFCR are here to show that both programs read them
    // alike; the test doesn't say what they mean.
    const std::string inis[] = {"",
                                "Backup = 0\r\n",
                                "LineEnd = CRLF\r\n",
                                "LineEnd = LF\r\n",
                                "LineEnd = Keep\r\n",
                                "LineEnd = keep\r\n",
                                "LineEnd = LFCR\r\n"};
    for (const std::string& ini : inis) {
        fs::remove(Ini());
        if (!ini.empty())
            WriteBytes(Ini(), ini);
        // New settings for each file, so that a value loaded from one can't carry over to the
        // next. For the empty text the file is absent when LoadSettings runs.
        Settings settings;
        LoadSettings(Ini(), settings);
        // Set after loading, so it holds whatever the file said and every case runs the desktop
        // job with the same value.
        settings.Backup = 0;
        for (std::size_t s = 0; s < Sources().size(); ++s) {
            SCOPED_TRACE(ini + "source " + std::to_string(s));
            // Two copies of the same source, one for each program, so neither sees the other's
            // result.
            const fs::path desktop = root_ / "desktop.pb", cli = root_ / "cli.pb";
            WriteBytes(desktop, Sources()[s]);
            WriteBytes(cli, Sources()[s]);
            // The flags, window, clock and reporter are made anew for each source, so no state is
            // left from the job before.
            RunFlags flags;
            testing::FakeWindow window;
            testing::FakeClock clock;
            ProgressReporter reporter(window, clock);
            FileJobContext context{
                testing::DefaultSyntax(), settings, flags, window, clock, reporter, {}};
            FileJobResult result = FormatFile(desktop, context);
            // Either result will do, since what counts is the bytes in the file and not whether it
            // was written again.
            EXPECT_TRUE(result == FileJobResult::Replaced || result == FileJobResult::Unchanged);
            EXPECT_EQ(Run({"-i", cli.string()}).ExitCode, 0);
            EXPECT_EQ(ReadBytes(desktop), ReadBytes(cli));
        }
    }
}

} // namespace
} // namespace alinor
