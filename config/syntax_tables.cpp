/*
 * Fills a SyntaxTables from the configuration files of one folder. Word lists pass through
 * ParseWordList and become sorted, lower-cased words; the other files pass through the
 * preference-file parser and become directive or indent entries. LoadSyntaxTables writes the
 * built-in text where a file is missing and then reads it from disk, while ReadSyntaxTables leaves
 * the folder alone and either uses the built-in text from memory or reports the file as missing.
 * Both stop at the first failure, and tables stored before it stay filled.
 */
#include "config/syntax_tables.h"

#include "config/file_bytes.h"
#include "config/lower_case.h"
#include "config/preference_file.h"
#include "config/text_codec.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace alinor {

std::string_view BuiltinConfigFile(std::string_view baseName);

namespace {

using KeyValues = std::vector<std::pair<std::u16string, std::u16string>>;

constexpr ConfigFile AllConfigFiles[] = {ConfigFile::Keywords,    ConfigFile::Operators,
                                         ConfigFile::Variables,   ConfigFile::Compiler,
                                         ConfigFile::IndentAfter, ConfigFile::IndentBefore};

std::string_view FileName(ConfigFile file) {
    // The enum value is the index, so the names must stand in the order of the enumerators.
    return ConfigFileNames[static_cast<int>(file)];
}

bool IsWordList(ConfigFile file) {
    return file == ConfigFile::Keywords || file == ConfigFile::Operators ||
           file == ConfigFile::Variables;
}

// A unit in this range counts only when no high surrogate precedes it. After one it is the second
// half of a real character, as in U+10080, which is D800 DC80.
bool IsLoneMalformedByte(std::u16string_view line, std::size_t i) {
    char16_t unit = line[i];
    if (unit < 0xDC80 || unit > 0xDCFF)
        return false;
    return i == 0 || line[i - 1] < 0xD800 || line[i - 1] > 0xDBFF;
}

std::u16string DecodeWordLine(std::string_view bytes) {
    std::u16string line = DecodeUtf8(bytes);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The replacement lies above 0xDBFF, so the next unit of a run is still seen as lone.
        if (IsLoneMalformedByte(line, i))
            line[i] = u'\uFFFD';
    }
    return line;
}

// Spaces only: a tab at either end of a word-list line stays part of the word.
std::u16string_view TrimSpaces(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

// Trims the same characters as PreferenceFile::EntryValue, so built-in text and files on disk give
// equal values.
std::u16string_view TrimBlanks(std::u16string_view text) {
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lines end at LF, CR, CR LF or NUL.
std::vector<std::string_view> SplitWordListLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '\n' && c != '\r' && c != '\0')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // The last piece is added even when empty, so empty input gives one empty line, which
    // ParseWordList drops.
    lines.push_back(bytes.substr(start));
    return lines;
}

// Zero padding makes text order follow number order for lengths up to 9999: 7 gives "0007" and 12
// gives "0012", whereas a bare "7" would sort above "12".
std::u16string SortPrefix(std::size_t length) {
    std::string digits = std::to_string(length);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return std::u16string(digits.begin(), digits.begin() + 4);
}

// Case does not matter. Any other value, an empty one included, gives None, and MakeDirectives
// still stores that entry.
DirectiveKind KindOf(std::u16string_view value) {
    std::u16string lower = LowerCase(value);
    if (lower == u"start")
        return DirectiveKind::Start;
    if (lower == u"middle")
        return DirectiveKind::Middle;
    if (lower == u"end")
        return DirectiveKind::End;
    return DirectiveKind::None;
}

IndentEntry MakeIndentEntry(std::u16string_view key, std::u16string_view value) {
    IndentEntry entry{LowerCase(key), false, ParseDelta(value)};
    // One closing "(" is a mark and not part of the keyword: key "If(" with value "+1" gives "if",
    // NeedsParen set and a delta of 1.
    if (!entry.Keyword.empty() && entry.Keyword.back() == u'(') {
        entry.Keyword.pop_back();
        entry.NeedsParen = true;
    }
    return entry;
}

