/*
 * Runs FormatFile on real files in a temporary folder, with a fake window and clock and, in some
 * tests, replaced system calls. Run builds a context from the fixture's settings, flags and fakes,
 * starts the job and keeps the message it leaves. Tests act on a job in mid-run through two hooks:
 * WatchedWindow::Trigger fires when a status text is shown and the clock's OnSleep fires on a
 * wait, so a quit, a cancel or a foreign write lands at a chosen point. Flags, recorded texts and
 * sleeps last for the whole test, so tests that call Run in a loop reset them or compare from an
 * offset. Replacements made in Sys() outlive a single job and must be undone, which TearDown does
 * at the latest.
 */
#include "queue/file_job.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/stop_signals.h"
#include "config/text_codec.h"
#include "engine/system_calls.h"
#include "support/default_syntax.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/files.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;

using testing::FakeClock;

// Runs Trigger on every status text shown.
class WatchedWindow : public testing::FakeWindow {
public:
    void SetStatusText(const std::u16string& text) override {
        // The base class records the text before Trigger runs, so a trigger that sets the quit
        // flag finds its own text already stored as the latest one.
        FakeWindow::SetStatusText(text);
        if (Trigger)
            Trigger(text);
    }
    std::function<void(const std::u16string&)> Trigger;
};

// Status texts are cumulative: a finished phase keeps its 100% line while the next one is added
// below, so each constant extends the one before.
const std::u16string ReadDone = u"\"x.pb\"\nLecture : 100%";
const std::u16string IndentDone = ReadDone + u"\nIndentation : 100%";
const std::u16string AllDone = IndentDone + u"\nFormatage : 100%";

// Builds the text shown after the given number of whole seconds: elapsed 0 reads "30s", elapsed 3
// reads "27s" and elapsed 30 reads "0s".
std::u16string Countdown(std::u16string_view problem, int elapsed) {
    return AllDone + std::u16string(problem) + u"\nVous avez " +
           FromUtf8(std::to_string(30 - elapsed)) + u"s pour annuler le traitement du fichier.";
}

class FileJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over
        // the XXXXXX in place.
        char pattern[] = "/tmp/alinor-job-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        src_ = root_ / "src";
        fs::create_directories(work_);
        fs::create_directories(src_);
        source_ = src_ / "x.pb";
        WriteBytes(source_, Original);
        settings_.Backup = 0;
    }
    void TearDown() override {
        // The real calls come back first, so a replacement installed by one test can't leak into
        // the next.
        Sys() = PlatformCalls();
        std::error_code ignored;
        // ReadOnlyFolder takes the write permission off this folder, and without it an ordinary
        // user could not delete the files inside. The error_code overloads keep a failed cleanup
        // from throwing.
        fs::permissions(src_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    FileJobResult Run(const fs::path& path, const SyntaxIndex& syntax = testing::DefaultSyntax()) {
        FileJobContext context{syntax, settings_, flags_, window_, clock_, reporter_, {}};
        FileJobResult result = FormatFile(path, context);
        // The context is local to this call, so its message is copied out for the test to read
        // afterwards.
        message_ = context.Message;
        return result;
    }
    FileJobResult Run() { return Run(source_); }

    fs::path Backup() const { return src_ / "x.pb.bak"; }

    // The source as it was, nothing left in either folder.
    void ExpectUntouched(std::vector<std::string> names = {"x.pb"}) {
        EXPECT_EQ(ReadBytes(source_), Original);
        EXPECT_EQ(Names(src_), names);
        EXPECT_TRUE(Names(work_).empty());
    }

    static constexpr std::string_view Original = "If a=1\r\nb=2\r\nEndIf\r\n";
    // Original after formatting: blanks around "=", a tab before the line inside the If, and no
    // line break after the last line.
    static constexpr std::string_view Formatted = "If a = 1\r\n\tb = 2\r\nEndIf";
    fs::path root_, work_, src_, source_;
    Settings settings_;
    RunFlags flags_;
    WatchedWindow window_;
    FakeClock clock_;
    // Must stay declared after window_ and clock_: members are built in declaration order, and the
    // reporter is built from both.
    ProgressReporter reporter_{window_, clock_};
    std::u16string message_;
};

TEST_F(FileJobTest, ReplacesWithAndWithoutBackup) {
    struct Case {
        int Backup;
        bool OlderBackup;
        std::string BackupAfter; // "" when there is none
    };
    // With backups off, an older .bak must survive as it is; with backups on, it gives way to the
    // source's previous bytes. The second and fourth rows differ only in that setting.
    const Case cases[] = {
        {0, false, ""},
        {0, true, "older"},
        {1, false, std::string(Original)},
        {1, true, std::string(Original)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "backup " << c.Backup << " older " << c.OlderBackup);
        WriteBytes(source_, Original);
        fs::remove(Backup());
        if (c.OlderBackup)
            WriteBytes(Backup(), "older");
        settings_.Backup = c.Backup;
        EXPECT_EQ(Run(), FileJobResult::Replaced);
        EXPECT_EQ(ReadBytes(source_), Formatted);
        EXPECT_EQ(fs::exists(Backup()), !c.BackupAfter.empty());
        if (!c.BackupAfter.empty()) {
            EXPECT_EQ(ReadBytes(Backup()), c.BackupAfter);
        }
        EXPECT_TRUE(Names(work_).empty());
        EXPECT_TRUE(message_.empty());
    }
    // A source without an indentation problem goes straight to replacement: no countdown, so no
    // wait and no change of buttons.
    EXPECT_TRUE(clock_.Sleeps.empty());
    EXPECT_TRUE(window_.ButtonSwaps().empty());
}

TEST_F(FileJobTest, ReportsEveryPhase) {
    // Two lines with nothing to indent, so each phase passes through 50% after its first line and
    // 100% after its second, which keeps the expected list short.
    WriteBytes(source_, "ab\r\ncd\r\n");
    clock_.Step = 101; // every report is shown
    EXPECT_EQ(Run(), FileJobResult::Replaced);
    EXPECT_EQ(ReadBytes(source_), "ab\r\ncd");
    const std::vector<std::u16string> expected = {
        u"\"x.pb\"\nLecture : 50%",
        ReadDone, // the last line read, unforced
        ReadDone, // end of the read phase
        ReadDone, // first line of the pass: a share of 0 is not listed
        ReadDone + u"\nIndentation : 50%",
        IndentDone,
        IndentDone,
        IndentDone + u"\nFormatage : 50%",
        AllDone,
        AllDone, // after the phases, without a problem
    };
    EXPECT_EQ(window_.StatusTexts(), expected);
}

TEST_F(FileJobTest, OnlyForcedReportsWithinTheThrottle) {
    // Step keeps its default here, unlike in ReportsEveryPhase. What remains is the text that ends
    // each of the three phases and the one shown after them.
    EXPECT_EQ(Run(), FileJobResult::Replaced);
    EXPECT_EQ(window_.StatusTexts(),
              (std::vector<std::u16string>{ReadDone, IndentDone, AllDone, AllDone}));
}

TEST_F(FileJobTest, FormattedFileIsLeftAlone) {
    // Covers both a file already in its final form and an empty one, for which there is nothing to
    // change either.
    for (std::string_view text : {Formatted, std::string_view()}) {
        WriteBytes(source_, text);
        settings_.Backup = 1;
        struct stat before;
        ASSERT_EQ(stat(source_.c_str(), &before), 0);
        EXPECT_EQ(Run(), FileJobResult::Unchanged);
        struct stat after;
        ASSERT_EQ(stat(source_.c_str(), &after), 0);
        // Equal bytes alone would not show that the file was left alone, since a rewrite could
        // produce the same ones. A new file renamed over the source would have another inode
        // number.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadBytes(source_), text);
        EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
    }
}

TEST_F(FileJobTest, ProblemsGiveTheCountdownAndThenReplace) {
    struct Case {
        std::string Source;
        std::string Formatted;
        std::u16string Problem;
    };
    const Case cases[] = {
        {"a=1\r\nEndIf\r\nb=2", "a = 1\r\nEndIf\r\nb = 2",
         u"\nProblème d'indentation négative à la ligne 2."},
        {"If a\r\nb=1", "If a\r\n\tb = 1", u"\nProblème d'indentation non nulle à la fin du code."},
    };
    for (const Case& c : cases) {
        WriteBytes(source_, c.Source);
        clock_.Sleeps.clear();
        // The window keeps the texts of the earlier case, so only those after this offset belong
        // to the current run.
        std::size_t before = window_.StatusTexts().size();
        EXPECT_EQ(Run(), FileJobResult::Replaced);
        EXPECT_EQ(ReadBytes(source_), c.Formatted);
        // Held in a local so that the two iterators taken below belong to the same vector.
        std::vector<std::u16string> texts = window_.StatusTexts();
        std::vector<std::u16string> expected = {ReadDone, IndentDone, AllDone};
        // Both ends are included: 31 texts, from 30s down to 0s, but only 30 waits of 1000 ms
        // between them.
        for (int s = 0; s <= 30; ++s)
            expected.push_back(Countdown(c.Problem, s));
        expected.push_back(AllDone);
        EXPECT_EQ(std::vector<std::u16string>(texts.begin() + before, texts.end()), expected);
        EXPECT_EQ(clock_.Sleeps, std::vector<std::uint32_t>(30, 1000));
    }
    // Not cleared between cases: one true and one false for each of the two countdowns.
    EXPECT_EQ(window_.ButtonSwaps(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(FileJobTest, CancelIsSeenWithinASecond) {
    WriteBytes(source_, "If a\r\nb=1");
    WriteBytes(Backup(), "older");
    settings_.Backup = 1;
    std::size_t cancelledAt = 0;
    // The cancel arrives during the third wait. The text for 3 elapsed seconds is still shown,
    // then the notice replaces the countdown.
    clock_.OnSleep = [&](std::size_t count) {
        if (count == 3) {
            flags_.CancelRequested = 1;
            cancelledAt = count;
        }
    };
    EXPECT_EQ(Run(), FileJobResult::Cancelled);
    ASSERT_EQ(cancelledAt, 3u);
    // No second wait of 1000 ms after the cancel: the 4 seconds of the notice.
    EXPECT_EQ(clock_.Sleeps, (std::vector<std::uint32_t>{1000, 1000, 1000, 4000}));
    const std::u16string problem = u"\nProblème d'indentation non nulle à la fin du code.";
    const std::vector<std::u16string> expected = {
        ReadDone,
        IndentDone,
        AllDone,
        Countdown(problem, 0),
        Countdown(problem, 1),
        Countdown(problem, 2),
        Countdown(problem, 3),
        AllDone + u"\nTraitement du fichier annulé.",
        AllDone,
    };
    EXPECT_EQ(window_.StatusTexts(), expected);
    EXPECT_EQ(window_.ButtonSwaps(), (std::vector<bool>{true, false}));
    EXPECT_EQ(ReadBytes(source_), "If a\r\nb=1");
    EXPECT_EQ(ReadBytes(Backup()), "older");
    // The job uses up the cancel request, so it can't carry over to the next file.
    EXPECT_EQ(flags_.CancelRequested, 0);
    EXPECT_TRUE(Names(work_).empty());
}

TEST_F(FileJobTest, QuitAbandonsEachPhase) {
    // Six lines; each phase is left after its second line.
    const std::string source = "If a\r\nb=1\r\nc=2\r\nd=3\r\ne=4\r\nEndIf\r\n";
    const std::pair<const char*, std::u16string> phases[] = {
        {"read", u"Lecture : "},
        {"indentation", u"Indentation : "},
        {"write", u"Formatage : "},
    };
    for (const auto& [name, label] : phases) {
        SCOPED_TRACE(name);
        WriteBytes(source_, source);
        settings_.Backup = 1;
        flags_.QuitRequested = 0;
        flags_.CancelRequested = 1;
        clock_.Step = 101;
        std::u16string seen;
        // Asks to quit at the first text where the wanted phase is under way but not at 100%.
        // Finished phases stay in the text, so the percentage is read right after this phase's own
        // label.
        window_.Trigger = [&, label = label](const std::u16string& text) {
            std::size_t at = text.find(label);
            if (!flags_.QuitRequested && at != std::u16string::npos &&
                text.compare(at + label.size(), 4, u"100%") != 0) {
                flags_.QuitRequested = 1;
                seen = text;
            }
        };
        EXPECT_EQ(Run(), FileJobResult::Abandoned);
        // Guards the test itself: if the trigger never fired, no phase would have been
        // interrupted.
        EXPECT_FALSE(seen.empty());
        EXPECT_EQ(window_.StatusText(), seen); // nothing shown after the quit
        EXPECT_EQ(ReadBytes(source_), source);
        EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
        EXPECT_TRUE(Names(work_).empty());
        // An abandoned job leaves the cancel request as it found it, unlike a cancelled, refused
        // or unopened one, which sets it back to 0.
        EXPECT_EQ(flags_.CancelRequested, 1);
    }
}

TEST_F(FileJobTest, QuitDuringTheCountdownSkipsTheReplacement) {
    WriteBytes(source_, "If a\r\nb=1");
    clock_.OnSleep = [&](std::size_t count) {
        if (count == 5)
            flags_.QuitRequested = 1;
    };
    flags_.CancelRequested = 0;
    EXPECT_EQ(Run(), FileJobResult::Abandoned);
    // The quit flag set at the fifth wait does not shorten the countdown: all 30 waits take place,
    // and the flag is honoured only afterwards, before the replacement. A stop signal behaves
    // differently, as AStopSignalAbandonsTheJob shows.
    EXPECT_EQ(clock_.Sleeps.size(), 30u);
    EXPECT_EQ(window_.StatusText(), AllDone);
    EXPECT_EQ(ReadBytes(source_), "If a\r\nb=1");
    EXPECT_EQ(window_.ButtonSwaps(), (std::vector<bool>{true, false}));
}

// Another program appends to the source at each report of the job, one
// report per run: the file is left alone and named, the appended text kept.
TEST_F(FileJobTest, AnAppendDuringAnyPhaseLeavesTheFileAlone) {
    const std::string source = "If a\r\nb=1\r\nc=2\r\nd=3\r\ne=4\r\nEndIf\r\n";
    settings_.Backup = 1;
    clock_.Step = 101; // every report is shown
    int refused = 0;
    // Moves the append one report later on each pass. The loop has no fixed bound: it ends on the
    // first run that shows fewer than "at" texts, so the test follows the job if its number of
    // reports changes.
    for (std::size_t at = 1;; ++at) {
        WriteBytes(source_, source);
        WriteBytes(Backup(), "older");
        std::size_t shown = 0;
        window_.Trigger = [&](const std::u16string&) {
            if (++shown == at) {
                std::ofstream(source_, std::ios::binary | std::ios::app) << "\r\nadded";
            }
        };
        FileJobResult result = Run();
        // The append never happened in this run, so the file must be replaced as usual. The pass
        // before hit the very last report, which shows that the check for changes comes after it.
        if (shown < at) {
            EXPECT_EQ(result, FileJobResult::Replaced);
            break;
        }
        ++refused;
        EXPECT_EQ(result, FileJobResult::Failed) << "report " << at;
        EXPECT_EQ(message_, u"\"x.pb\"\nFichier non remplacé : il a été modifié pendant son "
                            u"formatage.");
        EXPECT_EQ(ReadBytes(source_), source + "\r\nadded") << "report " << at;
        EXPECT_EQ(ReadBytes(Backup()), "older") << "report " << at;
        EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
    }
    // Makes sure the loop went through the reports of the phases rather than ending after a few
    // passes.
    EXPECT_GT(refused, 8);
}

// SIGTERM during the countdown (in a child, since the signal stays recorded):
// the countdown ends at once and the job is abandoned, the source as it was.
TEST_F(FileJobTest, AStopSignalAbandonsTheJob) {
    WriteBytes(source_, "If a\r\nb=1");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        clock_.OnSleep = [](std::size_t count) {
            if (count == 3)
                RequestStop(SIGTERM);
        };
        FileJobResult result = Run();
        // The exit status carries the child's verdict, as a failed expectation there would not
        // reach the parent's results. _exit skips TearDown and the exit handlers, so the child
        // can't delete the folder the parent still checks.
        _exit(result == FileJobResult::Abandoned && clock_.Sleeps.size() == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(source_), "If a\r\nb=1");
    EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
}

TEST_F(FileJobTest, MissingSourceIsPassedOverInSilence) {
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
    // job that opened it that way would hang the test.
    ASSERT_EQ(mkfifo((src_ / "pipe.pb").c_str(), 0644), 0);
    for (const fs::path& path : {src_ / "absent.pb", src_, src_ / "pipe.pb"}) {
        // Set before each run to show that a cancel request is cleared even when there was nothing
        // to open.
        flags_.CancelRequested = 1;
        EXPECT_EQ(Run(path), FileJobResult::NotOpened);
        EXPECT_EQ(flags_.CancelRequested, 0);
        EXPECT_TRUE(message_.empty());
    }
    EXPECT_TRUE(window_.StatusTexts().empty());
}

TEST_F(FileJobTest, RefusesTextsThatCannotComeBackUnchanged) {
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one. The
    // second text is split because "\xFE" followed by "a" would be read as one longer hex escape,
    // and "\0" followed by "1" as one octal escape. The third begins with the same two bytes as
    // the second, so those two alone can't tell the encodings apart.
    const std::pair<std::string, std::u16string> cases[] = {
        {"a=1\0b=2"s, u"il contient un caractère nul"},
        {"\xFF\xFE"
         "a\0=\0"
         "1"s,
         u"il se termine par un octet isolé"},
        {"\xFF\xFE\0\0a\0\0\0"s, u"son codage UTF-32 petit-boutiste n'est pas pris en charge"},
        {"\0\0\xFE\xFF\0\0\0a"s, u"son codage UTF-32 gros-boutiste n'est pas pris en charge"},
    };
    settings_.Backup = 1;
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(ToUtf8(reason));
        WriteBytes(source_, bytes);
        flags_.CancelRequested = 1;
        EXPECT_EQ(Run(), FileJobResult::Refused);
        const std::u16string expected = u"\"x.pb\"\nFichier non traité : " + reason +
                                        u", Alinor ne pourrait pas le réécrire à l'identique.";
        EXPECT_EQ(message_, expected);
        EXPECT_EQ(window_.StatusText(), expected);
        EXPECT_EQ(ReadBytes(source_), bytes);
        EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
        EXPECT_EQ(flags_.CancelRequested, 0);
    }
}

TEST_F(FileJobTest, RefusesOutputThatFailsTheCheck) {
    // An indentation unit that is not made of blanks changes the code.
    settings_.IndentUnit = u"x";
    settings_.Backup = 1;
    EXPECT_EQ(Run(), FileJobResult::Refused);
    EXPECT_EQ(message_, u"\"x.pb\"\nFichier non remplacé : le texte formaté diffère de "
                        u"l'original ailleurs que dans les espaces, à la ligne 2.");
    EXPECT_EQ(window_.StatusText(), message_);
    ExpectUntouched();
}

TEST_F(FileJobTest, RefusesAnIndentationTooDeepToWrite) {
    // A line wider than any line may be; then lines that each fit, but whose
    // indentation all together outgrows what a source of their size may take.
    const std::pair<std::int32_t, std::string> cases[] = {
        {100'000'000, std::string(Original)},
        {1'000'000, "If a\r\nx\r\ny\r\n"},
    };
    for (const auto& [delta, source] : cases) {
        SCOPED_TRACE(delta);
        // The tables are changed in a copy made for this case, and an index is built from them, so
        // the default syntax used by the other tests stays as it is.
        SyntaxTables tables = BuiltinSyntaxTables();
        for (IndentEntry& entry : tables.IndentAfterTable)
            if (entry.Keyword == u"if")
                entry.Delta = delta;
        const SyntaxIndex syntax(std::move(tables));
        WriteBytes(source_, source);
        EXPECT_EQ(Run(source_, syntax), FileJobResult::Refused);
        EXPECT_EQ(message_, u"\"x.pb\"\nFichier non traité : son indentation est trop profonde "
                            u"pour être écrite.");
        EXPECT_EQ(ReadBytes(source_), source);
        EXPECT_TRUE(Names(work_).empty());
    }
}

TEST_F(FileJobTest, FailuresLeaveTheSourceAndItsBackup) {
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        std::u16string Text;
    };
    const Case cases[] = {
        {"folder with the backup name", [&] { fs::create_directory(Backup()); },
         u"Impossible de remplacer le fichier : un dossier porte le nom de sa copie de sauvegarde "
         u"(.bak)."},
        {"temporary file not creatable",
         [] {
             // Only opens that create a file fail; the others go on to the real call, so the
             // source can still be read and the failure falls on the temporary file.
             Sys().Open = [](const char* path, int flags, mode_t mode) {
                 if (flags & O_CREAT) {
                     errno = ENOENT;
                     return -1;
                 }
                 return PlatformCalls().Open(path, flags, mode);
             };
         },
         u"Impossible de remplacer le fichier : le fichier temporaire ne peut pas être écrit (le "
         u"fichier ou son dossier n'existe pas)."},
        {"disk full",
         [] {
             Sys().Write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         u"Impossible de remplacer le fichier : le fichier temporaire ne peut pas être écrit (le "
         u"disque est plein)."},
        {"rename refused",
         [] {
             // The backup takes its name; the source refuses its new text, and
             // the older backup comes back.
             Sys().Rename = [](const char* from, const char* to) {
                 if (std::string_view(to).ends_with(".bak"))
                     return PlatformCalls().Rename(from, to);
                 errno = EACCES;
                 return -1;
             };
         },
         u"Impossible de remplacer le fichier : le texte formaté ne peut pas prendre son nom "
         u"(accès refusé)."},
        {"source changed during the countdown",
         [&] {
             WriteBytes(source_, "If a\r\nb=1");
             // The new text has the same length as the old one, so the change can't be noticed
             // from the file size alone.
             clock_.OnSleep = [&](std::size_t) { WriteBytes(source_, "If a\r\nb=2"); };
         },
         u"Fichier non remplacé : il a été modifié pendant son formatage."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(source_, Original);
        settings_.Backup = 1;
        // Cleared before Arrange, since a hook left by another case would go on writing to the
        // source. Whether it is set also tells the checks below which kind of case this is.
        clock_.OnSleep = nullptr;
        c.Arrange();
        // Read after Arrange, because a case may put its own text in the source.
        std::string before = ReadBytes(source_);
        // In the first case a folder already holds the backup name and must stay there; the others
        // get an older backup to preserve.
        if (!fs::is_directory(Backup()))
            WriteBytes(Backup(), "older");
        EXPECT_EQ(Run(), FileJobResult::Failed);
        // Put back before the next case, which sets up its own failure and must not inherit this
        // one.
        Sys() = PlatformCalls();
        const std::u16string expected = u"\"x.pb\"\n" + c.Text;
        EXPECT_EQ(message_, expected);
        EXPECT_EQ(window_.StatusText(), expected);
        // The case with a sleep hook changes the source on purpose, so its bytes are not expected
        // to match.
        if (clock_.OnSleep == nullptr) {
            EXPECT_EQ(ReadBytes(source_), before);
        }
        if (!fs::is_directory(Backup())) {
            EXPECT_EQ(ReadBytes(Backup()), "older");
        }
        // The exact list also shows that no temporary file stays behind after a failure.
        EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
        EXPECT_TRUE(Names(work_).empty());
        // remove_all takes both a file and a folder, so the next case starts without either under
        // the backup name.
        fs::remove_all(Backup());
    }
}

TEST_F(FileJobTest, ReadOnlyFolder) {
    fs::permissions(src_, fs::perms(0555));
    if (geteuid() == 0) {
        // Permissions do not stop root: the folder refuses new names as it would.
        static std::string folder;
        // Static, so the lambdas below can use it without a capture and still convert to plain
        // function pointers. The trailing slash limits the prefix to names inside the folder,
        // leaving out a sibling whose name merely starts the same way.
        folder = src_.native() + "/";
        Sys().Rename = [](const char* from, const char* to) {
            if (std::string_view(to).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return PlatformCalls().Rename(from, to);
        };
        Sys().Open = [](const char* path, int flags, mode_t mode) {
            if ((flags & O_CREAT) && std::string_view(path).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return PlatformCalls().Open(path, flags, mode);
        };
    }
    // The failure comes from creating the temporary file, which shows that it is placed in the
    // source's own folder, even with backups off.
    EXPECT_EQ(Run(), FileJobResult::Failed);
    EXPECT_EQ(message_, u"\"x.pb\"\nImpossible de remplacer le fichier : le fichier temporaire "
                        u"ne peut pas être écrit (accès refusé).");
    ExpectUntouched();
}

TEST_F(FileJobTest, KeepsLinksAndPermissionBits) {
    // These bits differ from the usual default for new files, so a replacement that did not copy
    // them from the old source would be noticed.
    fs::permissions(source_, fs::perms(0640));
    fs::path link = root_ / "link.pb";
    fs::create_symlink(source_, link);
    EXPECT_EQ(Run(link), FileJobResult::Replaced);
    // Renaming the new text onto the path as given would turn the link into a regular file and
    // leave its target unformatted. The job has to replace the target instead.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(source_), Formatted);
    EXPECT_EQ(fs::status(source_).permissions(), fs::perms(0640));
}

} // namespace
} // namespace alinor
