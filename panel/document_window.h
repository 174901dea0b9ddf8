// The windows of a panel document: its child frame, which the user cannot close (the panel lives as
// long as the program), and the first view inside it. Until the CNC panel and simulator views
// exist, the first view is a plain panel that shows the document's title and agrees to every work
// mode; the plug-in makes the CNC panel and the simulator view. In a multi-document host the frame
// sits in the panel's own sub-window, which the user cannot close. The frame is the document's
// CDocumentSite.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "panel/worker/panel_document.h"

class QLabel;

// A plain panel view: the document's title, no driver of its own.
class CPlainPanelView : public QWidget, public CVirtualPanel {
public:
    explicit CPlainPanelView(QWidget* parent);

    void ShowTitle(const QString& title);

    void OnProgramStart(const char* programName) override;
    int SetIndicator(int kind, int value) override;
    void OnProgramEnd() override;
    int SetMode(int mode) override;
    void UpdatePosition(int first, int second) override;
    int SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void GetPanelRect(ScreenRect* out) override;
    void SetOption(int a, int b, int c) override;
    int OnFileActivate(const char* path) override;
    CVirtualDriver* GetDriver() override;

private:
    QLabel* m_title;
};

// A document's first view: one widget that is also the panel view.
struct PanelViewParts {
    QWidget* widget = nullptr;
    CVirtualPanel* panel = nullptr;
};
// Makes the first view as a child of the frame.
using PanelViewFactory = std::function<PanelViewParts(QWidget* parent)>;

// The child frame of a panel document, with the document's view inside.
class CPanelDocumentFrame : public QWidget, public CDocumentSite {
public:
    // modelFrame: the host's main window (may be null), redrawn when the title changes; when its
    // central widget is a multi-document area, the frame becomes a sub-window there. makeView:
    // the document's own view; without it the plain view.
    // debugMode: the host's debug switch, under which that sub-window can be sized.
    CPanelDocumentFrame(CMerkanDoc& document, QWidget* modelFrame, const PanelViewFactory& makeView = {},
                        std::function<bool()> debugMode = {});
    ~CPanelDocumentFrame() override;

    QWidget* View() const { return m_view.widget; }
    // Moves the frame to the host's main window: into a sub-window of its multi-document area when
    // it has one and the frame is not there yet (the sub-window it had elsewhere goes). A frame
    // made for another window, or for none, so follows the host that opens the documents now.
    // True when the frame moved.
    bool MoveTo(QWidget* modelFrame);
    // Maximises the frame (its sub-window in a multi-document host), shown or left hidden.
    void ShowMaximized(bool visible);

    void TitleChanged(const std::string& title) override;
    bool HasView() override;
    void ActivateFrame(bool show) override;
    ScreenRect ViewParentRect() override;
    CVirtualPanel* PanelView() override;

    // The window the user sees: the sub-window in a multi-document host, else the frame itself.
    QWidget* Outer();
    // Brings that window to the front and makes it the active one, when it is shown.
    void RaiseIfVisible();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CMerkanDoc& m_document;
    QPointer<QWidget> m_modelFrame;  // the host's window may go before the frame
    std::function<bool()> m_debugMode;
    PanelViewParts m_view;
    CPlainPanelView* m_plainView = nullptr;
};
