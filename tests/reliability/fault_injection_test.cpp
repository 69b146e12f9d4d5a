// Every system call on the way from a source file to its replacement fails in
// turn, and a full disk stops the writing: after each failure the source holds
// its original bytes, an older backup is unchanged, nothing is left beside
// them, and the failure is reported. The same routes refuse files that they
// could not replace whole (a second hard link, another user's file) and keep
// the owner and attributes of those they replace.

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "cli/messages.h"
#include "config/settings.h"
#include "config/text_codec.h"
#include "engine/format_text.h"
#include "engine/safe_replace.h"
#include "engine/system_calls.h"
#include "queue/file_job.h"
#include "queue/progress_report.h"
#include "queue/run_flags.h"
#include "reliability/reliability_support.h"
#include "support/default_syntax.h"
#include "support/failing_calls.h"
#include "support/fake_window.h"

namespace alinor {
namespace {

using namespace alinor::testing;

// Fails the FailAt-th call of the chosen kind, counting from 1.
struct Injection {
    static inline Call Target = Call::Open;
    static inline int FailAt = 0;
    static inline int Error = EIO;
    static inline int Seen = 0;
    static inline bool Injected = false;
    static inline bool Replacing = false; // the replacement had started
    static inline bool InjectedInReplace = false;
    static inline bool UnlinksFail = false; // every removal fails as well

    static void Arm(Call target, int failAt, int error, bool unlinksFail = false) {
        Target = target;
        FailAt = failAt;
        Error = error;
        Seen = 0;
        Injected = Replacing = InjectedInReplace = false;
        UnlinksFail = unlinksFail;
    }

    static bool FailsNow(Call call) {
        if (call == Call::Access)
            Replacing = true; // the first call of the replacement, after the source is read
        if (call == Call::Unlink && UnlinksFail) {
            errno = EBUSY;
            return true;
        }
        if (call != Target || ++Seen != FailAt)
            return false;
        Injected = true;
        InjectedInReplace = Replacing;
        errno = Error;
        return true;
    }
};

void InjectEverywhere() {
    RouteEveryCallThrough(Injection::FailsNow);
}

const std::string Original =
    "Procedure P(a)\r\nIf a=1\r\nx=a*-2 ; note\r\nEndIf\r\nEndProcedure\r\n";
const std::string Older = "older backup\r\n";

std::string Formatted() {
    FormattedSource formatted = FormatSourceBytes(Original, DefaultSyntax(), u"\t");
    return formatted.Bytes;
}

enum class Outcome { Replaced, NotRead, Failed };

struct RunResult {
    Outcome Result = Outcome::Failed;
    std::string Message; // what the user is told
};

// One way from the source to its replacement.
struct Route {
    const char* Name;
    bool FileJob; // the desktop program's file job, else the command line's steps
    bool Backup;
};

class FaultInjectionTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        fs::create_directories(src_);
        fs::create_directories(work_);
    }
    void TearDown() override { Sys() = PlatformCalls(); }

    void Reset() {
        WriteBytes(source_, Original);
        fs::permissions(source_, fs::perms(0640));
        WriteBytes(backup_, Older);
    }

    RunResult Replace() {
        const Route& route = GetParam();
        RunResult run;
        if (route.FileJob) {
            FileJobRun job = RunFileJob(source_, route.Backup);
            FileJobResult result = job.Result;
            run.Message = job.Message;
            EXPECT_TRUE(result == FileJobResult::Replaced || result == FileJobResult::NotOpened ||
                        result == FileJobResult::Failed)
                << static_cast<int>(result);
            run.Result = result == FileJobResult::Replaced    ? Outcome::Replaced
                         : result == FileJobResult::NotOpened ? Outcome::NotRead
                                                              : Outcome::Failed;
            if (result == FileJobResult::Failed) {
                EXPECT_EQ(job.StatusText, job.Message);
            }
            return run;
        }
        // alinor-format -i: read under the lock, format in memory, replace.
        LockedSource locked;
        if (ReplaceResult opened = locked.Open(source_); !opened.Ok()) {
            run.Result = Outcome::NotRead;
            run.Message = std::string("cannot read: ") + std::strerror(opened.Error);
            return run;
        }
        FormattedSource formatted = FormatSourceBytes(locked.Bytes(), DefaultSyntax(), u"\t");
        ReplaceOptions options;
        options.Backup = route.Backup;
        ReplaceResult result = SafeReplace(locked, formatted.Bytes, options);
        run.Result = result.Ok() ? Outcome::Replaced : Outcome::Failed;
        if (!result.Ok())
            run.Message = cli::ReplaceFailureTextEn(result);
        return run;
    }

