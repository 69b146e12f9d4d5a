#pragma once
// The French texts that the desktop program builds from the results of the
// layers below it.

#include <string>

#include "config/syntax_tables.h"

namespace alinor {

inline constexpr std::u16string_view ErrorTitle = u"Erreur";

// The question asked when new configuration files are built in.
inline constexpr std::u16string_view UpdateQuestionTitle = u"Mise à jour";
inline constexpr std::u16string_view UpdateQuestionText =
    u"Une mise à jour des fichiers de paramètres est disponible.\n\n"
    u"Souhaitez-vous mettre à jour ces fichiers ?\n"
    u"Les fichiers actuels seront remplacés par les nouveaux.";

// The message of a syntax file that cannot be loaded.
std::u16string SyntaxTablesErrorText(const SyntaxTablesError& error);

} // namespace alinor
