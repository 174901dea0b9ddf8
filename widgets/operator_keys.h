// Keys of the dialogs that stop a run and wait for the operator. Enter, Esc and Space never answer
// them (the key that led to the dialog may still be on its way), and F11 or F12 answers only when
// released after a press the dialog saw itself, so a key held since before the dialog opened, or its
// auto-repeat, does nothing.
#pragma once

class QEvent;

namespace operator_keys {

// A key press, release or shortcut override.
bool IsKeyEvent(const QEvent* event);

// Drops the key presses already queued for the application: processes events with every key press
// swallowed, pauses pauseMs, and does it again. Key releases are delivered as usual, so no key that
// went up meanwhile stays held for those who track the keys.
void FlushKeyInput(int pauseMs);

class CFunctionKeyAnswer {
public:
    enum class Answer { kNone, kF11, kF12 };

    // Whether the event is one of the dialog's keys, to be used up (its shortcut override is
    // accepted, so no application shortcut takes it). *answer tells an F11 or F12 released after a
    // press seen here.
    bool Handle(QEvent* event, Answer* answer);
    // Presses seen so far no longer count (the dialog starts over).
    void Forget() { m_f11Down = m_f12Down = false; }

private:
    bool m_f11Down = false;
    bool m_f12Down = false;
};

}  // namespace operator_keys
