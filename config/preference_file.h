#pragma once
// Key-value documents ("key = value" lines) read whole, looked up by key and
// written back when a value was set.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace alinor {

struct PreferenceItem {
    enum class ItemKind { Group, Comment, Entry };
    ItemKind Kind = ItemKind::Entry;
    std::string Key;   // UTF-8; the group name or the comment text for those kinds
    std::string Value; // UTF-8; entries only
};

// Splits a file's bytes into items by the reading rules.
std::vector<PreferenceItem> ParsePreferenceText(std::string_view bytes);

// One document. Open and Create first close what the object held.
class PreferenceFile {
public:
    PreferenceFile() = default;
    ~PreferenceFile(); // Close
    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;

    bool Open(const std::filesystem::path& path);
    bool Create(const std::filesystem::path& path);
    void Close();

    std::u16string GetText(std::u16string_view key, std::u16string_view defaultText) const;
    std::int32_t GetNumber(std::u16string_view key, std::int32_t defaultNumber) const;
    void SetText(std::u16string_view key, std::u16string_view text);
    void SetNumber(std::u16string_view key, std::int32_t number);

    bool RewindEntries();
    bool NextEntry();
    std::u16string EntryKey() const;
    std::u16string EntryValue() const;

    const std::vector<PreferenceItem>& Items() const { return items_; }

private:
    // implementation state: open file, remembered path, read-only and
    // modified marks, enumeration cursor
    std::vector<PreferenceItem> items_;
    int fd_ = -1;
    bool open_ = false;
    bool readOnly_ = false;
    bool modified_ = false;
    std::filesystem::path rememberedPath_;
    bool hasRememberedPath_ = false;
    std::ptrdiff_t cursor_ = -1; // -1: before the first item
};

} // namespace alinor
