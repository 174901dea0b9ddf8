// The output pane: its histories with their log file and saving, the parameter list and the watch
// list of expressions over the run parameters.
#include "app/output_pane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/script/interpreter.h"
#include "core/script/number_text.h"
#include "core/script/script_messages.h"
#include "platform/file_write.h"

namespace {

// Descriptions of the system parameters P100 to P149.
constexpr const char* kSystemParameterNames[50] = {
    "Hodnota adresy X (absolutní)",
    "Hodnota adresy Y (absolutní)",
    "Hodnota adresy Z (absolutní)",
    "Hodnota adresy F",
    "Hodnota adresy R",
    "Hodnota adresy I",
    "Hodnota adresy J",
    "Hodnota adresy K",
    "Hodnota adresy H",
    "Hodnota adresy S",
    "Hodnota adresy D",
    "Hodnota adresy T",
    "Aktuální otáčky vřetene",
    "Typ nástroje",
    "Průměr aktuálního nástroje",
    "17 - G17, 18 - G18, 19 - G19",
    "0 - G90, 1 - G91",
    "Aktuální poloha X (abs)",
    "Aktuální poloha Y (abs)",
    "Aktuální poloha Z (abs)",
    "Souřadnice X po nájezdu na sondu",
    "Souřadnice Y po nájezdu na sondu",
    "Souřadnice Z po nájezdu na sondu",
    "Aktuální poloha C (abs)",
    "Aktuální rychlost posuvu F",
    "0 - poloměrové, 1 - průměrové programování (pouze soustruh)",
    "0 - mm/ot, 1 - mm/min",
    "1 - konst řezná rychlost",
    "40 - G40, 41 - G41, 42 - G42",
    "Šířka aktuálního nástroje",
    "Hodnota adresy A",
    "Hodnota adresy B",
    "Hodnota adresy C",
    "Hodnota adresy E",
    "Hodnota adresy L",
    "Hodnota adresy Q",
    "Hodnota adresy U",
    "Hodnota adresy V",
    "Hodnota adresy W",
    "(rezervováno)",
    "Posunutí nulového bodu X",
    "Posunutí nulového bodu Y",
    "Posunutí nulového bodu Z",
    "(rezervováno)",
    "(rezervováno)",
    "(rezervováno)",
    "(rezervováno)",
    "(rezervováno)",
    "(rezervováno)",
    "(rezervováno)",
};

// A QObject belongs to one thread, and widgets belong to the GUI thread, so comparing the caller's
// thread with the object's tells whether widgets may be touched directly.
bool IsGuiThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

}  // namespace

// ---- CHistoryCtrl ----

CHistoryCtrl::CHistoryCtrl(QWidget* parent) : COXHistoryCtrl(parent)
{
    // One million lines is the default cap; COutputBar::Create lowers it to 10000 for the error
    // history.
    SetMaxLines(kMaxLines);
}

// "a\n\nb\n" loses its last line feed and becomes the three lines "a", "" and "b". A lone "\n"
// shrinks to an empty text after the first test, so it still adds one empty line.
void CHistoryCtrl::AppendText(std::string_view text)
{
    if (text.empty())
        return;
    // The cast matters where char is signed: the last byte of a multi-byte UTF-8 character would
    // compare as negative and be cut off as if it were a control character.
    if (static_cast<unsigned char>(text.back()) < 32)
        text.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        // Searching for the line feed byte cannot split a character, since the bytes of multi-byte
        // UTF-8 sequences are all 0x80 or above.
        const size_t end = text.find('\n', start);
        AddLine(QString::fromUtf8(text.data() + start, qsizetype((end == text.npos ? text.size() : end) - start)),
                true);
        if (end == text.npos)
            break;
        start = end + 1;
    }
    // The slot is looked up by its name at run time, so renaming OnRefresh or taking it out of the
    // slots breaks this call without a compile error.
    if (!IsGuiThread(this))
        QMetaObject::invokeMethod(this, "OnRefresh", Qt::QueuedConnection);
}

QString CHistoryCtrl::LineTextAt(const QPoint& point) const
{
    // The point is relative to the viewport; adding the scroll position turns it into a height
    // within the whole history.
    const int index = LineIndexAt(point.y() + GetScrollPosition().y());
    if (index < 0)
        return QString();
    // The index and the copy of the lines come from two separate calls, and other threads may
    // change the history in between, so the index is checked against the copy.
    const std::vector<HistoryEntry> lines = Lines();
    return size_t(index) < lines.size() ? QString::fromStdString(lines[size_t(index)].text) : QString();
}

void CHistoryCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QString text = LineTextAt(event->position().toPoint());
    if (!text.isEmpty())
        emit lineActivated(text);
    event->accept();
}

// Both outputs are written only on success, and then both pointers must be valid. The path is
// matched lazily up to the first "(digits):", so "part(2).nc(17): text" gives "part(2).nc" and 17,
// because "(2)" is not followed by a colon.
bool ParseMessageLocation(const QString& text, QString* path, int* line)
{
    static const QRegularExpression kLocation(
        QStringLiteral(R"(^(?:\d\d\.\d\d\.\d{4}  \d\d:\d\d:\d\d - )?\s*(.+?)\((\d+)\):)"));
    const QRegularExpressionMatch match = kLocation.match(text);
    if (!match.hasMatch())
        return false;
    const int number = match.captured(2).toInt();
    if (number < 1)
        return false;
    *path = match.captured(1);
    *line = number;
    return true;
}

// Runs on the GUI thread, either queued by AppendText or called directly by COutputBar::Notify
// when a tab comes forward. The sizes are updated before the scroll so that the end includes the
// newly added lines.
void CHistoryCtrl::OnRefresh()
{
    UpdateScrollSizes();
    ScrollToEnd();
    viewport()->update();
}

// The whole content is gathered in memory first and handed over in one call. A history without
// text gives an empty file.
bool CHistoryCtrl::SaveToFile(const QString& path, QString* error) const
{
    QByteArray bytes;
    for (const HistoryEntry& line : Lines()) {
        if (line.text.empty())
            continue;
        const QString text = QString::fromStdString(line.text);
        for (QChar c : text) {
            // Writing the low byte first by hand keeps the file little-endian on any host: U+0159
            // becomes the bytes 59 01. A character outside the basic plane arrives as two units
            // and is written as its surrogate pair.
            const char16_t unit = c.unicode();
            bytes.append(char(unit & 0xFF));
            bytes.append(char(unit >> 8));
        }
        // The length 4 is given explicitly because the literal holds zero bytes; without it only
        // the carriage return's first byte would be appended.
        if (line.text.back() != '\n')
            bytes.append("\r\0\n\0", 4);
    }
    const std::error_code failure =
        platform::ReplaceFileContents(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                      std::string_view(bytes.constData(), size_t(bytes.size())));
    if (failure && error)
        *error = QString::fromStdString(failure.message());
    return !failure;
}

void CHistoryCtrl::OnSaveToFile()
{
    const QString path =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromUtf8("Uložit obsah okna do souboru"),
                                     m_savePath, QString::fromUtf8("Všechny soubory (*.*)"));
    // A cancelled dialog returns an empty path, and the remembered one stays as it was.
    if (path.isEmpty())
        return;
    // Remembered before the save, so the next dialog offers this path even when writing fails.
    m_savePath = path;
    QString error;
    if (!SaveToFile(path, &error))
        QMessageBox::warning(QApplication::activeWindow(), QString::fromUtf8("Uložit obsah okna do souboru"),
                             QString::fromUtf8("Soubor %1 nelze uložit: %2").arg(path, error));
}

void CHistoryCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("&Kopírovat"));  // nothing to copy: the history has no selection
    QAction* clear = menu.addAction(QString::fromUtf8("&Vymazat vše"));
    menu.addSeparator();
    QAction* save = menu.addAction(QString::fromUtf8("&Uložit do souboru..."));
    // exec runs its own event loop until the menu closes and returns null when it is dismissed,
    // which matches neither action below.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == clear)
        ClearHistory();
    else if (chosen == save)
        OnSaveToFile();
}

// The atomic exchange returns the previous flag, so when two threads fail at the same moment only
// one of them reports.
void CHistoryCtrl::OnLogWriteFailed(const std::string& path)
{
    // One report per run of failures: a log that cannot be written would otherwise double every line.
    if (m_logFailing.exchange(true))
        return;
    std::fprintf(stderr, "Error log %s cannot be written\n", path.c_str());
    AddLine(QString::fromUtf8("Chyba zápisu do souboru protokolu %1").arg(QString::fromStdString(path)), false);
    // The handler is optional and runs on the thread that called this method, so it must not
    // assume the GUI thread.
    if (m_onLogFailure)
        m_onLogFailure(QString::fromStdString(path));
}