std::vector<DirectiveEntry> MakeDirectives(const KeyValues& entries) {
    std::vector<DirectiveEntry> table;
    for (const auto& [key, value] : entries)
        table.push_back({LowerCase(key), KindOf(value)});
    return table;
}

std::vector<IndentEntry> MakeIndents(const KeyValues& entries) {
    std::vector<IndentEntry> table;
    for (const auto& [key, value] : entries)
        table.push_back(MakeIndentEntry(key, value));
    return table;
}

// The entries of the leading section, values trimmed, as the enumeration gives them.
KeyValues KeyValuesOfItems(const std::vector<PreferenceItem>& items) {
    KeyValues entries;
    for (const PreferenceItem& item : items) {
        if (item.Kind == PreferenceItem::ItemKind::Group)
            break;
        // TrimBlanks returns a view into a temporary string, which lives until the end of the
        // statement; by then emplace_back has copied it.
        if (item.Kind == PreferenceItem::ItemKind::Entry)
            entries.emplace_back(FromUtf8(item.Key), TrimBlanks(FromUtf8(item.Value)));
    }
    return entries;
}

// Has to agree with KeyValuesOfItems, so that a table does not depend on whether its text came
// from disk or from the program.
KeyValues KeyValuesOfDocument(PreferenceFile& document) {
    KeyValues entries;
    if (!document.RewindEntries())
        return entries;
    while (document.NextEntry())
        entries.emplace_back(document.EntryKey(), document.EntryValue());
    return entries;
}

// Whatever is not Keywords or Operators lands in IndicatorTable, so callers test IsWordList first.
std::vector<std::u16string>& WordTable(SyntaxTables& tables, ConfigFile file) {
    if (file == ConfigFile::Keywords)
        return tables.KeywordTable;
    if (file == ConfigFile::Operators)
        return tables.OperatorTable;
    return tables.IndicatorTable;
}

// Likewise the last branch takes every other kind, and word lists must not get here.
void StoreKeyValues(ConfigFile file, const KeyValues& entries, SyntaxTables& tables) {
    if (file == ConfigFile::Compiler)
        tables.DirectiveTable = MakeDirectives(entries);
    else if (file == ConfigFile::IndentAfter)
        tables.IndentAfterTable = MakeIndents(entries);
    else
        tables.IndentBeforeTable = MakeIndents(entries);
}

void StoreBuiltin(ConfigFile file, SyntaxTables& tables) {
    std::string_view bytes = BuiltinDefault(FileName(file));
    if (IsWordList(file))
        WordTable(tables, file) = ParseWordList(bytes);
    else
        StoreKeyValues(file, KeyValuesOfItems(ParsePreferenceText(bytes)), tables);
}

bool ReadFromDisk(const std::filesystem::path& path, ConfigFile file, SyntaxTables& tables) {
    if (IsWordList(file)) {
        std::string bytes;
        if (!ReadWholeFile(path, bytes))
            return false;
        WordTable(tables, file) = ParseWordList(bytes);
        return true;
    }
    // Nothing is set on this document, so closing it never writes, even after a failed Open has
    // remembered the path.
    PreferenceFile document;
    if (!document.Open(path))
        return false;
    StoreKeyValues(file, KeyValuesOfDocument(document), tables);
    return true;
}

// Other errors, such as a denied permission, do not count as absence. The file then goes on to be
// read and is reported as Unreadable instead of being replaced by the default.
bool NothingAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

void WriteDefault(const std::filesystem::path& path, ConfigFile file) {
    WriteWholeFile(path, BuiltinDefault(FileName(file)));
}

} // namespace

std::string_view ConfigFileName(ConfigFile file) {
    return FileName(file);
}

std::string_view BuiltinDefault(std::string_view fileName) {
    return BuiltinConfigFile(fileName);
}

std::string_view BuiltinVersionText() {
    return BuiltinConfigFile(VersionFileName);
}