    // What a run may leave: the source, its backup and, after a failed
    // removal, names it could not remove.
    void ExpectNothingLeft(const std::string& where) {
        if (Injection::UnlinksFail || (Injection::Injected && Injection::Target == Call::Unlink)) {
            for (const fs::path& folder : {src_, work_})
                for (const std::string& name : Names(folder))
                    if (name != "x.pb" && name != "x.pb.bak") {
                        EXPECT_TRUE(name.starts_with(".x.pb") || name == "Alinor.temp")
                            << where << ": " << name;
                        fs::remove(folder / name);
                    }
        }
        EXPECT_EQ(Names(src_), (std::vector<std::string>{"x.pb", "x.pb.bak"})) << where;
        EXPECT_TRUE(Names(work_).empty()) << where;
    }

    void ExpectState(const RunResult& run, const std::string& where) {
        const bool backup = GetParam().Backup;
        if (run.Result == Outcome::Replaced) {
            EXPECT_EQ(ReadBytes(source_), Formatted()) << where;
            EXPECT_EQ(ReadBytes(backup_), backup ? Original : Older) << where;
            EXPECT_EQ(fs::status(source_).permissions(), fs::perms(0640)) << where;
        } else {
            EXPECT_EQ(ReadBytes(source_), Original) << where;
            EXPECT_EQ(ReadBytes(backup_), Older) << where;
            if (run.Result == Outcome::NotRead) {
                EXPECT_FALSE(Injection::InjectedInReplace) << where << ": failure not reported";
            } else {
                EXPECT_FALSE(run.Message.empty()) << where << ": nobody was told";
            }
        }
        ExpectNothingLeft(where);
    }

    TempFolder folder_;
    fs::path src_ = folder_ / "src";
    fs::path work_ = folder_ / "work";
    fs::path source_ = src_ / "x.pb";
    fs::path backup_ = src_ / "x.pb.bak";
};

struct Failure {
    Call Target;
    int Error;
};

constexpr Failure Failures[] = {
    {Call::Open, EACCES},     {Call::Read, EIO},       {Call::Write, ENOSPC},
    {Call::Fsync, EIO},       {Call::Close, EIO},      {Call::Fchmod, EPERM},
    {Call::Fstat, EIO},       {Call::Stat, EIO},       {Call::Lstat, EIO},
    {Call::Link, EPERM},      {Call::Rename, EIO},     {Call::Unlink, EBUSY},
    {Call::Realpath, ENOENT}, {Call::Flock, ENOLCK},   {Call::Fchown, EPERM},
    {Call::Access, EACCES},   {Call::Flistxattr, EIO}, {Call::Fgetxattr, EIO},
    {Call::Fsetxattr, EIO},   {Call::Futimens, EPERM},
};

// Each call of each kind fails once, until a run makes no call that can fail.
TEST_P(FaultInjectionTest, EveryFailingCallLeavesTheSourceAndItsBackup) {
    InjectEverywhere();
    int injected = 0;
    std::string counts;
    for (const Failure& failure : Failures) {
        int failAt = 1;
        for (;; ++failAt) {
            ASSERT_LT(failAt, 200);
            Reset();
            Injection::Arm(failure.Target, failAt, failure.Error);
            RunResult run = Replace();
            std::string where = std::string(NameOf(failure.Target)) + " #" + std::to_string(failAt);
            if (!Injection::Injected) {
                EXPECT_EQ(run.Result, Outcome::Replaced) << where << ": " << run.Message;
                ExpectState(run, where);
                break;
            }
            ++injected;
            ExpectState(run, where);
            if (run.Result != Outcome::Failed)
                continue;
            // The same failure when nothing can be removed afterwards either.
            Reset();
            Injection::Arm(failure.Target, failAt, failure.Error, true);
            ExpectState(Replace(), where + " without removals");
        }
        counts += std::string(" ") + NameOf(failure.Target) + "=" + std::to_string(failAt - 1);
    }
    std::printf("[ %s ] %d failed calls:%s\n", GetParam().Name, injected, counts.c_str());
    EXPECT_GT(injected, 20);
}

