#include <gtest/gtest.h>

#include "ui/dialogs.h"

namespace alinor {
namespace {

TEST(ChooserFilterTest, TurnsTheListIntoQtFilters) {
    EXPECT_EQ(ChooserFilter(QString::fromUtf16(SourceFileFilters)),
              QStringLiteral("Code PureBasic (*.pb *.pbi);;Tous les fichiers (*)"));
    EXPECT_EQ(ChooserFilter(QStringLiteral("Texte|*.txt")), QStringLiteral("Texte (*.txt)"));
    EXPECT_EQ(ChooserFilter(QString()), QString());
}

} // namespace
} // namespace alinor
