// The run-time dialogs offscreen: the break dialog answered by buttons, by F11 and F12, by the
// machine panel's keys and never by Enter, Esc, a key already on its way or a key still held; the
// simulation error and part-off dialogs; and all three asked through the prompt seam.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <deque>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "panel/sim/lathe_simulator.h"
#include "panel/views/runtime/runtime_prompts.h"
#include "panel/worker/merkan_worker.h"
#include "tests/support/mnemonics.h"
#include "widgets/bitmap_button.h"
#include "widgets/calculator_edit.h"
#include "widgets/text_static.h"

namespace {

// A machine panel whose keys the test scripts: the queued codes first, then the current one.
struct FakePanel {
    // Each read takes one code from the front; once the queue is empty, the reads return the
    // current key.
    std::deque<int> first;
    int now = 0;
    // Counts every read, so tests can tell how often the dialog has polled.
    int calls = 0;
    // The returned function refers to this object, so the panel must outlive the dialog using it;
    // the tests declare the panel first for that reason.
    PanelKeySource Source()
    {
        return [this] {
            ++calls;
            if (!first.empty()) {
                const int code = first.front();
                first.pop_front();
                return code;
            }
            return now;
        };
    }
};

// Runs the dialog and does what the test wants once its loop runs.
template <class Dialog>
int RunWith(Dialog& dialog, std::function<void()> action)
{
    // A zero timer fires only once events are processed, so the action runs inside exec() and
    // finds the dialog open. With the dialog as its context, it is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, std::move(action));
    return dialog.exec();
}

}  // namespace

// Each case acts on a running dialog and is judged by what exec() returns. Cases in which a key
// must do nothing check that the dialog is still visible and then click interrupt, which ends the
// loop with a result that none of those keys could give.
TEST(BreakInBlockDialog, ButtonsAndFunctionKeysGiveTheirResults)
{
    // Keys go to the focused button first, as they do when the user types.
    auto key = [](CDlgBreakInBlock& d, QEvent::Type type, Qt::Key code, bool repeat = false) {
        QKeyEvent event(type, code, Qt::NoModifier, QString(), repeat);
        // The event is delivered at once, so the dialog's state can be checked right after the
        // call. Qt hands a key event that the button ignores on to its parent.
        QApplication::sendEvent(d.ContinueButton(), &event);
    };
    struct Case {
        const char* what;
        std::function<void(CDlgBreakInBlock&)> act;
        int result;
    } cases[] = {
        {"end", [](CDlgBreakInBlock& d) { d.EndButton()->click(); }, CDlgBreakInBlock::kEnd},
        {"continue", [](CDlgBreakInBlock& d) { d.ContinueButton()->click(); }, CDlgBreakInBlock::kContinue},
        {"interrupt", [](CDlgBreakInBlock& d) { d.InterruptButton()->click(); }, CDlgBreakInBlock::kInterrupt},
        {"F11 on the dialog", [](CDlgBreakInBlock& d) { QTest::keyClick(&d, Qt::Key_F11); },
         CDlgBreakInBlock::kContinue},
        {"F11 on a button",
         [&](CDlgBreakInBlock& d) {
             key(d, QEvent::KeyPress, Qt::Key_F11);
             EXPECT_TRUE(d.isVisible()) << "acts on release only";
             key(d, QEvent::KeyRelease, Qt::Key_F11);
         },
         CDlgBreakInBlock::kContinue},
        {"F12 on a button",
         [&](CDlgBreakInBlock& d) {
             key(d, QEvent::KeyPress, Qt::Key_F12);
             key(d, QEvent::KeyRelease, Qt::Key_F12);
         },
         CDlgBreakInBlock::kEnd},
        {"Enter, Esc and Space do nothing, on the dialog or on a button",
         [&](CDlgBreakInBlock& d) {
             // By default a QDialog takes Enter as a click on its default button and Esc as a
             // rejection, and Space clicks a focused button; the break dialog has to suppress all
             // of these on both routes.
             for (Qt::Key code : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
                 QTest::keyClick(&d, code);
                 key(d, QEvent::KeyPress, code);
                 key(d, QEvent::KeyRelease, code);
             }
             EXPECT_TRUE(d.isVisible());
             d.InterruptButton()->click();
         },
         CDlgBreakInBlock::kInterrupt},
        {"an F12 released without its press does nothing",
         [&](CDlgBreakInBlock& d) {
             key(d, QEvent::KeyRelease, Qt::Key_F12);
             EXPECT_TRUE(d.isVisible());
             d.InterruptButton()->click();
         },
         CDlgBreakInBlock::kInterrupt},
        {"an F11 held since before the dialog, repeating, then released, does nothing",
         [&](CDlgBreakInBlock& d) {
             // Both events carry the auto-repeat flag, as from a key held down, so the dialog
             // never sees a first press.
             for (int i = 0; i < 3; ++i) {
                 key(d, QEvent::KeyPress, Qt::Key_F11, true);
                 key(d, QEvent::KeyRelease, Qt::Key_F11, true);
             }
             // The real release at last, without the flag. It still lacks a press made in this
             // dialog and must not count as continue.
             key(d, QEvent::KeyRelease, Qt::Key_F11);
             EXPECT_TRUE(d.isVisible());
             d.InterruptButton()->click();
         },
         CDlgBreakInBlock::kInterrupt},
    };
    {
        // End and continue carry pictures; all three explain themselves in tooltips.
        CDlgBreakInBlock dialog(nullptr, {});
        EXPECT_GT(dialog.EndButton()->ImageCount(), 0);
        EXPECT_GT(dialog.ContinueButton()->ImageCount(), 0);
        EXPECT_EQ(dialog.InterruptButton()->ImageCount(), 0);
        EXPECT_EQ(dialog.EndButton()->GetToolTipText(), "Ukončí běh CNC programu (M30)");
        EXPECT_EQ(dialog.InterruptButton()->GetToolTipText(), "Přeruší běh CNC programu");
    }
    for (const Case& c : cases) {
        // A new panel and dialog for each case, so that a remembered key press cannot leak into
        // the next.
        FakePanel panel;
        CDlgBreakInBlock dialog(nullptr, panel.Source());
        dialog.OnInitDialog();  // its flush runs queued work: the action waits for the dialog's loop
        EXPECT_EQ(RunWith(dialog, [&] { c.act(dialog); }), c.result) << c.what;
    }
}

