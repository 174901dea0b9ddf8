// The history store under its lock, its log file and its painting.
#include "widgets/history_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/file_read.h"

namespace {

// Pixels kept free right of a wrapped row.
constexpr int kWrapMargin = 2;

}  // namespace

// Rounds the page down to whole characters and lines, with at least one of each. With 8 by 16
// cells and a client of 645 by 490, the page is 640 by 480. For 100 lines the total height is 1600
// + 10, and 1610 - 490 = 1120 is exactly 70 lines, so the top line isn't cut.
HistorySizes ComputeHistorySizes(int longestLength, int lineCount, int charWidth, int lineHeight, const QSize& client)
{
    const int cw = std::max(1, charWidth);
    const int lh = std::max(1, lineHeight);
    const int W = std::max(0, client.width());
    const int H = std::max(0, client.height());
    HistorySizes sizes;
    // The extra H mod lh lets the last line end exactly at the bottom edge when scrolled to the end.
    sizes.total = QSize(longestLength * cw, lineCount * lh + H % lh);
    sizes.page = QSize(cw < W ? W / cw * cw : cw, lh < H ? H / lh * lh : lh);
    sizes.line = QSize(cw, lh);
    return sizes;
}

// "hello world foo" at 8 columns gives "hello", "world" and "foo", so 3; "abcdefghij" at 4 gives
// "abcd", "efgh" and "ij". An empty text still takes one row.
int WrapHistoryLine(const QString& text, int columns, QStringList* rows)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        // A tab adds at least one blank: after "ab" it adds 6 to reach column 8, and at column 8
        // it adds 8 to reach 16.
        if (c == QLatin1Char('\t')) {
            do
                line += QLatin1Char(' ');
            while (line.size() % kHistoryTabColumns != 0);
        } else {
            line += c;
        }
    }
    // At least one column, so that each pass moves start forward and the loop ends.
    columns = std::max(1, columns);
    int count = 0;
    qsizetype start = 0;
    for (;;) {
        ++count;
        if (line.size() - start <= columns) {
            if (rows)
                rows->append(line.mid(start));
            return count;
        }
        // The last blank within the row or just after it ends the row; a word longer than the row
        // is cut at the width.
        const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), start + columns);
        // The backward search can run past the row's start into earlier rows. A blank there, or at
        // start itself, doesn't count, as it would give an empty row or step back.
        const bool atBlank = blank > start;
        const qsizetype end = atBlank ? blank : start + columns;
        if (rows)
            rows->append(line.mid(start, end - start));
        start = atBlank ? blank + 1 : end;
    }
}

COXHistoryCtrl::COXHistoryCtrl(QWidget* parent) : COXScrollWnd(parent), m_ownerThread(std::this_thread::get_id())
{
    const QPalette colours = palette();
    m_textColor = colours.color(QPalette::Text);
    m_bkColor = colours.color(QPalette::Base);
    m_windowColor = colours.color(QPalette::Base);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    SetScrollSizes(kTextMode, QSize(0, 0));
    CalcLineMetrics();
    UpdateScrollSizes();
}

COXHistoryCtrl::~COXHistoryCtrl()
{
    CThreadLock::Guard guard(m_lock);
    m_lines.clear();
}

