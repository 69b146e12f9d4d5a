#pragma once
// Every French text of the desktop's run, built from what the engine, the
// file job and the folder walk report: a status text changes here only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/format_text.h"
#include "engine/indentation.h"
#include "engine/safe_replace.h"

namespace alinor {

// What the status box shows of a file job beside its phases: the problem of
// its indentation, and whether the user cancelled the countdown it began.
struct JobProblem {
    IndentProblem Indent;
    bool Cancelled = false;

    bool Any() const { return Indent.Any() || Cancelled; }
};
inline constexpr std::int32_t CountdownSeconds = 30;

// The text of the status box for one state of a file job.
std::u16string ProgressText(std::u16string_view path, float readFraction, float indentFraction,
                            float formatFraction, const JobProblem& problem,
                            std::int32_t elapsedSeconds);

// The text behind the last "/" or "\" of a path: the name of the file alone.
std::u16string_view FilePart(std::u16string_view path);
// The last name of a path in quotes, as the status texts show a file.
std::u16string QuotedName(const std::filesystem::path& path);
// The quoted name of a file and a sentence about it on the line below.
std::u16string AboutFile(std::u16string_view path, std::u16string_view sentence);
// The same of an entry that a folder walk met.
std::u16string AboutEntry(const std::filesystem::path& path, std::u16string_view sentence);

// Why a file is not formatted, without final full stop.
std::u16string RefusalTextFr(RefusalReason reason, TextFormat format);
// The failure of a replacement as a sentence for the status box.
std::u16string ReplaceFailureTextFr(const ReplaceResult& result);
// A refused file as a sentence for the status box.
std::u16string RefusedFileTextFr(RefusalReason reason, TextFormat format);
// The safety check failed; line 0 when the difference is not on a line.
std::u16string CheckFailedTextFr(std::size_t line);
std::u16string_view OutOfMemoryTextFr();

// What the folder walk passes over, and why.
enum class PassedOver { FolderNotListed, EntryNotExamined, LinkOutside };
std::u16string PassedOverTextFr(PassedOver what, int error, std::u16string_view rootName);
std::u16string_view RunNotStartedTextFr();
// The text at the end of a run; lastReason is that of the last file not
// formatted or entry passed over.
std::u16string RunEndTextFr(std::size_t notFormatted, std::size_t passedOver,
                            std::u16string_view lastReason);

} // namespace alinor
