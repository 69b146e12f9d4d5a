#pragma once
// Qt's own French texts, so that the standard buttons of the message boxes
// and the file and folder choosers speak the language of the program.

class QCoreApplication;

namespace alinor {

// Loads Qt's French translations (Debian's qt6-translations-l10n) into
// application and makes French the default locale; false when the
// translations are not installed, the English texts then stay.
bool InstallFrenchQtTranslations(QCoreApplication& application);

} // namespace alinor
