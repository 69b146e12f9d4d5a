/*
 * Replaces small files in a real temporary folder and checks what then stands under each name: the
 * source, its .bak backup and anything left beside them. The fixture builds the folder and keeps
 * the options; a test replaces by path, or opens a LockedSource itself when it has to act while
 * the lock is held. Failures come from swapping functions in the table behind Sys(), or from a
 * hook that sees each routed call. The swapped functions and hooks are lambdas without captures,
 * so what they share with a test lives in static variables. The table has to be back at
 * PlatformCalls() before the next test starts.
 */
#include "engine/safe_replace.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <random>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/messages.h"
#include "config/stop_signals.h"
#include "config/text_codec.h"
#include "engine/system_calls.h"
#include "queue/status_texts.h"
#include "support/failing_calls.h"
#include "support/files.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;

using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;

// Sets the status alone and leaves the other fields at their defaults, which is also enough to ask
// the message functions for a text without running a replacement.
ReplaceResult Failure(ReplaceStatus status) {
    ReplaceResult result;
    result.Status = status;
    return result;
}

// The options of a replacement by path: the backup, the bytes the source must
// still hold for anything to be replaced, and what is asked while another run
// holds the source's lock.
struct PathReplaceOptions {
    bool Backup = false;
    // Not owned: the string has to outlive the call. Null skips the comparison.
    const std::string* ExpectedOriginal = nullptr;
    // Reaches LockedSource::Open alone; once the lock is held, the replacement no longer gets it.
    StopTest Stop;
    // Lets this struct be passed where a locked source is replaced. Only Backup survives the
    // conversion, so the expected bytes must have been compared before that call.
    operator ReplaceOptions() const { return {Backup}; }
};

// Opens and locks the source, then replaces it.
ReplaceResult SafeReplace(const fs::path& source, std::string_view bytes,
                          const PathReplaceOptions& options) {
    try {
        // One LockedSource spans the comparison and the replacement, so both work on the same
        // opened file.
        LockedSource locked;
        ReplaceResult opened = locked.Open(source, options.Stop);
        if (!opened.Ok())
            return opened;
        // Compared after the lock is taken, on the bytes of the opened file. With "something else"
        // expected and the fixture's text on disk, this returns SourceChanged before any replacing
        // starts.
        if (options.ExpectedOriginal && locked.Bytes() != *options.ExpectedOriginal)
            return Failure(ReplaceStatus::SourceChanged);
        return SafeReplace(locked, bytes, options);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary result, so a test checks it like any other
        // failure. The error number is set by hand because the exception carries none.
        ReplaceResult result = Failure(ReplaceStatus::OutOfMemory);
        result.Error = ENOMEM;
        return result;
    }
}

// Restores the platform's system calls when a test ends.
class SyscallGuard {
public:
    // Runs even when a failed ASSERT leaves the test body early, so a swapped function cannot
    // reach the next test.
    ~SyscallGuard() { Sys() = PlatformCalls(); }
};

// Fails the call numbered FailAt (counting every call from 1) with FailError.
struct CallCounter {
    static inline int Calls = 0;
    // Zero fails nothing, as Calls is raised before it is compared and so starts at 1.
    static inline int FailAt = 0;
    static inline int FailError = EIO;
    // Set when the failed call was a removal, the one case in which a temporary name may stay
    // behind.
    static inline bool FailedUnlink = false;
    static bool Fails(bool unlink) {
        // An exact match fails a single call per run: with FailAt at 3, calls 1 and 2 pass, the
        // third fails, and the fourth passes again, so the clean-up after the failure can do its
        // work.
        if (++Calls != FailAt)
            return false;
        FailedUnlink = unlink;
        errno = FailError;
        return true;
    }
};

// Installs the counter as the hook for the calls in the table. True from the hook makes the call
// fail, false lets it through. The counters are not reset here; the caller does that before each
// run.
void CountEveryCall() {
    testing::RouteEveryCallThrough(
        [](testing::Call call) { return CallCounter::Fails(call == testing::Call::Unlink); });
}

