/*
 * Runs a BatchWorker over real folder trees in a temporary directory, with a fake window that
 * records what is shown and a fake formatter that answers with chosen results. A test creates its
 * files and links, sets results or a hook, queues entries, runs the batch, then compares the paths
 * formatted, the entries left and the status text. RunBatch does its work before it returns, so
 * checks can follow at once; after StartProcessing a test has to wait until WorkerRunning turns
 * false. Files, entries and hooks must be in place before the batch starts, and folder results are
 * sorted because directory listings have no fixed order.
 */
#include "queue/batch_worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "config/text_codec.h"
#include "support/fake_window.h"
#include "support/hostile_folders.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using Paths = std::vector<std::string>;

// The order matters: the recorded changes are compared as a sequence, so the worker has to lock
// and unlock the controls in this order.
constexpr LockedControl Controls[] = {
    LockedControl::QueueList,   LockedControl::AddFilesButton, LockedControl::AddFolderButton,
    LockedControl::StartButton, LockedControl::IndentCombo,    LockedControl::BackupCheck,
};

std::vector<FakeWindow::ControlChange> AllControls(bool enabled) {
    std::vector<FakeWindow::ControlChange> changes;
    for (LockedControl control : Controls)
        changes.emplace_back(control, enabled);
    return changes;
}

// Records the files it is asked to format and answers with a chosen result
// per file name ("Replaced" for the others).
class FakeFormatter {
public:
    // The path is recorded before the hook runs, so a file whose hook requests a quit still counts
    // as a call.
    FileJobResult operator()(const fs::path& path) {
        std::function<void()> hook;
        FileJobResult result = FileJobResult::Replaced;
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
            auto it = results_.find(path.filename().string());
            if (it != results_.end())
                result = it->second;
            // The hook is copied under the lock and run after it is released. A hook may block for
            // long, and holding the mutex meanwhile would block Calls and the setters on the
            // test's thread too.
            hook = hook_;
        }
        if (hook)
            hook();
        return result;
    }

    void SetResult(const std::string& name, FileJobResult result) {
        std::lock_guard lock(mutex_);
        results_[name] = result;
    }
    void SetHook(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    std::vector<fs::path> Calls() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    // Guards the three members below, since the worker may call from its own thread while the test
    // reads or sets them. It is mutable so that the const Calls can lock it.
    mutable std::mutex mutex_;
    std::vector<fs::path> paths_;
    std::map<std::string, FileJobResult> results_;
    std::function<void()> hook_;
};

class BatchWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable string,
        // which then holds the real path.
        std::string pattern = (fs::temp_directory_path() / "alinor-worker-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // With an error_code remove_all reports failure without throwing, and a missing outside
        // folder is no error. It removes links themselves and not what they lead to, so a link to
        // / left in the tree does no harm.
        std::error_code error;
        fs::remove_all(root, error);
        fs::remove_all(Outside(), error);
    }

    // A folder beside the root, for links that lead out of the tree.
    fs::path Outside() const { return root.string() + "-outside"; }

    void Touch(const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "x";
    }

    // With an empty relative path the result is the root with a trailing slash, as joining a path
    // with an empty one adds the separator. Formatted normalises paths for that reason.
    std::u16string RootText(const std::string& relative = "") const {
        return FromUtf8((root / relative).string());
    }
    // An empty file text with a folder makes a folder entry; AddFile does the reverse and leaves
    // folder and extensions empty.
    void AddFolder(const std::u16string& extensions, bool recursive,
                   const std::string& relative = "") {
        queue.AddQueueEntry(u"", RootText(relative), extensions, recursive);
    }
    // Only queues the path and creates nothing on disk. The fake formatter never opens it, so
    // tests can name files that do not exist.
    void AddFile(const std::string& relative) {
        queue.AddQueueEntry(RootText(relative), u"", u"", false);
    }

    // The formatted paths relative to the root, in call order.
    Paths Formatted() const {
        Paths relative;
        std::string prefix = root.string() + "/";
        for (const fs::path& path : formatter.Calls()) {
            std::string text = path.lexically_normal().string();
            // rfind with position 0 tests for a prefix. A path outside the root is kept whole, so
            // a scan that strayed shows up in the comparison instead of being cut to something
            // plausible.
            relative.push_back(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
        }
        return relative;
    }
    Paths SortedFormatted() const {
        Paths paths = Formatted();
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Polls each millisecond and gives up after ten seconds, so a worker that never ends fails the
    // test and does not hang it.
    bool WaitForWorker(BatchWorker& worker) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (worker.WorkerRunning()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Declaration order is construction order: the queue needs the window, and the worker needs
    // all of the members before it. Destruction runs backwards, so the worker goes first. std::ref
    // is required because the formatter holds a mutex and cannot be copied into the worker, and
    // the tests must read the same object it calls.
    fs::path root;
    FakeWindow window;
    ProcessingQueue queue{window};
    RunFlags flags;
    FakeFormatter formatter;
    BatchWorker worker{queue, window, flags, std::ref(formatter)};
};

TEST(ExtensionMatchTest, FollowsTheExtensionRule) {
    struct Case {
        const char* Name;
        std::u16string Extensions;
        bool Matches;
    };
    // The file's extension is lowered before it is compared but the list is not: "MAIN.PB" matches
    // "pb", while "x.pb" does not match "PB". An empty item, as after the semicolon in "pb;",
    // matches names with no extension or with only a final dot. Only the part after the last dot
    // counts, and ".pb" has the extension "pb", unlike in std::filesystem.
    const Case cases[] = {
        {"main.pb", u"pb;pbi", true}, {"MAIN.PB", u"pb", true}, {"x.pbi", u"pb", false},
        {"x.pb", u"pbi", false},      {"noext", u"pb", false},  {"noext", u"pb;", true},
        {"trailing.", u"pb;", true},  {".pb", u"pb", true},     {"x.pb.bak", u"pb;pbi", false},
        {"x.pb.bak", u"bak", true},   {"x.pb", u"PB", false},   {"Données.PBI", u"pb;pbi", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesExtensions(FileExtension(c.Name), c.Extensions), c.Matches)
            << c.Name << " in " << ToUtf8(c.Extensions);
}

// Even with nothing to do, the batch must report its end and unlock the controls, or the window
// would stay locked. Without AutoQuit it requests no quit.
TEST_F(BatchWorkerTest, EmptyQueueFinishesAndUnlocksControlsInOrder) {
    worker.RunBatch();
    EXPECT_EQ(window.StatusTexts(), std::vector<std::u16string>{u"Traitement terminé"});
    EXPECT_EQ(window.ControlChanges(), AllControls(true));
    EXPECT_TRUE(formatter.Calls().empty());
    EXPECT_EQ(flags.QuitRequested, 0);
}

TEST_F(BatchWorkerTest, FolderScanFormatsMatchingFiles) {
    for (const char* name : {"MAIN.PB", "x.pbi", "noext", "trailing.", ".hidden.pb", "a.pb.bak",
                             "sub/deep.pb", "sub/sub2/deeper.pbi", "Données/é.pb"})
        Touch(name);
    struct Case {
        std::u16string Extensions;
        bool Recursive;
        Paths Expected;
    };
    // The first four cases stay in the top folder and the last two descend. "PB" finds nothing
    // even there, since the list is compared as written, and "a.pb.bak" is found through "bak"
    // alone.
    const Case cases[] = {
        {u"pb", false, {".hidden.pb", "MAIN.PB"}},
        {u"pbi", false, {"x.pbi"}},
        {u"pb;", false, {".hidden.pb", "MAIN.PB", "noext", "trailing."}},
        {u"bak", false, {"a.pb.bak"}},
        {u"PB", true, {}},
        {u"pb;pbi",
         true,
         {".hidden.pb", "Données/é.pb", "MAIN.PB", "sub/deep.pb", "sub/sub2/deeper.pbi", "x.pbi"}},
    };
    for (const Case& c : cases) {
        FakeFormatter scanFormatter;
        BatchWorker scanner{queue, window, flags, std::ref(scanFormatter)};
        // Calls the scan directly, without a queue entry. It returns true also when nothing
        // matches, as in the "PB" case: an empty result is no failure.
        EXPECT_TRUE(scanner.ScanFolder(root, c.Extensions, c.Recursive, 0));
        Paths formatted;
        for (const fs::path& path : scanFormatter.Calls())
            formatted.push_back(path.lexically_relative(root).string());
        std::sort(formatted.begin(), formatted.end());
        EXPECT_EQ(formatted, c.Expected) << ToUtf8(c.Extensions) << " " << c.Recursive;
    }
}

TEST_F(BatchWorkerTest, LinkBackToRootIsScannedOnce) {
    Touch("a.pb");
    Touch("sub/b.pb");
    // Following this link by name would reach a.pb again as sub/loop/a.pb, then
    // sub/loop/sub/loop/a.pb and so on. Each real folder must be visited once.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    AddFolder(u"pb", true);
    worker.RunBatch();
    EXPECT_EQ(SortedFormatted(), (Paths{"a.pb", "sub/b.pb"}));
    EXPECT_TRUE(queue.Entries().empty());
    EXPECT_EQ(window.StatusText(), u"Traitement terminé");
}

// A link to a folder elsewhere, or to /, is named and not followed; one that
// stays inside is. Passing over a link is no failure: the entry leaves.
TEST_F(BatchWorkerTest, LinkOutOfTheFolderIsNamedNotFollowed) {
    Touch("a.pb");
    Touch("sub/b.pb");
    fs::create_directories(Outside());
    std::ofstream(Outside() / "o.pb") << "x";
    fs::create_directory_symlink(Outside(), root / "link");
    fs::create_directory_symlink("/", root / "sub" / "top");
    // Leads to a folder inside the tree, so it may be followed. b.pb can then be reached as
    // in/b.pb or sub/b.pb, whichever the listing gives first, but must be formatted once.
    fs::create_directory_symlink("sub", root / "in");
    // Without the rule the scan would walk the whole file system: cut it short.
    std::atomic<bool> done{false};
    // Waits at most 2000 times 10 ms, about 20 seconds, before it requests the quit. When the
    // batch ends sooner, done lets the thread leave early, and the flag it then sets comes too
    // late to change the result.
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        flags.QuitRequested = 1;
    });
    AddFolder(u"pb", true);
    worker.RunBatch();
    done = true;
    watchdog.join();
    Paths formatted;
    // Canonical paths resolve the "in" link, so the expected list holds whichever way b.pb was
    // reached.
    for (const fs::path& path : formatter.Calls())
        formatted.push_back(fs::canonical(path).lexically_relative(fs::canonical(root)).string());
    std::sort(formatted.begin(), formatted.end());
    EXPECT_EQ(formatted, (Paths{"a.pb", "sub/b.pb"}));
    const std::u16string rootName = FromUtf8("\"" + root.filename().string() + "\"");
    std::vector<std::u16string> named;
    for (const std::u16string& text : window.StatusTexts()) {
        // The final text also contains "Lien" but starts with "Traitement". Asking for a leading
        // quote keeps only the messages shown for each link.
        if (text.find(u"Lien") != std::u16string::npos && text.starts_with(u"\""))
            named.push_back(text);
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::u16string>{
                         u"\"link\"\nLien non suivi : il mène hors du dossier " + rootName + u".",
                         u"\"top\"\nLien non suivi : il mène hors du dossier " + rootName + u".",
                     }));
    // Which link comes last depends on the listing order, so the text is compared only up to the
    // quote that opens its name.
    EXPECT_EQ(window.StatusText().rfind(u"Traitement terminé, 2 éléments ignorés ; le dernier :\n"
                                        u"\"",
                                        0),
              0u)
        << ToUtf8(window.StatusText());
    EXPECT_TRUE(queue.Entries().empty());
}

