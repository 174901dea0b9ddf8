// COXToolTipCtrl: a tooltip window of our own for rectangles of a window. The owner relays its mouse
// and key events; once the mouse has rested over a tool for the initial delay the tip shows the tool's
// text near the cursor in a framed, word-wrapped box, and hides after the display time or on any click
// or key. A text with a carriage return has two parts: a click on the tip shows the other part.
#pragma once

#include <algorithm>

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

struct COXToolTipInfo {
    QPointer<QWidget> window;
    unsigned id = 0;
    QRect rect;  // in the client coordinates of the tip's parent
    bool textCallback = false;  // the parent supplies the text when the tip shows
    QString text;
    int maxWidth = 0;  // pixels; 0 = as wide as the longest line
    QColor textColor;  // invalid = the system's tooltip colours
    QColor backgroundColor;
};

// Implemented by a parent whose tools ask for their text when the tip shows.
class COXToolTipTextSource {
public:
    virtual QString ToolTipText(QWidget* toolWindow, unsigned toolId) = 0;

protected:
    ~COXToolTipTextSource() = default;
};

class COXToolTipCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kInitialDelayMs = 500;
    static constexpr int kCheckPeriodMs = 500;
    static constexpr int kDisplayTimeMs = 5000;
    static constexpr QPoint kCursorOffset{0, 20};
    static constexpr QMargins kTextMargins{2, 2, 3, 3};
    // The text of a tool whose parent supplies it on demand.
    static const QString kTextCallback;

    COXToolTipCtrl();
    ~COXToolTipCtrl() override;

    // Binds the tips to the parent window, whose mouse and key events they watch.
    bool Create(QWidget* parent);
    bool IsCreated() const { return !m_parent.isNull(); }
    // A tool over the rectangle (in the window's client coordinates; an empty one means the whole
    // window), with kTextCallback for a text the parent supplies. False without a window.
    bool AddTool(QWidget* window, const QString& text, const QRect& rect = QRect(), unsigned id = 0);
    void DelTool(QWidget* window, unsigned id);
    // The first tool of the window (or of a child of it) that holds the point, in the parent's
    // client coordinates.
    bool HitTest(QWidget* window, const QPoint& point, COXToolTipInfo* info = nullptr) const;
    int ToolCount() const { return int(m_tools.size()); }

    // Feeds one event of the parent, as its event filter does.
    void RelayEvent(QObject* watched, QEvent* event);

    // The maximum text width (pixels, 0 = as wide as the longest line) and the colours (invalid = the
    // system's tooltip colours) that tools added from now on get.
    void SetMaxTipWidth(int pixels) { m_maxWidth = std::max(pixels, 0); }
    int MaxTipWidth() const { return m_maxWidth; }
    void SetTipColors(const QColor& text, const QColor& background)
    {
        m_textColor = text;
        m_backgroundColor = background;
    }

    void SetTipFont(const QFont& font, bool redraw = true);
    QFont TipFont() const { return m_font; }
    bool UsesStatusFont() const { return m_statusFont; }

    bool IsWaiting() const { return m_initialTimer.isActive(); }
    bool IsTipShown() const { return isVisible(); }
    bool IsExpanded() const { return m_expanded; }
    const COXToolTipInfo* CurrentTool() const;
    // The text the tip shows for the tool: its own or the parent's, a two-part text collapsed to
    // "first  " or expanded to "  second".
    QString GetToolText(const COXToolTipInfo& tool, bool expanded) const;

    // The tip's size for the text (margins included) and its place near the point on the screen.
    virtual QRect CalcTipRect(const QString& text, int maxWidth) const;
    virtual QRect AdjustTipRect(const QPoint& point, const COXToolTipInfo& tool, const QSize& size) const;

protected:
    enum TimerId { kInitialDelayTimer = 1, kCheckTimer = 2 };

    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Where the mouse is, in global coordinates; tests put it where they like.
    virtual QPoint CursorPos() const;
    void OnTimer(TimerId timer);
    void ShowTipAt(const QPoint& point, bool expanded);

private:
    int ToolAt(const QPoint& global) const;
    bool OverTip(const QPoint& global) const;
    QString ToolFullText(const COXToolTipInfo& tool) const;
    void SetCurrentTool(int index);
    void HideTip();
    void StopTimers();

    QPointer<QWidget> m_parent;
    QVector<COXToolTipInfo> m_tools;
    int m_current = -1;
    bool m_hidden = false;  // hidden by a click or key until another tool becomes current
    bool m_twoPart = false;
    bool m_expanded = false;
    int m_shownMs = 0;
    QString m_shownText;
    QFont m_font;
    bool m_statusFont = true;
    int m_maxWidth = 0;  // given to new tools
    QColor m_textColor;
    QColor m_backgroundColor;
    QBasicTimer m_initialTimer;
    QBasicTimer m_checkTimer;
};
