/*
 * Makes French the default locale, then loads and installs Qt's own catalogue; the locale stays
 * French even if loading fails.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace alinor {

bool InstallFrenchQtTranslations(QCoreApplication& application) {
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    // Owned by application, since installTranslator does not take ownership and the translator
    // must stay alive while in use.
    auto* translator = new QTranslator(&application);
    // Looks for names such as qtbase_fr_FR.qm, then falls back to qtbase_fr.qm.
    if (!translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace alinor
