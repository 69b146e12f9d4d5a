/*
 * Turns the bytes of a key-value document into a flat list of items and back, and lets a
 * PreferenceFile look up, change and enumerate that list. Open reads the whole file into items_
 * and keeps the descriptor; getters and setters then work on items_ alone, and changes reach the
 * disk only in Close, which the destructor also calls. Lookup, insertion and enumeration stop at
 * the first group header, so entries below it are kept but not reachable by key. Items hold UTF-8,
 * converted to and from UTF-16 in the public methods.
 */
#include "config/preference_file.h"

#include "config/file_bytes.h"
#include "config/lower_case.h"
#include "config/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace alinor {

namespace {

using ItemKind = PreferenceItem::ItemKind;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

// Each byte is its own code point, so 0xE9 becomes the two bytes 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// Only a leading byte order mark makes the text UTF-8; without it every byte is read as one
// Latin-1 character.
std::string DocumentText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    return Latin1ToUtf8(bytes);
}

// Drops just the one space that SerializeItems puts after ";", so deeper indentation survives a
// round trip.
PreferenceItem ParseComment(std::string_view rest) {
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return {ItemKind::Comment, std::string(rest), {}};
}

// Text after "]" is dropped; without a "]" the whole rest of the line is the name.
PreferenceItem ParseGroup(std::string_view rest) {
    return {ItemKind::Group, std::string(rest.substr(0, rest.find(']'))), {}};
}

// The first "=" splits, so "a = b=c" gives key "a" and value "b=c". A line without one becomes a
// key with an empty value. Blanks after the value stay in the item and are trimmed on reading.
PreferenceItem ParseEntry(std::string_view line) {
    std::size_t equals = line.find('=');
    std::string_view key = TrimTrailingBlanks(line.substr(0, equals));
    std::string_view value;
    if (equals != std::string_view::npos)
        value = TrimLeadingBlanks(line.substr(equals + 1));
    return {ItemKind::Entry, std::string(key), std::string(value)};
}

// Leading blanks go first, so an indented ";" or "[" still counts. Blank lines give no item and
// are therefore not written back.
std::optional<PreferenceItem> ParseLine(std::string_view line) {
    line = TrimLeadingBlanks(line);
    if (line.empty())
        return std::nullopt;
    if (line.front() == ';')
        return ParseComment(line.substr(1));
    if (line.front() == '[')
        return ParseGroup(line.substr(1));
    return ParseEntry(line);
}

// Case is ignored for ASCII letters only; all other bytes must be equal.
bool KeysMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Index of the first matching entry of the leading section, or -1.
std::ptrdiff_t FindEntry(const std::vector<PreferenceItem>& items, std::string_view key) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].Kind == ItemKind::Group)
            break;
        if (items[i].Kind == ItemKind::Entry && KeysMatch(items[i].Key, key))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// Where a new entry must go for FindEntry to reach it: before the first group, or at the end when
// there is none.
std::size_t EndOfLeadingSection(const std::vector<PreferenceItem>& items) {
    std::size_t i = 0;
    while (i < items.size() && items[i].Kind != ItemKind::Group)
        ++i;
    return i;
}

// Decimal with optional sign; saturates at the bounds of 32 bits.
std::int32_t ParseDecimal(std::string_view text) {
    // The magnitude of the lowest 32-bit value, one more than the highest. Capping at it after
    // each digit keeps the 64-bit product from overflowing, however many digits follow.
    constexpr std::int64_t Limit = 2147483648LL;
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), Limit);
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    // "2147483648" becomes 2147483647 here, while "-2147483648" was returned exactly above.
    return static_cast<std::int32_t>(std::min(magnitude, Limit - 1));
}

// The leading mark makes DocumentText read the result as UTF-8 next time; the empty line after it
// yields no item.
std::string SerializeItems(const std::vector<PreferenceItem>& items) {
    std::string out = "\xEF\xBB\xBF\r\n";
    for (const PreferenceItem& item : items) {
        switch (item.Kind) {
        case ItemKind::Group:
            out += "[" + item.Key + "]";
            break;
        case ItemKind::Comment:
            out += "; " + item.Key;
            break;
        case ItemKind::Entry:
            out += item.Key + " = " + item.Value;
            break;
        }
        out += "\r\n";
    }
    return out;
}

// The whole file becomes bytes.
bool Rewrite(int fd, std::string_view bytes) {
    int error = 0;
    // The cut comes last: it removes the old tail when the new text is shorter, and is skipped
    // when a write fails.
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes, error) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

} // namespace