// Duplicates are kept. "Or", "; note" and "AND" on three lines give "and", "or".
std::vector<std::u16string> ParseWordList(std::string_view bytes) {
    std::vector<std::u16string> words;
    for (std::string_view lineBytes : SplitWordListLines(bytes)) {
        // Comments are dropped before they are lower-cased: nothing lower-cases
        // to ";", and a comment beyond ASCII would load ICU for nothing.
        std::u16string line = DecodeWordLine(lineBytes);
        std::u16string_view word = TrimSpaces(line);
        if (!word.empty() && word.front() != u';')
            words.push_back(LowerCase(word));
    }
    SortWordList(words);
    return words;
}

// Longest words first, and equal lengths in descending order: "or", "and", "xor" become "xor",
// "and", "or". A word thus comes before any shorter word it begins with.
void SortWordList(std::vector<std::u16string>& words) {
    std::vector<std::u16string> keys;
    keys.reserve(words.size());
    for (const std::u16string& word : words)
        keys.push_back(SortPrefix(word.size()) + word);
    std::stable_sort(keys.begin(), keys.end(), std::greater<>());
    // Cuts off the four units that SortPrefix put in front; the two widths must match.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = keys[i].substr(4);
}

std::vector<DirectiveEntry> ParseDirectiveTable(std::string_view bytes) {
    return MakeDirectives(KeyValuesOfItems(ParsePreferenceText(bytes)));
}

std::vector<IndentEntry> ParseIndentTable(std::string_view bytes) {
    return MakeIndents(KeyValuesOfItems(ParsePreferenceText(bytes)));
}

// Reads blanks, a sign, a base mark ("$" for 16, "%" for 2) and digits up to the first unfit
// character: "-$10" gives -16, "%101" gives 5, "2x" gives 2 and "x" gives 0.
std::int32_t ParseDelta(std::u16string_view value) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == u' ' || value[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+'))
        negative = value[i++] == u'-';
    unsigned base = 10;
    if (i < value.size() && (value[i] == u'$' || value[i] == u'%'))
        base = value[i++] == u'$' ? 16 : 2;
    std::uint64_t number = 0;
    for (; i < value.size(); ++i) {
        char16_t c = value[i];
        // 16 stands for "not a digit", as it is below no base; a letter in a decimal number stops
        // the loop the same way, since "a" is 10.
        unsigned digit = c >= u'0' && c <= u'9'   ? c - u'0'
                         : c >= u'a' && c <= u'f' ? c - u'a' + 10
                         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : 16;
        if (digit >= base)
            break;
        number = number * base + digit;
    }
    if (negative)
        number = 0 - number;
    // Keeps the low 32 bits, so large values wrap instead of saturating: "4294967297" gives 1. The
    // unsigned negation above relies on this too, turning "-1" into all ones and so into -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

std::optional<SyntaxTablesError> LoadSyntaxTables(const std::filesystem::path& folder,
                                                  SyntaxTables& tables) {
    for (ConfigFile file : AllConfigFiles) {
        std::filesystem::path path = folder / FileName(file);
        // The result of the write is not looked at: if the file could not be created, the read
        // that follows fails and reports it.
        if (NothingAt(path))
            WriteDefault(path, file);
        if (!ReadFromDisk(path, file, tables))
            return SyntaxTablesError{file, TableFailure::Unreadable};
    }
    return std::nullopt;
}

std::optional<SyntaxTablesError> ReadSyntaxTables(const std::filesystem::path& folder,
                                                  bool useDefaults, SyntaxTables& tables) {
    for (ConfigFile file : AllConfigFiles) {
        std::filesystem::path path = folder / FileName(file);
        // Tested once, so both branches below decide on the same answer even if the folder changes
        // meanwhile.
        bool missing = NothingAt(path);
        if (missing && useDefaults) {
            StoreBuiltin(file, tables);
            continue;
        }
        if (missing)
            return SyntaxTablesError{file, TableFailure::Missing};
        if (!ReadFromDisk(path, file, tables))
            return SyntaxTablesError{file, TableFailure::Unreadable};
    }
    return std::nullopt;
}

} // namespace alinor
