// CMerkanDoc: the panel's document and its worker in one object. Both documents of the panel (the
// CNC panel and the simulator) are one; the worker switcher hands out the worker part. The
// document keeps the settings of each part program (shared by both documents), answers tools and
// zero offsets for the run, names its window after the work mode, opens the settings dialogs and
// binds its worker to a driver. Its window side (frame and first view) is the plug-in's, reached
// through CDocumentSite, so the document itself needs no user-interface library.
#pragma once

#include <memory>
#include <string>

#include "include/CVirtualPanel.h"
#include "panel/worker/merkan_worker.h"
#include "panel/worker/panel_settings.h"

class CVirtualDriver;

// The window side of a document: its frame and its first view.
class CDocumentSite {
public:
    virtual ~CDocumentSite() = default;
    // The document's title changed: the frame shows it and the host's frame is redrawn.
    virtual void TitleChanged(const std::string& title) = 0;
    // Whether the document has a view (a form view) at all.
    virtual bool HasView() = 0;
    // Shows the first view's frame maximised (true) or hides it.
    virtual void ActivateFrame(bool show) = 0;
    // The window rectangle of the first view's parent, in screen pixels.
    virtual ScreenRect ViewParentRect() = 0;
    // The first view as a panel view, or null.
    virtual CVirtualPanel* PanelView() = 0;
};

// The worker the document is.
using CDocumentWorker = CMerkanWorker;

class CMerkanDoc : public CDocumentWorker {
public:
    explicit CMerkanDoc(std::shared_ptr<CPanelSettings> settings = CPanelSettings::Acquire());
    ~CMerkanDoc() override;

    // The plug-in's frame and view of this document; null detaches them. [ui]
    void AttachSite(CDocumentSite* site);
    // The frame goes with its view (the host's window area may delete it before the library does):
    // the document detaches it and lets go of what the view lent it, its panel and its simulated
    // lathe, which the worker's own test driver then stands in for. [ui]
    void DetachView();
    // The workers of both panel documents, which the dialogs refresh and reset. [ui]
    void SetPanelWorkers(CVirtualWorker* cnc, CVirtualWorker* simulator);

    // Document side. A new document is titled for continuous work. [ui]
    bool OnNewDocument();
    void SetTitle(const std::string& title);
    const std::string& Title() const { return m_title; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified) { m_modified = modified; }
    const std::string& ActiveEditorFile() const { return m_activeEditorFile; }
    CPanelSettings& Settings() { return *m_settings; }

    // Binds the worker to driver; without one, to the first view's own driver (the simulator's). [ui]
    void SetDriver(CVirtualDriver* driver) override;
    // The simulator document's binding: the first view's own driver, or while no view carries a
    // simulated lathe, the worker's own test driver (a run then ends at once, as a check run does). [ui]
    void BindSimulator();

    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void QueryTool(SIMPLE_TOOL_TYPE* tool) override;
    void SetMachineState(const SIMPLE_TOOL_TYPE* tool) override;
    void QueryZeroOffset(int g, double* out) override;
    int ShowToolDialog() override;
    int ShowMachineDialog() override;
    int ShowSimDialog() override;
    int SetWorkMode(int mode) override;
    void ActivatePanelFrame(int show) override;
    void OnEditFileActivate(const char* path) override;
    int GetPanelRect(ScreenRect* out, int which) override;
    void SetPanelOption(int a, int b, int c) override;
    int IsConfigModified(const char* programPath) override;
    int SaveConfigFile(const char* programPath) override;
    void ResetSimulator() override;
    void RefreshSimulator() override;

private:
    int RunDialog(CPanelSettings::Dialog dialog);
    // The worker's active tool becomes the settings' active tool, filled from their table.
    void TakeActiveToolOfSettings();
    CVirtualPanel* PanelView() const;

    std::shared_ptr<CPanelSettings> m_settings;
    CDocumentSite* m_site = nullptr;
    CVirtualWorker* m_cncWorker = nullptr;
    CVirtualWorker* m_simulatorWorker = nullptr;
    std::string m_title;
    std::string m_activeEditorFile;
    bool m_modified = false;
};
