// CScintillaMFCWnd: the editor window of one part program in a tab of the editor pane: its path,
// name and extension, the time of its last change, loading and saving with its question, and the
// titles with the modified and read-only marks. The text is bytes as read from the file; a copy
// is published after every change for the host's readers on other threads.
#pragma once

#include <QString>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <string>

class CEditorTexts;

class CScintillaMFCWnd : public QsciScintilla {
    Q_OBJECT

public:
    // texts: where the editor publishes its text (may be null).
    explicit CScintillaMFCWnd(CEditorTexts* texts, QWidget* parent = nullptr);
    ~CScintillaMFCWnd() override;

    // Loads the program (empty path: an empty untitled program); false when the file cannot be read,
    // and the editor is left as it was.
    bool OpenFile(const std::string& path);
    // Saves under newPath (empty: under its own path), with a backup copy "<path>.bak" of the file
    // it replaces when createBackup is set; true when written.
    bool Save(const std::string& newPath, bool createBackup);
    // Asks to save a modified program: true when it may be given up (saved, or not to be saved).
    virtual bool AskSave();

    const std::string& GetPath() const { return m_path; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetExtension() const { return m_extension; }
    // The same file: both paths in their normalised form (case kept) are equal.
    bool IsSameFile(const std::string& path) const;
    QString GetLongTitle() const;
    QString GetShortTitle() const;
    // Whether the modified state changed since the last call.
    bool ModifiedStateChanged();
    // The whole text (bytes) and its line count.
    std::string GetTextBytes() const;
    int GetLineCount() const;
    int64_t ChangeTime() const { return m_changeTime; }
    bool IsModifiedText() const;
    bool IsReadOnlyText() const;

signals:
    void titleChanged();

private:
    QString WithMarks(const std::string& name) const;
    void SetPath(const std::string& path);
    void OnTextChanged();
    void Publish();

    CEditorTexts* m_texts;
    std::string m_path;
    std::string m_extension;  // with its dot, upper-cased
    std::string m_fileName;   // name and extension
    int64_t m_changeTime = 0;
    bool m_keptModified = false;
    bool m_loading = false;
};
