#pragma once
// The user's two choices kept in "Alinor.ini" between runs.

#include <filesystem>
#include <string>

#include "config/settings.h"

namespace alinor {

inline constexpr std::string_view SettingsFileName = "Alinor.ini";
inline constexpr int IndentChoiceCount = 11;

// What the two option controls show after loading.
struct SettingsChoice {
    int IndentIndex = 0; // -1: no entry of the indentation list matches
    bool BackupTicked = true;
};

// A missing or unreadable file gives a tab and Backup 1.
SettingsChoice LoadSettings(const std::filesystem::path& iniFile, Settings& settings);
// Rewrites the file with its two keys; a file that cannot be created is left alone.
void SaveSettings(const std::filesystem::path& iniFile, const Settings& settings);

// The unit of an entry of the indentation list: a tab for 0, else that many blanks.
std::u16string IndentUnitForIndex(int index);

} // namespace alinor
