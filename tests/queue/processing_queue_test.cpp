/*
 * Checks the queue whose entries are mirrored as rows in a window. The fixture tests add, remove
 * and walk entries, then compare both the entries and the fake window's rows with what is
 * expected. Adding moves the cursor to the new entry, so a walk from the start needs RewindQueue
 * first.
 */
#include "queue/processing_queue.h"

#include <gtest/gtest.h>

#include "support/fake_window.h"

namespace alinor {
namespace {

using testing::FakeWindow;

QueueEntry FileEntry(const std::u16string& file) {
    return {file, u"", u"", false};
}

class ProcessingQueueTest : public ::testing::Test {
protected:
    void AddFiles(std::initializer_list<std::u16string> files) {
        for (const std::u16string& file : files)
            queue.AddQueueEntry(file, u"", u"", false);
    }

    std::vector<std::u16string> Files() const {
        std::vector<std::u16string> files;
        for (const QueueEntry& entry : queue.Entries())
            files.push_back(entry.File);
        return files;
    }

    std::u16string NextFile() {
        std::optional<QueueEntry> entry = queue.NextQueueEntry();
        return entry ? entry->File : u"<none>";
    }

    // Rows must show the entries one for one.
    void ExpectRowsInStep() const {
        // The expected texts come from QueueRowText itself, so this checks the number and order of
        // rows; the wording is checked in the row text test.
        std::vector<std::u16string> texts;
        for (const QueueEntry& entry : queue.Entries())
            texts.push_back(QueueRowText(entry));
        EXPECT_EQ(window.RowTexts(), texts);
    }

