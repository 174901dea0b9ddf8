// The edit base: overtype toggled by Insert, the beep at the end of the text, the length limit, the
// caret on focus-in, the signals of typed and set text, and the colours.
#include "widgets/edit_base.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CountingEdit : public COXEdit {
public:
    using COXEdit::COXEdit;
    int beeps = 0;
    void Beep() override { ++beeps; }
};

TEST(COXEdit, InsertTogglesOvertypeWhichBeepsAtTheEnd)
{
    CountingEdit edit;
    edit.setText(QStringLiteral("1234"));
    edit.setCursorPosition(1);
    EXPECT_TRUE(edit.IsInsertMode());
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_FALSE(edit.IsInsertMode());
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(edit.text(), QStringLiteral("1ab4"));
    EXPECT_EQ(edit.cursorPosition(), 3);
    QTest::keyClicks(&edit, QStringLiteral("cd"));
    EXPECT_EQ(edit.text(), QStringLiteral("1abc"));
    EXPECT_EQ(edit.beeps, 1);
    // Shift+Insert and Ctrl+Insert keep their usual meaning and leave the mode alone.
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_FALSE(edit.IsInsertMode());
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_TRUE(edit.IsInsertMode());
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("x1abc"));
}

TEST(COXEdit, TypingBeyondTheLimitKeepsTheText)
{
    CountingEdit edit;
    edit.setMaxLength(3);
    QTest::keyClicks(&edit, QStringLiteral("12345"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_TRUE(edit.SetInputData(QStringLiteral("9"), 1));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_FALSE(edit.SetInputData(QStringLiteral("9"), 4));
    EXPECT_FALSE(edit.SetInputData(QStringLiteral("9"), -1));
}

TEST(COXEdit, SetInputDataInsertsOrOverwritesWithoutMovingTheCaret)
{
    CountingEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.setCursorPosition(1);
    EXPECT_TRUE(edit.SetInputData(QStringLiteral("XY"), 2));
    EXPECT_EQ(edit.text(), QStringLiteral("abXYc"));
    EXPECT_EQ(edit.cursorPosition(), 1);
    edit.SetInsertMode(false);
    EXPECT_TRUE(edit.SetInputData(QStringLiteral("123"), 4));
    EXPECT_EQ(edit.text(), QStringLiteral("abXY123"));
    edit.EmptyData();
    EXPECT_EQ(edit.GetInputData(), QString());
}

TEST(COXEdit, TextSetFromCodeIsNotAnEdit)
{
    CountingEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    edit.SetInputData(QStringLiteral("5"), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    edit.end(false);
    QTest::keyClicks(&edit, QStringLiteral("6"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edited.count(), 1);
    edit.SetInsertMode(false);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, QStringLiteral("7"));
    EXPECT_EQ(edit.text(), QStringLiteral("76"));
    EXPECT_EQ(edited.count(), 2);
}

TEST(COXEdit, FocusWithEverythingSelectedPutsTheCaretAtTheStart)
{
    QWidget window;
    auto* edit = new CountingEdit(&window);
    edit->setText(QStringLiteral("12.5"));
    edit->selectAll();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &focusIn);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST(COXEdit, ReadOnlyAndOwnColours)
{
    CountingEdit edit;
    edit.SetBkColor(QColor(Qt::yellow));
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), QColor(Qt::yellow));
    edit.setReadOnly(true);
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), edit.palette().color(QPalette::Button));
    edit.setText(QStringLiteral("1"));
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_TRUE(edit.IsInsertMode());  // a read-only edit leaves keys to the default handling
    edit.setReadOnly(false);
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), QColor(Qt::yellow));
}

}  // namespace
