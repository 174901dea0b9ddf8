// COXScrollWnd: a scroll area over a drawing larger than its window. It keeps a total, page and line
// size in pixels, decides which scroll bars show as a scroll view does (a horizontal bar can make a
// vertical one necessary and the other way round), scrolls by keys and the wheel, and lets a derived
// class draw in content coordinates through OnPrepareDC. The history window derives from it.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>

class QPainter;

class COXScrollWnd : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kTextMode = 1;  // one logical unit is one pixel

    explicit COXScrollWnd(QWidget* parent = nullptr);

    // Page and line sizes of 0 take a tenth of the total and of the page.
    void SetScrollSizes(int mode, const QSize& total, const QSize& page = QSize(0, 0), const QSize& line = QSize(0, 0));
    int MappingMode() const { return m_mode; }
    QSize TotalSize() const { return m_total; }
    QSize PageSize() const { return m_page; }
    QSize LineSize() const { return m_line; }

    QPoint GetScrollPosition() const;
    void ScrollToPosition(int x, int y);
    void ScrollToDevicePosition(int x, int y);
    QPoint ScrollLimit() const;

    // Moves the painter so that content coordinates land where they show.
    virtual void OnPrepareDC(QPainter& painter) const;
    // Scrolls by the table of keys; false for a key that is not a scrolling key.
    virtual bool OnKeyScroll(int key, Qt::KeyboardModifiers modifiers);
    bool OnScrollBy(int dx, int dy);
    void UpdateBars();

    // Decides which bars a content of the total size needs in a window of the given size (its whole
    // inside, bars included) with bars of the given thickness.
    static void NeededBars(const QSize& total, const QSize& area, const QSize& barSizes, bool& horizontal,
                           bool& vertical);

protected:
    // Whether the context menu may show; a derived window declines.
    virtual bool OnContextMenuHook() { return true; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_mode = 0;
    QSize m_total;
    QSize m_page;
    QSize m_line;
    bool m_inUpdate = false;
};
