// CIbTabCtrl: the tab control of the settings dialogs. Shows one page of its list at a time inside
// its display area; the pages belong to the dialog (they are only placed here).
#pragma once

#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <vector>

class CIbTabCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CIbTabCtrl(QWidget* parent = nullptr);

    // A tab labelled label at the end; the page goes into the display area, hidden.
    void AddTab(const QString& label, QWidget* page);
    // Shows the page of index and selects its tab; an index outside the list does nothing.
    void SelectTab(int index);
    // Hides the page of the current index and shows page in the display area; the current index
    // stays as it is.
    void ShowTabPage(QWidget* page);

    int PageCount() const { return int(m_pages.size()); }
    QWidget* Page(int index) const;
    // The tab whose page was last shown through SelectTab or a tab click.
    int CurrentIndex() const { return m_current; }
    QWidget* CurrentPage() const { return Page(m_current); }
    // The tab the bar shows as selected.
    int CurrentSelection() const { return m_bar->currentIndex(); }
    QTabBar* TabBar() const { return m_bar; }
    // Where the pages are placed, in the control's coordinates.
    QRect DisplayArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTabChanged(int index);
    // The bar above the largest page, by one of the widgets' size hints, with the page margins.
    QSize SizeFor(QSize (QWidget::*hint)() const) const;

    QTabBar* m_bar;
    std::vector<QPointer<QWidget>> m_pages;
    int m_current = 0;
};
