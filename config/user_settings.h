#pragma once
// The user's choices kept in "Alinor.ini" between runs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace alinor {

inline constexpr std::string_view SettingsFileName = "Alinor.ini";
inline constexpr int IndentChoiceCount = 11;

// What the two option controls show after loading.
struct SettingsChoice {
    int IndentIndex = 0; // -1: no entry of the indentation list matches
    bool BackupTicked = true;
};

// A missing or unreadable file gives a tab, Backup 1 and CR LF line ends.
SettingsChoice LoadSettings(const std::filesystem::path& iniFile, Settings& settings);
// Rewrites the file with "Tab" and "Backup", and "LineEnd" when the file read
// held a valid one; a file that cannot be created is left alone.
void SaveSettings(const std::filesystem::path& iniFile, const Settings& settings);

// "CRLF", "LF" or "Keep", in any letter case; none for anything else.
std::optional<LineEndMode> LineEndModeFromText(std::u16string_view text);
// The value written to "Alinor.ini": "CRLF", "LF" or "Keep".
std::u16string_view LineEndModeText(LineEndMode mode);

// The unit of an entry of the indentation list: a tab for 0, else that many blanks.
std::u16string IndentUnitForIndex(int index);

} // namespace alinor
