/*
 * Checks that the message for a syntax table that fails to load names the file concerned, with the
 * same French sentence for an unreadable file as for a missing one.
 */
#include "ui/texts.h"

#include <gtest/gtest.h>

namespace alinor {
namespace {

TEST(DesktopTexts, SyntaxFileThatCannotBeLoadedIsNamed) {
    const std::pair<SyntaxTablesError, std::u16string_view> cases[] = {
        {{ConfigFile::Keywords, TableFailure::Unreadable},
         u"Chargement du fichier 'Alinor - Keywords.txt' impossible"},
        {{ConfigFile::IndentBefore, TableFailure::Missing},
         u"Chargement du fichier 'Alinor - Indentation -.txt' impossible"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(SyntaxTablesErrorText(error), text);
    EXPECT_EQ(ErrorTitle, u"Erreur");
}

} // namespace
} // namespace alinor
