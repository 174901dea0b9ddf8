// The windows of a panel document: its child frame, which the user cannot close (the panel lives as
// long as the program), and the first view inside it. Until the CNC panel and simulator views
// exist, the first view is a plain panel that shows the document's title and agrees to every work
// mode. The frame is the document's CDocumentSite.
#pragma once

#include <QWidget>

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

// The child frame of a panel document, with the document's view inside.
class CChildNoCloseFrame : public QWidget, public CDocumentSite {
public:
    // modelFrame: the host's main window (may be null), redrawn when the title changes; when its
    // central widget is a multi-document area, the frame becomes a sub-window there.
    CChildNoCloseFrame(CMerkanDoc& document, QWidget* modelFrame);
    ~CChildNoCloseFrame() override;

    CPlainPanelView* View() const { return m_view; }
    // Maximises the frame (its sub-window in a multi-document host), shown or left hidden.
    void ShowMaximized(bool visible);

    void TitleChanged(const std::string& title) override;
    bool HasView() override;
    void ActivateFrame(bool show) override;
    ScreenRect ViewParentRect() override;
    CVirtualPanel* PanelView() override;

    // The window the user sees: the sub-window in a multi-document host, else the frame itself.
    QWidget* Outer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CMerkanDoc& m_document;
    QWidget* m_modelFrame;
    CPlainPanelView* m_view;
};
