// COutputBar: the main frame's output pane with its five tabs (run messages, printed texts, the 150
// run parameters, watched expressions and errors); texts arrive from any thread, parameter values from
// the run control. CHistoryCtrl and CWatchGridList are the pane's own history and watch windows.
#pragma once

#include <QDate>
#include <QDockWidget>
#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "core/foundation/thread_lock.h"
#include "widgets/grid_list.h"
#include "widgets/history_window.h"

class QListWidget;
class QMenu;
class QTabWidget;

// A message history of the output pane: lines split at line feeds, a redraw posted from other
// threads, a context menu that empties the history or saves it to a file.
class CHistoryCtrl : public COXHistoryCtrl {
    Q_OBJECT

public:
    static constexpr int kMaxLines = 1000000;
    enum Command { kCopy = 5004, kClearAll = 5005, kSaveToFile = 5006 };

    explicit CHistoryCtrl(QWidget* parent = nullptr);

    // Any thread. An empty text adds nothing; one trailing control character is dropped; the rest
    // is cut at every line feed, each piece (empty ones included) becoming a line.
    void AppendText(std::string_view text);
    // Writes every non-empty line as UTF-16LE without a byte-order mark, each ended by CR LF unless
    // it ends with a line feed already; the file is written whole or left as it was
    // (platform::ReplaceFileContents). False, with the reason in error, when it cannot be written.
    bool SaveToFile(const QString& path, QString* error = nullptr) const;
    // The save command: asks for a path (initially the last one) and saves; a failure is shown.
    void OnSaveToFile();

    QString m_savePath = QStringLiteral("*.*");

    // Called for each failed write of the log file (for the first one of a run of failures only).
    std::function<void(const QString& path)> m_onLogFailure;

    // The text of the line under a point of the viewport; empty below the last line.
    QString LineTextAt(const QPoint& point) const;

signals:
    // A line was double-clicked.
    void lineActivated(const QString& text);

public slots:
    // The redraw posted by other threads.
    void OnRefresh();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void OnLogWriteFailed(const std::string& path) override;

private:
    std::atomic<bool> m_logFailing{false};
};

// The watch list: expressions over the run parameters in column 0, their values in column 1; the
// last row always stays empty for a new expression.
class CWatchGridList : public COXGridList {
    Q_OBJECT

public:
    explicit CWatchGridList(QWidget* parent = nullptr);

    QString Expression(int row) const;
    QString Result(int row) const;
    // Evaluates every non-empty expression against the 150 values; empty rows keep their result.
    void Evaluate(const double* values, int count, bool debug);
    // The result text of one expression: the value as "%g", or the script core's error text.
    static QString EvaluateExpression(const QString& expression, int row, const double* values, int count, bool debug);

signals:
    // An edit ended: the owner re-evaluates the list.
    void expressionsChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnCellChanged(int item, int column);
};

// Where a message line points: "<path>(<line>): <text>", after an optional time stamp
// "dd.mm.yyyy  hh:mm:ss - ". False when the line names no place.
bool ParseMessageLocation(const QString& text, QString* path, int* line);

class COutputBar : public QDockWidget {
    Q_OBJECT

public:
    static constexpr int kParameterCount = 150;
    enum Kind { kError = 0, kRunMessage = 1, kPrintedText = 2 };
    // Codes of the pane's notification.
    enum Notify {
        kShowRunMessages = 1,
        kShowPrinted = 2,
        kRefreshValues = 3,
        kRefreshValuesEdited = 4,
        kShowErrors = 5
    };
    enum Tab { kTabRun = 0, kTabPrinted = 1, kTabParameters = 2, kTabWatch = 3, kTabErrors = 4 };

    explicit COutputBar(QWidget* parent = nullptr);
    ~COutputBar() override;

    // Creates the tabs; the error log goes to logFolder (a separator is added when missing) under
    // the date's name; the folder "System/Debug" is made beside iniPath when iniPath is given.
    bool Create(const QString& logFolder, const QString& iniPath = QString(), const QDate& date = QDate::currentDate());

    // Any thread. Appends the text to the history of its kind (any other kind is ignored) and, for
    // errors and run messages, brings that tab to the front.
    void AddText(int kind, std::string_view text);
    // Any thread. Copies at most 150 values; the lists are refreshed on the GUI thread.
    void SetParameterValues(const double* values, int count);
    void ClearRunOutput();
    // The pane's notification (posted by other threads, called directly on the GUI thread).
    void Notify(int code);

    double ParameterValue(int index) const;
    static QString ParameterRowText(int index, double value);
    static QString ParameterDescription(int index);
    // "<folder>dd_mm_yyyy.txt", with a separator added to the folder when it has none.
    static QString ErrorLogPath(const QString& folder, const QDate& date);

    QTabWidget* Tabs() const { return m_tabs; }
    CHistoryCtrl* RunHistory() const { return m_runHistory; }
    CHistoryCtrl* PrintedHistory() const { return m_printedHistory; }
    CHistoryCtrl* ErrorHistory() const { return m_errorHistory; }
    QListWidget* ParameterList() const { return m_parameterList; }
    CWatchGridList* WatchList() const { return m_watchList; }
    QString ErrorLogFile() const { return m_errorLogPath; }

    // The host's debug flag for the watch list's expression dumps.
    std::function<bool()> m_isDebug;

signals:
    // A tab was activated: the frame brings the pane to the top.
    void tabActivated(int index);
    // A message line naming a file and a line was double-clicked.
    void locationActivated(const QString& path, int line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RefreshParameters();
    void RefreshWatches();
    void PostNotify(int code);
    CHistoryCtrl* HistoryOf(int kind) const;

    QTabWidget* m_tabs = nullptr;
    CWatchGridList* m_watchList = nullptr;
    QListWidget* m_parameterList = nullptr;
    CHistoryCtrl* m_errorHistory = nullptr;
    CHistoryCtrl* m_runHistory = nullptr;
    CHistoryCtrl* m_printedHistory = nullptr;
    QFont m_listFont;
    QFont m_historyFont;
    QString m_errorLogPath;

    // Written by any thread, read on the GUI thread.
    mutable CThreadLock m_lock;
    std::array<double, kParameterCount> m_values{};
};
