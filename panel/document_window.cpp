// The panel document's frame and its plain first view.
#include "panel/document_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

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

CChildNoCloseFrame::CChildNoCloseFrame(CMerkanDoc& document, QWidget* modelFrame)
    : m_document(document), m_modelFrame(modelFrame), m_view(new CPlainPanelView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_document.AttachSite(this);
}

CChildNoCloseFrame::~CChildNoCloseFrame()
{
    m_document.AttachSite(nullptr);
}

void CChildNoCloseFrame::TitleChanged(const std::string& title)
{
    const QString text = QString::fromStdString(title);
    setWindowTitle(text);
    m_view->ShowTitle(text);
    if (m_modelFrame)
        m_modelFrame->update();
}

bool CChildNoCloseFrame::HasView()
{
    return m_view != nullptr;
}

void CChildNoCloseFrame::ActivateFrame(bool show)
{
    if (show) {
        showMaximized();
        raise();
    } else {
        hide();
    }
}

ScreenRect CChildNoCloseFrame::ViewParentRect()
{
    return ToScreenRect(*this, rect());
}

CVirtualPanel* CChildNoCloseFrame::PanelView()
{
    return m_view;
}

void CChildNoCloseFrame::closeEvent(QCloseEvent* event)
{
    // The panel's windows live as long as the panel library: closing only hides them.
    event->ignore();
    hide();
}