// Gives each test its own root folder, with x.pb inside src_ and an empty work_ beside it. Tests
// compare the complete list of names in src_, so that a stray temporary file fails them even when
// the contents are right.
class SafeReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/alinor-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        src_ = root_ / "src";
        fs::create_directories(work_);
        fs::create_directories(src_);
        source_ = src_ / "x.pb";
        WriteBytes(source_, Original);
    }
    void TearDown() override {
        Sys() = PlatformCalls();
        std::error_code ignored;
        // A test may have taken the write permission from a folder, as ReadOnlyFolder does with
        // 0555, and an ordinary user could then not remove what is inside. The owner's rights come
        // back first; errors are ignored so that cleaning up never throws.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path Backup() const { return src_ / "x.pb.bak"; }

    // Removes names that start with a dot, and Alinor.temp, from both folders; x.pb and x.pb.bak
    // stay. Meant for runs in which a removal was made to fail, since elsewhere it would hide the
    // very leftovers the tests look for.
    void RemoveLeftovers() {
        for (const fs::path& folder : {src_, work_})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().native().starts_with(".") ||
                    entry.path().filename() == "Alinor.temp")
                    fs::remove(entry.path());
    }

    // 20 bytes against the 23 of Formatted, and neither begins with the other, so a file cut short
    // or mixed from the two equals neither.
    static constexpr std::string_view Original = "If a=1\r\nb=2\r\nEndIf\r\n";
    static constexpr std::string_view Formatted = "If a = 1\r\n\tb = 2\r\nEndIf";
    fs::path root_, work_, src_, source_;
    PathReplaceOptions options_;
    SyscallGuard guard_;
};

// The list of names matters as much as the bytes: x.pb standing alone shows that the temporary
// name is gone and that no backup was made unasked.
TEST_F(SafeReplaceTest, ReplacesThroughTheTemporaryFile) {
    ReplaceResult result = SafeReplace(source_, Formatted, options_);
    ASSERT_TRUE(result.Ok()) << cli::ReplaceFailureTextEn(result);
    EXPECT_EQ(ReadBytes(source_), Formatted);
    EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
    EXPECT_TRUE(Names(work_).empty());
}

TEST_F(SafeReplaceTest, BackupHoldsTheOriginalAndReplacesAnOlderOne) {
    options_.Backup = true;
    ASSERT_TRUE(SafeReplace(source_, Formatted, options_).Ok());
    EXPECT_EQ(ReadBytes(Backup()), Original);
    EXPECT_EQ(ReadBytes(source_), Formatted);

    // The second run takes the first one's output as its original, so the backup moves on from
    // Original to Formatted instead of keeping the oldest text.
    ASSERT_TRUE(SafeReplace(source_, "next", options_).Ok());
    EXPECT_EQ(ReadBytes(Backup()), Formatted);
    EXPECT_EQ(ReadBytes(source_), "next");
    EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
}

// Backup is false by default, and then an existing .bak is neither refreshed nor removed.
TEST_F(SafeReplaceTest, WithoutBackupAnOlderBackupStays) {
    WriteBytes(Backup(), "older");
    ASSERT_TRUE(SafeReplace(source_, Formatted, options_).Ok());
    EXPECT_EQ(ReadBytes(Backup()), "older");
    EXPECT_EQ(ReadBytes(source_), Formatted);
}

