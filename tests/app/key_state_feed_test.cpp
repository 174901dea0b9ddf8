// The program's windows feed the key-state service: keys and mouse buttons held anywhere in the
// program, held keys through auto-repeat, modifiers released elsewhere, everything released when
// the program goes to the background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>

#include "app/key_state_feed.h"
#include "driver/pc_driver.h"
#include "panel/views/runtime/runtime_dialogs.h"
#include "widgets/virtual_keys.h"

namespace {

using platform::Key;

class KeyStateFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ReleaseAllKeys();
        qApp->installEventFilter(&feed);
        field.show();
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&feed);
        platform::ReleaseAllKeys();
    }
    void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QApplication::sendEvent(&field, &event);
    }
    void SendButton(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at = {5, 5})
    {
        QMouseEvent event(type, QPointF(at), QPointF(field.mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&field, &event);
    }

    CKeyStateFeed feed;
    QLineEdit field;
};

TEST(KeyStateKeys, QtKeysMapToTheServicesCodes)
{
    struct Case {
        int qt;
        Qt::KeyboardModifiers modifiers;
        int expected;  // -1: not kept
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},
        {Qt::Key_Z, Qt::NoModifier, 'Z'},
        {Qt::Key_7, Qt::NoModifier, '7'},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_Control, Qt::ControlModifier, 0x11},
        {Qt::Key_Alt, Qt::AltModifier, 0x12},
        {Qt::Key_Left, Qt::NoModifier, 0x25},
        {Qt::Key_Down, Qt::KeypadModifier, 0x28},
        {Qt::Key_Plus, Qt::NoModifier, -1},
        {Qt::Key_F13, Qt::NoModifier, -1},
    };
    for (const Case& c : cases) {
        const std::optional<Key> key = VirtualKeyOf(c.qt, c.modifiers);
        EXPECT_EQ(key ? static_cast<int>(*key) : -1, c.expected) << std::hex << c.qt;
    }
}

TEST_F(KeyStateFeed, KeysStayDownThroughRepeatsUntilReleased)
{
    SendKey(QEvent::KeyPress, Qt::Key_Right);
    EXPECT_TRUE(platform::IsKeyDown(Key::Right));
    SendKey(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, true);
    SendKey(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
    EXPECT_TRUE(platform::IsKeyDown(Key::Right)) << "an auto-repeat is no release";
    SendKey(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_FALSE(platform::IsKeyDown(Key::Right));
    EXPECT_TRUE(platform::TakeKeyPress(Key::Right)) << "the press is not missed by a later poll";
}

TEST_F(KeyStateFeed, AModifierReleasedElsewhereIsUpAtTheNextEvent)
{
    SendKey(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(platform::IsKeyDown(Key::Control));
    // Ctrl went up while another application had the keyboard; the next key tells it.
    SendKey(QEvent::KeyPress, Qt::Key_X);
    EXPECT_FALSE(platform::IsKeyDown(Key::Control));
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    SendButton(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(platform::IsKeyDown(Key::Shift)) << "a click without Shift tells it too";
}

TEST_F(KeyStateFeed, MouseButtonsAndCursor)
{
    SendButton(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {7, 9});
    EXPECT_TRUE(platform::IsKeyDown(Key::LButton));
    int x = 0, y = 0;
    platform::CursorPosition(x, y);
    const QPoint global = field.mapToGlobal(QPoint(7, 9));
    EXPECT_EQ(QPoint(x, y), global);
    SendButton(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(platform::IsKeyDown(Key::RButton));
    SendButton(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton);
    EXPECT_FALSE(platform::IsKeyDown(Key::LButton));
    EXPECT_TRUE(platform::IsKeyDown(Key::RButton));
}

TEST_F(KeyStateFeed, AnArrowReleasedAsTheBreakDialogOpensIsUpAndTheJogEnds)
{
    // The PC driver reads the operator's keys from the key-state service: a held arrow is a jog.
    CZelvo_PCDrv2 driver;
    SendKey(QEvent::KeyPress, Qt::Key_Left);
    ASSERT_EQ(driver.GetUserKey(), 1031);
    // The run stops inside a block while the arrow is held; its release is on its way as the break
    // dialog flushes the keys queued for it.
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier));
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier));
    CDlgBreakInBlock dialog(nullptr, [&driver] { return driver.GetUserKey(); });
    dialog.OnInitDialog();
    EXPECT_FALSE(platform::IsKeyDown(Key::Left)) << "the release reached the key state";
    EXPECT_FALSE(platform::IsKeyDown(Key::F9)) << "a press queued for the dialog is dropped";
    EXPECT_EQ(driver.GetUserKey(), 0) << "the jog ends";
}

// F3 is a command of the program's window, and the PC driver's spindle key: the key state sees it
// held although the window's shortcut takes the press, as the keyboard's own state would.
TEST_F(KeyStateFeed, AKeyTakenByAWindowShortcutIsStillHeld)
{
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_F3), &field);
    shortcut.setContext(Qt::WindowShortcut);
    QObject::connect(&shortcut, &QShortcut::activated, [&fired] { ++fired; });
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    CZelvo_PCDrv2 driver;

    QTest::keyPress(&field, Qt::Key_F3);
    ASSERT_EQ(fired, 1) << "the shortcut took the press";
    EXPECT_TRUE(platform::IsKeyDown(Key::F3));
    EXPECT_EQ(driver.GetUserKey(), 1002) << "the spindle key reaches the driver";
    QTest::keyRelease(&field, Qt::Key_F3);
    EXPECT_FALSE(platform::IsKeyDown(Key::F3));
    EXPECT_EQ(driver.GetUserKey(), 0);
}

TEST_F(KeyStateFeed, GoingToTheBackgroundReleasesEverything)
{
    SendKey(QEvent::KeyPress, Qt::Key_Up);
    SendButton(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &inactive);
    EXPECT_FALSE(platform::IsKeyDown(Key::Up));
    EXPECT_FALSE(platform::IsKeyDown(Key::LButton));
}

}  // namespace