// The dialogs at their smallest: the break dialog's pictures stand beside their captions, whole,
// and the part-off dialog is wide enough for its title.
TEST(RuntimeDialogs, SmallestSizeShowsPicturesCaptionsAndTitleWhole)
{
    CDlgBreakInBlock dialog(nullptr, {});
    dialog.resize(dialog.minimumSizeHint());
    dialog.show();
    // The layout is final only once the window is exposed; the rectangles below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (COXBitmapButton* button : {dialog.EndButton(), dialog.ContinueButton()}) {
        QRect text;
        // The picture's rectangle is returned and the caption's is written through the pointer.
        const QRect picture = button->CalcLayoutRects(false, &text);
        const QString caption = button->GetText();
        // Equal sizes mean that the picture is neither scaled down nor cut.
        EXPECT_EQ(picture.size(), button->Image(COXBitmapButton::kNormalImage).size()) << caption.toStdString();
        EXPECT_LT(picture.right(), text.left()) << caption.toStdString();
        EXPECT_GE(text.width(), button->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
    }

    CDlgSolidCut partOff(nullptr, nullptr);
    // The dialog's own font in bold stands in for that of the title bar.
    QFont titleFont = partOff.font();
    titleFont.setBold(true);
    // The larger of the layout's hint and the explicitly set minimum is what limits the window. It
    // must exceed the title's width by more than 100 pixels.
    EXPECT_GT(partOff.minimumSizeHint().expandedTo(partOff.minimumSize()).width(),
              QFontMetrics(titleFont).horizontalAdvance(partOff.windowTitle()) + 100);
}

// A QLabel treats "&" as a mnemonic only when it has a buddy and otherwise shows the character.
// The helper lists the labels that show it, so a failure names them.
TEST(RuntimeDialogs, LabelsGiveTheirMnemonicToTheirField)
{
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgBreakInBlock(nullptr, {})), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgSimExecError()), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgSolidCut(nullptr, nullptr)), QStringList());
}

TEST(BreakInBlockDialog, MachinePanelKeysAnswerWhileItIsOpen)
{
    // The casts give both pairs the same type, which the braced list needs.
    for (const auto& [code, result] :
         {std::pair{1004, int(CDlgBreakInBlock::kContinue)}, std::pair{1005, int(CDlgBreakInBlock::kEnd)}}) {
        FakePanel panel;
        CDlgBreakInBlock dialog(nullptr, panel.Source());
        dialog.OnInitDialog();
        // The key goes down only once the loop runs. The panel read 0 at the opening, so this is a
        // fresh press with no release to wait for. The code is copied into a capture of its own
        // because a structured binding cannot be captured directly before C++20.
        EXPECT_EQ(RunWith(dialog, [&panel, key = code] { panel.now = key; }), result) << code;
    }
}