TEST_F(BatchWorkerTest, ListingIsReadBeforeFilesAreFormatted) {
    for (int i = 0; i < 20; ++i)
        Touch("f" + std::to_string(i) + ".pb");
    // Each formatted file leaves a new matching file beside it.
    int created = 0;
    // If the scan formatted files while still reading the folder, these new files could turn up in
    // the listing and each would create another. With the listing read first, exactly the 20
    // original files are formatted.
    formatter.SetHook(
        [&] { std::ofstream(root / ("new" + std::to_string(created++) + ".pb")) << "x"; });
    AddFolder(u"pb", false);
    worker.RunBatch();
    EXPECT_EQ(Formatted().size(), 20u);
    for (const std::string& path : Formatted())
        EXPECT_EQ(path.rfind("new", 0), std::string::npos) << path;
}

TEST_F(BatchWorkerTest, FileEntryLeavesQueueOnlyWhenFormatted) {
    // Only Replaced and Unchanged count as done. The other results leave the entry in the list so
    // that it can be run again.
    const std::pair<FileJobResult, bool> cases[] = {
        {FileJobResult::Replaced, true},   {FileJobResult::Unchanged, true},
        {FileJobResult::NotOpened, false}, {FileJobResult::Cancelled, false},
        {FileJobResult::Abandoned, false}, {FileJobResult::Refused, false},
        {FileJobResult::Failed, false},
    };
    std::vector<std::u16string> staying;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string name = "f" + std::to_string(i) + ".pb";
        formatter.SetResult(name, cases[i].first);
        AddFile(name);
        if (!cases[i].second)
            staying.push_back(FromUtf8(name));
    }
    worker.RunBatch();
    // Every file is tried: no result, not even Cancelled, ends the batch for the entries behind
    // it.
    EXPECT_EQ(formatter.Calls().size(), std::size(cases));
    // The window's rows and the queue's entries are checked separately, as they must shrink
    // together.
    EXPECT_EQ(window.RowTexts(), staying);
    EXPECT_EQ(queue.Entries().size(), staying.size());
}

