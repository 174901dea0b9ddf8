// Qt's own texts (file dialogs, standard buttons, the editing component's menus) in the language of
// the program's texts, from the translations Qt installs beside itself.
#pragma once

#include <QString>

class QCoreApplication;

// The language every text of the program is written in.
inline constexpr const char* kProgramLanguage = "cs";

// Installs Qt's and the editing component's translations for the language on the application; the
// files are looked for in Qt's translations folder. True when Qt's own texts were found.
bool InstallQtTranslations(QCoreApplication& application, const QString& language = QString::fromLatin1(kProgramLanguage));