TEST(BreakInBlockDialog, NothingPressedBeforeItOpensAnswersIt)
{
    // A panel key still held when the run stopped is waited out, not taken as the answer; the
    // dialog opens at once and its loop runs meanwhile.
    FakePanel held;
    held.first = {1004, 1004, 1004};
    CDlgBreakInBlock first(nullptr, held.Source());
    first.OnInitDialog();
    // OnInitDialog takes a single reading to learn which key is held and leaves the waiting to the
    // timer.
    EXPECT_EQ(held.calls, 1) << "no wait before the dialog shows";
    // Had the held 1004 been taken as the answer, the result would be kContinue.
    EXPECT_EQ(RunWith(first, [&] { held.now = 1005; }), CDlgBreakInBlock::kEnd);
    // The opening and two polls use up the three queued codes, so 1005 can be seen at the fourth
    // read at the earliest.
    EXPECT_GE(held.calls, 4);

    // Key input already on its way to the dialog is dropped.
    FakePanel panel;
    CDlgBreakInBlock second(nullptr, panel.Source());
    // Posted, not sent: the events wait in the queue, which takes ownership of them, until
    // OnInitDialog flushes it.
    QCoreApplication::postEvent(&second, new QKeyEvent(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier));
    QCoreApplication::postEvent(&second, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier));
    second.OnInitDialog();
    // A surviving F11 would have closed the dialog with kContinue before the panel's key was read.
    EXPECT_EQ(RunWith(second, [&] { panel.now = 1005; }), CDlgBreakInBlock::kEnd);
}

// The dialog is never run here; PollPanelKeys is called by hand, so the result does not depend on
// real time. A key held at the opening is ignored until it is released or the wait runs out, and a
// key pressed after the release counts at once.
TEST(BreakInBlockDialog, AKeyHeldThroughTheStopCountsAfterItsReleaseOrOneSecond)
{
    // Each poll is one tick of the dialog's 100 ms timer: the test's clock.
    struct Case {
        const char* what;
        std::vector<int> keys;  // the panel's key at each poll after the dialog opened
        int answeredAtPoll;     // 0: not answered
    } cases[] = {
        {"held start, released, then stop", {1004, 1004, 0, 1005}, 4},
        {"held stop, released, pressed again", {1005, 0, 1005}, 3},
        {"held stop for good answers after one second", std::vector<int>(12, 1005),
         CDlgBreakInBlock::kReleaseWaitPolls + 1},
        {"held start changed to another held key", {1004, 1053, 1053}, 0},
    };
    for (const Case& c : cases) {
        FakePanel panel;
        // The first code is already down when OnInitDialog takes its reading, which is what makes
        // it a held key.
        panel.now = c.keys.front();
        CDlgBreakInBlock dialog(nullptr, panel.Source());
        int answered = 0;
        // One is taken off for the reading made by OnInitDialog. For the keys 1004, 1004, 0, 1005
        // the panel has been read five times when the dialog finishes, which gives poll 4.
        QObject::connect(&dialog, &QDialog::finished, [&](int) { answered = int(panel.calls) - 1; });
        dialog.OnInitDialog();
        for (int key : c.keys) {
            panel.now = key;
            // No more polls after the answer, so that a second finish cannot overwrite the number.
            if (answered == 0)
                dialog.PollPanelKeys();
        }
        EXPECT_EQ(answered, c.answeredAtPoll) << c.what;
    }
}

// The fields are loaded into the controls when the dialog runs and written back when it closes, by
// either button. Each run flips the box, so an untouched field would show.
TEST(SimExecErrorDialog, ShowsTheMessageInBlueAndHandsBackTheCheckBox)
{
    CDlgSimExecError dialog;
    dialog.m_message = "chyba: kolize";
    dialog.m_collisionOff = 1;
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                          EXPECT_EQ(dialog.MessageLabel()->text(), "chyba: kolize");
                          EXPECT_EQ(dialog.MessageLabel()->GetTextColor(), QColor(0, 0, 255));
                          EXPECT_TRUE(dialog.CollisionOffBox()->isChecked());
                          dialog.CollisionOffBox()->setChecked(false);
                          dialog.EndButton()->click();
                      }),
              CDlgSimExecError::kEnd);
    EXPECT_EQ(dialog.m_collisionOff, 0);
    // The same object runs again and must take its box from the field, not from the state the last
    // run left.
    dialog.m_collisionOff = 0;
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                          dialog.CollisionOffBox()->setChecked(true);
                          dialog.ContinueButton()->click();
                      }),
              CDlgSimExecError::kContinue);
    EXPECT_EQ(dialog.m_collisionOff, 1);
}

