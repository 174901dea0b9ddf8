// The small dialogs: the user-parameter dialog (values as expressions, ten at most, the machine
// panel's keys), the renumbering dialog's remembered values and limits, and the exec-text dialog's
// keys and edited text.
#include "app/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "widgets/calculator_edit.h"

namespace {

// Exercises three dialogs without running their event loops. Each test builds a dialog, puts text
// in its edits, then calls its handlers directly or sends key events, and reads the outcome from
// result() and the dialog's public values. Machine panel keys come from a callback that a test
// backs with a local variable, so changing that variable and calling OnTimer plays a press or a
// release. The parameters made here start at index + 0.5, so an untouched value can be told from
// one that was read.
std::vector<USER_PAR> Params(int count)
{
    std::vector<USER_PAR> params;
    for (int i = 0; i < count; ++i)
        params.push_back({"Par " + std::to_string(i), i, double(i) + 0.5, 0});
    return params;
}

TEST(CDlgUserParams, ShowsTenValuesAndReadsThemAsExpressions)
{
    CDlgUserParams dialog(nullptr, Params(12), false);
    ASSERT_EQ(dialog.ShownCount(), 10);
    EXPECT_EQ(dialog.Label(2)->text(), QStringLiteral("Par 2"));
    EXPECT_EQ(dialog.Edit(2)->text(), QStringLiteral("2.500000"));
    EXPECT_FALSE(dialog.RunButton()->isVisibleTo(&dialog));

    struct Case {
        const char* text;
        double value;
    };
    // Row i goes into edit i, whose parameter starts at i + 0.5. The unfinished "(1+" therefore
    // expects the 1.5 its parameter already had, while the empty text and "P1" expect 0 in place
    // of 2.5 and 4.5.
    const Case cases[] = {{"2*3", 6}, {"(1+", 1.5}, {"", 0}, {"sqrt(16)", 4}, {"P1", 0}};
    for (size_t i = 0; i < std::size(cases); ++i)
        dialog.Edit(int(i))->setText(QString::fromLatin1(cases[i].text));
    dialog.OnSave();
    EXPECT_EQ(dialog.result(), CDlgUserParams::kSave);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dialog.Params()[i].value, cases[i].value) << cases[i].text;
    EXPECT_EQ(dialog.Params()[10].value, 10.5);  // beyond the tenth: neither shown nor read
    EXPECT_EQ(dialog.Params()[11].value, 11.5);
}

TEST(CDlgUserParams, APanelKeyHeldWhenTheDialogOpensActsOnlyAfterRelease)
{
    // Captured by reference below, so each OnTimer sees the value assigned last. It is set before
    // the dialog is built, as if the key were already down.
    int key = kUserKeyStart;
    testsupport::TempFolder folder;
    CDlgUserParams dialog(nullptr, Params(3), true, QString::fromStdString((folder.path() / "none.bmp").string()),
                          QStringLiteral("prog.kp - Shaft"), [&] { return key; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("prog.kp - Shaft"));
    EXPECT_FALSE(dialog.Picture()->isVisibleTo(&dialog));  // a picture that cannot be loaded stays hidden
    EXPECT_TRUE(dialog.RunButton()->isVisibleTo(&dialog));
    dialog.OnTimer();
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), 0);  // still held from before
    // The release counts only once a poll has seen it, hence the OnTimer between clearing the key
    // and pressing it again.
    key = 0;
    dialog.OnTimer();
    key = kUserKeyStart;
    dialog.Edit(1)->setText(QStringLiteral("7"));
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), CDlgUserParams::kRun);
    EXPECT_EQ(dialog.Params()[1].value, 7);

    // The key variable still holds the start key here, so this dialog too is polled once with no
    // key before the stop key goes down.
    CDlgUserParams stopped(nullptr, Params(1), true, QString(), QString(), [&] { return key; });
    key = 0;
    stopped.OnTimer();
    key = kUserKeyStop;
    stopped.Edit(0)->setText(QStringLiteral("9"));
    stopped.OnTimer();
    EXPECT_EQ(stopped.result(), CDlgUserParams::kCancel);
    EXPECT_EQ(stopped.Params()[0].value, 0.5);  // cancelled: nothing read
}

// Gives each test a settings store of its own, so the first dialog finds nothing remembered and
// shows its defaults.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("ZelvoTest"));
        QCoreApplication::setApplicationName(QStringLiteral("dialogs"));
        // The path is process-wide and does not reach QSettings objects that already exist, so it
        // has to be set before a test builds its dialog.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder.path().string()));
    }
    testsupport::TempFolder folder;
};

