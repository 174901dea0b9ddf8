// CPaneRunEditors: the editor pane's program editors as the run control sees them: paths and texts,
// breakpoint markers, read-only state and the run-line marks during a run, opening and showing
// files, and each program's user parameters (scanned from its "$$" markers).
#pragma once

#include <map>
#include <string>

#include "app/run_control.h"
#include "app/text_operations.h"

class CEditorPane;
class CScintillaMFCWnd;
class QWidget;

class CPaneRunEditors : public CRunEditors {
public:
    // The editing component's marker numbers the run relies on.
    static constexpr int kBreakpointMarker = 1;
    static constexpr int kBackgroundMarker = 2;
    static constexpr int kCurrentLineMarker = 3;

    CPaneRunEditors(CEditorPane& pane, QWidget* dialogParent);

    int EditorCount() override;
    int ActiveEditor() override;
    std::string Path(int editor) override;
    std::string Text(int editor, int* lineCount) override;
    bool IsModified(int editor) override;
    bool Save(int editor, bool backup) override;
    std::vector<int> BreakpointLines(int editor) override;
    void SetRunning(int editor, bool running) override;
    int FindEditor(const std::string& path) override;
    int OpenFile(const std::string& path) override;
    void Activate(int editor) override;
    void MarkRunLine(int editor, int line0, bool background) override;
    void GotoLine(int editor, int line0) override;
    void Focus(int editor) override;
    int CaretLine(int editor) override;
    std::string LineText(int editor, int line) override;
    bool NeedUserParamDialog(int editor) override;
    bool HasUserParams(int editor) override;
    int EditUserParams(int editor, bool runButton) override;
    void GetUserParamValues(int editor, double* values, int count) override;
    std::string Extension(int editor) override;

    // The user parameters of an editor, rescanned from its text.
    CUserParams& UserParams(int editor);
    // The machine panel's keys for the user-parameter dialog.
    std::function<int()> m_userKey;

private:
    CScintillaMFCWnd* Editor(int editor) const;
    // Takes the run-line marks off an editor.
    void ClearRunLineMarks(CScintillaMFCWnd* e);

    CEditorPane& m_pane;
    QWidget* m_dialogParent;
    std::map<const CScintillaMFCWnd*, CUserParams> m_userParams;
    // The line each editor's run-line mark was put on last (0-based).
    std::map<const CScintillaMFCWnd*, int> m_markedLine;
};
