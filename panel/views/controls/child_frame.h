// CChildNoCloseFrame: the sub-window frame of the panel's documents (the CNC panel and the
// simulator). The panels stay open while programs run: the user cannot close them, and sizes,
// minimises or restores them only while the host runs in debug mode.
#pragma once

#include <QMdiSubWindow>
#include <functional>

class CChildNoCloseFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    // debugMode: asked at each user action (the host's debug switch); unset means not debug.
    explicit CChildNoCloseFrame(QWidget* parent = nullptr, std::function<bool()> debugMode = {});
    ~CChildNoCloseFrame() override;

    // The activation flag of the last activation.
    bool IsActive() const { return m_active; }
    // The owner's shut-down: from then on the frame closes like any other.
    void AllowClose() { m_closeAllowed = true; }
    bool IsDebugMode() const { return m_debugMode && m_debugMode(); }

signals:
    // The frame was activated or deactivated; the view inside follows it.
    void ActiveChanged(bool active);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildSystemMenu();
    bool InTitleBar(const QPoint& point) const;

    std::function<bool()> m_debugMode;
    bool m_active = false;
    bool m_closeAllowed = false;
    QMetaObject::Connection m_stateWatch;  // cut before the base's destructor reports a last change
};
