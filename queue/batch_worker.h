#pragma once
// Runs the processing queue on a worker thread: file entries are formatted,
// folder entries scanned for files with a matching extension.

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <utility>

#include "engine/file_extensions.h"
#include "queue/file_job.h"
#include "queue/processing_queue.h"
#include "queue/run_flags.h"
#include "queue/window_operations.h"

namespace alinor {

struct ListingEntry;

// Formats one file; the desktop program passes FormatFile with its context.
using FormatFunction = std::function<FileJobResult(const std::filesystem::path&)>;
// The status message of the file just refused or failed (FileJobContext::Message).
using ReasonFunction = std::function<std::u16string()>;

class BatchWorker {
public:
    BatchWorker(ProcessingQueue& queue, WindowOperations& window, RunFlags& flags,
                FormatFunction format, ReasonFunction reason = {});
    ~BatchWorker(); // waits for a running batch to end
    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;

    // Locks the six controls and starts the batch on a new thread; does
    // nothing while a batch still runs.
    void StartProcessing();
    bool WorkerRunning() const { return running_; }

    // The batch itself, on the calling thread: walks the queue from its first
    // entry, removing each entry that was formatted completely.
    void RunBatch();
    // Formats the matching files of a folder and, when recursive, of its
    // sub-folders. A folder already entered in this scan is not entered again,
    // nor one outside the folder of depth 0 that a link leads to. A folder that
    // cannot be listed, an entry that cannot be examined and a link not
    // followed are named in the status box. Returns whether the scan ran to its
    // end and every matching file was formatted.
    bool ScanFolder(const std::filesystem::path& folder, std::u16string_view extensions,
                    bool recursive, int depth);

private:
    bool ProcessEntry(const QueueEntry& entry);
    bool FormatOne(const std::filesystem::path& file);
    bool EnterFolder(const std::filesystem::path& folder, bool& alreadyEntered);
    bool ScanEntry(const std::filesystem::path& folder, const ListingEntry& entry,
                   std::u16string_view extensions, bool recursive, int depth);
    bool LeadsInside(const std::filesystem::path& path) const;
    // Names what the scan passes over, in the status box and the final text.
    void PassOver(const std::filesystem::path& path, std::u16string_view sentence);
    void SetControlsEnabled(bool enabled);

    ProcessingQueue& queue_;
    WindowOperations& window_;
    RunFlags& flags_;
    FormatFunction format_;
    ReasonFunction reason_;
    std::size_t notFormatted_ = 0; // files refused or failed in this batch
    std::size_t passedOver_ = 0;   // folders, links and entries passed over by scans
    std::u16string lastReason_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::set<std::pair<dev_t, ino_t>> enteredFolders_;
    std::filesystem::path root_; // the folder of depth 0, links resolved
    std::u16string rootName_;    // its quoted name
};

} // namespace alinor