TEST_F(SafeReplaceTest, BackupIsACopyWhereLinksFail) {
    // EPERM is what link reports on a file system without hard links. The backup must then come
    // about by copying, with the same result for the caller.
    Sys().Link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    options_.Backup = true;
    ASSERT_TRUE(SafeReplace(source_, Formatted, options_).Ok());
    EXPECT_EQ(ReadBytes(Backup()), Original);
    const std::string expected(Formatted);
    // Points at the local string above, which outlives the call. It equals what the first run
    // wrote, so the comparison passes and the second run goes on to replace.
    options_.ExpectedOriginal = &expected;
    ASSERT_TRUE(SafeReplace(source_, "new", options_).Ok());
    EXPECT_EQ(ReadBytes(Backup()), Formatted);
    EXPECT_EQ(ReadBytes(source_), "new");
    EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
}

TEST_F(SafeReplaceTest, AFolderWithTheBackupNameStopsEverything) {
    fs::create_directory(Backup());
    // A file inside shows that the folder is neither emptied nor moved out of the way.
    WriteBytes(Backup() / "inside", "kept");
    options_.Backup = true;
    ReplaceResult result = SafeReplace(source_, Formatted, options_);
    EXPECT_EQ(result.Status, ReplaceStatus::BackupIsFolder);
    EXPECT_EQ(ReplaceFailureTextFr(result), u"Impossible de remplacer le fichier : un dossier "
                                            u"porte le nom de sa copie de sauvegarde (.bak).");
    EXPECT_EQ(ReadBytes(source_), Original);
    EXPECT_EQ(ReadBytes(Backup() / "inside"), "kept");
    EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
    EXPECT_TRUE(Names(work_).empty());
}

// The source keeps its name and the older backup cannot be put back: the
// message says where the older backup stayed.
TEST_F(SafeReplaceTest, AnOlderBackupThatCannotBePutBackIsNamed) {
    // Static because the lambda below captures nothing. They are assigned again at the start of
    // the test, since static values would survive into a repeated run in the same process.
    static std::string sourcePath, backupPath;
    static int backupRenames;
    sourcePath = source_.string();
    backupPath = Backup().string();
    backupRenames = 0;
    WriteBytes(Backup(), "older");
    Sys().Rename = [](const char* from, const char* to) {
        // Renames onto the source always fail. Of those onto the backup name the first passes, as
        // the counter becomes 1, and the second fails, as it becomes 2: the new backup gets its
        // name, but the older one cannot return to it.
        if (to == sourcePath || (to == backupPath && ++backupRenames > 1)) {
            errno = EIO;
            return -1;
        }
        return PlatformCalls().Rename(from, to);
    };
    options_.Backup = true;
    ReplaceResult result = SafeReplace(source_, Formatted, options_);
    Sys() = PlatformCalls();
    EXPECT_EQ(result.Status, ReplaceStatus::RenameFailed);
    EXPECT_EQ(ReadBytes(source_), Original);
    // An ASSERT, because the lines below read the file at this path and build the expected message
    // from its name.
    ASSERT_FALSE(result.BackupLeftover.empty());
    EXPECT_EQ(ReadBytes(result.BackupLeftover), "older");
    std::u16string name = FromUtf8(result.BackupLeftover.filename().string());
    EXPECT_TRUE(ReplaceFailureTextFr(result).ends_with(
        u" Sa copie de sauvegarde précédente est restée sous le nom \"" + name + u"\"."));
    // The English text is searched for the whole path, while the French one above holds just the
    // file name.
    EXPECT_NE(cli::ReplaceFailureTextEn(result).find(result.BackupLeftover.string()),
              std::string::npos);
}

TEST_F(SafeReplaceTest, KeepsPermissionBits) {
    // None of these is 0600 or 0644, the modes a newly created file commonly has, so a mode that
    // was not carried over to the new file shows up.
    for (fs::perms mode : {fs::perms(0640), fs::perms(0755), fs::perms(0604)}) {
        fs::permissions(source_, mode);
        ASSERT_TRUE(SafeReplace(source_, Formatted, options_).Ok());
        EXPECT_EQ(fs::status(source_).permissions(), mode);
    }
}

