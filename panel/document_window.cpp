// The panel document's frame and its plain first view.
#include "panel/document_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "panel/views/controls/child_frame.h"

namespace {

// The multi-document area of a host's main window, if it keeps its documents in one.
QMdiArea* DocumentAreaOf(QWidget* modelFrame)
{
    auto* mainWindow = qobject_cast<QMainWindow*>(modelFrame);
    return mainWindow ? qobject_cast<QMdiArea*>(mainWindow->centralWidget()) : nullptr;
}

ScreenRect ToScreenRect(const QWidget& widget, const QRect& local)
{
    const QPoint topLeft = widget.mapToGlobal(local.topLeft());
    return ScreenRect{topLeft.x(), topLeft.y(), topLeft.x() + local.width(), topLeft.y() + local.height()};
}

}  // namespace

// ---- plain view ----

CPlainPanelView::CPlainPanelView(QWidget* parent) : QWidget(parent), m_title(new QLabel(this))
{
    m_title->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
}

void CPlainPanelView::ShowTitle(const QString& title)
{
    m_title->setText(title);
}

void CPlainPanelView::OnProgramStart(const char*) {}

int CPlainPanelView::SetIndicator(int, int)
{
    return 0;
}

void CPlainPanelView::OnProgramEnd() {}

int CPlainPanelView::SetMode(int)
{
    return 1;
}

void CPlainPanelView::UpdatePosition(int, int) {}

int CPlainPanelView::SendPanelMessage(int, unsigned, uintptr_t, intptr_t)
{
    return 0;
}

void CPlainPanelView::GetPanelRect(ScreenRect* out)
{
    if (out)
        *out = ToScreenRect(*this, rect());
}

void CPlainPanelView::SetOption(int, int, int) {}

int CPlainPanelView::OnFileActivate(const char*)
{
    return 0;
}

CVirtualDriver* CPlainPanelView::GetDriver()
{
    return nullptr;
}

// ---- frame ----

CPanelDocumentFrame::CPanelDocumentFrame(CMerkanDoc& document, QWidget* modelFrame, const PanelViewFactory& makeView,
                                         std::function<bool()> debugMode)
    : m_document(document), m_modelFrame(modelFrame), m_debugMode(std::move(debugMode))
{
    if (makeView)
        m_view = makeView(this);
    if (!m_view.widget || !m_view.panel) {
        delete m_view.widget;
        m_plainView = new CPlainPanelView(this);
        m_view = {m_plainView, m_plainView};
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view.widget);
    MoveTo(modelFrame);
    m_document.AttachSite(this);
}

bool CPanelDocumentFrame::MoveTo(QWidget* modelFrame)
{
    m_modelFrame = modelFrame;
    // A host whose main window keeps its documents in a multi-document area gets the frame there,
    // in a sub-window the user cannot close.
    QMdiArea* area = DocumentAreaOf(modelFrame);
    auto* current = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!area || (current && current->mdiArea() == area))
        return false;
    if (current) {
        current->setWidget(nullptr);  // gives the frame back without a parent
        delete current;
    }
    auto* subWindow = new CChildNoCloseFrame(nullptr, m_debugMode);
    subWindow->setWidget(this);
    area->addSubWindow(subWindow);
    return true;
}

QWidget* CPanelDocumentFrame::Outer()
{
    auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget());
    return subWindow ? static_cast<QWidget*>(subWindow) : this;
}

void CPanelDocumentFrame::ShowMaximized(bool visible)
{
    QWidget* outer = Outer();
    if (visible) {
        if (outer != this)
            show();
        outer->showMaximized();
    } else {
        outer->setWindowState(outer->windowState() | Qt::WindowMaximized);
    }
}

CPanelDocumentFrame::~CPanelDocumentFrame()
{
    // The view is still there: the document lets go of it before it goes.
    m_document.DetachView();
}

void CPanelDocumentFrame::TitleChanged(const std::string& title)
{
    const QString text = QString::fromStdString(title);
    setWindowTitle(text);
    if (QWidget* outer = Outer(); outer != this)
        outer->setWindowTitle(text);
    if (m_plainView)
        m_plainView->ShowTitle(text);
    if (m_modelFrame)
        m_modelFrame->update();
}

bool CPanelDocumentFrame::HasView()
{
    return m_view.widget != nullptr;
}

void CPanelDocumentFrame::ActivateFrame(bool show)
{
    if (show) {
        ShowMaximized(true);
        Outer()->raise();
    } else {
        Outer()->hide();
    }
}

void CPanelDocumentFrame::RaiseIfVisible()
{
    QWidget* outer = Outer();
    if (!outer->isVisible())
        return;
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(outer); subWindow && subWindow->mdiArea())
        subWindow->mdiArea()->setActiveSubWindow(subWindow);
    outer->raise();
    outer->activateWindow();  // the window manager may refuse
}

ScreenRect CPanelDocumentFrame::ViewParentRect()
{
    return ToScreenRect(*this, rect());
}

CVirtualPanel* CPanelDocumentFrame::PanelView()
{
    return m_view.panel;
}

void CPanelDocumentFrame::closeEvent(QCloseEvent* event)
{
    // The panel's windows live as long as the panel library: closing only hides them.
    event->ignore();
    Outer()->hide();
}
