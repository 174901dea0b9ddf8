// The edit base: overtype toggled by Insert, the beep at the end of the text, the length limit, the
// caret on focus-in, the signals of typed and set text, and the colours.
#include "widgets/edit_base.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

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

// A window that binds Insert to a command of its own (the program editor's overwrite) must not take
// the key from a focused edit: the edit toggles its own mode, the window's command does not run.
TEST(COXEdit, InsertReachesTheEditBeforeAWindowShortcut)
{
    QWidget window;
    int commands = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Insert), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&commands] { ++commands; });
    auto* edit = new CountingEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_FALSE(edit->IsInsertMode());
    EXPECT_EQ(commands, 0);
    edit->setReadOnly(true);  // a read-only edit has no mode: the window's command runs
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_EQ(commands, 1);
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

// What the user deleted stays deleted: a text too long for the field leaves the field as it is now,
// not as it was at the last insertion.
TEST(COXEdit, TextTooLongAfterADeletionKeepsTheTextAsItIsNow)
{
    struct Case {
        const char* name;
        std::function<void(COXEdit&)> erase;
    };
    const Case cases[] = {
        {"backspace", [](COXEdit& e) { QTest::keyClick(&e, Qt::Key_Backspace); }},
        {"delete", [](COXEdit& e) { e.setCursorPosition(1); QTest::keyClick(&e, Qt::Key_Delete); }},
        {"range", [](COXEdit& e) { int start = 2, end = 3; e.DeleteRange(start, end); }},
    };
    for (const Case& c : cases) {
        CountingEdit edit;
        edit.setMaxLength(3);
        QTest::keyClicks(&edit, QStringLiteral("123"));
        c.erase(edit);
        const QString left = edit.text();
        ASSERT_EQ(left.size(), 2) << c.name;
        EXPECT_TRUE(edit.SetInputData(QStringLiteral("xy"), 0));
        EXPECT_EQ(edit.text(), left) << c.name;
        EXPECT_EQ(edit.GetInputData(), left) << c.name;
    }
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

namespace {

// The edit's own buffer: positions, ranges, line breaks as carriage return / line feed pairs, and
// the signals of the field.
TEST(COXEditBuffer, InsertReplaceAndPositionStepping)
{
    CountingEdit edit;
    edit.SetInputData(QStringLiteral("abc"), 0);
    EXPECT_TRUE(edit.IsInputPosition(2));
    EXPECT_FALSE(edit.IsInputPosition(3));
    EXPECT_TRUE(edit.IsInsertPosition(3));
    EXPECT_FALSE(edit.IsInsertPosition(4));
    EXPECT_EQ(edit.NextInputPosition(-3), 0);
    EXPECT_EQ(edit.NextInputPosition(9), 3);
    EXPECT_EQ(edit.PrevInputPosition(9), 3);
    EXPECT_EQ(edit.PrevInputPosition(-1), 0);

    EXPECT_EQ(edit.ReplaceAt(1, u'X'), 1);
    EXPECT_EQ(edit.ReplaceAt(3, u'Y'), -1);  // overtype cannot add at the end
    EXPECT_EQ(edit.InsertAt(3, u'Z'), 3);
    EXPECT_EQ(edit.InsertAt(-7, u'<'), 0);  // not an insert position: the next one after it
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("<aXcZ"));
    EXPECT_EQ(edit.text(), edit.GetInputData());

    edit.setMaxLength(5);
    EXPECT_EQ(edit.InsertAt(0, u'!'), 0);  // the length check keeps the last accepted text
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("<aXcZ"));
}

TEST(COXEditBuffer, DeletingHalfALineBreakRemovesTheWholePair)
{
    struct Case {
        int start, end;
        int expectedStart, removed;
        const char16_t* left;
    } const cases[] = {
        {3, 4, 2, 2, u"abcd"},    // the line feed takes the carriage return before it
        {2, 3, 2, 2, u"abcd"},    // the carriage return takes the line feed after it
        {1, 4, 1, 3, u"acd"},     // a range ending on the line feed
        {0, 2, 0, 2, u"\r\ncd"},  // a range that touches neither
    };
    for (const Case& c : cases) {
        CountingEdit edit;
        edit.SetInputData(QStringLiteral("ab\r\ncd"), 0);
        int start = c.start, end = c.end;
        EXPECT_EQ(edit.DeleteRange(start, end), c.removed) << c.start << ".." << c.end;
        EXPECT_EQ(start, c.expectedStart) << c.start << ".." << c.end;
        EXPECT_EQ(edit.GetInputData(), QString::fromUtf16(c.left)) << c.start << ".." << c.end;
    }
}

TEST(COXEditBuffer, LineBreaksByKeyInMultiLineFields)
{
    struct Case {
        unsigned styles;
        Qt::KeyboardModifiers modifiers;
        const char16_t* expected;
    } const cases[] = {
        {COXEdit::kMultiLine, Qt::ControlModifier, u"a\r\nb"},
        {COXEdit::kMultiLine, Qt::NoModifier, u"ab"},  // Enter goes to the dialog
        {COXEdit::kMultiLine | COXEdit::kWantReturn, Qt::NoModifier, u"a\r\nb"},
        {0, Qt::ControlModifier, u"ab"},
    };
    for (const Case& c : cases) {
        CountingEdit edit;
        edit.SetEditStyles(c.styles);
        edit.SetInputData(QStringLiteral("ab"), 0);
        edit.setCursorPosition(1);
        QTest::keyClick(&edit, Qt::Key_Return, c.modifiers);
        EXPECT_EQ(edit.GetInputData(), QString::fromUtf16(c.expected)) << c.styles;
    }

    CountingEdit edit;
    edit.SetEditStyles(COXEdit::kMultiLine);
    edit.SetInputData(QStringLiteral("a\r\nb"), 0);
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("ab"));
    EXPECT_EQ(edit.cursorPosition(), 1);
    edit.SetInputData(QStringLiteral("\r\n"), 1);
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("ab"));
    EXPECT_EQ(edit.cursorPosition(), 1);
}

TEST(COXEditBuffer, TextFromOutsideIsAnUpdateAndTypingAChange)
{
    CountingEdit edit;
    QSignalSpy updated(&edit, &COXEdit::InputUpdated);
    QSignalSpy changed(&edit, &COXEdit::InputChanged);
    edit.setText(QStringLiteral("12"));
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("12"));
    EXPECT_GE(updated.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    edit.end(false);
    QTest::keyClicks(&edit, QStringLiteral("3"));
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("123"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(COXEditBuffer, NumberFieldsTakeDigitsOnlyAndPasteLeavesTheCaretBeforeThePaste)
{
    CountingEdit edit;
    edit.SetEditStyles(COXEdit::kNumber);
    QTest::keyClicks(&edit, QStringLiteral("1a2"));
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("12"));
    EXPECT_EQ(edit.beeps, 1);

    QApplication::clipboard()->setText(QStringLiteral("77"));
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("1772"));
    EXPECT_EQ(edit.cursorPosition(), 1);
    edit.setSelection(0, 2);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.GetInputData(), QStringLiteral("72"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("17"));
}

}  // namespace