// ---- CWatchGridList ----

CWatchGridList::CWatchGridList(QWidget* parent) : COXGridList(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionsClickable(false);
    // Row order carries meaning, as the empty row for a new expression sits at the end; sorting
    // would move it.
    setSortingEnabled(false);
    setColumnCount(2);
    setHeaderLabels({QString::fromUtf8("Výraz"), QString::fromUtf8("Výsledek")});
    InitGrid();
    SetGridLines(true, palette().color(QPalette::Mid));
    SetEditable(true, 0);
    SetEditable(false, 1);
    // The first empty row gives the user a place to type; OnCellChanged adds the following ones.
    addTopLevelItem(new QTreeWidgetItem(QStringList{QString(), QString()}));
    // Changes reported for column 1 are ignored, because results are written by Evaluate and are
    // not user edits.
    connect(this, &COXGridList::cellChanged, this, [this](int item, int column, const QString&) {
        if (column == 0)
            OnCellChanged(item, column);
    });
}

QString CWatchGridList::Expression(int row) const
{
    // topLevelItem returns null for a row out of range, -1 included, so the caller gets an empty
    // text.
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString CWatchGridList::Result(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(1) : QString();
}

// Filling the last row appends a new empty one: after "P1" and "", typing "P2" in the second row
// creates a third. The row is added before the signal, so listeners see the complete list.
void CWatchGridList::OnCellChanged(int, int)
{
    const int last = topLevelItemCount() - 1;
    if (last < 0 || !Expression(last).isEmpty())
        addTopLevelItem(new QTreeWidgetItem(QStringList{QString(), QString()}));
    emit expressionsChanged();
}

// Each call uses its own interpreter, so nothing parsed for one row carries over in it to another.
// A failure of either step is returned as text and shown in place of the result.
QString CWatchGridList::EvaluateExpression(const QString& expression, int row, const double* values, int count,
                                           bool debug)
{
    CInterpreter interpreter;
    const std::string text = expression.toStdString();
    if (interpreter.ParseExpression(text.c_str(), row, debug) < 0)
        return QString::fromStdString(ScriptLastErrorText());
    // The interpreter works on a copy, which leaves the caller's values untouched. With fewer than
    // 150 values the rest read as 0.
    double copy[COutputBar::kParameterCount] = {};
    std::copy_n(values, std::min(count, COutputBar::kParameterCount), copy);
    double result = 0;
    // The interpreter's own message is preferred; the general script error text is used when it
    // has none.
    if (interpreter.Evaluate(copy, COutputBar::kParameterCount, &result) < 0)
        return QString::fromStdString(interpreter.GetLastErrorText().empty() ? ScriptLastErrorText()
                                                                             : interpreter.GetLastErrorText());
    return QString::fromStdString(numtext::FormatGeneral(result));
}

void CWatchGridList::Evaluate(const double* values, int count, bool debug)
{
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QString expression = Expression(row);
        if (!expression.isEmpty())
            topLevelItem(row)->setText(1, EvaluateExpression(expression, row, values, count, debug));
    }
}

// A double-click in either column opens the expression for editing, since results are not
// editable.
void CWatchGridList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        EditCell(index.row(), 0);
}

void CWatchGridList::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited, Delete belongs to the text editor and must not remove the row.
    if (event->key() == Qt::Key_Delete && !IsEditing()) {
        if (topLevelItemCount() >= 2) {
            const int selected = GetFocusedItem();
            // takeTopLevelItem only detaches the item and passes its ownership to the caller,
            // hence the delete. The single remaining row is never removed, only its expression is
            // emptied.
            if (selected >= 0 && !selectedItems().isEmpty())
                delete takeTopLevelItem(selected);
        } else if (QTreeWidgetItem* first = topLevelItem(0)) {
            first->setText(0, QString());
        }
    }
    COXGridList::keyPressEvent(event);
}

// ---- COutputBar ----

COutputBar::COutputBar(QWidget* parent) : QDockWidget(QString::fromUtf8("Ladění"), parent)
{
    // QMainWindow identifies dock widgets by object name when it saves and restores its state, so
    // the name should stay stable.
    setObjectName(QStringLiteral("OutputBar"));
    // The pane floats when shown and cannot dock.
    setAllowedAreas(Qt::NoDockWidgetArea);
}

