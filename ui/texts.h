#pragma once
// The French texts that the desktop program builds from the results of the
// layers below it.

#include <string>

#include "config/syntax_tables.h"

namespace alinor {

inline constexpr std::u16string_view ErrorTitle = u"Erreur";

// The message of a syntax file that cannot be loaded.
std::u16string SyntaxTablesErrorText(const SyntaxTablesError& error);

} // namespace alinor
