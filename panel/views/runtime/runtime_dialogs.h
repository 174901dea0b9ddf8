// The lathe panel's run-time dialogs: the break in a block (continue, end or interrupt the run, also
// by F11, F12 and the machine panel's keys), the simulation error (continue, optionally without the
// collision test, or end) and the parted-off workpiece (which part stays clamped). Modal, on the
// user-interface thread; the worker and the simulator reach them through the prompt seam.
#pragma once

#include <QDialog>
#include <functional>

#include "widgets/operator_keys.h"

class COXBitmapButton;
class COXCalculatorEdit;
class COXStatic;
class QCheckBox;
class QPushButton;
class QRadioButton;

// The machine panel's key now (the worker's GetUserKey(0)): 0 when none is pressed.
using PanelKeySource = std::function<int()>;

class CDlgBreakInBlock : public QDialog {
    Q_OBJECT

public:
    enum Result { kContinue = 2048, kEnd = 2049, kInterrupt = 2050 };
    static constexpr int kPanelKeyContinue = 1004;
    static constexpr int kPanelKeyEnd = 1005;
    static constexpr int kKeyPollMs = 100;
    // A machine-panel key held when the dialog opens is ignored until it is released, but for at
    // most this many polls (one second).
    static constexpr int kReleaseWaitPolls = 10;
    static constexpr int kFlushPauseMs = 150;

    CDlgBreakInBlock(QWidget* parent, PanelKeySource keys);

    // Before the dialog shows: key presses already on its way are dropped, and a machine-panel key
    // still held is noted, so that nothing pressed before the stop answers it. Returns at once: the
    // release of a held key comes through the event loop, which a wait here would stop.
    void OnInitDialog();
    int exec() override;
    // One tick of the dialog's key timer: reads the machine panel's key and answers 1004 or 1005,
    // once a key held since the dialog opened has been released or waited out.
    void PollPanelKeys();

    COXBitmapButton* EndButton() const { return m_end; }
    COXBitmapButton* ContinueButton() const { return m_continue; }
    COXBitmapButton* InterruptButton() const { return m_interrupt; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void reject() override;

private:
    void End(int result);
    // The dialog's own key handling, for key events of the dialog and of its buttons alike; true
    // when the event is used up.
    bool HandleKey(QEvent* event);

    COXBitmapButton* m_end = nullptr;
    COXBitmapButton* m_continue = nullptr;
    COXBitmapButton* m_interrupt = nullptr;
    PanelKeySource m_keys;
    int m_timerId = 0;
    bool m_initialised = false;
    bool m_keyHeldSinceOpen = false;
    int m_heldPolls = 0;
    operator_keys::CFunctionKeyAnswer m_functionKeys;
};

class CDlgSimExecError : public QDialog {
    Q_OBJECT

public:
    enum Result { kEnd = 3, kContinue = 5 };

    explicit CDlgSimExecError(QWidget* parent = nullptr);

    // Set by the opener before the dialog runs, read after.
    QString m_message;
    int m_collisionOff = 0;

    // Shows the message (in blue) and the check box's state.
    void OnInitDialog();
    int exec() override;

    COXStatic* MessageLabel() const { return m_label; }
    QCheckBox* CollisionOffBox() const { return m_check; }
    QPushButton* ContinueButton() const { return m_continue; }
    QPushButton* EndButton() const { return m_end; }

private:
    void End(int result);

    COXStatic* m_label = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_end = nullptr;
};

class CDlgSolidCut : public QDialog {
    Q_OBJECT

public:
    enum Clamp { kClampNone = -1, kClampOriginal = 0, kClampPartedOff = 1 };

    // The two parts are the opener's and only passed on to their saving, which this system leaves out.
    CDlgSolidCut(const void* mainPart, const void* partedOffPart, QWidget* parent = nullptr);

    double m_toolX = 0.0;
    double m_toolZ = 0.0;
    int m_turn = 0;
    int m_clamp = kClampNone;

    // Data into the controls, and back out of them on OK.
    void OnInitDialog();
    void accept() override;
    int exec() override;
    // Whether the opener knows where the tool is (the default). An opener that does not (it moves
    // the tool out of the way itself and cannot turn the part) gets the tool edits disabled and
    // empty, so that no position shows that is not the tool's, and the turn box disabled; OK then
    // takes only the clamp choice.
    void SetToolPositionKnown(bool known);

    COXCalculatorEdit* ToolXEdit() const { return m_x; }
    COXCalculatorEdit* ToolZEdit() const { return m_z; }
    QCheckBox* TurnBox() const { return m_turnBox; }
    QRadioButton* OriginalRadio() const { return m_original; }
    QRadioButton* PartedOffRadio() const { return m_partedOff; }
    QPushButton* SavePartedOffButton() const { return m_savePartedOff; }
    QPushButton* SaveOriginalButton() const { return m_saveOriginal; }

private:
    COXCalculatorEdit* m_x = nullptr;
    COXCalculatorEdit* m_z = nullptr;
    QCheckBox* m_turnBox = nullptr;
    QRadioButton* m_original = nullptr;
    QRadioButton* m_partedOff = nullptr;
    QPushButton* m_savePartedOff = nullptr;
    QPushButton* m_saveOriginal = nullptr;
    bool m_toolKnown = true;
    const void* m_mainPart;
    const void* m_partedOffPart;
};
