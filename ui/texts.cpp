/*
 * Builds the load error message around the file name, widening it char by char without decoding,
 * which suits ASCII names only.
 */
#include "ui/texts.h"

namespace alinor {

std::u16string SyntaxTablesErrorText(const SyntaxTablesError& error) {
    std::string_view name = ConfigFileName(error.File);
    return u"Chargement du fichier '" + std::u16string(name.begin(), name.end()) + u"' impossible";
}

} // namespace alinor