// The euro sign is three bytes in UTF-8 but counts as 1, so the longest length isn't inflated by
// accented or foreign text.
int COXHistoryCtrl::CountCharacters(const std::string& text)
{
    // UTF-8: every byte but a continuation byte starts a character.
    return int(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Keeps two widths: the whole-pixel one for scroll sizes and the fractional advance for wrapping.
// At an advance of 7.8, a 600 pixel row holds 76 characters, where a rounded 8 would give 75.
void COXHistoryCtrl::CalcLineMetrics()
{
    const QFontMetrics metrics(m_font);
    const QSize x = metrics.size(Qt::TextSingleLine, QStringLiteral("X"));
    // Never 0: every size and every page is a multiple of them.
    m_charWidth = std::max(1, x.width());
    m_lineHeight = std::max(1, x.height());
    m_advance = std::max<qreal>(1, QFontMetricsF(m_font).horizontalAdvance(QLatin1Char('X')));
}

// Goes through all lines, so callers use it when lines have left the list. They hold m_lock.
void COXHistoryCtrl::RecalcLongestLine()
{
    m_longest = 0;
    for (const HistoryEntry& line : m_lines)
        m_longest = std::max(m_longest, CountCharacters(line.text));
}

// Adds the line under the lock and does the rest after it: UpdateScrollSizes, ScrollToEnd and
// painting take the lock themselves, and OnLogWriteFailed may be overridden. On a thread other
// than the owner the line is stored but nothing is scrolled or painted.
bool COXHistoryCtrl::AddLine(const QString& text, bool log)
{
    HistoryEntry entry;
    entry.text = text.toStdString();
    entry.textColor = m_textColor.rgb();
    entry.backgroundColor = m_bkColor.rgb();
    entry.indent = m_indent;
    entry.format = m_format;
    bool sizesChanged = false;
    std::string failedLog;
    {
        CThreadLock::Guard guard(m_lock);
        // Written under the same lock as the insertion, so the log has the lines in the order of
        // the list. The path is copied because another thread may change it once the lock is
        // released.
        if (log && m_logging && !WriteLog(entry.text))
            failedLog = m_logPath;
        const int length = CountCharacters(entry.text);
        if (m_wrap)
            entry.rows = WrapHistoryLine(text, WrapColumns(entry));
        m_rowCount += entry.rows;
        m_lines.push_back(std::move(entry));
        // One line in, at most one out: SetMaxLines has already trimmed the list to the limit.
        // When the line that leaves has as many rows as the new one and wasn't the longest, the
        // scroll sizes still hold.
        if (int(m_lines.size()) > m_maxLines) {
            const int removedLength = CountCharacters(m_lines.front().text);
            // Wrapped, the line pushed out may take fewer rows than the new one, or more.
            sizesChanged = m_lines.front().rows != m_lines.back().rows;
            // Taken off before the erase, while the front line can still be read.
            m_rowCount -= m_lines.front().rows;
            m_lines.erase(m_lines.begin());
            // The new line is already in the list here, so the recount includes it.
            if (removedLength == m_longest) {
                RecalcLongestLine();
                sizesChanged = true;
            }
        } else {
            sizesChanged = true;
        }
        if (length > m_longest) {
            m_longest = length;
            sizesChanged = true;
        }
    }
    if (IsOwnerThread()) {
        if (sizesChanged)
            UpdateScrollSizes();
        ScrollToEnd();
        // repaint paints at once, so the line shows even if the thread doesn't return to its event
        // loop soon.
        viewport()->repaint();
    }
    if (!failedLog.empty())
        OnLogWriteFailed(failedLog);
    return true;
}

bool COXHistoryCtrl::ClearHistory()
{
    {
        CThreadLock::Guard guard(m_lock);
        m_lines.clear();
        m_longest = 0;
        m_rowCount = 0;
    }
    if (IsOwnerThread()) {
        UpdateScrollSizes();
        viewport()->repaint();
    }
    return true;
}

// A negative count is ignored and a higher limit is just stored. Lowering it from 1000 to 600 with
// a full list drops the 400 oldest lines at once.
void COXHistoryCtrl::SetMaxLines(int count)
{
    if (count < 0)
        return;
    {
        CThreadLock::Guard guard(m_lock);
        if (count >= m_maxLines) {
            m_maxLines = count;
            return;
        }
        const size_t drop = m_lines.size() > size_t(count) ? m_lines.size() - size_t(count) : 0;
        if (drop > 0) {
            // The rows come off the total before the erase, or m_rowCount would go on counting
            // lines that are gone.
            for (size_t i = 0; i < drop; ++i)
                m_rowCount -= m_lines[i].rows;
            m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(drop));
            RecalcLongestLine();
        }
        m_maxLines = count;
    }
    UpdateScrollSizes();
}

void COXHistoryCtrl::SetTextFont(const QFont& font, bool redraw)
{
    m_font = font;
    CalcLineMetrics();
    // Needs the new advance from CalcLineMetrics, and has to come before UpdateScrollSizes, which
    // reads the row count it makes.
    if (m_wrap)
        Rewrap();
    UpdateScrollSizes();
    if (redraw)
        viewport()->repaint();
}

std::vector<HistoryEntry> COXHistoryCtrl::Lines() const
{
    CThreadLock::Guard guard(m_lock);
    return m_lines;
}

int COXHistoryCtrl::LongestLength() const
{
    CThreadLock::Guard guard(m_lock);
    return m_longest;
}

void COXHistoryCtrl::UpdateScrollSizes()
{
    if (!IsOwnerThread())
        return;
    int longest, count;
    {
        CThreadLock::Guard guard(m_lock);
        // Wrapped, every row is at most as wide as the window: nothing to scroll sideways.
        longest = m_wrap ? 0 : m_longest;
        // Limits the rows so that rows times line height fits an int: at 16 pixels a line that is
        // 134217727 rows.
        count = int(std::min<int64_t>(m_rowCount, std::numeric_limits<int>::max() / std::max(1, m_lineHeight)));
    }
    const HistorySizes sizes = ComputeHistorySizes(longest, count, m_charWidth, m_lineHeight, viewport()->size());
    SetScrollSizes(kTextMode, sizes.total, sizes.page, sizes.line);
}

void COXHistoryCtrl::ScrollToEnd()
{
    if (!IsOwnerThread())
        return;
    int64_t rows;
    {
        CThreadLock::Guard guard(m_lock);
        rows = m_rowCount;
    }
    // Asks for the height of all rows as the vertical position and keeps the sideways one. The
    // product is made in 64 bits and then cut to an int.
    ScrollToPosition(GetScrollPosition().x(), int(std::min<int64_t>(rows * m_lineHeight, std::numeric_limits<int>::max())));
}

void COXHistoryCtrl::SetWordWrap(bool wrap)
{
    if (!IsOwnerThread() || wrap == m_wrap)
        return;
    {
        CThreadLock::Guard guard(m_lock);
        m_wrap = wrap;
    }
    // A line added since the flag was set may have been counted with an old width. Rewrap counts
    // every line again, so the total comes out right.
    Rewrap();
    UpdateScrollSizes();
    viewport()->update();
}

// Uses the stored width and advance, not the window's present ones, so that adding and painting
// agree with the rows already counted. (600 - 10) / 7.8 gives 75 columns; an indent wider than the
// row still gives 1.
int COXHistoryCtrl::WrapColumns(const HistoryEntry& line) const
{
    return std::max(1, int((m_wrapWidth - line.indent) / m_wrapAdvance));
}

// A contents width of 640 with a 16 pixel bar leaves 622. It asks the widget and its style, so it
// belongs on the owner thread.
int COXHistoryCtrl::WrapWidthNow() const
{
    // The vertical bar's room is kept whether it shows or not, so that the rows never depend on it.
    return contentsRect().width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - kWrapMargin;
}

// Width, advance, the rows of each line and their total change under one lock, so an adding thread
// never sees a new width with old counts. With wrapping off, each line goes back to one row.
void COXHistoryCtrl::Rewrap()
{
    const int width = WrapWidthNow();
    CThreadLock::Guard guard(m_lock);
    m_wrapWidth = width;
    m_wrapAdvance = m_advance;
    m_rowCount = 0;
    for (HistoryEntry& line : m_lines) {
        line.rows = m_wrap ? WrapHistoryLine(QString::fromStdString(line.text), WrapColumns(line)) : 1;
        m_rowCount += line.rows;
    }
}

void COXHistoryCtrl::resizeEvent(QResizeEvent* event)
{
    COXScrollWnd::resizeEvent(event);
    if (!m_wrap)
        return;
    bool changed;
    {
        CThreadLock::Guard guard(m_lock);
        // A change in height alone leaves the rows as they are and needs no recount.
        changed = WrapWidthNow() != m_wrapWidth;
    }
    if (changed) {
        Rewrap();
        UpdateScrollSizes();
    }
}

int COXHistoryCtrl::LineIndexAt(int y) const
{
    if (y < 0)
        return -1;
    const int64_t row = y / m_lineHeight;
    CThreadLock::Guard guard(m_lock);
    int64_t first = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        first += m_lines[i].rows;
        if (row < first)
            return int(i);
    }
    return -1;
}

void COXHistoryCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    const QPoint origin = GetScrollPosition();
    OnPrepareDC(painter);
    painter.setFont(m_font);
    const int lh = m_lineHeight;
    const int flags = Qt::TextExpandTabs | Qt::TextSingleLine | Qt::AlignVCenter;
    // Painted under the lock, so no adding thread changes the lines while they are drawn.
    CThreadLock::Guard guard(m_lock);
    // Wide enough for the longest line and for the window's right edge when scrolled sideways, so
    // a line's background reaches all the way across.
    const int width = std::max(client.width(), (m_wrap ? 0 : m_longest) * m_charWidth) + origin.x();
    const int count = int(m_lines.size());
    // Only the rows whose band shows (with one row to spare on either side) are drawn: the lines
    // before them are only counted.
    const int64_t firstRow = std::max(0, origin.y() / lh - 1);
    // Scrolled to 1120 with 16 pixel rows and a height of 490, rows 69 up to but not including 102
    // are drawn.
    const int64_t lastRow = (origin.y() + client.height()) / lh + 2;
    int64_t row = 0;
    int i = 0;
    // A line that starts above firstRow but reaches into it isn't skipped, so row may stay below
    // firstRow.
    while (i < count && row + m_lines[size_t(i)].rows <= firstRow)
        row += m_lines[size_t(i++)].rows;
    for (; i < count && row < lastRow; row += m_lines[size_t(i++)].rows) {
        const HistoryEntry& line = m_lines[size_t(i)];
        const QRect band(0, int(row * lh), width, line.rows * lh);
        painter.fillRect(band, QColor::fromRgb(line.backgroundColor));
        painter.setPen(QColor::fromRgb(line.textColor));
        // Takes just the horizontal part of the format, left when there is none; the vertical
        // placing is fixed by flags.
        const int alignment =
            (line.format & Qt::AlignHorizontal_Mask) ? int(line.format & Qt::AlignHorizontal_Mask) : int(Qt::AlignLeft);
        const QString text = QString::fromStdString(line.text);
        if (!m_wrap) {
            painter.drawText(band.adjusted(line.indent, 0, 0, 0), flags | alignment, text);
            continue;
        }
        QStringList rows;
        // Wraps again with the same columns that gave line.rows, so the texts fill the band
        // exactly. The texts aren't stored, only their count.
        WrapHistoryLine(text, WrapColumns(line), &rows);
        for (int r = 0; r < rows.size(); ++r)
            painter.drawText(QRect(line.indent, band.top() + r * lh, width - line.indent, lh), flags | alignment, rows[r]);
    }
    const int below = int(std::min<int64_t>(m_rowCount * lh, std::numeric_limits<int>::max()));
    const int bottom = origin.y() + client.height();
    // Fills what the lines leave free at the bottom, or the whole window when the history is
    // empty.
    if (below < bottom)
        painter.fillRect(QRect(0, below, width, bottom - below), m_windowColor);
}