// The reason of a file that was refused or failed stays in the final text;
// a cancelled or unopened file adds none, as the entries left in the list say.
TEST_F(BatchWorkerTest, FinalTextKeepsTheReasonOfTheLastFileNotFormatted) {
    struct Case {
        std::vector<std::pair<std::string, FileJobResult>> Files;
        std::u16string Text;
    };
    // In the second case two files are left over but only the refused one is counted, so the
    // singular text is used. In the third, the failed a.pb and the refused c.pb make two, and the
    // reason shown is that of c.pb, the later one.
    const Case cases[] = {
        {{{"a.pb", FileJobResult::Replaced}, {"b.pb", FileJobResult::Cancelled}},
         u"Traitement terminé"},
        {{{"a.pb", FileJobResult::Refused}, {"b.pb", FileJobResult::NotOpened}},
         u"Traitement terminé, un fichier non traité :\n\"a.pb\"\nraison"},
        {{{"a.pb", FileJobResult::Failed},
          {"b.pb", FileJobResult::Replaced},
          {"c.pb", FileJobResult::Refused}},
         u"Traitement terminé, 2 fichiers non traités ; le dernier :\n\"c.pb\"\nraison"},
    };
    for (const Case& c : cases) {
        FakeWindow caseWindow;
        ProcessingQueue caseQueue{caseWindow};
        FakeFormatter caseFormatter;
        fs::path last;
        // The reason callback describes the file formatted last, so the worker has to ask for it
        // right after the file that was refused. In the second case, asking at the end of the
        // batch would name b.pb instead of a.pb.
        BatchWorker reporting{
            caseQueue, caseWindow, flags,
            [&](const fs::path& path) {
                last = path;
                return caseFormatter(path);
            },
            [&] { return u"\"" + FromUtf8(last.filename().string()) + u"\"\nraison"; }};
        for (const auto& [name, result] : c.Files) {
            caseFormatter.SetResult(name, result);
            caseQueue.AddQueueEntry(RootText(name), u"", u"", false);
        }
        reporting.RunBatch();
        EXPECT_EQ(caseWindow.StatusText(), c.Text);
    }
}

// Files not formatted and entries that scans passed over are counted apart;
// the last reason of either kind stays.
TEST_F(BatchWorkerTest, FinalTextCountsFilesAndPassedOverEntries) {
    Touch("tree/b.pb");
    fs::create_directories(Outside());
    fs::create_directory_symlink(Outside(), root / "tree" / "link");
    formatter.SetResult("a.pb", FileJobResult::Refused);
    BatchWorker reporting{queue, window, flags, std::ref(formatter),
                          [] { return std::u16string(u"\"a.pb\"\nraison"); }};
    // The file is queued before the folder, so the link is the later of the two and its message
    // must replace the reason given for a.pb.
    AddFile("a.pb");
    AddFolder(u"pb", true, "tree");
    reporting.RunBatch();
    EXPECT_EQ(window.StatusText(), u"Traitement terminé, un fichier non traité, un élément ignoré "
                                   u"; le dernier :\n\"link\"\nLien non suivi : il mène hors du "
                                   u"dossier \"tree\".");
}