// The new text goes to the file the link points at, but the backup is named after the link and
// lies beside it: link.pb.bak in root_, not x.pb.bak in src_. The backup itself is a regular file.
TEST_F(SafeReplaceTest, ASymbolicLinkStaysALink) {
    fs::path link = root_ / "link.pb";
    fs::create_symlink(source_, link);
    options_.Backup = true;
    ASSERT_TRUE(SafeReplace(link, Formatted, options_).Ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), source_);
    EXPECT_EQ(ReadBytes(source_), Formatted);
    EXPECT_EQ(ReadBytes(root_ / "link.pb.bak"), Original);
    EXPECT_FALSE(fs::is_symlink(root_ / "link.pb.bak"));
}

// Every file a replacement creates is a new one of its own, beside the
// source or its backup name: created exclusively, never through a link.
TEST_F(SafeReplaceTest, TemporaryFilesAreNewFilesBesideTheSource) {
    static std::vector<std::pair<std::string, int>> created;
    created.clear();
    Sys().Open = [](const char* path, int flags, mode_t mode) {
        // Records just the opens that may create a file; opens for reading pass unrecorded. Every
        // call still goes to the platform, so the replacement runs as usual.
        if (flags & O_CREAT)
            created.emplace_back(path, flags);
        return PlatformCalls().Open(path, flags, mode);
    };
    // A link to a file that does not exist, with a name that begins like the temporary ones.
    // Creating a file through it would bring victim into being, which is checked below, and the
    // link itself must still be there at the end.
    fs::create_symlink(root_ / "victim", src_ / ".x.pb.alinor-planted");
    options_.Backup = true;
    ASSERT_TRUE(SafeReplace(source_, Formatted, options_).Ok());
    ASSERT_EQ(created.size(), 2u); // the new text and the copy of the original
    for (const auto& [path, flags] : created) {
        EXPECT_EQ(fs::path(path).parent_path(), src_) << path;
        EXPECT_TRUE(fs::path(path).filename().native().starts_with(".x.pb")) << path;
        // Both bits are needed: O_EXCL refuses a name that already exists, O_NOFOLLOW refuses a
        // link in its place. Masking first leaves the other flags free.
        EXPECT_EQ(flags & (O_EXCL | O_NOFOLLOW), O_EXCL | O_NOFOLLOW) << path;
    }
    EXPECT_NE(created[0].first, created[1].first);
    EXPECT_FALSE(fs::exists(root_ / "victim"));
    EXPECT_EQ(Names(src_), (std::vector<std::string>{".x.pb.alinor-planted", "x.pb", "x.pb.bak"}));
}

TEST_F(SafeReplaceTest, FailuresLeaveEverythingAsItWas) {
    struct FailureCase {
        const char* Name;
        // Runs after the reset in the loop below, because it changes the call table, the options
        // or the source's mode, and the reset would undo that.
        std::function<void()> Arrange;
        ReplaceStatus Status;
    };
    // Declared out here because one case stores its address in options_, which is read after
    // Arrange has returned.
    const std::string changed = "something else";
    const FailureCase cases[] = {
        {"temporary file not creatable",
         [] {
             Sys().Open = [](const char* path, int flags, mode_t mode) {
                 if (flags & O_CREAT) {
                     errno = EACCES;
                     return -1;
                 }
                 return PlatformCalls().Open(path, flags, mode);
             };
         },
         ReplaceStatus::TempFailed},
        {"disk full",
         [] {
             Sys().Write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         ReplaceStatus::TempFailed},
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
         ReplaceStatus::RenameFailed},
        {"source changed meanwhile", [&] { options_.ExpectedOriginal = &changed; },
         ReplaceStatus::SourceChanged},
        {"read-only source", [&] { fs::permissions(source_, fs::perms(0444)); },
         ReplaceStatus::ReadOnlySource},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool backup : {false, true}) {
            Sys() = PlatformCalls();
            options_ = PathReplaceOptions{backup, nullptr, {}};
            // Comes before the writing: the last case leaves the source at 0444, which an ordinary
            // user could not open for writing in the next round.
            fs::permissions(source_, fs::perms(0644));
            WriteBytes(source_, Original);
            WriteBytes(Backup(), "older");
            c.Arrange();
            ReplaceResult result = SafeReplace(source_, Formatted, options_);
            Sys() = PlatformCalls();
            EXPECT_EQ(result.Status, c.Status);
            EXPECT_EQ(ReadBytes(source_), Original);
            EXPECT_EQ(ReadBytes(Backup()), "older");
            EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
            EXPECT_TRUE(Names(work_).empty());
            // The French messages open in one of two ways, depending on the status; either is
            // accepted here, and other tests pin some of the full texts.
            EXPECT_TRUE(ReplaceFailureTextFr(result).starts_with(
                            u"Impossible de remplacer le fichier : ") ||
                        ReplaceFailureTextFr(result).starts_with(u"Fichier non remplacé : "));
        }
    }
}

