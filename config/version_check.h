#pragma once
// Offers to replace the configuration files when their installed version
// differs from the program's built-in one.

#include <filesystem>
#include <functional>
#include <string_view>

namespace alinor {

// Asks a question with the buttons Yes and No; true for Yes.
using AskYesNoFn = std::function<bool(std::u16string_view title, std::u16string_view text)>;

inline constexpr std::u16string_view UpdateQuestionTitle = u"Mise à jour";
inline constexpr std::u16string_view UpdateQuestionText =
    u"Une mise à jour des fichiers de paramètres est disponible.\n\n"
    u"Souhaitez-vous mettre à jour ces fichiers ?\n"
    u"Les fichiers actuels seront remplacés par les nouveaux.";

// Runs once at start-up, before the syntax tables are loaded from folder.
// Nothing is reported: files that cannot be written or deleted are passed over.
void CheckConfigVersion(const std::filesystem::path& folder, const AskYesNoFn& ask);

} // namespace alinor
