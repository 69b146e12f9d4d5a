/*
 * Turns the entries of a preference file into Settings and back. LoadSettings fills the settings
 * and derives from them what the option controls show; SaveSettings writes the same keys in the
 * same encoding, so the two must change together. Names of line ends are parsed by comparing them
 * with the texts that are written.
 */
#include "config/user_settings.h"

#include <algorithm>

#include "config/lower_case.h"
#include "config/preference_file.h"

namespace alinor {

namespace {

constexpr std::u16string_view TabKey = u"Tab";
constexpr std::u16string_view BackupKey = u"Backup";
constexpr std::u16string_view LineEndKey = u"LineEnd";

// LineEndModeFromText recognises only the modes listed here, so a new one belongs here as well as
// in LineEndModeText.
constexpr LineEndMode LineEndModes[] = {LineEndMode::CrLf, LineEndMode::Lf, LineEndMode::Keep};

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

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
        settings.IndentUnit.assign(1, u'\t'); // not = u"\t": a false -Wrestrict of GCC 12
        choice.IndentIndex = 0;
    } else {
        settings.IndentUnit = Replaced(std::move(tab), u'_', u' ');
        int length = static_cast<int>(settings.IndentUnit.size());
        // Only the length decides: "____" becomes four blanks and index 4, while 11 characters or
        // more give -1, though the unit itself is kept.
        choice.IndentIndex = length < IndentChoiceCount ? length : -1;
    }
    settings.Backup = file.GetNumber(BackupKey, 1);
    choice.BackupTicked = settings.Backup != 0;
    std::optional<LineEndMode> lineEnd = LineEndModeFromText(file.GetText(LineEndKey, u""));
    settings.LineEnd = lineEnd.value_or(LineEndMode::CrLf);
    settings.LineEndInFile = lineEnd.has_value();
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
    // After a load, an absent or invalid value that became CrLf is not written out as if it had
    // been chosen.
    if (settings.LineEndInFile)
        file.SetText(LineEndKey, LineEndModeText(settings.LineEnd));
    file.Close();
}

std::optional<LineEndMode> LineEndModeFromText(std::u16string_view text) {
    for (LineEndMode mode : LineEndModes)
        if (EqualIgnoringCase(text, LineEndModeText(mode)))
            return mode;
    return std::nullopt;
}

std::u16string_view LineEndModeText(LineEndMode mode) {
    switch (mode) {
    case LineEndMode::Lf:
        return u"LF";
    case LineEndMode::Keep:
        return u"Keep";
    default:
        return u"CRLF";
    }
}

std::u16string IndentUnitForIndex(int index) {
    // Also catches -1, the index for no match, which the cast below would turn into an enormous
    // length.
    if (index <= 0)
        return u"\t";
    return std::u16string(static_cast<std::size_t>(index), u' ');
}

} // namespace alinor