TEST_F(SafeReplaceTest, ReadOnlyFolder) {
    // Reading and entering the folder stay allowed, so the source can be opened, but no name can
    // be added, renamed or removed in it.
    fs::permissions(src_, fs::perms(0555));
    if (geteuid() == 0) {
        // Permissions do not stop root: the folder refuses new names as it would.
        static std::string folder;
        // The slash at the end limits the prefix test to names inside the folder: a neighbour such
        // as src2 would not match.
        folder = src_.native() + "/";
        Sys().Rename = [](const char* from, const char* to) {
            if (std::string_view(to).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return PlatformCalls().Rename(from, to);
        };
        Sys().Link = [](const char* from, const char* to) {
            if (std::string_view(to).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return PlatformCalls().Link(from, to);
        };
        Sys().Open = [](const char* path, int flags, mode_t mode) {
            if ((flags & O_CREAT) && std::string_view(path).starts_with(folder)) {
                errno = EACCES;
                return -1;
            }
            return PlatformCalls().Open(path, flags, mode);
        };
    }
    for (bool backup : {false, true}) {
        options_.Backup = backup;
        ReplaceResult result = SafeReplace(source_, Formatted, options_);
        EXPECT_FALSE(result.Ok());
        // The error of the refused call must come through to the caller unchanged, with and
        // without a backup. No .bak exists beforehand, so the names below also show that none was
        // begun.
        EXPECT_EQ(result.Error, EACCES);
        EXPECT_EQ(ReadBytes(source_), Original);
        EXPECT_EQ(Names(src_), std::vector<std::string>{"x.pb"});
        EXPECT_TRUE(Names(work_).empty());
    }
}

// Every system call of a replacement fails in turn. Each failure leaves the
// source, the older backup and both folders as they were, unless it came
// after the new file took the source's name.
TEST_F(SafeReplaceTest, EveryFailingCallLeavesNothingHalfDone) {
    for (bool backup : {false, true}) {
        {
            SCOPED_TRACE(::testing::Message() << "backup " << backup);
            const std::string original(Original);
            // The expected text is given as well, so the comparison is part of every run; it
            // points at the local string above.
            options_ = PathReplaceOptions{backup, &original, {}};
            CountEveryCall();
            int total = 0;
            // Has no upper bound, since the number of calls is not fixed: it ends with the first
            // run that makes fewer calls than failAt. If a run needed 20 calls, failAt 21 would
            // fail nothing, and that run must succeed.
            for (int failAt = 1;; ++failAt) {
                WriteBytes(source_, Original);
                WriteBytes(Backup(), "older");
                // Reset right before the replacement, after the files are written again, so that
                // counting starts at 1 with its first call.
                CallCounter::Calls = 0;
                CallCounter::FailAt = failAt;
                CallCounter::FailedUnlink = false;
                ReplaceResult result = SafeReplace(source_, Formatted, options_);
                total = CallCounter::Calls;
                if (failAt > total) {
                    EXPECT_TRUE(result.Ok());
                    break;
                }
                std::string now = ReadBytes(source_);
                // A run can succeed although one of its calls failed. Then the new text must be in
                // place and the backup as complete as without the failure: Original if one was
                // asked for, otherwise still "older".
                if (result.Ok()) {
                    EXPECT_EQ(now, Formatted) << "call " << failAt;
                    EXPECT_EQ(ReadBytes(Backup()), backup ? Original : "older") << failAt;
                } else {
                    EXPECT_EQ(now, Original) << "call " << failAt;
                    EXPECT_EQ(ReadBytes(Backup()), "older") << "call " << failAt;
                    EXPECT_FALSE(ReplaceFailureTextFr(result).empty());
                }
                // A failed removal may leave its temporary name behind.
                if (CallCounter::FailedUnlink)
                    RemoveLeftovers();
                EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}))
                    << "call " << failAt;
                EXPECT_TRUE(Names(work_).empty()) << "call " << failAt;
            }
            // If the hook were never reached, the loop would end at failAt 1 with a successful run
            // and test nothing; this minimum shows that calls were counted.
            EXPECT_GT(total, 10);
            Sys() = PlatformCalls();
        }
    }
}