COutputBar::~COutputBar() = default;

// Folder "C:\Log" with day 5 of month 3 gives "C:/Log/05_03_" followed by the four-digit year and
// ".txt". Both kinds of slash count as an existing separator.
QString COutputBar::ErrorLogPath(const QString& folder, const QDate& date)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path + QString::asprintf("%02d_%02d_%04d.txt", date.day(), date.month(), date.year());
}

// Must run before AddText or ClearRunOutput is used, as the tabs and histories are null until
// then.
bool COutputBar::Create(const QString& logFolder, const QString& iniPath, const QDate& date)
{
    m_historyFont = QFont(QStringLiteral("Courier New"), 9);
    m_historyFont.setStyleHint(QFont::Monospace);
    m_listFont = QFont(QStringLiteral("MS Sans Serif"), 9);
    m_listFont.setStyleHint(QFont::SansSerif);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("OutputTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);

    m_runHistory = new CHistoryCtrl(m_tabs);
    m_printedHistory = new CHistoryCtrl(m_tabs);
    m_parameterList = new QListWidget(m_tabs);
    m_watchList = new CWatchGridList(m_tabs);
    m_errorHistory = new CHistoryCtrl(m_tabs);

    m_errorLogPath = ErrorLogPath(logFolder, date);
    m_errorHistory->SetMaxLines(10000);
    // The file name is set before logging is switched on, so the log starts with its target known.
    m_errorHistory->SetLogFileName(m_errorLogPath);
    m_errorHistory->EnableLog(true);

    if (!iniPath.isEmpty())
        QDir().mkpath(QFileInfo(iniPath).absolutePath() + QStringLiteral("/System/Debug"));

    for (CHistoryCtrl* history : {m_runHistory, m_printedHistory, m_errorHistory}) {
        history->SetTextFont(m_historyFont);
        // A message (a path and a line, a text the program printed) reads whole in a narrow pane.
        history->SetWordWrap(true);
        // Lines of all three histories take the same path: a double-click is parsed, and only a
        // line that names a place is passed on as locationActivated.
        connect(history, &CHistoryCtrl::lineActivated, this, [this](const QString& text) {
            QString path;
            int line = 0;
            if (ParseMessageLocation(text, &path, &line))
                emit locationActivated(path, line);
        });
    }
    m_parameterList->setFont(m_listFont);
    m_watchList->SetTextFont(&m_listFont);
    m_parameterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_parameterList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The rows must exist before the first one can be selected.
    RefreshParameters();
    m_parameterList->setCurrentRow(0);
    m_parameterList->scrollToTop();

    // The order of these calls must match the Tab enumeration, because Notify selects the tabs by
    // those indexes.
    m_tabs->addTab(m_runHistory, QStringLiteral("CNC"));
    m_tabs->addTab(m_printedHistory, QStringLiteral("M29"));
    m_tabs->addTab(m_parameterList, QStringLiteral("Parametry"));
    m_tabs->addTab(m_watchList, QString::fromUtf8("Kalkulátor"));
    m_tabs->addTab(m_errorHistory, QStringLiteral("Poruchy"));
    m_tabs->setCurrentIndex(kTabRun);
    setWidget(m_tabs);

    // Connected after the first tab is selected, so building the pane emits no tabActivated.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (isVisible())
            raise();
        emit tabActivated(index);
    });
    connect(m_watchList, &CWatchGridList::expressionsChanged, this, [this] { Notify(kRefreshValuesEdited); });
    return true;
}

// Gives null for an unknown kind, and for every kind before Create.
CHistoryCtrl* COutputBar::HistoryOf(int kind) const
{
    switch (kind) {
    case kError:
        return m_errorHistory;
    case kRunMessage:
        return m_runHistory;
    case kPrintedText:
        return m_printedHistory;
    default:
        return nullptr;
    }
}

void COutputBar::AddText(int kind, std::string_view text)
{
    CHistoryCtrl* history = HistoryOf(kind);
    if (!history)
        return;
    // The text is appended before the notification, so the refresh it triggers already finds the
    // new lines. Printed texts leave the current tab alone.
    history->AppendText(text);
    if (kind == kError)
        PostNotify(kShowErrors);
    else if (kind == kRunMessage)
        PostNotify(kShowRunMessages);
}