// An interrupted read or write is tried again: the run replaces the source.
TEST_P(FaultInjectionTest, InterruptedCallsAreRetried) {
    InjectEverywhere();
    for (Call call : {Call::Read, Call::Write}) {
        for (int failAt = 1;; ++failAt) {
            ASSERT_LT(failAt, 200);
            Reset();
            Injection::Arm(call, failAt, EINTR);
            RunResult run = Replace();
            std::string where = std::string(NameOf(call)) + " #" + std::to_string(failAt);
            EXPECT_EQ(run.Result, Outcome::Replaced) << where << ": " << run.Message;
            ExpectState(run, where);
            if (!Injection::Injected)
                break;
        }
    }
}

// A full disk, as a file size limit: every write beyond it fails.
TEST_P(FaultInjectionTest, AFullDiskLeavesTheSourceAndItsBackup) {
    const std::string formatted = Formatted();
    for (rlim_t limit :
         {rlim_t{0}, rlim_t{1}, rlim_t{formatted.size() / 2}, rlim_t{formatted.size() - 1}}) {
        std::string where = "limit " + std::to_string(limit);
        Reset();
        ChildResult child = RunInChild([&](std::string& told) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            RunResult run = Replace();
            told = run.Message;
            return static_cast<int>(run.Result);
        });
        EXPECT_EQ(child.ExitCode, static_cast<int>(Outcome::Failed)) << where;
        const std::string& message = child.Text;
        EXPECT_FALSE(message.empty()) << where;
        EXPECT_EQ(message.find("erreur système"), std::string::npos)
            << where << ": the cause is given as a number: " << message;
        EXPECT_EQ(ReadBytes(source_), Original) << where;
        EXPECT_EQ(ReadBytes(backup_), Older) << where;
        ExpectNothingLeft(where);
    }
}

// A second name of the file would keep the old text: the file is refused
// and named, both names as they were.
TEST_P(FaultInjectionTest, AFileWithSeveralLinksIsRefused) {
    Injection::Arm(Call::Open, 0, 0);
    Reset();
    const fs::path other = folder_ / "other.pb";
    fs::create_hard_link(source_, other);
    RunResult run = Replace();
    EXPECT_EQ(run.Result, Outcome::Failed);
    EXPECT_NE(run.Message.find(GetParam().FileJob ? "plusieurs liens physiques"
                                                  : "more than one hard link"),
              std::string::npos)
        << run.Message;
    EXPECT_EQ(ReadBytes(other), Original);
    ExpectState(run, "hard link");
}

// A file of another user in a folder this user may write: its mode has write
// bits and the rename would succeed, but the process may not write it.
TEST_P(FaultInjectionTest, AFileThisUserMayNotWriteIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user and running as a second one needs root";
    Injection::Arm(Call::Open, 0, 0);
    Reset();
    fs::permissions(source_, fs::perms(0644));
    fs::permissions(folder_.Path(), fs::perms(0755));
    fs::permissions(src_, fs::perms(0777));
    ChildResult child = RunInChild([&](std::string& told) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 98;
        RunResult run = Replace();
        told = run.Message;
        return static_cast<int>(run.Result);
    });
    ASSERT_NE(child.ExitCode, 98) << "cannot become nobody";
    EXPECT_EQ(child.ExitCode, static_cast<int>(Outcome::Failed)) << child.Text;
    EXPECT_NE(child.Text.find(GetParam().FileJob ? "il ne peut pas être écrit (accès refusé)"
                                                 : "cannot write the file: Permission denied"),
              std::string::npos)
        << child.Text;
    EXPECT_EQ(ReadBytes(source_), Original);
    EXPECT_EQ(ReadBytes(backup_), Older);
    ExpectNothingLeft("another user's file");
}

std::map<std::string, std::string> Attributes(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::string names(::listxattr(path.c_str(), nullptr, 0), '\0');
    names.resize(static_cast<std::size_t>(::listxattr(path.c_str(), names.data(), names.size())));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        std::string name = names.c_str() + at;
        std::string value(::getxattr(path.c_str(), name.c_str(), nullptr, 0), '\0');
        ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = value;
    }
    return attributes;
}

