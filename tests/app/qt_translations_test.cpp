// Qt's standard dialogs in the program's language: the buttons of a question and the file dialog's
// labels come from Qt's Czech translations once they are installed.
#include "app/qt_translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(QtTranslations, StandardButtonsAndTheFileDialogSpeakCzech)
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_cs.qm")))
        GTEST_SKIP() << "Qt's translations are not installed (scripts/deps.sh installs qt6-translations-l10n)";
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));

    QMessageBox question(QMessageBox::Question, QStringLiteral("Zelvo"), QStringLiteral("Uložit?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ano"));
    EXPECT_EQ(question.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Ne"));
    EXPECT_EQ(question.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8("Zrušit"));

    // Qt's own file dialog (the one a desktop without a portal shows).
    QFileDialog dialog(nullptr, QStringLiteral("Otevřít"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Název souboru:"))) << labels.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Hledat v:"))) << labels.join(QStringLiteral(" | ")).toStdString();

    // An unknown language leaves Qt's own texts and says so.
    EXPECT_FALSE(InstallQtTranslations(*QCoreApplication::instance(), QStringLiteral("xx")));
}