    // Must stay before queue: members are built in order of declaration, and queue is built from
    // window.
    FakeWindow window;
    ProcessingQueue queue{window};
};

struct RowTextCase {
    QueueEntry Entry;
    std::u16string Text;
};

TEST(QueueRowTextTest, ShowsFileNameOrFolderNameWithPatterns) {
    // The last separator of either kind ends the folder part, so "mixed\part/é.pb" gives "é.pb". A
    // root folder stays "/", and the empty piece after the semicolon in "pb;" still gives a
    // pattern, "*.".
    const RowTextCase cases[] = {
        {FileEntry(u"/home/u/Jeu/main.pbi"), u"main.pbi"},
        {FileEntry(u"C:\\Projets\\Jeu\\main.pbi"), u"main.pbi"},
        {FileEntry(u"x.pb"), u"x.pb"},
        {FileEntry(u"/home/u/mixed\\part/é.pb"), u"é.pb"},
        {{u"", u"/home/u/Jeu/", u"pb;pbi", true}, u"Jeu/ *.pb; *.pbi"},
        {{u"", u"/home/u/Jeu/", u"pb;pbi;txt", false}, u"Jeu/ *.pb; *.pbi; *.txt"},
        {{u"", u"/", u"pb", false}, u"/ *.pb"},
        {{u"", u"src/", u"pb", false}, u"src/ *.pb"},
        {{u"", u"/home/", u"pb;", false}, u"home/ *.pb; *."},
    };
    for (const RowTextCase& c : cases)
        EXPECT_EQ(QueueRowText(c.Entry), c.Text);
}

TEST_F(ProcessingQueueTest, AddIgnoresFolderWithoutFolderOrExtensions) {
    // With an empty file name the entry is a folder, which needs both a folder and extensions. A
    // rejected add leaves entries, rows and cursor untouched.
    queue.AddQueueEntry(u"", u"/src", u"", false);
    queue.AddQueueEntry(u"", u"", u"pb", true);
    EXPECT_TRUE(queue.Entries().empty());
    EXPECT_EQ(window.RowCount(), 0);
    EXPECT_FALSE(queue.Cursor());
}

TEST_F(ProcessingQueueTest, AddFolderAppendsSeparatorAndFolderRow) {
    // "/home/src" gains a separator while "/home/lib/" does not get a second one, and "PB" keeps
    // its case.
    queue.AddQueueEntry(u"", u"/home/src", u"pb;pbi", true);
    queue.AddQueueEntry(u"", u"/home/lib/", u"PB", false);
    ASSERT_EQ(queue.Entries().size(), 2u);
    EXPECT_EQ(queue.Entries()[0], (QueueEntry{u"", u"/home/src/", u"pb;pbi", true}));
    EXPECT_EQ(queue.Entries()[1], (QueueEntry{u"", u"/home/lib/", u"PB", false}));
    std::vector<FakeWindow::Row> rows = window.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Text, u"src/ *.pb; *.pbi");
    EXPECT_EQ(rows[0].Icon, RowIcon::Folder);
    EXPECT_EQ(rows[1].Text, u"lib/ *.PB");
}

TEST_F(ProcessingQueueTest, AddKeepsDuplicatesAndMakesNewEntryCurrent) {
    AddFiles({u"/a/x.pb", u"/a/x.pb"});
    EXPECT_EQ(Files(), (std::vector<std::u16string>{u"/a/x.pb", u"/a/x.pb"}));
    EXPECT_EQ(window.Rows().at(1).Icon, RowIcon::File);
    // The cursor is an index from 0, so the second of two entries is 1.
    EXPECT_EQ(queue.Cursor(), 1u);
    ExpectRowsInStep();
}

TEST_F(ProcessingQueueTest, RemoveSelectedEntriesKeepsOthersInOrder) {
    AddFiles({u"/0.pb", u"/1.pb", u"/2.pb", u"/3.pb", u"/4.pb"});
    // The gap matters: removing 1, 2 and 4 must leave 0 and 3, although each removal shifts the
    // later indexes.
    window.SelectRows({1, 2, 4});
    queue.RemoveSelectedEntries();
    EXPECT_EQ(Files(), (std::vector<std::u16string>{u"/0.pb", u"/3.pb"}));
    ExpectRowsInStep();

    window.SelectRows({0, 1});
    queue.RemoveSelectedEntries();
    EXPECT_TRUE(queue.Entries().empty());
    EXPECT_EQ(window.RowCount(), 0);
}

TEST_F(ProcessingQueueTest, RemoveCurrentEntryWithoutCursorRemovesNothing) {
    AddFiles({u"/a.pb", u"/b.pb"});
    // Adding left the cursor on "/b.pb"; without the rewind that entry would be removed.
    queue.RewindQueue();
    queue.RemoveCurrentEntry();
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(window.RowCount(), 2);
}

TEST_F(ProcessingQueueTest, WalkContinuesAfterRemovedEntry) {
    AddFiles({u"/a.pb", u"/b.pb", u"/c.pb", u"/d.pb"});
    queue.RewindQueue();
    EXPECT_EQ(NextFile(), u"/a.pb");
    queue.RemoveCurrentEntry();
    EXPECT_FALSE(queue.Cursor());
    EXPECT_EQ(NextFile(), u"/b.pb");
    EXPECT_EQ(NextFile(), u"/c.pb");
    // The queue is now b, c, d with the cursor at 1. Removing c steps the cursor back to 0, so the
    // next step lands on d at index 1 instead of skipping it.
    queue.RemoveCurrentEntry();
    EXPECT_EQ(queue.Cursor(), 0u);
    EXPECT_EQ(NextFile(), u"/d.pb");
    EXPECT_EQ(Files(), (std::vector<std::u16string>{u"/b.pb", u"/d.pb"}));
    ExpectRowsInStep();
}

TEST_F(ProcessingQueueTest, NextAtEndReturnsNoneAndKeepsCursor) {
    EXPECT_FALSE(queue.NextQueueEntry());
    queue.RewindQueue();
    EXPECT_FALSE(queue.NextQueueEntry());
    EXPECT_FALSE(queue.Cursor());

    AddFiles({u"/a.pb", u"/b.pb"});
    // The cursor already stands on the last entry. It stays there when the walk finds nothing
    // more, so the removal below still takes "/b.pb".
    EXPECT_FALSE(queue.NextQueueEntry());
    EXPECT_EQ(queue.Cursor(), 1u);
    queue.RemoveCurrentEntry();
    EXPECT_EQ(Files(), (std::vector<std::u16string>{u"/a.pb"}));
    ExpectRowsInStep();
}

} // namespace
} // namespace alinor
