#include "config/user_settings.h"

#include <algorithm>

#include "config/preference_file.h"

namespace alinor {

namespace {

constexpr std::u16string_view TabKey = u"Tab";
constexpr std::u16string_view BackupKey = u"Backup";

std::u16string Replaced(std::u16string text, char16_t from, char16_t to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

} // namespace

SettingsChoice LoadSettings(const std::filesystem::path& iniFile, Settings& settings) {
    PreferenceFile file;
    file.Open(iniFile);
    SettingsChoice choice;
    std::u16string tab = file.GetText(TabKey, u"");
    if (tab.empty()) {
        settings.IndentUnit = u"\t";
        choice.IndentIndex = 0;
    } else {
        settings.IndentUnit = Replaced(std::move(tab), u'_', u' ');
        int length = static_cast<int>(settings.IndentUnit.size());
        choice.IndentIndex = length < IndentChoiceCount ? length : -1;
    }
    settings.Backup = file.GetNumber(BackupKey, 1);
    choice.BackupTicked = settings.Backup != 0;
    file.Close();
    return choice;
}

void SaveSettings(const std::filesystem::path& iniFile, const Settings& settings) {
    PreferenceFile file;
    if (!file.Create(iniFile))
        return;
    if (settings.IndentUnit == u"\t")
        file.SetText(TabKey, u"");
    else
        file.SetText(TabKey, Replaced(settings.IndentUnit, u' ', u'_'));
    file.SetNumber(BackupKey, settings.Backup);
    file.Close();
}

std::u16string IndentUnitForIndex(int index) {
    if (index <= 0)
        return u"\t";
    return std::u16string(static_cast<std::size_t>(index), u' ');
}

} // namespace alinor