TEST_F(BatchWorkerTest, FolderEntryLeavesQueueWhenEveryFileWasFormatted) {
    Touch("done/a.pb");
    Touch("done/b.pb");
    Touch("failed/c.pb");
    Touch("failed/d.pb");
    Touch("cancelled/deep/e.pb");
    formatter.SetResult("c.pb", FileJobResult::Failed);
    formatter.SetResult("e.pb", FileJobResult::Cancelled);
    AddFile("missing.pb");
    formatter.SetResult("missing.pb", FileJobResult::NotOpened);
    AddFolder(u"pb", false, "done");
    AddFolder(u"pb", false, "failed");
    AddFolder(u"pb", true, "cancelled");
    AddFolder(u"pb", false, "absent");
    AddFolder(u"txt", false, "done"); // nothing matches
    AddFile("last.pb");
    worker.RunBatch();
    // d.pb is formatted although c.pb failed before or after it: a failure keeps the folder's
    // entry but does not cut its scan short.
    EXPECT_EQ(SortedFormatted(), (Paths{"cancelled/deep/e.pb", "done/a.pb", "done/b.pb",
                                        "failed/c.pb", "failed/d.pb", "last.pb", "missing.pb"}));
    // Of the seven entries four stay: the unopened file, the folders with a failed or cancelled
    // file, and the folder that does not exist. The "txt" entry leaves, because a scan without
    // matches has nothing left to do.
    EXPECT_EQ(window.RowTexts(),
              (std::vector<std::u16string>{u"missing.pb", u"failed/ *.pb", u"cancelled/ *.pb",
                                           u"absent/ *.pb"}));
    EXPECT_EQ(queue.Entries().size(), 4u);
}

// A folder that cannot be read, or read but not searched, is named in the
// status box and in the final text, and its entry stays.
TEST_F(BatchWorkerTest, UnreadableFolderIsPassedOverAndKeepsEntry) {
    Touch("tree/a.pb");
    Touch("tree/locked/b.pb");
    Touch("locked/c.pb");
    // mkdtemp makes the root accessible to its owner alone. It is opened here so that the
    // unprivileged run is stopped by the two locked folders and not by the root itself.
    fs::permissions(root, fs::perms(0755));
    fs::permissions(root / "locked", fs::perms::none);
    // Read permission without search permission lets the names be listed, but nothing below the
    // folder can be reached. b.pb must therefore not be handed to the formatter.
    fs::permissions(root / "tree/locked", fs::perms(0644));
    AddFolder(u"pb", false, "locked");
    AddFolder(u"pb", true, "tree");
    AddFile("after.pb");
    std::string reason;
    // The callback joins the formatted paths, the remaining rows and the final text with "|", so
    // that one string carries all that is checked.
    std::optional<std::string> seen = testing::RunUnprivileged(
        [&] {
            worker.RunBatch();
            std::u16string text;
            for (const std::string& path : Formatted())
                text += FromUtf8(path) + u"|";
            for (const std::u16string& row : window.RowTexts())
                text += row + u"|";
            return ToUtf8(text + window.StatusText());
        },
        reason);
    // Access is given back before the possible skip, since TearDown could otherwise fail to empty
    // these folders.
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "tree/locked", fs::perms::owner_all);
    if (!seen)
        GTEST_SKIP() << reason;
    // Both folders passed over are called "locked"; the one named last is tree/locked. The
    // readable part of the tree is still formatted, and after.pb shows that the batch goes on.
    EXPECT_EQ(*seen, "tree/a.pb|after.pb|locked/ *.pb|tree/ *.pb|"
                     "Traitement terminé, 2 éléments ignorés ; le dernier :\n"
                     "\"locked\"\nDossier non parcouru : accès refusé.");
}