// Another program appends to the source while it is replaced, just before
// each system call of the replacement but the renames: an append up to the
// last check leaves the file alone, the appended text kept; one after the
// rename goes into the new file.
TEST_F(SafeReplaceTest, AnAppendUpToTheLastCheckLeavesTheFileAlone) {
    static std::string path;
    static int appendAt;
    static int calls;
    static bool appended;
    path = source_.native();
    testing::RouteEveryCallThrough([](testing::Call call) {
        // Counts renames too but never appends at one. For such a number the replacement runs
        // undisturbed, which the loop below tells by appended staying false.
        if (++calls == appendAt && call != testing::Call::Rename) {
            appended = true;
            // Uses the system's open directly and not the one in Sys(), so the append is neither
            // counted nor sent through this hook again. Opening by path reaches whichever file has
            // the name at that moment.
            int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            EXPECT_EQ(::write(fd, "\r\nadded", 7), 7);
            ::close(fd);
        }
        return false;
    });
    options_.Backup = true;
    int left = 0;
    int intoTheNewFile = 0;
    for (appendAt = 1;; ++appendAt) {
        WriteBytes(source_, Original);
        WriteBytes(Backup(), "older");
        LockedSource locked;
        // Keeps the calls made by Open far below appendAt, which starts at 1. Set back to 0
        // afterwards, the counter numbers the calls of the replacement alone.
        calls = -1000;
        ASSERT_TRUE(locked.Open(source_).Ok());
        calls = 0;
        appended = false;
        ReplaceResult result = SafeReplace(locked, Formatted, options_);
        if (appendAt > calls) {
            EXPECT_TRUE(result.Ok());
            break;
        }
        std::string now = ReadBytes(source_);
        // The call with this number was a rename, so nothing was appended and the plain result is
        // expected.
        if (!appended) {
            EXPECT_EQ(now, Formatted) << "call " << appendAt;
        } else if (result.Status == ReplaceStatus::SourceChanged) {
            ++left;
            EXPECT_EQ(now, std::string(Original) + "\r\nadded") << "call " << appendAt;
            EXPECT_EQ(ReadBytes(Backup()), "older") << "call " << appendAt;
        } else {
            // The append came after the new file had taken the name, so it follows the formatted
            // text and the replacement still counts as a success.
            ++intoTheNewFile;
            EXPECT_TRUE(result.Ok())
                << "call " << appendAt << ": " << cli::ReplaceFailureTextEn(result);
            EXPECT_EQ(now, std::string(Formatted) + "\r\nadded") << "call " << appendAt;
        }
        EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"})) << appendAt;
    }
    // Both outcomes must have occurred; otherwise the loop would have covered just one side of the
    // rename.
    EXPECT_GT(left, 10);
    EXPECT_GT(intoTheNewFile, 0);
    EXPECT_EQ(cli::ReplaceFailureTextEn(Failure(ReplaceStatus::SourceChanged)),
              "changed while it was formatted");
    EXPECT_EQ(ReplaceFailureTextFr(Failure(ReplaceStatus::SourceChanged)),
              u"Fichier non remplacé : il a été modifié pendant son formatage.");
}

