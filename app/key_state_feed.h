// Feeds the platform's key-state service from the program's own windows: every key going down or
// up, the mouse buttons and the cursor, wherever in the program they happen. Libraries that poll
// the service (Esc to cancel a long run, Ctrl for rapid traverse, the panel's held keys) see what
// the user holds. When the program loses the user's attention (another application comes to the
// front) every key counts as released, since their releases will not reach us.
#pragma once

#include <QObject>

class QApplication;

class CKeyStateFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs one feed on the application for its whole life.
void InstallKeyStateFeed(QApplication& application);
