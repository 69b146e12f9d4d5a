// PreferenceFile: a key-value document read from the input, looked up,
// enumerated, changed and written back, then read again. The input is the
// document, then a key, a text and a second key, separated by 0x1E bytes.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "config/preference_file.h"
#include "config/text_codec.h"
#include "fuzz/fuzz_support.h"

namespace {

using alinor::FromUtf8;
using alinor::PreferenceFile;
using alinor::PreferenceItem;
using alinor::fuzz::Fail;
using alinor::fuzz::WriteFile;
using Kind = PreferenceItem::ItemKind;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only, so "Key" matches "KEY", while bytes beyond ASCII must be equal as they
// stand.
bool SameKey(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// The first entry of the leading section with that key, or -1.
std::ptrdiff_t Find(const std::vector<PreferenceItem>& items, std::string_view key) {
    // Items that are neither entries nor groups are passed over; the first group ends the search,
    // so a key that stands only behind it counts as missing.
    for (std::size_t i = 0; i < items.size() && items[i].Kind != Kind::Group; ++i)
        if (items[i].Kind == Kind::Entry && SameKey(items[i].Key, key))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The expected effect of SetText and SetNumber on the list: the first matching entry is
// overwritten, otherwise a new one is added.
void Set(std::vector<PreferenceItem>& items, const std::string& key, const std::string& value) {
    std::ptrdiff_t at = Find(items, key);
    if (at >= 0) {
        // The spelling changes too: setting "Name" over "name" leaves "Name", and SameItems
        // compares keys exactly.
        items[at].Key = key;
        items[at].Value = value;
        return;
    }
    // A new entry goes in front of the first group, or at the end without one; behind the group
    // Find would not see it.
    std::size_t end = 0;
    while (end < items.size() && items[end].Kind != Kind::Group)
        ++end;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(end), {Kind::Entry, key, value});
}

bool SameItems(const std::vector<PreferenceItem>& a, const std::vector<PreferenceItem>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Kind != b[i].Kind || a[i].Key != b[i].Key || a[i].Value != b[i].Value)
            return false;
    return true;
}

// A key that reads back as itself: one line, no "=", nothing that starts a
// comment or a group, no blanks at its ends.
std::string AsKey(std::string_view raw) {
    std::string key;
    // These characters go before the trimming, since dropping them can bare a blank: "= a" becomes
    // " a" and then "a". The first character is tested last, so " ;x" ends as "k;x". An empty key
    // stays empty.
    for (char c : raw)
        if (c != '\r' && c != '\n' && c != '=')
            key += c;
    key = std::string(Trim(key));
    if (!key.empty() && (key.front() == ';' || key.front() == '['))
        key.insert(0, "k");
    return key;
}

// A value that reads back as itself: one line, no blanks in front.
std::string AsValue(std::string_view raw) {
    std::string value;
    for (char c : raw)
        if (c != '\r' && c != '\n')
            value += c;
    // Blanks at the end stay in the value, which is why comparisons with GetText trim the expected
    // text.
    std::size_t start = 0;
    while (start < value.size() && IsBlank(value[start]))
        ++start;
    return value.substr(start);
}

// A decimal that GetNumber reads exactly, or nothing.
bool SmallDecimal(std::string_view text, std::int32_t& number) {
    text = Trim(text);
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    // Nine digits at most, so stoi cannot overflow: 999999999 fits in 32 bits. Only one sign is
    // taken off, so "+-5" is rejected here, while " -007 " gives -7. On false, number is left
    // untouched.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    number = std::stoi(std::string(text));
    number = negative ? -number : number;
    return true;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::string bytes;
    if (!alinor::ReadWholeFile(path, bytes))
        Fail("cannot read the scratch file");
    return bytes;
}

// The written form must start with the mark and an empty line, and read back
// as the items that were written.
void CheckWritten(const std::filesystem::path& path, const std::vector<PreferenceItem>& items) {
    std::string bytes = ReadFile(path);
    if (!bytes.starts_with("\xEF\xBB\xBF\r\n"))
        Fail("the written document does not start with its mark and an empty line");
    // The lists built from nothing hold entries only, so the leading empty line must not come back
    // as an item of its own.
    if (!SameItems(alinor::ParsePreferenceText(bytes), items))
        Fail("the written document reads back differently");
}

void CheckLookUps(const PreferenceFile& file, const std::vector<PreferenceItem>& items) {
    // Find scans from the front for each entry, so the cap of 64 keeps long documents from costing
    // quadratic time.
    std::size_t checked = 0;
    for (std::size_t i = 0; i < items.size() && items[i].Kind != Kind::Group && checked < 64; ++i) {
        if (items[i].Kind != Kind::Entry)
            continue;
        ++checked;
        // Never -1, because items[i] itself lies in the leading section and matches. With "a=1"
        // before "A=2", both look-ups must give 1.
        const PreferenceItem& first = items[Find(items, items[i].Key)];
        std::u16string key = FromUtf8(items[i].Key);
        // With an empty default, a key that was not found would look like an entry with an empty
        // value.
        if (file.GetText(key, u"\x01") != FromUtf8(Trim(first.Value)))
            Fail("GetText does not give the first matching entry");
        std::int32_t number = 0;
        // GetNumber runs on every value looked up, but its result is compared only where
        // SmallDecimal knows the answer.
        std::int32_t got = file.GetNumber(key, 0x7eadbeef);
        if (SmallDecimal(first.Value, number) && got != number)
            Fail("GetNumber misreads a decimal");
    }
}

void CheckEnumeration(PreferenceFile& file, const std::vector<PreferenceItem>& items) {
    if (!file.RewindEntries())
        Fail("RewindEntries fails on an open document");
    for (const PreferenceItem& item : items) {
        if (item.Kind == Kind::Group)
            break;
        if (item.Kind != Kind::Entry)
            continue;
        // NextEntry has to come first, as it moves to the entry that EntryKey and EntryValue then
        // read. Unlike look-ups, the enumeration must give duplicate keys too, each with its own
        // value.
        if (!file.NextEntry() || file.EntryKey() != FromUtf8(item.Key) ||
            file.EntryValue() != FromUtf8(Trim(item.Value)))
            Fail("the enumeration differs from the entries of the leading section");
    }
    if (file.NextEntry())
        Fail("the enumeration goes on past the leading section");
}

std::vector<std::string_view> Split(std::string_view input) {
    std::vector<std::string_view> parts;
    // At most three cuts, so further 0x1E bytes stay in the last part. Missing parts become empty
    // views: "a", 0x1E, "b" gives "a", "b", "", "". The views point into input and own nothing.
    while (parts.size() < 3) {
        std::size_t at = input.find('\x1e');
        if (at == input.npos)
            break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    parts.push_back(input);
    parts.resize(4);
    return parts;
}

} // namespace

// Keeps a plain list of items beside the PreferenceFile, makes the same changes to both, and
// compares look-ups and written files with the list. Only the last block, which sets raw text, has
// no list to compare with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    alinor::fuzz::WithinBudget(data, size, [&] {
        std::vector<std::string_view> parts =
            Split(std::string_view(reinterpret_cast<const char*>(data), size));
        // The number to store depends on every input byte, so a repeated input stores the same
        // one; the cast makes the upper half of the range negative.
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        const std::string key = AsKey(parts[1]);
        const std::string value = AsValue(parts[2]);
        const std::string numberKey = AsKey(parts[3]);
        const auto number = static_cast<std::int32_t>(hash);