TEST_F(SettingsTest, RenumberDialogReopensWithItsLastValuesAndKeepsItsLimits)
{
    {
        // The inner scope destroys this dialog before the next one is built, so the values can
        // reach the second only through the settings.
        CDlgRenumber dialog;
        EXPECT_EQ(dialog.m_start, 0);
        EXPECT_EQ(dialog.m_step, 5);
        EXPECT_EQ(dialog.m_digits, 3);
        dialog.Edit(CDlgRenumber::kStart)->setText(QStringLiteral("100"));
        dialog.Edit(CDlgRenumber::kStep)->setText(QStringLiteral("2*5"));
        // Ten steps up from 3 would give 13; the count stops at 9.
        for (int i = 0; i < 10; ++i)
            dialog.Spin(CDlgRenumber::kDigits, 1);
        EXPECT_EQ(dialog.m_digits, 9);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    CDlgRenumber again;
    EXPECT_EQ(again.m_start, 100);
    EXPECT_EQ(again.m_step, 10);
    EXPECT_EQ(again.m_digits, 9);
    // Ten steps down from 9 would give -1; the count stops at 2.
    for (int i = 0; i < 10; ++i)
        again.Spin(CDlgRenumber::kDigits, -1);
    EXPECT_EQ(again.m_digits, 2);
    // The remembered step is 10, so ending at 1 shows that Spin takes the typed text before
    // stepping.
    again.Edit(CDlgRenumber::kStep)->setText(QStringLiteral("1"));
    again.Spin(CDlgRenumber::kStep, -1);  // a step of 0 becomes 1
    EXPECT_EQ(again.m_step, 1);
    again.Edit(CDlgRenumber::kStart)->setText(QStringLiteral("1000000"));
    again.Spin(CDlgRenumber::kStart, 1);
    EXPECT_EQ(again.m_start, CDlgRenumber::kMaxStart);
}

TEST(CDlgExecHelpText, SwallowsEnterAndSpaceAndRunsTheEditedText)
{
    CDlgExecHelpText dialog(nullptr, QStringLiteral("G01 X 10\n"));
    dialog.show();
    // Sent to the button because a focused push button normally answers to Space, and a plain
    // QDialog closes on Escape.
    for (int key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape})
        QTest::keyClick(dialog.CancelButton(), Qt::Key(key));
    EXPECT_EQ(dialog.result(), 0);
    // Rejecting a QDialog also leaves result() at 0, so only visibility shows that Escape was
    // swallowed.
    EXPECT_TRUE(dialog.isVisible());
    dialog.Edit()->setText(QStringLiteral("G01 X 20"));
    QTest::keyClick(dialog.Edit(), Qt::Key_F11);
    EXPECT_EQ(dialog.result(), CDlgExecHelpText::kRun);
    EXPECT_EQ(dialog.m_text, QStringLiteral("G01 X 20"));

    int key = kUserKeyStop;
    CDlgExecHelpText byPanel(nullptr, QStringLiteral("M03"), [&] { return key; });
    // The stop key is down from before this dialog was built, yet the first poll cancels it; no
    // release is awaited.
    byPanel.OnTimer();
    EXPECT_EQ(byPanel.result(), CDlgExecHelpText::kCancel);

    CDlgExecHelpText byF12(nullptr, QStringLiteral("M03"));
    byF12.show();
    QTest::keyClick(byF12.Edit(), Qt::Key_F12);
    EXPECT_EQ(byF12.result(), CDlgExecHelpText::kCancel);
}

TEST(CDlgExecHelpText, FunctionKeyHeldSinceBeforeTheDialogDoesNotAnswerIt)
{
    // F11 went down before the dialog opened: its repeats and its release do nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), true);
    // The last argument marks an auto-repeat. The events are built by hand because QTest::keyClick
    // sends an ordinary press and release.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier, QString(), true);
    CDlgExecHelpText fresh(nullptr, QStringLiteral("M03"));
    fresh.show();
    QApplication::sendEvent(fresh.Edit(), &repeat);
    QApplication::sendEvent(fresh.Edit(), &repeatRelease);
    // The real release, without the repeat flag; the dialog has seen no first press to go with it.
    QTest::sendKeyEvent(QTest::KeyAction::Release, fresh.Edit(), Qt::Key_F11, QString(), Qt::NoModifier);
    EXPECT_EQ(fresh.result(), 0);
    EXPECT_TRUE(fresh.isVisible());
    // A press and release seen by the dialog runs it.
    QTest::keyClick(fresh.Edit(), Qt::Key_F11);
    EXPECT_EQ(fresh.result(), CDlgExecHelpText::kRun);
}

}  // namespace