// The fields go into the controls at the start and come back only on OK; a cancelled second run
// shows that the earlier values stay.
TEST(SolidCutDialog, ReadsToolPositionTurnAndClampOnOkOnly)
{
    CDlgSolidCut dialog(nullptr, nullptr);
    dialog.m_toolX = 42.5;
    dialog.m_toolZ = -3;
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                          EXPECT_EQ(dialog.ToolXEdit()->text(), "42.5");
                          // The edits' labels lead to them (their "&" is a mnemonic, not shown).
                          for (QLabel* label : dialog.findChildren<QLabel*>()) {
                              if (label->text() == "Nástroj &X:") {
                                  EXPECT_EQ(label->buddy(), dialog.ToolXEdit());
                              }
                              if (label->text() == "&Z:") {
                                  EXPECT_EQ(label->buddy(), dialog.ToolZEdit());
                              }
                          }
                          // Neither part is chosen beforehand when the dialog is built with null
                          // arguments.
                          EXPECT_FALSE(dialog.OriginalRadio()->isChecked());
                          EXPECT_FALSE(dialog.PartedOffRadio()->isChecked());
                          // Saving a part neither asks for a file nor closes the dialog.
                          dialog.SavePartedOffButton()->click();
                          dialog.SaveOriginalButton()->click();
                          EXPECT_TRUE(dialog.isVisible());
                          // A file dialog would have become the active modal widget in place of
                          // this one.
                          EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
                          // The edit takes an expression, which is worked out on OK: 40+5 comes
                          // back as 45.
                          dialog.ToolXEdit()->setText("40+5");
                          dialog.TurnBox()->setChecked(true);
                          dialog.PartedOffRadio()->setChecked(true);
                          dialog.accept();
                      }),
              QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.m_toolX, 45.0);
    EXPECT_DOUBLE_EQ(dialog.m_toolZ, -3.0);
    EXPECT_EQ(dialog.m_turn, 1);
    EXPECT_EQ(dialog.m_clamp, CDlgSolidCut::kClampPartedOff);
    EXPECT_EQ(RunWith(dialog,
                      [&] {
                          dialog.OriginalRadio()->setChecked(true);
                          dialog.reject();
                      }),
              QDialog::Rejected);
    // The other part was chosen in this run, but the rejection leaves the choice of the first one.
    EXPECT_EQ(dialog.m_clamp, CDlgSolidCut::kClampPartedOff);
}

