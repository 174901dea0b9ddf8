// CScintillaWnd: the one owner of an editing control and the only way the program talks to it: the
// system's fixed set-up (tab width, caret, dwell time, colours, markers, margins, line ends, no
// built-in context menu), the lexer chosen by the size of the text, and the small operations the
// editors, the run control and the find dialogs use. Every operation may be called from any
// thread: off the creating thread it is carried to it and the caller waits.
// In front of the unchanged control, presses in a margin become margin clicks carrying the mouse
// button (1 left, 2 right, 4 middle), right and middle presses in the text keep caret and selection,
// and no context menu opens over a margin.
#pragma once

#include <QString>
#include <Qsci/qsciscintilla.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QSettings;

class CScintillaWnd : public QsciScintilla {
    Q_OBJECT

public:
    static constexpr int kMarkerBookmark = 0;
    static constexpr int kMarkerBreakpoint = 1;
    static constexpr int kMarkerLineBackground = 2;
    static constexpr int kMarkerCurrentLine = 3;
    static constexpr int kLexerCppNoCase = 35;
    static constexpr int kLexerNull = 1;
    static constexpr uint32_t kMaxLexLimit = 10485760;
    static constexpr int kSymbolMarginWidth = 16;
    // Mouse buttons of the click notifications.
    static constexpr int kButtonLeft = 1;
    static constexpr int kButtonRight = 2;
    static constexpr int kButtonMiddle = 4;
    static constexpr const char* kKeywords0 =
        "call for to step next if then else end while goto break continue gosub return print input error sin cos tan "
        "asin acos atan abs sqrt ";
    static constexpr const char* kKeywords3 = "% pi clock dx dy dz dc";

    explicit CScintillaWnd(QWidget* parent = nullptr);
    ~CScintillaWnd() override;

    // One Scintilla message under the threading rule.
    long SendEditor(unsigned int message, unsigned long wParam = 0, long lParam = 0);
    long SendEditorText(unsigned int message, unsigned long wParam, const char* text);

    // ---- set-up ----
    void InitEditor();
    // Chooses the lexer by the text's length (0: asks the control).
    void SetupLexer(uint64_t length);
    void EnableLexing(bool on);
    void DisableLexer();
    bool IsLexingEnabled() const { return m_lexingEnabled; }
    uint32_t LexLimit() const { return m_lexLimit; }
    void SetLexLimit(uint32_t limit) { m_lexLimit = limit; }
    void SetStyle(int style, uint32_t fore, uint32_t back, int size, const char* face);
    // The face (when given) and the size in points (when 1 or more) of every style.
    void ApplyFont(const char* face, int size);
    // Takes the keys (Qt key codes with their modifiers) from the control's own bindings, so that
    // the control no longer claims them and they reach the program's accelerators.
    void ReleaseKeys(const std::vector<int>& keys);
    // The font all editors share: from the settings ("Editor"/"FontName", "FontSize"), the first
    // installed monospaced family of the preferred ones when none is stored.
    static void LoadFontSettings(QSettings& settings);
    static void SaveFontSettings(QSettings& settings);
    static QString FontName();
    static int FontSize();
    static void SetSharedFont(const QString& name, int size);
    // The installed family that stands for a named face: the face when installed, else the first
    // installed of the usual monospaced families, else the system's fixed font.
    static QString NearestMonospaceFamily(const QString& face);

