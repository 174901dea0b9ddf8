// Loading Qt's translations for the program's language at start-up.
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/script/script_messages.h"

bool InstallQtTranslations(QCoreApplication& application, const QString& language)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool qtTexts = false;
    // "qtbase" holds the dialogs and buttons; "qscintilla" the editor's context menu.
    for (const char* catalogue : {"qtbase", "qscintilla"}) {
        auto* translator = new QTranslator(&application);
        const QString name = QString::fromLatin1(catalogue) + QLatin1Char('_') + language;
        if (!translator->load(name, folder)) {
            // Qt's English texts stay; the program still works.
            ScriptDebugOutput(("No Qt translation " + name.toStdString() + " in " + folder.toStdString() + "\n").c_str());
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        qtTexts |= QLatin1String(catalogue) == QLatin1String("qtbase");
    }
    return qtTexts;
}
