#pragma once
// The six syntax tables that hold all the language rules of the formatter.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alinor {

enum class DirectiveKind : std::uint8_t { None = 0, Start = 1, Middle = 2, End = 3 };

struct DirectiveEntry {
    std::u16string Keyword;
    DirectiveKind Kind = DirectiveKind::None;
};

struct IndentEntry {
    std::u16string Keyword;
    bool NeedsParen = false;
    std::int32_t Delta = 0;
};

struct SyntaxTables {
    std::vector<std::u16string> KeywordTable;   // sorted, longest first
    std::vector<std::u16string> OperatorTable;  // sorted, longest first
    std::vector<std::u16string> IndicatorTable; // sorted, longest first
    std::vector<DirectiveEntry> DirectiveTable;
    std::vector<IndentEntry> IndentAfterTable;
    std::vector<IndentEntry> IndentBeforeTable;
};

enum class ConfigFile { Keywords, Operators, Variables, Compiler, IndentAfter, IndentBefore };

// The six file names, in loading order.
inline constexpr std::array<std::string_view, 6> ConfigFileNames = {
    "Alinor - Keywords.txt", "Alinor - Operators.txt",     "Alinor - Variables.txt",
    "Alinor - Compiler.txt", "Alinor - Indentation +.txt", "Alinor - Indentation -.txt",
};
inline constexpr std::string_view VersionFileName = "Alinor - Version.txt";

// The built-in bytes of a configuration file, or of the version file, by name.
std::string_view BuiltinDefault(std::string_view fileName);
std::string_view BuiltinVersionText();

// Word lists: lines trimmed of blanks, lower-cased, comments dropped, sorted.
std::vector<std::u16string> ParseWordList(std::string_view bytes);
void SortWordList(std::vector<std::u16string>& words);
// Key-value tables from a file's bytes.
std::vector<DirectiveEntry> ParseDirectiveTable(std::string_view bytes);
std::vector<IndentEntry> ParseIndentTable(std::string_view bytes);
// "$" hex, "%" binary or decimal, accumulated in 64 bits, low 32 bits kept.
std::int32_t ParseDelta(std::u16string_view value);

// Why a syntax file could not give its table.
enum class TableFailure {
    Missing,    // no file there, and no built-in default was allowed
    Unreadable, // it could not be opened or read as a file
};

struct SyntaxTablesError {
    ConfigFile File;
    TableFailure Reason;
};

// The name of one of the six files.
std::string_view ConfigFileName(ConfigFile file);

// Writes every missing file of folder from its default, then fills the
// tables in the fixed order, stopping at the first file that cannot be loaded.
std::optional<SyntaxTablesError> LoadSyntaxTables(const std::filesystem::path& folder,
                                                  SyntaxTables& tables);

// The tables made from the built-in defaults, without touching the disk.
SyntaxTables BuiltinSyntaxTables();

// Reads the tables from folder without writing anything: a missing file
// takes its built-in default when useDefaults is set, else it is an error.
std::optional<SyntaxTablesError> ReadSyntaxTables(const std::filesystem::path& folder,
                                                  bool useDefaults, SyntaxTables& tables);

} // namespace alinor
