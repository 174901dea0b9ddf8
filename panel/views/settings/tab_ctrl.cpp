// The settings dialogs' tab control: a tab bar over a framed display area holding the pages.
#include "panel/views/settings/tab_ctrl.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionTabWidgetFrame>

namespace {

constexpr int kPageMargin = 4;  // between the frame of the display area and a page

}  // namespace

CIbTabCtrl::CIbTabCtrl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    connect(m_bar, &QTabBar::currentChanged, this, &CIbTabCtrl::OnTabChanged);
}

QWidget* CIbTabCtrl::Page(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[size_t(index)].data() : nullptr;
}

void CIbTabCtrl::AddTab(const QString& label, QWidget* page)
{
    // The bar selects its first tab by itself; that is no tab click.
    const QSignalBlocker quiet(m_bar);
    m_bar->insertTab(m_bar->count(), label);
    if (page) {
        page->setParent(this);
        page->hide();
    }
    m_pages.emplace_back(page);
    updateGeometry();
}

void CIbTabCtrl::SelectTab(int index)
{
    if (index < 0 || index >= PageCount())
        return;
    // The page shown so far is the one to hide: the current index moves only after.
    ShowTabPage(Page(index));
    m_current = index;
    const QSignalBlocker quiet(m_bar);
    m_bar->setCurrentIndex(index);
}

void CIbTabCtrl::ShowTabPage(QWidget* page)
{
    if (QWidget* shown = Page(m_current); shown && shown != page)
        shown->hide();
    if (!page)
        return;
    page->setGeometry(DisplayArea());
    page->raise();
    page->show();
    page->setEnabled(true);
}

void CIbTabCtrl::OnTabChanged(int index)
{
    if (index < 0 || index >= PageCount())
        return;
    ShowTabPage(Page(index));
    m_current = index;
}

QRect CIbTabCtrl::DisplayArea() const
{
    const int top = m_bar->sizeHint().height();
    return rect().adjusted(kPageMargin, top + kPageMargin, -kPageMargin, -kPageMargin);
}

QSize CIbTabCtrl::SizeFor(QSize (QWidget::*hint)() const) const
{
    QSize pages(0, 0);
    for (const QPointer<QWidget>& page : m_pages) {
        if (page)
            pages = pages.expandedTo((page.data()->*hint)());
    }
    const QSize bar = (m_bar->*hint)();
    return QSize(std::max(bar.width(), pages.width()) + 2 * kPageMargin,
                 bar.height() + pages.height() + 2 * kPageMargin);
}

QSize CIbTabCtrl::sizeHint() const
{
    return SizeFor(&QWidget::sizeHint);
}

QSize CIbTabCtrl::minimumSizeHint() const
{
    return SizeFor(&QWidget::minimumSizeHint);
}

void CIbTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
    if (QWidget* page = CurrentPage(); page && page->isVisibleTo(this))
        page->setGeometry(DisplayArea());
}

void CIbTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(0, m_bar->sizeHint().height() - 1, 0, 0);
    frame.tabBarSize = m_bar->sizeHint();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}
