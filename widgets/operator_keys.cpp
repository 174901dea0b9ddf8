// Key handling shared by the dialogs that wait for the operator during a run.
#include "widgets/operator_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

namespace operator_keys {

namespace {

// Swallows the application's key presses while it exists, but only those handled by the event loop it
// was made in: a dialog that opens while the flush dispatches the queued events runs a loop of its
// own, and its keys pass. Releases always pass: whoever keeps track of held keys (the key-state
// service, a jog held on the panel) must see every key go up, or the key stays held for good.
class KeyEater : public QObject {
public:
    KeyEater() : m_loopLevel(QThread::currentThread()->loopLevel())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyEater() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return IsKeyEvent(event) && event->type() != QEvent::KeyRelease &&
               QThread::currentThread()->loopLevel() == m_loopLevel;
    }

private:
    const int m_loopLevel;
};

bool IsSwallowedKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

}  // namespace

bool IsKeyEvent(const QEvent* event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
           event->type() == QEvent::ShortcutOverride;
}

void FlushKeyInput(int pauseMs)
{
    if (!QCoreApplication::instance())
        return;
    KeyEater eater;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(static_cast<unsigned long>(pauseMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CFunctionKeyAnswer::Handle(QEvent* event, Answer* answer)
{
    *answer = Answer::kNone;
    if (!IsKeyEvent(event))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool functionKey = key->key() == Qt::Key_F11 || key->key() == Qt::Key_F12;
    if (!functionKey && !IsSwallowedKey(key->key()))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (functionKey && !key->isAutoRepeat()) {
        bool& seen = key->key() == Qt::Key_F11 ? m_f11Down : m_f12Down;
        if (event->type() == QEvent::KeyPress)
            seen = true;
        else if (seen)
            *answer = key->key() == Qt::Key_F11 ? Answer::kF11 : Answer::kF12;
    }
    return true;
}

}  // namespace operator_keys
