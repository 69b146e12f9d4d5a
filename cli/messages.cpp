/*
 * Turns refusal reasons and failed replacements into English message fragments, in lower case and
 * without a final full stop. Each status is mapped by a switch, and details known only at run
 * time, such as the system's error text or the name of a leftover backup, are appended to the
 * fixed wording.
 */
#include "cli/messages.h"

#include <cstring>

namespace alinor::cli {
namespace {

std::string_view FormatNameEn(TextFormat format) {
    switch (format) {
    case TextFormat::Utf16Be:
        return "UTF-16 big-endian";
    case TextFormat::Utf32Le:
        return "UTF-32 little-endian";
    case TextFormat::Utf32Be:
        return "UTF-32 big-endian";
    // Reads as "this encoding is not supported" in the one sentence that uses the name.
    default:
        return "this";
    }
}

} // namespace

// The format matters for the Encoding reason alone. None gives an empty string, as does a value
// outside the enumeration, which falls through to the end.
std::string RefusalTextEn(RefusalReason reason, TextFormat format) {
    switch (reason) {
    case RefusalReason::None:
        return {};
    case RefusalReason::Encoding:
        return std::string(FormatNameEn(format)) + " encoding is not supported";
    case RefusalReason::NulUnit:
        return "it contains a NUL character";
    case RefusalReason::OddTrailingByte:
        return "it ends with a stray byte";
    case RefusalReason::IndentTooDeep:
        return "the indentation is too deep to be written";
    case RefusalReason::MarkAtStart:
        return "without its indentation it would begin like a byte-order mark";
    case RefusalReason::CheckFailed:
        return "the formatted text differs from the source in more than spacing";
    case RefusalReason::LineTooLong:
        return "a line is longer than 16777216 characters";
    }
    return {};
}

namespace {

std::string FailureTextEn(const ReplaceResult& result) {
    // Carries its own ": " so that it can be appended unconditionally: with Error 0 it is empty
    // and the sentence ends there, with EACCES "cannot write the file" gains the system's text for
    // that error.
    std::string cause = result.Error != 0 ? std::string(": ") + std::strerror(result.Error) : "";
    switch (result.Status) {
    case ReplaceStatus::Replaced:
        return "replaced";
    case ReplaceStatus::SourceMissing:
        return "cannot read the file again" + cause;
    case ReplaceStatus::NotRegularFile:
        return "not a regular file";
    case ReplaceStatus::ReadOnlySource:
        return "the file is read-only";
    case ReplaceStatus::NotWritable:
        return "cannot write the file" + cause;
    case ReplaceStatus::HardLinked:
        return "it has more than one hard link: replacing it would split its names";
    case ReplaceStatus::SourceChanged:
        return "changed while it was formatted";
    case ReplaceStatus::OutOfMemory:
        return "out of memory";
    case ReplaceStatus::Interrupted:
        return "interrupted";
    case ReplaceStatus::TempFailed:
        return "cannot write the temporary file" + cause;
    case ReplaceStatus::BackupIsFolder:
        return "a folder bears the name of the backup (.bak)";
    case ReplaceStatus::BackupFailed:
        return "cannot make the backup (.bak)" + cause;
    case ReplaceStatus::RenameFailed:
        return "cannot rename the formatted text to the file's name" + cause;
    // Here BackupLeftover names the original file, not an older backup, and the new text is
    // already in place.
    case ReplaceStatus::BackupNotPlaced:
        return "formatted, but the original stayed under the name " +
               result.BackupLeftover.native() + cause;
    }
    return "unknown failure";
}

} // namespace

std::string ReplaceFailureTextEn(const ReplaceResult& result) {
    std::string text = FailureTextEn(result);
    // BackupNotPlaced is left out because its text already contains this name, and would otherwise
    // call the original an older backup. Any other status with a leftover gets the addition after
    // its own message, including after the system's error text.
    if (!result.BackupLeftover.empty() && result.Status != ReplaceStatus::BackupNotPlaced)
        text += "; the older backup stayed under the name " + result.BackupLeftover.native();
    return text;
}

} // namespace alinor::cli
