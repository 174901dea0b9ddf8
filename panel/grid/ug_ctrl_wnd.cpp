// The grid control's window and what the control asks of it.
#include "panel/grid/ug_ctrl_wnd.h"

#include <QResizeEvent>

#include "panel/grid/ug_ctrl.h"

CUGCtrlWnd::CUGCtrlWnd(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl) {}

void CUGCtrlWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ctrl->Resize(event->size().width(), event->size().height());
}

int CUGCtrl::AttachGrid(QWidget*)
{
    return 0;
}

int CUGCtrl::CreateGrid(QWidget*, const QRect&)
{
    return 0;
}

CUGCtrlWnd* CUGCtrl::GetWindow() const
{
    return m_window.data();
}

int CUGCtrl::CreateChildWindows()
{
    return 0;
}

bool CUGCtrl::WindowVisible() const
{
    return m_window.isNull() || m_window->isVisible();
}

void CUGCtrl::WindowPlaceChildren(bool) {}
void CUGCtrl::WindowUpdateAll() {}
void CUGCtrl::WindowRepaintChildren() {}
void CUGCtrl::WindowRepaintHeadings() {}
void CUGCtrl::WindowAfterMove() {}
void CUGCtrl::WindowGridRedraw() {}
void CUGCtrl::WindowFocusGrid() {}
void CUGCtrl::WindowScrollBarsUpdate() {}

QWidget* CUGCtrl::WindowChooseEditor(bool)
{
    return nullptr;
}

void CUGCtrl::WindowShowEditor(const QFont*, int, int, const UGRect&, const std::string&, int) {}
void CUGCtrl::WindowHideEditor() {}

int CUGCtrl::WindowEditorClientWidth() const
{
    return 0;
}

int CUGCtrl::WindowMeasureEditText(const std::string&, const UGRect&) const
{
    return 0;
}

void CUGCtrl::OnDrawFocusRect(QPainter*, UGRect*) {}
