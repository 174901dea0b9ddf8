// COXHistoryCtrl: the read-only, scrolling list of coloured, indented lines of the program's output
// pane, holding at most a maximum number of lines (the oldest go first) and copying each line to a
// dated log file on request. Lines may be added from any thread; sizing, scrolling and painting
// happen on the thread that made the window, which refreshes after lines came from elsewhere.
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/thread_lock.h"
#include "widgets/scroll_window.h"

struct HistoryEntry {
    std::string text;  // UTF-8
    QRgb textColor = 0;
    QRgb backgroundColor = 0;
    int indent = 0;       // pixels added to the left edge of the text
    unsigned format = 0;  // Qt alignment flags of the text
    int rows = 1;         // the rows it shows in: 1, or more when it wraps
};

// The rows a line shows in when it wraps at a width of columns characters: a row ends at its last
// blank (which goes), or at the width where a word is longer than the row. Tabs become blanks up
// to the next multiple of kHistoryTabColumns. Answers the count; rows (when given) gets the texts.
inline constexpr int kHistoryTabColumns = 8;
int WrapHistoryLine(const QString& text, int columns, QStringList* rows = nullptr);

// Scroll sizes of the history for its metrics and client size.
struct HistorySizes {
    QSize total;
    QSize page;
    QSize line;
};
HistorySizes ComputeHistorySizes(int longestLength, int lineCount, int charWidth, int lineHeight, const QSize& client);

class COXHistoryCtrl : public COXScrollWnd {
    Q_OBJECT

public:
    static constexpr int kDefaultMaxLines = 1000;

    explicit COXHistoryCtrl(QWidget* parent = nullptr);
    ~COXHistoryCtrl() override;

    // Any thread. The line takes the current colours, indent and format.
    bool AddLine(const QString& text, bool log = true);
    bool ClearHistory();
    void SetMaxLines(int count);
    int GetMaxLines() const { return m_maxLines; }

    void SetTextFont(const QFont& font, bool redraw = true);
    void EnableLog(bool enable);
    bool IsLogEnabled() const { return m_logging; }
    void SetLogFileName(const QString& name);
    // Today's date as "dd_mm_yyyy" followed by the configured name from its first '.'.
    QString GetLogFileName();
    static QString DatedLogFileName(const QDate& date, const QString& configuredName);

    // Owner thread only; elsewhere they do nothing.
    void UpdateScrollSizes();
    void ScrollToEnd();
    // Lines longer than the window is wide wrap onto further rows, so that every line reads whole
    // without scrolling sideways; off by default (one row per line, scrolled sideways).
    void SetWordWrap(bool wrap);
    bool WordWrap() const { return m_wrap; }
    // The line shown at a height in the content (pixels from the history's top), or -1 below the last.
    int LineIndexAt(int y) const;

    // A copy of the lines and the longest length, taken under the lock.
    std::vector<HistoryEntry> Lines() const;
    int LongestLength() const;
    int CharWidth() const { return m_charWidth; }
    int LineHeight() const { return m_lineHeight; }

    // What the next added line takes; set directly by the owner of the window.
    QColor m_textColor;
    QColor m_bkColor;
    QColor m_windowColor;
    unsigned m_format = 0;
    int m_indent = 0;
    bool m_overwrite = false;  // the first write after EnableLog empties the log

protected:
    // Called on the adding thread, outside the lock, when a line could not be written to the log
    // file at path; the line itself stays in the history.
    virtual void OnLogWriteFailed(const std::string& path) { (void)path; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool OnContextMenuHook() override { return false; }

private:
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    void CalcLineMetrics();
    void RecalcLongestLine();
    // The characters a row of the line holds at the current wrap width (under the lock).
    int WrapColumns(const HistoryEntry& line) const;
    // The pixels a wrapped row may take in the window now, and every line's rows again for them
    // (owner thread).
    int WrapWidthNow() const;
    void Rewrap();
    bool WriteLog(const std::string& text);
    static int CountCharacters(const std::string& text);

    QFont m_font;
    QString m_logFileName;
    QString m_datedName;
    bool m_logging = false;
    bool m_truncateLog = false;
    std::thread::id m_ownerThread;
    int m_charWidth = 1;
    qreal m_advance = 1;  // pixels from one character to the next, as drawn
    int m_lineHeight = 1;
    int m_maxLines = kDefaultMaxLines;

    // Shared with the threads that add lines: guarded by m_lock.
    mutable CThreadLock m_lock;
    std::vector<HistoryEntry> m_lines;
    int m_longest = 0;
    bool m_wrap = false;
    int m_wrapWidth = 0;      // pixels a wrapped row may take
    qreal m_wrapAdvance = 1;  // the advance of a character the rows were counted with
    int64_t m_rowCount = 0;   // rows of all lines
    std::string m_logPath;  // the configured name, as the adding threads open it
};