// An access ACL that lets user nobody read: owner rw-, nobody r--, group
// r--, mask r--, others ---, so that the file's mode becomes 0640.
std::string ReadAclForNobody() {
    auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &tag, 2);
        std::memcpy(bytes.data() + 2, &perm, 2);
        std::memcpy(bytes.data() + 4, &id, 4);
        return bytes;
    };
    const std::uint32_t version = 2;
    const std::uint32_t none = 0xFFFFFFFF;
    std::string acl(reinterpret_cast<const char*>(&version), 4);
    acl += entry(0x01, 6, none);  // owner rw-
    acl += entry(0x02, 4, 65534); // nobody r--
    acl += entry(0x04, 4, none);  // group r--
    acl += entry(0x10, 4, none);  // mask r--
    acl += entry(0x20, 0, none);  // others ---
    return acl;
}

// The new file, and the backup, keep the source's owner and group (where the
// process may set them: as root here), its extended attributes and its ACL;
// the backup also keeps its modification time.
TEST_P(FaultInjectionTest, OwnerGroupAndAttributesAreKept) {
    Injection::Arm(Call::Open, 0, 0);
    Reset();
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(source_.c_str(), 65534, 65534), 0);
    }
    const bool user = ::setxattr(source_.c_str(), "user.alinor", "kept", 4, 0) == 0;
    const std::string acl = ReadAclForNobody();
    const bool acls =
        ::setxattr(source_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    if (!root && !user && !acls)
        GTEST_SKIP() << "neither root nor extended attributes on " << folder_.Path();
    struct stat before {};
    ASSERT_EQ(::stat(source_.c_str(), &before), 0);
    const auto attributes = Attributes(source_);
    RunResult run = Replace();
    ASSERT_EQ(run.Result, Outcome::Replaced) << run.Message;
    ExpectState(run, "owner and attributes");
    std::vector<fs::path> kept = {source_};
    if (GetParam().Backup)
        kept.push_back(backup_);
    for (const fs::path& file : kept) {
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid) << file;
        EXPECT_EQ(after.st_gid, before.st_gid) << file;
        EXPECT_EQ(after.st_mode, before.st_mode) << file;
        EXPECT_EQ(Attributes(file), attributes) << file;
    }
    if (GetParam().Backup) {
        struct stat backup {};
        ASSERT_EQ(::stat(backup_.c_str(), &backup), 0);
        EXPECT_EQ(backup.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(backup.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    std::printf("[ %s ] owner kept: %s, user attribute: %s, ACL: %s\n", GetParam().Name,
                root ? "checked" : "not root", user ? "checked" : "unsupported",
                acls ? "checked" : "unsupported");
}

INSTANTIATE_TEST_SUITE_P(Routes, FaultInjectionTest,
                         ::testing::Values(Route{"file job with backup", true, true},
                                           Route{"file job", true, false},
                                           Route{"command line with backup", false, true},
                                           Route{"command line", false, false}),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.Name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

#ifdef ALINOR_FORMAT_EXE
// alinor-format -i --backup with a file size limit: every file stays as it
// was, no backup is made, and each file is named on standard error.
TEST(FullDiskCommandLine, LeavesEveryFileAndSaysSo) {
    TempFolder folder;
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder / ("f" + std::to_string(i) + ".pb"));
        WriteBytes(files.back(), Original);
    }
    WriteBytes(folder / "f0.pb.bak", Older);
    ProgramRun run;
    run.Args = {ALINOR_FORMAT_EXE, "-i", "--backup", "-j", "2"};
    for (const fs::path& file : files)
        run.Args.push_back(file.string());
    run.FileSizeLimit = 16;
    run.KeepErrors = true;
    ChildResult result = RunProgram(run);
    const std::string& err = result.Text;
    EXPECT_EQ(result.ExitCode, 2) << err;
    for (const fs::path& file : files) {
        EXPECT_EQ(ReadBytes(file), Original) << file;
        EXPECT_NE(err.find(file.string() + ": not written"), std::string::npos) << err;
    }
    EXPECT_EQ(ReadBytes(folder / "f0.pb.bak"), Older);
    EXPECT_EQ(Names(folder.Path()),
              (std::vector<std::string>{"f0.pb", "f0.pb.bak", "f1.pb", "f2.pb"}));
}
#endif

} // namespace
} // namespace alinor