        std::vector<PreferenceItem> items = alinor::ParsePreferenceText(parts[0]);
        std::filesystem::path path = alinor::fuzz::ScratchFolder() / "document.ini";
        // Written anew in each run: WithinBudget may call this lambda twice, and the changes below
        // alter the file.
        WriteFile(path, parts[0]);
        {
            PreferenceFile file;
            if (!file.Open(path))
                Fail("Open fails on an existing file");
            if (!SameItems(file.Items(), items))
                Fail("Open and ParsePreferenceText disagree");
            CheckLookUps(file, items);
            CheckEnumeration(file, items);
            if (file.GetText(u"\x02never", u"dflt") != u"dflt" ||
                file.GetNumber(u"\x02never", -7) != -7)
                Fail("a missing key does not give the default");
            // Nothing was set since Open, so closing must leave the bytes alone, even where the
            // input lacks the mark that a written document starts with.
            file.Close();
            if (ReadFile(path) != parts[0])
                Fail("an unchanged document was written back");
            if (!file.Open(path))
                Fail("Open fails on an existing file");
            file.SetText(FromUtf8(key), FromUtf8(value));
            Set(items, key, value);
            // Checked before SetNumber, because both keys may be the same: with "a" and "A" the
            // number replaces this text and one entry remains.
            if (file.GetText(FromUtf8(key), u"\x01") != FromUtf8(Trim(value)))
                Fail("GetText does not give the text just set");
            file.SetNumber(FromUtf8(numberKey), number);
            Set(items, numberKey, std::to_string(number));
            if (file.GetNumber(FromUtf8(numberKey), 0) != number)
                Fail("GetNumber does not give the number just set");
            CheckLookUps(file, items);
        }
        // No Close was called after the changes, so the file must be complete once the object is
        // destroyed.
        CheckWritten(path, items);

        // A new document, and one whose file did not exist when it was opened.
        std::vector<PreferenceItem> fresh;
        Set(fresh, key, value);
        Set(fresh, numberKey, std::to_string(number));
        for (bool create : {true, false}) {
            std::filesystem::path other = alinor::fuzz::ScratchFolder() / "other.ini";
            // The second round would otherwise find the file that the first one wrote.
            std::filesystem::remove(other);
            {
                PreferenceFile file;
                // Open must report false in both rounds. Without Create, the changes alone must
                // still bring the file into being.
                if (file.Open(other) == true || (create && !file.Create(other)))
                    Fail("Open or Create misreport");
                file.SetText(FromUtf8(key), FromUtf8(value));
                file.SetNumber(FromUtf8(numberKey), number);
            }
            CheckWritten(other, fresh);
        }

        // Whatever the key and text, setting them must not break the document.
        {
            PreferenceFile file;
            if (!file.Open(path))
                Fail("Open fails on an existing file");
            // The raw parts may hold line ends, "=" or a leading "[", which AsKey and AsValue keep
            // out above; here the file only has to stay readable and parse.
            file.SetText(FromUtf8(parts[1]), FromUtf8(parts[2]));
        }
        return alinor::ParsePreferenceText(ReadFile(path)).size();
    });
    return 0;
}
