// CUGCtrlWnd: the grid control's window, the composite widget that holds the cell area, the
// headings, the corner button, the scroll bars and the in-place editors and hands their input to
// the control.
#pragma once

#include <QWidget>

class CUGCtrl;

class CUGCtrlWnd : public QWidget {
    Q_OBJECT

public:
    CUGCtrlWnd(CUGCtrl* ctrl, QWidget* parent);
    CUGCtrl* Ctrl() const { return m_ctrl; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CUGCtrl* m_ctrl;
};