// On the GUI thread the tab changes before this returns. The queued call is bound to this object,
// so Qt drops it if the pane is destroyed first.
void COutputBar::PostNotify(int code)
{
    if (IsGuiThread(this))
        Notify(code);
    else
        QMetaObject::invokeMethod(
            this, [this, code] { Notify(code); }, Qt::QueuedConnection);
}

// A short array changes only its own part: a count of 10 replaces P0 to P9 and keeps the rest.
// Negative counts copy nothing.
void COutputBar::SetParameterValues(const double* values, int count)
{
    {
        CThreadLock::Guard guard(m_lock);
        std::copy_n(values, std::clamp(count, 0, kParameterCount), m_values.begin());
    }
    // Queued even on the GUI thread, so the lists still show the old values when this returns. The
    // lock is already released here.
    QMetaObject::invokeMethod(
        this, [this] { Notify(kRefreshValuesEdited); }, Qt::QueuedConnection);
}

double COutputBar::ParameterValue(int index) const
{
    CThreadLock::Guard guard(m_lock);
    return index >= 0 && index < kParameterCount ? m_values[size_t(index)] : 0.0;
}

// The error history is kept.
void COutputBar::ClearRunOutput()
{
    m_runHistory->ClearHistory();
    m_printedHistory->ClearHistory();
}

void COutputBar::Notify(int code)
{
    // A notification that arrives before Create has no tabs to act on and is dropped.
    if (!m_tabs)
        return;
    // Selecting the tab that is already current emits no currentChanged, so a series of errors
    // raises the pane through tabActivated only on the first switch.
    switch (code) {
    case kShowRunMessages:
        m_tabs->setCurrentIndex(kTabRun);
        m_runHistory->OnRefresh();
        break;
    case kShowPrinted:
        m_tabs->setCurrentIndex(kTabPrinted);
        m_printedHistory->OnRefresh();
        break;
    case kShowErrors:
        m_tabs->setCurrentIndex(kTabErrors);
        m_errorHistory->OnRefresh();
        break;
    case kRefreshValues:
    case kRefreshValuesEdited:
        RefreshParameters();
        RefreshWatches();
        break;
    default:
        break;
    }
    m_tabs->update();
}

// Index 100 maps to table entry 0 and 149 to entry 49; anything outside that range has an empty
// description.
QString COutputBar::ParameterDescription(int index)
{
    return index >= 100 && index < kParameterCount ? QString::fromUtf8(kSystemParameterNames[index - 100]) : QString();
}

// The fields are separated by tabs: P113 with the value 2 reads "P113", "2" and "Typ nástroje",
// while parameters below 100 have no third field.
QString COutputBar::ParameterRowText(int index, double value)
{
    QString text = QStringLiteral("P%1\t").arg(index) + QString::fromStdString(numtext::FormatGeneral(value));
    if (index >= 100)
        text += QLatin1Char('\t') + ParameterDescription(index);
    return text;
}

// Rebuilding the list loses its selection and scroll position, so both are read first and restored
// afterwards. On the first fill there is neither, and -1 becomes row 0.
void COutputBar::RefreshParameters()
{
    const int selected = std::max(m_parameterList->currentRow(), 0);
    const int top = std::max(m_parameterList->indexAt(QPoint(0, 0)).row(), 0);
    QStringList rows;
    rows.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i)
        rows << ParameterRowText(i, ParameterValue(i));
    m_parameterList->clear();
    m_parameterList->addItems(rows);
    m_parameterList->setCurrentRow(selected);
    m_parameterList->scrollToItem(m_parameterList->item(top), QAbstractItemView::PositionAtTop);
}

// The values are copied under the lock and evaluated after it is released, so slow expressions do
// not hold up a thread that delivers new values, and all rows see the same set.
void COutputBar::RefreshWatches()
{
    std::array<double, kParameterCount> values;
    {
        CThreadLock::Guard guard(m_lock);
        values = m_values;
    }
    // The debug callback may be unset, and calling an empty std::function would throw, so it is
    // tested first.
    m_watchList->Evaluate(values.data(), kParameterCount, m_isDebug && m_isDebug());
}

void COutputBar::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // A resize can arrive before Create has made the list.
    if (m_watchList) {
        const int cx = width();
        m_watchList->setColumnWidth(0, cx / 2 + 5);
        // A width of 400 gives columns of 205 and 186. Below 28 the subtraction would go negative,
        // so the second column stops at 0.
        m_watchList->setColumnWidth(1, std::max(cx / 2 - 14, 0));
    }
}