// m_overwrite is read here, not at each write, so changing it later has no effect until the next
// call. Enabling again while the log is on prepares another emptying.
void COXHistoryCtrl::EnableLog(bool enable)
{
    CThreadLock::Guard guard(m_lock);
    m_logging = enable;
    m_truncateLog = enable && m_overwrite;
}

void COXHistoryCtrl::SetLogFileName(const QString& name)
{
    CThreadLock::Guard guard(m_lock);
    m_logFileName = name;
    m_logPath = name.toStdString();
}

// The first dot counts: "output.old.log" passes on ".old.log". A name without a dot gives the bare
// date.
QString COXHistoryCtrl::DatedLogFileName(const QDate& date, const QString& configuredName)
{
    QString name = QString::asprintf("%02d_%02d_%04d", date.day(), date.month(), date.year());
    const qsizetype dot = configuredName.indexOf(u'.');
    if (dot >= 0)
        name += configuredName.mid(dot);
    return name;
}

// Builds and answers the name but leaves m_logPath, which WriteLog opens, as it is.
QString COXHistoryCtrl::GetLogFileName()
{
    CThreadLock::Guard guard(m_lock);
    m_datedName = DatedLogFileName(QDate::currentDate(), m_logFileName);
    return m_datedName;
}

bool COXHistoryCtrl::WriteLog(const std::string& text)
{
    // Each line opens, appends and closes, so the file is complete whenever the program stops.
    if (m_logPath.empty())
        return true;
    // A FIFO or a device under the log's name is no log: refused, never waited on (under the lock).
    if (platform::FileKindError(m_logPath))
        return false;
    // Binary mode, so the "\r\n" below reaches the file unchanged on each platform.
    std::FILE* file = std::fopen(m_logPath.c_str(), m_truncateLog ? "wb" : "ab");
    if (!file)
        return false;  // tried again with the next line
    // Cleared after a successful open, so a failed one leaves the emptying to the next line.
    m_truncateLog = false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The line end is tried even after a short write, and the earlier failure is still kept in the
    // result.
    written = std::fwrite("\r\n", 1, 2, file) == 2 && written;
    // The file is closed whatever happened before. Buffered text may fail to reach the disk only
    // here, so the result of the close counts too.
    return std::fclose(file) == 0 && written;
}