// The caption decides which dialog opens, and its result is turned into one of the platform's
// answers. The check state and the numbers go in as pointers to the caller's variables, and the
// dialog's values come back through them.
TEST(RuntimePrompts, TheSeamsQuestionsGetTheDialogsAnswers)
{
    FakePanel panel;
    // Builds a request, lets the test act on the dialog that opens for it and returns the answer.
    // Without a check state or numbers the request offers none, which the part-off dialog shows by
    // disabling their controls.
    auto answer = [&](const char* caption, int defaultAnswer, std::function<void(QWidget*)> act, bool* check = nullptr,
                      std::span<double> numbers = {}) {
        platform::PromptRequest request;
        request.caption = caption;
        request.text = "text";
        request.defaultAnswer = defaultAnswer;
        request.checkState = check;
        request.numbers = numbers;
        // Acts once the dialog runs its own loop (the break dialog's start-up runs queued work).
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                // Stopped before acting, so the action runs once even if it lets events be
                // processed.
                poll.stop();
                act(dialog);
            }
        });
        poll.start(10);
        // Blocks until the dialog closes; the timer and the lambda's references stay valid
        // meanwhile, as they live in this call.
        return runtime_prompts::Answer(request, panel.Source(), nullptr);
    };
    auto click = [](const char* name) {
        // Looks the button up by its object name, which must match exactly.
        return [name](QWidget* dialog) { dialog->findChild<QPushButton*>(QLatin1String(name))->click(); };
    };
    // Continue answers Yes, interrupt No and end Cancel.
    EXPECT_EQ(answer(CMerkanWorker::kBreakCaption, platform::answer::Cancel, click("continue")), platform::answer::Yes);
    EXPECT_EQ(answer(CMerkanWorker::kBreakCaption, platform::answer::Cancel, click("interrupt")), platform::answer::No);
    EXPECT_EQ(answer(CMerkanWorker::kBreakCaption, platform::answer::Cancel, click("end")), platform::answer::Cancel);

    bool collisionOff = false;
    EXPECT_EQ(answer(
                  sim::kSimErrorCaption, platform::answer::Abort,
                  [](QWidget* dialog) {
                      // The cast relies on the caption: a simulation error request opens this type
                      // of dialog.
                      auto* error = static_cast<CDlgSimExecError*>(dialog);
                      EXPECT_EQ(error->MessageLabel()->text(), "text");
                      error->CollisionOffBox()->setChecked(true);
                      error->ContinueButton()->click();
                  },
                  &collisionOff),
              platform::answer::Ignore);
    // The ticked box has been written to the caller's variable.
    EXPECT_TRUE(collisionOff);
    EXPECT_EQ(answer(
                  sim::kSimErrorCaption, platform::answer::Abort,
                  [](QWidget* dialog) { static_cast<CDlgSimExecError*>(dialog)->EndButton()->click(); }, &collisionOff),
              platform::answer::Abort);

    // Part-off with the tool position and the turn-over: shown as offered, handed back as the user
    // left them on OK, untouched on Cancel.
    double tool[2] = {120.0, -35.5};
    bool turn = false;
    EXPECT_EQ(answer(
                  sim::kPartOffCaption, platform::answer::Yes,
                  [](QWidget* dialog) {
                      auto* cut = static_cast<CDlgSolidCut*>(dialog);
                      EXPECT_EQ(cut->ToolXEdit()->text(), "120");
                      EXPECT_EQ(cut->ToolZEdit()->text(), "-35.5");
                      EXPECT_TRUE(cut->ToolXEdit()->isEnabled());
                      EXPECT_FALSE(cut->TurnBox()->isChecked());
                      cut->ToolXEdit()->setText("100");
                      cut->ToolZEdit()->setText("-20");
                      cut->TurnBox()->setChecked(true);
                      // Keeping the original answers No, keeping the parted-off piece Yes, and a
                      // rejected dialog Cancel.
                      cut->OriginalRadio()->setChecked(true);
                      cut->accept();
                  },
                  &turn, tool),
              platform::answer::No);
    EXPECT_EQ(tool[0], 100.0);
    EXPECT_EQ(tool[1], -20.0);
    EXPECT_TRUE(turn);
    EXPECT_EQ(answer(
                  sim::kPartOffCaption, platform::answer::Yes,
                  [](QWidget* dialog) {
                      auto* cut = static_cast<CDlgSolidCut*>(dialog);
                      // Ticked because the first run left the variable true, so the dialog starts
                      // from what the caller passes.
                      EXPECT_TRUE(cut->TurnBox()->isChecked());
                      cut->ToolXEdit()->setText("1");
                      cut->reject();
                  },
                  &turn, tool),
              platform::answer::Cancel);
    // Still the value of the first run; the 1 typed before the rejection is discarded.
    EXPECT_EQ(tool[0], 100.0);

    // Part-off without a tool position: the default answer chooses the part first offered, and no
    // tool position shows nor can be given.
    EXPECT_EQ(answer(sim::kPartOffCaption, platform::answer::Yes,
                     [](QWidget* dialog) {
                         auto* cut = static_cast<CDlgSolidCut*>(dialog);
                         // The default answer Yes stands for the parted-off piece, so accepting
                         // without a further choice gives Yes again.
                         EXPECT_TRUE(cut->PartedOffRadio()->isChecked());
                         for (COXCalculatorEdit* edit : {cut->ToolXEdit(), cut->ToolZEdit()}) {
                             EXPECT_EQ(edit->text(), "");
                             EXPECT_FALSE(edit->isEnabled());
                         }
                         EXPECT_FALSE(cut->TurnBox()->isEnabled());
                         cut->accept();
                     }),
              platform::answer::Yes);
    EXPECT_EQ(answer(sim::kPartOffCaption, platform::answer::Yes,
                     [](QWidget* dialog) {
                         auto* cut = static_cast<CDlgSolidCut*>(dialog);
                         // The user's choice overrides the part offered by the default answer.
                         cut->OriginalRadio()->setChecked(true);
                         cut->accept();
                     }),
              platform::answer::No);
    EXPECT_EQ(answer(sim::kPartOffCaption, platform::answer::Yes,
                     [](QWidget* dialog) { static_cast<CDlgSolidCut*>(dialog)->reject(); }),
              platform::answer::Cancel);
}