std::vector<PreferenceItem> ParsePreferenceText(std::string_view bytes) {
    std::string text = DocumentText(bytes);
    // The views point into text, which must outlive the loop; the items hold copies.
    std::string_view rest = text;
    std::vector<PreferenceItem> items;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsLineEnd(rest[end]))
            ++end;
        if (std::optional<PreferenceItem> item = ParseLine(rest.substr(0, end)))
            items.push_back(std::move(*item));
        // Takes a whole run of line ends, so CR, LF and CR LF need no telling apart.
        while (end < rest.size() && IsLineEnd(rest[end]))
            ++end;
        rest.remove_prefix(end);
    }
    return items;
}

PreferenceFile::~PreferenceFile() {
    Close();
}

// After a failure the object is empty but usable: getters give their defaults, and a value set
// later makes Close open or create the file at the remembered path.
bool PreferenceFile::Open(const std::filesystem::path& path) {
    Close();
    open_ = true;
    // O_NONBLOCK and the regular-file test: a named pipe or a device never
    // makes the open or the reading wait or run without end.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Without share modes the two read-only attempts are one and the same.
    readOnly_ = fd_ < 0;
    if (fd_ < 0)
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    std::string bytes;
    int readError = 0;
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) &&
        ReadToEnd(fd_, bytes, readError)) {
        items_ = ParsePreferenceText(bytes);
        return true;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The failed first attempt had set this mark, which would keep Close from writing to the
    // remembered path.
    readOnly_ = false;
    rememberedPath_ = path;
    hasRememberedPath_ = true;
    return false;
}

// Empties an existing file at once. A failure remembers no path, so Close then has nowhere to
// write.
bool PreferenceFile::Create(const std::filesystem::path& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    open_ = fd_ >= 0;
    return open_;
}

void PreferenceFile::Close() {
    if (modified_ && !readOnly_) {
        // Reached after a failed Open followed by a change.
        if (fd_ < 0 && hasRememberedPath_)
            fd_ = ::open(rememberedPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            Rewrite(fd_, SerializeItems(items_));
    }
    if (fd_ >= 0)
        ::close(fd_);
    // The full reset lets the object be reused and makes a second Close, such as the destructor's,
    // do nothing.
    items_.clear();
    fd_ = -1;
    open_ = false;
    readOnly_ = false;
    modified_ = false;
    rememberedPath_.clear();
    hasRememberedPath_ = false;
    cursor_ = -1;
}

// The default stands in for a missing key only; an empty value is returned as empty text.
std::u16string PreferenceFile::GetText(std::u16string_view key,
                                       std::u16string_view defaultText) const {
    std::ptrdiff_t index = FindEntry(items_, ToUtf8(key));
    if (index < 0)
        return std::u16string(defaultText);
    return FromUtf8(TrimBlanks(items_[index].Value));
}

// A value that does not start with a number gives 0, not the default.
std::int32_t PreferenceFile::GetNumber(std::u16string_view key, std::int32_t defaultNumber) const {
    std::ptrdiff_t index = FindEntry(items_, ToUtf8(key));
    if (index < 0)
        return defaultNumber;
    return ParseDecimal(items_[index].Value);
}

void PreferenceFile::SetText(std::u16string_view key, std::u16string_view text) {
    std::string utf8Key = ToUtf8(key);
    std::ptrdiff_t index = FindEntry(items_, utf8Key);
    if (index >= 0) {
        // The entry keeps its place but takes the new spelling of the key.
        items_[index].Key = std::move(utf8Key);
        items_[index].Value = ToUtf8(text);
    } else {
        // The insertion point lies behind any entry the cursor can stand on, so a running
        // enumeration keeps its position.
        auto at = items_.begin() + static_cast<std::ptrdiff_t>(EndOfLeadingSection(items_));
        items_.insert(at, {ItemKind::Entry, std::move(utf8Key), ToUtf8(text)});
    }
    modified_ = true;
}

void PreferenceFile::SetNumber(std::u16string_view key, std::int32_t number) {
    std::string digits = std::to_string(number);
    SetText(key, std::u16string(digits.begin(), digits.end()));
}

// Also true after a failed Open, where the enumeration is simply empty until something is set.
bool PreferenceFile::RewindEntries() {
    cursor_ = -1;
    return fd_ >= 0 || hasRememberedPath_;
}

// At the end the cursor stays on the last entry, so EntryKey and EntryValue still give that one
// after a false.
bool PreferenceFile::NextEntry() {
    for (std::size_t i = static_cast<std::size_t>(cursor_ + 1); i < items_.size(); ++i) {
        if (items_[i].Kind == ItemKind::Group)
            return false;
        if (items_[i].Kind == ItemKind::Entry) {
            cursor_ = static_cast<std::ptrdiff_t>(i);
            return true;
        }
    }
    return false;
}

std::u16string PreferenceFile::EntryKey() const {
    if (cursor_ < 0)
        return {};
    return FromUtf8(items_[cursor_].Key);
}

std::u16string PreferenceFile::EntryValue() const {
    if (cursor_ < 0)
        return {};
    return FromUtf8(TrimBlanks(items_[cursor_].Value));
}

} // namespace alinor