    // ---- text (bytes) ----
    void SetText(const std::string& bytes);
    // Reads the file and shows it (lexer by its size); false and the text untouched when it cannot
    // be read, with the cause in *error (when given): what is no regular file (a FIFO, a device) or
    // holds more than platform::kMaxDataFileBytes is not read. The bytes go to the control unchanged.
    bool LoadFile(const std::string& path, std::string* bytes = nullptr, std::error_code* error = nullptr);
    std::string GetText();
    // The text from the start through the line, without the line's own line end.
    std::string GetTextThroughLine(int line0);
    // The line with its line end (empty when the line is empty); a position inside it becomes the
    // offset within the line.
    std::string GetLineText(int line0, int* position = nullptr);
    std::string GetSelectedText();
    void ReplaceSelectionBytes(const std::string& bytes);
    void Cut() { SendEditor(SCI_CUT); }
    void Copy() { SendEditor(SCI_COPY); }
    void Paste() { SendEditor(SCI_PASTE); }
    void Clear() { SendEditor(SCI_CLEAR); }
    void SelectAll() { SendEditor(SCI_SELECTALL); }
    void Redo() { SendEditor(SCI_REDO); }
    void Undo();
    void GotoPos(long pos) { SendEditor(SCI_GOTOPOS, static_cast<unsigned long>(pos)); }
    long GetCurrentPos() { return SendEditor(SCI_GETCURRENTPOS); }
    long GetSelectionStart() { return SendEditor(SCI_GETSELECTIONSTART); }
    long GetSelectionEnd() { return SendEditor(SCI_GETSELECTIONEND); }
    bool GetOvertype() { return SendEditor(SCI_GETOVERTYPE) != 0; }
    void SetOvertype(bool on) { SendEditor(SCI_SETOVERTYPE, on ? 1 : 0); }
    bool CanUndo() { return SendEditor(SCI_CANUNDO) != 0; }
    bool CanRedo() { return SendEditor(SCI_CANREDO) != 0; }
    bool CanPaste() { return SendEditor(SCI_CANPASTE) != 0; }
    bool HasSelection() { return GetSelectionEnd() > GetSelectionStart(); }
    int GetCurrentLine();    // from 1
    int GetCurrentColumn();  // from 1
    void GotoLine(int line1);
    void SetReadOnly(bool on);
    // Drops the editor's accessibility object while no assistive tool listens (see the .cpp).
    void DropIdleAccessibility();
    bool IsReadOnly() { return SendEditor(SCI_GETREADONLY) != 0; }
    void HighlightBraces();

    // ---- search and replace (flags of the find dialogs) ----
    void SetSearchFlags(unsigned flags) { m_searchFlags = flags; }
    unsigned SearchFlags() const { return m_searchFlags; }
    bool FindNext(const std::string& text);
    bool FindPrevious(const std::string& text);
    void ReplaceSelection(const std::string& text);
    // Replaces every match in the text or the selection as one undo step; the count. An empty
    // search text replaces nothing, and an empty match never stops the loop from advancing.
    int ReplaceAll(const std::string& find, const std::string& replace, bool inSelection);

    // ---- markers (lines from 1, MarkLine from 0) ----
    void AddBookmark(int line1) { SendEditor(SCI_MARKERADD, Line0(line1), kMarkerBookmark); }
    void DeleteBookmark(int line1) { SendEditor(SCI_MARKERDELETE, Line0(line1), kMarkerBookmark); }
    bool HasBookmark(int line1) { return (SendEditor(SCI_MARKERGET, Line0(line1)) & 1) != 0; }
    void ClearBookmarks() { SendEditor(SCI_MARKERDELETEALL, kMarkerBookmark); }
    int NextBookmark();
    int PreviousBookmark();
    void AddBreakpoint(int line1);
    void DeleteBreakpoint(int line1) { SendEditor(SCI_MARKERDELETE, Line0(line1), kMarkerBreakpoint); }
    bool HasBreakpoint(int line1) { return (SendEditor(SCI_MARKERGET, Line0(line1)) & 2) != 0; }
    std::vector<int> GetBreakpointLines();
    long MarkLine(int line0, bool withBackground);
    void ClearMarkedLine();
    int MarkedLine() const { return m_markedLine.load(); }

    // The margin under an x coordinate (strictly inside), -1 for none.
    int MarginAt(int x);

signals:
    // A press in a sensitive margin: the start of the line under it, the margin, the button.
    void marginClicked(long position, int margin, int button, Qt::KeyboardModifiers modifiers);
    // A press on an indicator with any button.
    void indicatorClicked(long position, int button, Qt::KeyboardModifiers modifiers);
    // A right press in the text (after its notifications), in the control's coordinates.
    void rightPressed(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static unsigned long Line0(int line1) { return static_cast<unsigned long>(line1 > 0 ? line1 - 1 : 0); }
    void DefineMarkers();

    bool m_lineNumbersShown = false;
    bool m_symbolMarginShown = true;
    bool m_foldMarginShown = false;
    unsigned m_searchFlags = 0;
    std::atomic<int> m_markedLine{-1};
    uint32_t m_lexLimit = kMaxLexLimit;
    bool m_lexingEnabled = true;
    std::atomic<bool> m_hasBreakpoints{false};
};
