// COXToolTipCtrl: tooltips for rectangles of a window, shown by Qt's own tooltip with the timing the
// controls want: the tip wakes once the mouse has rested 500 ms over a tool, stays 5000 ms (longer
// while the mouse is on the tip itself, which Qt's tip allows) and goes on any click or key.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

struct COXToolTipInfo {
    QPointer<QWidget> window;
    unsigned id = 0;
    QRect rect;  // in the client coordinates of the tip's parent
    QString text;
};

class COXToolTipCtrl : public QObject {
    Q_OBJECT

public:
    static constexpr int kInitialDelayMs = 500;
    static constexpr int kDisplayTimeMs = 5000;
    static constexpr QPoint kCursorOffset{0, 20};

    explicit COXToolTipCtrl(QObject* owner = nullptr);
    ~COXToolTipCtrl() override;

    // Binds the tips to the parent window, whose mouse and key events they watch.
    bool Create(QWidget* parent);
    bool IsCreated() const { return !m_parent.isNull(); }
    // A tool over the rectangle (in the window's client coordinates; an empty one means the whole
    // window). False without a window.
    bool AddTool(QWidget* window, const QString& text, const QRect& rect = QRect(), unsigned id = 0);
    void DelTool(QWidget* window, unsigned id);
    // The first tool of the window that holds the point (in the window's coordinates).
    bool HitTest(QWidget* window, const QPoint& point, COXToolTipInfo* info = nullptr) const;
    int ToolCount() const { return int(m_tools.size()); }

    // Feeds one event of the parent, as its event filter does.
    void RelayEvent(QObject* watched, QEvent* event);

    bool IsWaiting() const { return m_initialTimer.isActive(); }
    const COXToolTipInfo* CurrentTool() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCurrentTool(int index);
    void Show();
    void Hide();

    QPointer<QWidget> m_parent;
    QVector<COXToolTipInfo> m_tools;
    int m_current = -1;
    bool m_hidden = false;  // hidden by a click or key until another tool becomes current
    QTimer m_initialTimer;
};