// Two replacements of one file take turns: the second waits while the first
// holds the file, then replaces the file that the first put in place. A wait
// that is told to stop gives up.
TEST_F(SafeReplaceTest, OverlappingReplacementsTakeTurns) {
    LockedSource first;
    // Locked before the thread starts, so the second replacement is certain to find the file held.
    ASSERT_TRUE(first.Open(source_).Ok());
    std::atomic<bool> secondDone{false};
    ReplaceResult second;
    std::thread waiting([&] {
        // The main thread reads this result after the join and not before; until then it looks at
        // the atomic flag alone.
        second = SafeReplace(source_, "second", PathReplaceOptions{true, nullptr, {}});
        secondDone = true;
    });
    std::atomic<int> asked{0};
    ReplaceResult stopped = SafeReplace(
        source_, "never", PathReplaceOptions{false, nullptr, [&] { return ++asked > 3; }});
    EXPECT_EQ(stopped.Status, ReplaceStatus::Interrupted);
    EXPECT_FALSE(secondDone);
    ASSERT_TRUE(SafeReplace(first, "first", ReplaceOptions{true}).Ok());
    // The lock outlasts the replacement made under it; the waiting thread goes on after Close, not
    // before.
    EXPECT_FALSE(secondDone);
    // Has to come before the join, which would otherwise wait for a thread that is itself waiting
    // for this lock.
    first.Close();
    waiting.join();
    EXPECT_TRUE(second.Ok()) << cli::ReplaceFailureTextEn(second);
    EXPECT_EQ(ReadBytes(source_), "second");
    // Finding "first" in the backup shows that the second run opened the file put in place by the
    // first, not the one that had the name when its wait began.
    EXPECT_EQ(ReadBytes(Backup()), "first");
    EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"}));
}

// A stop signal that arrives during a replacement, at each of its system
// calls in turn (in a child of its own, since the signal stays recorded):
// before the rename the replacement is given up, its files removed.
TEST_F(SafeReplaceTest, AStopSignalGivesUpTheReplacementBeforeItsRename) {
    static int stopAt;
    // NotReached is added to one of the other codes, so one exit status tells two things: 1 is a
    // run given up after the signal, 10 a replacement that ended before call stopAt.
    enum Exit { Replaced = 0, Interrupted = 1, Other = 2, NotReached = 10 };
    int interrupted = 0;
    for (stopAt = 1;; ++stopAt) {
        WriteBytes(source_, Original);
        WriteBytes(Backup(), "older");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child begins at 0, because it counts in its own copy and the parent never
            // changes the original.
            static int calls = 0;
            testing::RouteEveryCallThrough([](testing::Call) {
                if (++calls == stopAt)
                    RequestStop(SIGTERM);
                return false;
            });
            ReplaceResult result =
                SafeReplace(source_, Formatted, PathReplaceOptions{true, nullptr, {}});
            int code = result.Ok()                                   ? Replaced
                       : result.Status == ReplaceStatus::Interrupted ? Interrupted
                                                                     : Other;
            // _exit ends the child without returning into the test, so it neither reports results
            // of its own nor removes the folder the parent still uses.
            _exit(code + (calls < stopAt ? NotReached : 0));
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Requesting a stop should record the signal and not end the process; a child that died of
        // a signal fails here.
        ASSERT_TRUE(WIFEXITED(status));
        int code = WEXITSTATUS(status);
        // The child made fewer calls than stopAt, so every call has had its turn. Undisturbed,
        // that last run must have replaced the file.
        if (code >= NotReached) {
            EXPECT_EQ(code, Replaced + NotReached);
            break;
        }
        ASSERT_NE(code, Other) << "call " << stopAt;
        if (code == Interrupted) {
            ++interrupted;
            EXPECT_EQ(ReadBytes(source_), Original) << "call " << stopAt;
            EXPECT_EQ(ReadBytes(Backup()), "older") << "call " << stopAt;
        } else {
            // The stop came too late to give up: the replacement is then complete, backup
            // included, and not half undone.
            EXPECT_EQ(ReadBytes(source_), Formatted) << "call " << stopAt;
            EXPECT_EQ(ReadBytes(Backup()), Original) << "call " << stopAt;
        }
        EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"})) << stopAt;
    }
    EXPECT_GT(interrupted, 10);
}

