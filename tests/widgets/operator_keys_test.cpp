// The keys of the dialogs that wait for the operator: which keys they use up, when F11 and F12
// answer, and the flush of key input already on its way.
#include "widgets/operator_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <set>
#include <gtest/gtest.h>

namespace {

using operator_keys::CFunctionKeyAnswer;
using Answer = CFunctionKeyAnswer::Answer;

// One key event and what Handle must make of it.
struct KeyStep {
    QEvent::Type type;
    int key;
    bool autoRepeat;
    // The expected return value of Handle: true when the key must go no further.
    bool usedUp;
    // The expected answer after this step; kNone means that the step must not answer.
    Answer answer;
};

// A press arms its own key and the release answers. For F11 the press gives kNone and the release
// kF11; a release without a fresh press of the same key is used up but gives kNone, and
// auto-repeat events neither arm nor answer.
TEST(OperatorKeys, FunctionKeysAnswerOnReleaseAfterAPressSeenHere)
{
    const struct {
        const char* name;
        std::vector<KeyStep> steps;
    } cases[] = {
        {"F11 pressed and released",
         {{QEvent::KeyPress, Qt::Key_F11, false, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_F11, false, true, Answer::kF11}}},
        {"F12 pressed and released",
         {{QEvent::KeyPress, Qt::Key_F12, false, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_F12, false, true, Answer::kF12}}},
        {"held since before: repeats and release",
         {{QEvent::KeyPress, Qt::Key_F11, true, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_F11, true, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_F11, false, true, Answer::kNone}}},
        {"the other key's press does not count",
         {{QEvent::KeyPress, Qt::Key_F12, false, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_F11, false, true, Answer::kNone}}},
        {"Enter, Esc and Space used up",
         {{QEvent::KeyPress, Qt::Key_Return, false, true, Answer::kNone},
          {QEvent::KeyRelease, Qt::Key_Escape, false, true, Answer::kNone},
          {QEvent::KeyPress, Qt::Key_Space, false, true, Answer::kNone}}},
        {"other keys pass", {{QEvent::KeyPress, Qt::Key_A, false, false, Answer::kNone}}},
    };
    for (const auto& c : cases) {
        // A new object for each case, so a press left without its release cannot arm the case
        // after it.
        CFunctionKeyAnswer keys;
        for (const KeyStep& step : c.steps) {
            QKeyEvent event(step.type, step.key, Qt::NoModifier, QString(), step.autoRepeat);
            // Preset to a real answer, so a step that expects kNone fails if Handle leaves the
            // variable untouched.
            Answer answer = Answer::kF12;
            EXPECT_EQ(keys.Handle(&event, &answer), step.usedUp) << c.name;
            EXPECT_EQ(answer, step.answer) << c.name;
        }
    }

    // The same press and release gave kF11 in the first case above; with Forget between them, the
    // release no longer answers.
    CFunctionKeyAnswer forgetting;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier);
    Answer answer = Answer::kNone;
    forgetting.Handle(&press, &answer);
    forgetting.Forget();
    forgetting.Handle(&release, &answer);
    EXPECT_EQ(answer, Answer::kNone);

    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_F12, Qt::NoModifier);
    // A new event starts out accepted, so it is ignored first; otherwise the isAccepted check
    // would pass without Handle doing anything. Accepting a ShortcutOverride makes Qt deliver the
    // key as an ordinary press instead of triggering a shortcut.
    shortcut.ignore();
    EXPECT_TRUE(forgetting.Handle(&shortcut, &answer));
    EXPECT_TRUE(shortcut.isAccepted());
}

TEST(OperatorKeys, FlushDropsQueuedKeysButNotThoseOfADialogOpenedMeanwhile)
{
    QLineEdit edit;
    edit.show();
    // The event queue takes ownership of a posted event, so it must be on the heap and is not
    // deleted here.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    operator_keys::FlushKeyInput(0);
    EXPECT_EQ(edit.text(), QString());
    // A key sent after the flush must arrive: the dropping ends when FlushKeyInput returns.
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(edit.text(), QStringLiteral("b"));

    // A question queued before the flush opens its dialog while the flush dispatches events: that
    // dialog's keyboard works.
    QString typed;
    // The outer call runs while the flush dispatches events and blocks in exec. The inner call is
    // queued for the dialog and so runs inside exec's own loop, with the flush still on the stack.
    // The captured locals stay valid because exec returns only after accept.
    QMetaObject::invokeMethod(
        qApp,
        [&typed] {
            QDialog dialog;
            auto* field = new QLineEdit(&dialog);
            QMetaObject::invokeMethod(
                &dialog,
                [&dialog, field, &typed] {
                    QTest::keyClicks(field, QStringLiteral("x1"));
                    typed = field->text();
                    dialog.accept();
                },
                Qt::QueuedConnection);
            dialog.exec();
        },
        Qt::QueuedConnection);
    operator_keys::FlushKeyInput(0);
    EXPECT_EQ(typed, QStringLiteral("x1"));
}

// Stands where the program's key-state feed stands: an application filter installed before any
// flush, keeping which keys are held.
class HeldKeys : public QObject {
public:
    // Qt calls the filter installed last first, so this one sees only the keys that a filter
    // installed later lets through.
    HeldKeys() { qApp->installEventFilter(this); }
    ~HeldKeys() override { qApp->removeEventFilter(this); }
    // Keys pressed and not yet released. A release that never gets here would leave its key held
    // for good.
    std::set<int> held;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            held.insert(static_cast<QKeyEvent*>(event)->key());
        else if (event->type() == QEvent::KeyRelease)
            held.erase(static_cast<QKeyEvent*>(event)->key());
        // Only watches: returning false lets the event go on to its target.
        return false;
    }
};

TEST(OperatorKeys, FlushDropsPressesButEveryReleaseGetsThrough)
{
    HeldKeys keys;
    QLineEdit edit;
    edit.show();
    QKeyEvent heldArrow(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // sendEvent delivers at once and passes through the application filters, so the arrow counts
    // as held before the flush starts.
    QApplication::sendEvent(&edit, &heldArrow);
    ASSERT_EQ(keys.held.count(Qt::Key_Left), 1u);
    // Queued when the flush starts: the arrow's release and a new press.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    // The two queued events are treated differently: the release must pass to clear the arrow,
    // while the press of A must reach neither the filter nor the edit.
    operator_keys::FlushKeyInput(0);
    EXPECT_EQ(keys.held.count(Qt::Key_Left), 0u) << "the release reached the key tracking";
    EXPECT_EQ(keys.held.count(Qt::Key_A), 0u) << "the press was dropped";
    EXPECT_EQ(edit.text(), QString());
}

}  // namespace