TEST_F(BatchWorkerTest, PathLongerThanTheSystemAllowsIsNamed) {
    fs::create_directories(root / "deep");
    // A name of 200 characters is acceptable on its own; the path becomes too long only through
    // the nesting of such folders.
    const std::string level(200, 'd');
    ASSERT_NE(testing::BuildTooLongPath(root / "deep", level), "");
    AddFolder(u"pb", true, "deep");
    worker.RunBatch();
    // Done before the checks so that the deep tree is gone whatever they find, and TearDown does
    // not have to deal with it.
    testing::RemoveDeepTree(root / "deep");
    EXPECT_TRUE(formatter.Calls().empty());
    EXPECT_EQ(window.StatusText(), u"Traitement terminé, un élément ignoré :\n\"" +
                                       FromUtf8(level) +
                                       u"\"\nÉlément non traité : son chemin est trop long.");
    EXPECT_EQ(queue.Entries().size(), 1u);
}

TEST_F(BatchWorkerTest, QuitStopsWalkAndScan) {
    for (int i = 0; i < 5; ++i)
        Touch("f" + std::to_string(i) + ".pb");
    AddFolder(u"pb", false);
    AddFile("after.pb");
    formatter.SetHook([this] { flags.QuitRequested = 1; });
    worker.RunBatch();
    // The quit is requested while the first file is being formatted. That file is finished, the
    // other four are not started, and the folder's entry stays because its scan is incomplete.
    // after.pb is never reached, yet the final text and the unlocking still come.
    EXPECT_EQ(formatter.Calls().size(), 1u);
    EXPECT_EQ(queue.Entries().size(), 2u);
    EXPECT_EQ(window.StatusText(), u"Traitement terminé");
    EXPECT_EQ(window.ControlChanges(), AllControls(true));
}

TEST_F(BatchWorkerTest, QuitAfterFileEntryStopsWalk) {
    AddFile("a.pb");
    AddFile("b.pb");
    // Unlike a folder cut short, a file entry is complete once its file is formatted. a.pb
    // therefore leaves the queue although the quit was requested during its own call.
    formatter.SetHook([this] { flags.QuitRequested = 1; });
    worker.RunBatch();
    EXPECT_EQ(Formatted(), Paths{"a.pb"});
    EXPECT_EQ(window.RowTexts(), std::vector<std::u16string>{u"b.pb"});
}

TEST_F(BatchWorkerTest, AutoQuitRequestsQuitAtEnd) {
    flags.AutoQuit = 1;
    AddFile("a.pb");
    worker.RunBatch();
    EXPECT_EQ(flags.QuitRequested, 1);
}

TEST_F(BatchWorkerTest, StartProcessingRunsOneBatchAtATime) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Holds the worker inside its first file until the test releases it, so the checks on a
    // running batch do not depend on timing. The predicate covers a release that comes before the
    // wait, and release stays true, so later files pass straight through.
    formatter.SetHook([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    AddFile("a.pb");
    AddFile("b.pb");
    EXPECT_FALSE(worker.WorkerRunning());
    worker.StartProcessing();
    EXPECT_TRUE(worker.WorkerRunning());
    worker.StartProcessing(); // ignored while the first batch runs
    // One set of changes shows that the second start did nothing. The controls must already be
    // locked when StartProcessing returns, and the unlocking cannot have come yet because the hook
    // still holds the batch.
    EXPECT_EQ(window.ControlChanges(), AllControls(false));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitForWorker(worker));
    EXPECT_EQ(Formatted(), (Paths{"a.pb", "b.pb"}));
    std::vector<FakeWindow::ControlChange> expected = AllControls(false);
    for (const auto& change : AllControls(true))
        expected.push_back(change);
    // The whole history is one locking followed by one unlocking, so the ignored start left no
    // trace later either.
    EXPECT_EQ(window.ControlChanges(), expected);
    EXPECT_EQ(window.StatusText(), u"Traitement terminé");

    // A finished batch lets the next one start.
    AddFile("c.pb");
    // Reuses the same worker after its batch has ended. The formatter keeps its earlier calls, so
    // the expected list grows by c.pb alone.
    worker.StartProcessing();
    ASSERT_TRUE(WaitForWorker(worker));
    EXPECT_EQ(Formatted(), (Paths{"a.pb", "b.pb", "c.pb"}));
    EXPECT_TRUE(queue.Entries().empty());
}

} // namespace
} // namespace alinor