TEST_F(SafeReplaceTest, AFileWithSeveralLinksIsRefused) {
    // Putting a new file at x.pb would leave y.pb with the old text, so the run is refused and
    // both names must still read as Original.
    fs::create_hard_link(source_, src_ / "y.pb");
    ReplaceResult result = SafeReplace(source_, Formatted, options_);
    EXPECT_EQ(result.Status, ReplaceStatus::HardLinked);
    EXPECT_EQ(ReplaceFailureTextFr(result), u"Fichier non remplacé : il a plusieurs liens "
                                            u"physiques, le remplacer séparerait ses noms.");
    EXPECT_EQ(ReadBytes(source_), Original);
    EXPECT_EQ(ReadBytes(src_ / "y.pb"), Original);
    EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "y.pb"}));
}

// A child replaces files over and over, each time with the other of two
// texts, and is killed at random moments: every file and every backup holds
// one of the two texts, whole.
TEST_F(SafeReplaceTest, SurvivesBeingKilledAtAnyMoment) {
    const int files = 8;
    // 49152 bytes against the 40962 of the second text, and no letter in common, so a truncated or
    // mixed file equals neither.
    const std::string first(48 * 1024, 'a');
    const std::string second = std::string(40 * 1024, 'b') + "\r\n";
    // Not "f" + std::to_string(i): a false -Wrestrict of GCC 12.
    auto fileName = [&](int i) { return (src_ / "f" += std::to_string(i)) += ".pb"; };
    for (int i = 0; i < files; ++i)
        WriteBytes(fileName(i), first);
    // A fixed seed repeats the same delays on each run; where exactly the kill lands still depends
    // on the machine.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayUs(200, 20000);
    // The counter hides the function of the same name, hence the ::kill below. Files are not
    // written anew between rounds, so each child starts from what the killed one left.
    for (int kill = 0; kill < 30; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PathReplaceOptions options{true, nullptr, {}};
            // Never ends by itself: the child leaves this loop only by being killed, and so cannot
            // run on into the parent's checks.
            for (;;)
                for (int i = 0; i < files; ++i) {
                    std::string now = ReadBytes(fileName(i));
                    SafeReplace(fileName(i), now == first ? second : first, options);
                }
        }
        usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing changes the files while they are
        // read.
        waitpid(child, &status, 0);
        for (int i = 0; i < files; ++i) {
            std::string now = ReadBytes(fileName(i));
            EXPECT_TRUE(now == first || now == second) << "file " << i << " after kill " << kill;
            fs::path backup = fileName(i).native() + ".bak";
            // A backup may be missing, as the child may not have reached this file yet. The names
            // in the folder are not compared here, since a killed process cannot clean up after
            // itself.
            if (fs::exists(backup)) {
                std::string saved = ReadBytes(backup);
                EXPECT_TRUE(saved == first || saved == second) << "backup " << i;
            }
        }
    }
}

} // namespace
} // namespace alinor
