/*
 * Builds the two interface fonts from one recipe that differs only in size; the font database
 * needs the application object first.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace alinor {

namespace {

QFont VerdanaFont(int points) {
    QFont font(QStringLiteral("Verdana"), points, QFont::Normal);
    font.setStyleHint(QFont::SansSerif,
                      QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
    // Replaces the family alone; size and style hints stay.
    if (!QFontDatabase::hasFamily(QStringLiteral("Verdana")))
        font.setFamilies(QStringList{QStringLiteral("sans-serif")});
    return font;
}

} // namespace

QFont ControlFont() {
    return VerdanaFont(8);
}

QFont BannerFont() {
    return VerdanaFont(10);
}

} // namespace alinor
