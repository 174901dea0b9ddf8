// The calculator popup's layout and placement, its pick answered by keys from timers, the calculator
// face's keys, and the calculator edit's value rules and drop-down.
#include "widgets/bitmap_button.h"
#include "widgets/calculator_ctrl.h"
#include "widgets/calculator_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <functional>
#include <gtest/gtest.h>

namespace {

// With a margin of 5 the buttons start at 5 + 100 + 5 = 110. Two widths of 95 and a gap of 10 fill
// the calculator's 200. The size is 210 by 151 plus 3 on each side, which gives 216 by 157.
TEST(CalculatorPopupLayout, PlacesCalculatorAndButtons)
{
    const PopupLayout layout = ComputePopupLayout(200, 100, 3, 3);
    EXPECT_EQ(layout.calculator, QRect(5, 5, 200, 100));
    EXPECT_EQ(layout.ok, QRect(5, 110, 95, 36));
    EXPECT_EQ(layout.cancel, QRect(110, 110, 95, 36));
    EXPECT_EQ(layout.popupSize, QSize(216, 157));
}

// The flag fits tells whether some place held the whole popup; topLeft is filled in either case.
struct PositionCase {
    int alignment;
    QRect anchor;
    bool fits;
    QPoint topLeft;
};

TEST(CalculatorPopupPosition, FollowsTheAlignmentAndStaysOnTheWorkArea)
{
    const QSize popup(100, 50);
    const QSize work(800, 600);
    // Alignments 0 and 1 keep the anchor's top, 2 and 3 its left edge. 4 sets the popup left with
    // the bottoms level: 300 - 100 = 200 and 220 - 50 = 170. 5 sets it right and below, at (380,
    // 220). 6 and 7 line up the right edges, 380 - 100 = 280, above and below.
    const PositionCase cases[] = {
        {0, {300, 200, 80, 20}, true, {200, 200}},
        {0, {50, 200, 80, 20}, true, {130, 200}},  // no room on the left: right of the anchor
        {1, {300, 200, 80, 20}, true, {380, 200}},
        {1, {750, 200, 40, 20}, true, {650, 200}},  // no room on the right: left of it
        {2, {300, 200, 80, 20}, true, {300, 150}},
        {2, {300, 10, 80, 20}, true, {300, 30}},  // no room above: below
        {3, {300, 200, 80, 20}, true, {300, 220}},
        {3, {300, 570, 80, 20}, true, {300, 520}},  // no room below: above
        {4, {300, 200, 80, 20}, true, {200, 170}},
        {5, {300, 200, 80, 20}, true, {380, 220}},
        {5, {750, 200, 40, 20}, true, {650, 220}},
        {6, {300, 200, 80, 20}, true, {280, 150}},
        {7, {300, 200, 80, 20}, true, {280, 220}},
        {7, {300, 570, 80, 20}, true, {280, 520}},
        {9, {300, 200, 80, 20}, true, {0, 0}},  // unknown alignment: the origin
        // neither side fits: the last place tried, clamped onto the work area
        {1, {0, 200, 790, 20}, false, {0, 200}},
        {3, {300, 20, 80, 570}, false, {300, 0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PositionCase& c = cases[i];
        const PopupPlacement placed = ComputePopupPosition(c.alignment, c.anchor, 0, 0, popup, work);
        EXPECT_EQ(placed.fits, c.fits) << "case " << i;
        EXPECT_EQ(placed.topLeft, c.topLeft) << "case " << i;
    }
    // Larger than the work area both ways, so clamping settles on the origin and the popup's upper
    // left part stays on the screen.
    const PopupPlacement huge = ComputePopupPosition(5, QRect(300, 200, 80, 20), 0, 0, QSize(900, 700), work);
    EXPECT_FALSE(huge.fits);
    EXPECT_EQ(huge.topLeft, QPoint(0, 0));
    // The offsets are added to the place found by the alignment: 380 + 4 and 220 + 6.
    const PopupPlacement offset = ComputePopupPosition(5, QRect(300, 200, 80, 20), 4, 6, popup, work);
    EXPECT_EQ(offset.topLeft, QPoint(384, 226));
}

// Sends keys to whatever has the focus in the popup once its pick runs.
void TypeDuringPick(COXCalculatorPopup& popup, std::function<void()> keys)
{
    // Call this before Pick, which blocks until the pick ends: the timer fires from the event loop
    // that runs meanwhile. The popup is the timer's context, so the call is dropped if the popup
    // is destroyed first. The assertion leaves only the lambda, not the test that set the timer.
    QTimer::singleShot(0, &popup, [&popup, keys] {
        ASSERT_TRUE(popup.IsPicking());
        keys();
    });
}

QWidget* KeyTarget(COXCalculatorPopup& popup)
{
    // Where no widget has the focus, for instance because the window was not activated, the keys
    // go to the popup itself.
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : &popup;
}

void Keys(COXCalculatorPopup& popup, const char* text)
{
    // The target is looked up again for every character, as a key may move the focus.
    for (const char* c = text; *c; ++c)
        QTest::keyClick(KeyTarget(popup), *c);
}

void CtrlEnter(COXCalculatorPopup& popup)
{
    // Ctrl+Enter accepts the pick, while plain Enter works as "=" and leaves the popup open.
    QTest::keyClick(KeyTarget(popup), Qt::Key_Return, Qt::ControlModifier);
}

// The calculator engine's test has a struct of the same name; the unnamed namespaces keep the two
// apart.
struct PickCase {
    double value;
    const char* keys;
    bool enterBeforeOk;
    double result;
};

TEST(COXCalculatorPopup, PickReturnsWhatTheUserSettledOn)
{
    // Enter decides between 4 and 20 for "4*5": without it the multiplication is unfinished and
    // its first operand is returned. "@" takes the square root, so "9@" gives 3 with no Enter.
    const PickCase cases[] = {
        {0, "4*5", false, 4},  {0, "4*5", true, 20}, {0, "7", false, 7},
        {2.5, "", false, 2.5}, {0, "9@", false, 3},  {1, "+2", true, 3},
    };
    QWidget owner;
    owner.resize(100, 30);
    owner.show();
    // One popup serves all rows, so each pick must also start free of what the last one left.
    COXCalculatorPopup popup;
    ASSERT_TRUE(popup.Create(&owner));
    for (const PickCase& c : cases) {
        // The row is captured by value and the popup by reference; the popup outlives the call,
        // since Pick returns only after the keys have run.
        TypeDuringPick(popup, [&popup, c] {
            Keys(popup, c.keys);
            if (c.enterBeforeOk)
                QTest::keyClick(KeyTarget(popup), Qt::Key_Return);
            CtrlEnter(popup);
        });
        // The result may be read once Pick returns true; on false the pick was cancelled.
        ASSERT_TRUE(popup.Pick(c.value, 5, QRect(), 0, 0, true)) << c.keys;
        EXPECT_DOUBLE_EQ(popup.Value(), c.result) << c.keys;
        EXPECT_FALSE(popup.isVisible());
    }
}

TEST(COXCalculatorPopup, EscapeClosingAndTheButtonsEndThePick)
{
    COXCalculatorPopup popup;
    ASSERT_TRUE(popup.Create(nullptr));
    // Escape, closing the window and the Cancel button must each make Pick return false, and must
    // also end its wait, or the test would hang here.
    TypeDuringPick(popup, [&popup] { QTest::keyClick(KeyTarget(popup), Qt::Key_Escape); });
    EXPECT_FALSE(popup.Pick(1, 5));
    TypeDuringPick(popup, [&popup] { popup.close(); });
    EXPECT_FALSE(popup.Pick(1, 5));
    TypeDuringPick(popup, [&popup] { popup.CancelButton()->click(); });
    EXPECT_FALSE(popup.Pick(1, 5));
    TypeDuringPick(popup, [&popup] {
        Keys(popup, "6");
        popup.OkButton()->click();
    });
    // After three cancelled picks the same popup still accepts one, and the typed 6 replaces the
    // start value 1.
    EXPECT_TRUE(popup.Pick(1, 5));
    EXPECT_DOUBLE_EQ(popup.Value(), 6);
}

TEST(COXCalculatorCtrl, KeysAndShortcutsDriveTheDisplay)
{
    COXCalculatorCtrl calculator(nullptr, 0);
    calculator.Engine().Clear();
    // Clear goes straight to the engine, past the calculator's own keys, so the display has to be
    // refreshed by hand.
    calculator.UpdateDisplay();
    EXPECT_EQ(calculator.DisplayText(), QStringLiteral("0."));
    for (int id : {26460, 26461, 26470, 26458})  // 1 2 . 5
        calculator.Button(id)->click();
    EXPECT_EQ(calculator.DisplayText(), QStringLiteral("12.5"));
    QTest::keyClick(&calculator, Qt::Key_Backspace);
    EXPECT_EQ(calculator.DisplayText(), QStringLiteral("12."));
    // F9 changes the sign, and the point left by the backspace stays on the display.
    QTest::keyClick(&calculator, Qt::Key_F9);
    EXPECT_EQ(calculator.DisplayText(), QStringLiteral("-12."));
    // Letters of the scientific functions do nothing while their keys are disabled.
    QTest::keyClick(&calculator, 's');
    EXPECT_EQ(calculator.DisplayText(), QStringLiteral("-12."));
    // Checked before and after the switch, so that the key is seen to follow the mode.
    EXPECT_FALSE(calculator.Button(26477)->isEnabled());
    EXPECT_FALSE(calculator.BaseSelector()->isEnabled());
    calculator.ScientificSwitch()->setChecked(true);
    EXPECT_TRUE(calculator.Button(26477)->isEnabled());
    EXPECT_TRUE(calculator.BaseSelector()->isEnabled());
    // Hexadecimal enables the digit F and disables the decimal point, which has no use in a base
    // shown as integers.
    calculator.SetDisplayBase(widgets::CalcBase::Hexadecimal);
    EXPECT_TRUE(calculator.Button(26491)->isEnabled());
    EXPECT_FALSE(calculator.Button(26470)->isEnabled());
    EXPECT_EQ(calculator.Button(26491)->GetToolTipText(), QString::fromUtf8("Vloží hexadecimální číslo F"));
    calculator.ScientificSwitch()->setChecked(false);
    EXPECT_EQ(calculator.Engine().DisplayBase(), widgets::CalcBase::Decimal);
    // The selector must return to its first entry together with the engine, or the face would name
    // a base that is no longer in use.
    EXPECT_EQ(calculator.BaseSelector()->currentIndex(), 0);

    // The tip language changes only the tips: the key below keeps its caption 7.
    COXCalculatorCtrl english(nullptr, 0, CalcTips::English);
    EXPECT_EQ(english.Button(26454)->GetToolTipText(),
              QStringLiteral("Puts this number in the calculator display (<7>)"));
    EXPECT_EQ(english.Button(26451)->GetToolTipText(), QStringLiteral("Clears the current calculation"));
    EXPECT_EQ(english.Button(26454)->GetText(), QStringLiteral("7"));
}

struct ValueCase {
    const char* text;
    double value;
};

TEST(COXCalculatorEdit, ReadsNumbersAndExpressions)
{
    // Reading stops at the first thing it cannot use and keeps the value so far: "1,5" gives 1,
    // "3+" gives 3 and "2*(3" gives 2. The sign after an "e" belongs to the exponent, so "1.5e+10"
    // is one number and not a sum.
    const ValueCase cases[] = {
        {"2*3+1", 7},         {"sqrt(16)", 0}, {"-4/8", -0.5}, {"1,5", 1}, {"1.5e+10", 1.5e10}, {"1.5e-3", 1.5e-3},
        {"-2.5e+07", -2.5e7}, {"+2", 2},       {"12.5", 12.5}, {"", 0},    {"abc", 0},          {"3+", 3},
        {".5*2", 1},          {"1e3", 1000},   {"2*(3", 2},
    };
    for (const ValueCase& c : cases)
        EXPECT_DOUBLE_EQ(CalculatorEditValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(COXCalculatorEdit, ShowsValuesAsShortGeneralNumbersInAnyLocale)
{
    struct Case {
        double value;
        const char* text;
    };
    // Six significant digits are kept, so 0.1 + 0.2 shows as 0.3 and 123456789 as 1.23457e+08.
    const Case cases[] = {{1.5e10, "1.5e+10"},        {0.1 + 0.2, "0.3"}, {2.0, "2"}, {-0.5, "-0.5"},
                          {123456789, "1.23457e+08"}, {1e-5, "1e-05"},    {0, "0"},   {100, "100"}};
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Czech writes a decimal comma, which the edit would read back as the end of the number. The
    // locale's name varies between systems, so both spellings are tried.
    for (const char* name : {"C", "cs_CZ.UTF-8", "cs_CZ.utf8"}) {
        // setlocale returns null for a locale that is not installed, and that name is skipped.
        if (!std::setlocale(LC_ALL, name))
            continue;
        for (const Case& c : cases)
            EXPECT_EQ(FormatDouble(c.value), QString::fromUtf8(c.text)) << name;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above do not stop the test on failure, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());

    COXCalculatorEdit edit;
    edit.SetValue(1.5e10);
    EXPECT_EQ(edit.text(), QStringLiteral("1.5e+10"));
    EXPECT_DOUBLE_EQ(edit.GetValue(), 1.5e10);  // its own text reads back unchanged
}

// Counts the requests to open in place of running a pick, which would block the test until someone
// answered it.
class DropCountingEdit : public COXCalculatorEdit {
public:
    int drops = 0;
    bool OnDropDown() override
    {
        ++drops;
        return true;
    }
};

TEST(COXCalculatorEdit, DropsDownOnAltEnterAndAReleaseOnTheButton)
{
    DropCountingEdit edit;
    edit.resize(120, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // Enter by itself must not open anything; it takes Alt as well.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.drops, 0);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(edit.drops, 1);
    const QPoint onButton = edit.ButtonRect().center();
    // Pressing only marks the button; the drop-down waits for a release on it.
    QTest::mousePress(&edit, Qt::LeftButton, {}, onButton);
    EXPECT_TRUE(edit.IsButtonPressed());
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(edit.IsButtonPressed());
    EXPECT_EQ(edit.drops, 1);  // released elsewhere: nothing opens
    QTest::mouseClick(&edit, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(edit.drops, 2);
    // A read-only field must refuse both ways of opening, the keys and the mouse, so the count
    // stays at 2.
    edit.setReadOnly(true);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::AltModifier);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(edit.drops, 2);
    edit.grab();
}

TEST(COXCalculatorEdit, APickFromThePopupLandsInTheField)
{
    COXCalculatorEdit edit;
    edit.resize(120, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.SetValue(2);
    // Kept for comparison, so any change of colour made while the popup is open has to be undone
    // by the end.
    const QColor background = edit.GetBkColor();
    // Set up before OnDropDown, which returns only when the pick is over. The popup is fetched
    // inside the timer, while the pick is running.
    QTimer::singleShot(0, &edit, [&edit] {
        ASSERT_NE(edit.Popup(), nullptr);
        COXCalculatorPopup& popup = *edit.Popup();
        // The pick starts from the field's value 2, so "*3" and Enter make 6, and Ctrl+Enter then
        // accepts it.
        Keys(popup, "*3");
        QTest::keyClick(KeyTarget(popup), Qt::Key_Return);
        CtrlEnter(popup);
    });
    EXPECT_TRUE(edit.OnDropDown());
    EXPECT_EQ(edit.text(), QStringLiteral("6"));
    EXPECT_EQ(edit.GetBkColor(), background);
}

}  // namespace
