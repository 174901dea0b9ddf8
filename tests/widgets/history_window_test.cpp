// The history window: its store (maximum lines, longest line), its sizes, its log file, and the
// scrolling window's bars and keys.
#include "widgets/history_window.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(HistorySizes, LastLineEndsAtTheBottomEdge)
{
    struct Case {
        int longest, count, cw, lh;
        QSize client;
        QSize total, page, line;
    };
    const Case cases[] = {
        {20, 10, 7, 13, {300, 95}, {140, 134}, {294, 91}, {7, 13}},
        {0, 0, 7, 13, {300, 95}, {0, 4}, {294, 91}, {7, 13}},
        {5, 3, 8, 16, {6, 10}, {40, 58}, {8, 16}, {8, 16}},  // client smaller than a character
        {5, 3, 0, 0, {30, 10}, {5, 3}, {30, 10}, {1, 1}},    // metrics of 0 are taken as 1
    };
    for (const Case& c : cases) {
        const HistorySizes sizes = ComputeHistorySizes(c.longest, c.count, c.cw, c.lh, c.client);
        EXPECT_EQ(sizes.total, c.total);
        EXPECT_EQ(sizes.page, c.page);
        EXPECT_EQ(sizes.line, c.line);
    }
}

QStringList Texts(const COXHistoryCtrl& history)
{
    QStringList texts;
    for (const HistoryEntry& line : history.Lines())
        texts << QString::fromStdString(line.text);
    return texts;
}

TEST(COXHistoryCtrl, KeepsTheNewestLinesAndTheirLongestLength)
{
    COXHistoryCtrl history;
    history.resize(200, 100);
    history.SetMaxLines(3);
    history.m_textColor = Qt::red;
    history.m_indent = 4;
    for (const char* text : {"AAAAAA", "B", "CC", "D"})
        history.AddLine(QString::fromLatin1(text), false);
    EXPECT_EQ(Texts(history), QStringList({"B", "CC", "D"}));
    EXPECT_EQ(history.LongestLength(), 2);  // recomputed once the longest line went
    EXPECT_EQ(history.Lines()[0].textColor, QColor(Qt::red).rgb());
    EXPECT_EQ(history.Lines()[0].indent, 4);
    history.AddLine(QString::fromUtf8("čtyři"), false);
    EXPECT_EQ(history.LongestLength(), 5);  // characters, not bytes

    history.SetMaxLines(-1);
    EXPECT_EQ(history.GetMaxLines(), 3);
    history.SetMaxLines(10);
    EXPECT_EQ(history.Lines().size(), 3u);
    history.SetMaxLines(1);
    EXPECT_EQ(Texts(history), QStringList({QString::fromUtf8("čtyři")}));
    history.ClearHistory();
    EXPECT_TRUE(history.Lines().empty());
    EXPECT_EQ(history.LongestLength(), 0);
}

TEST(HistoryWrap, RowsEndAtTheirLastBlankOrAtTheWidth)
{
    struct Case {
        const char* text;
        int columns;
        QStringList rows;
    };
    const Case cases[] = {
        {"abc def ghi", 7, {"abc def", "ghi"}},
        {"abc def ghi", 8, {"abc def", "ghi"}},       // the blank after a full row goes
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},    // a word longer than a row is cut
        {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
        {"a\tb", 20, {"a       b"}},                  // a tab to the next multiple of eight
        {"", 5, {""}},
        {"short", 0, {"s", "h", "o", "r", "t"}},      // never less than one character a row
    };
    for (const Case& c : cases) {
        QStringList rows;
        EXPECT_EQ(WrapHistoryLine(QString::fromLatin1(c.text), c.columns, &rows), c.rows.size()) << c.text;
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

// Wrapped, a line longer than the window is wide takes the rows it needs and nothing scrolls
// sideways; a height in the history finds the line it shows, whichever of its rows it falls on.
TEST(COXHistoryCtrl, WrappedLinesReadWholeAndEachRowFindsItsLine)
{
    COXHistoryCtrl history;
    history.resize(200, 100);
    history.SetWordWrap(true);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QString sentence;
    for (int word = 0; word < 30; ++word)
        sentence += QStringLiteral("word%1 ").arg(word);
    history.AddLine(sentence.trimmed(), false);
    history.AddLine(QStringLiteral("next"), false);
    const int rows = history.Lines()[0].rows;
    EXPECT_GT(rows, 3);
    EXPECT_EQ(history.Lines()[1].rows, 1);
    EXPECT_LE(history.TotalSize().width(), history.viewport()->width());
    EXPECT_FALSE(history.horizontalScrollBar()->isVisible());
    EXPECT_GE(history.TotalSize().height(), (rows + 1) * history.LineHeight());
    const int lh = history.LineHeight();
    EXPECT_EQ(history.LineIndexAt(0), 0);
    EXPECT_EQ(history.LineIndexAt((rows - 1) * lh + lh / 2), 0);
    EXPECT_EQ(history.LineIndexAt(rows * lh), 1);
    EXPECT_EQ(history.LineIndexAt((rows + 1) * lh), -1);

    // A wider window takes fewer rows; back to one row a line, it scrolls sideways again.
    history.resize(400, 100);
    QApplication::processEvents();
    EXPECT_LT(history.Lines()[0].rows, rows);
    history.SetWordWrap(false);
    EXPECT_EQ(history.Lines()[0].rows, 1);
    EXPECT_GT(history.TotalSize().width(), history.viewport()->width());
    EXPECT_EQ(history.LineIndexAt(lh), 1);
}

// At the most lines, a wrapped line that takes more rows than the one it pushes out grows the
// history (the longest line unchanged): the end scrolled to is the new line's last row.
TEST(COXHistoryCtrl, AWrappedLineAtTheMostLinesGrowsTheHistory)
{
    COXHistoryCtrl history;
    history.resize(200, 100);
    history.SetWordWrap(true);
    history.SetMaxLines(3);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QString sentence;
    for (int word = 0; word < 30; ++word)
        sentence += QStringLiteral("word%1 ").arg(word % 10);
    for (const QString& text : {QStringLiteral("short"), sentence, sentence, sentence})
        history.AddLine(text, false);
    int rows = 0;
    for (const HistoryEntry& line : history.Lines())
        rows += line.rows;
    EXPECT_GT(rows, 3);
    EXPECT_GE(history.TotalSize().height(), rows * history.LineHeight());
    EXPECT_EQ(history.GetScrollPosition().y(), history.ScrollLimit().y());
}

TEST(COXHistoryCtrl, ScrollsToTheEndAndPaintsItsLines)
{
    COXHistoryCtrl history;
    history.resize(120, 80);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    history.m_bkColor = QColor(Qt::yellow);
    for (int i = 0; i < 50; ++i)
        history.AddLine(QStringLiteral("line %1").arg(i), false);
    EXPECT_EQ(history.GetScrollPosition().y(), history.ScrollLimit().y());
    EXPECT_GT(history.ScrollLimit().y(), 0);
    const QImage picture = history.viewport()->grab().toImage();
    EXPECT_EQ(picture.pixel(picture.width() - 2, 2), QColor(Qt::yellow).rgb());
}

TEST(COXHistoryCtrl, LogFileNamesCarryTheDate)
{
    const QDate march5(2026, 3, 5);
    EXPECT_EQ(COXHistoryCtrl::DatedLogFileName(march5, QStringLiteral("hist.old.txt")),
              QStringLiteral("05_03_2026.old.txt"));
    EXPECT_EQ(COXHistoryCtrl::DatedLogFileName(march5, QString()), QStringLiteral("05_03_2026"));
    EXPECT_EQ(COXHistoryCtrl::DatedLogFileName(QDate(2027, 12, 31), QStringLiteral("/var/log/x")),
              QStringLiteral("31_12_2027"));
    COXHistoryCtrl history;
    history.SetLogFileName(QStringLiteral("a.txt"));
    EXPECT_EQ(history.GetLogFileName(), COXHistoryCtrl::DatedLogFileName(QDate::currentDate(), QStringLiteral(".txt")));
}

TEST(COXHistoryCtrl, LoggedLinesEndInCrLfAndAreAppended)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    COXHistoryCtrl history;
    history.EnableLog(true);  // no name yet: nothing is written, nothing fails
    history.AddLine(QStringLiteral("lost"), true);
    history.SetLogFileName(path);
    history.AddLine(QStringLiteral("first"), true);
    history.AddLine(QStringLiteral("quiet"), false);
    history.AddLine(QString::fromUtf8("druhý"), true);
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("old\r\nfirst\r\n") + QString::fromUtf8("druhý").toUtf8() + "\r\n");
    log.close();

    history.m_overwrite = true;
    history.EnableLog(true);
    history.AddLine(QStringLiteral("a"), true);
    history.AddLine(QStringLiteral("b"), true);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("a\r\nb\r\n"));  // emptied once, then appended
    log.close();
    history.EnableLog(false);
    history.AddLine(QStringLiteral("c"), true);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("a\r\nb\r\n"));
}

// A FIFO under the log's name is refused, never waited on: the line stays in the history only.
TEST(COXHistoryCtrl, ALogThatIsNoFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    // With a reader waiting, a log that opened the pipe would go through instead of blocking.
    const int reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    COXHistoryCtrl history;
    history.SetLogFileName(path);
    history.EnableLog(true);
    history.AddLine(QStringLiteral("first"), true);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
    ::close(reader);
    EXPECT_EQ(history.Lines().size(), 1u);
}

TEST(COXScrollWnd, DecidesBarsAndDefaultsAsAScrollView)
{
    struct Case {
        QSize total, area;
        bool horizontal, vertical;
    };
    const QSize bars(16, 16);
    const Case cases[] = {
        {{100, 100}, {200, 200}, false, false}, {{300, 100}, {200, 200}, true, false},
        {{300, 190}, {200, 200}, true, true},  // the horizontal bar's height makes the vertical one needed
        {{190, 300}, {200, 200}, true, true},  // and the other way round
        {{100, 300}, {200, 200}, false, true},
    };
    for (const Case& c : cases) {
        bool horizontal = false, vertical = false;
        COXScrollWnd::NeededBars(c.total, c.area, bars, horizontal, vertical);
        EXPECT_EQ(horizontal, c.horizontal);
        EXPECT_EQ(vertical, c.vertical);
    }
    COXScrollWnd window;
    window.resize(200, 150);
    window.SetScrollSizes(COXScrollWnd::kTextMode, QSize(1000, 2000));
    EXPECT_EQ(window.PageSize(), QSize(100, 200));
    EXPECT_EQ(window.LineSize(), QSize(10, 20));
}

TEST(COXScrollWnd, KeysScrollByTheirTable)
{
    COXScrollWnd window;
    window.resize(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.SetScrollSizes(COXScrollWnd::kTextMode, QSize(1000, 2000), QSize(100, 100), QSize(10, 10));
    const QPoint limit = window.ScrollLimit();
    ASSERT_GT(limit.x(), 0);
    ASSERT_GT(limit.y(), 0);
    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(limit.x(), 0));
    QTest::keyClick(&window, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window.GetScrollPosition(), limit);
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(0, limit.y()));
    QTest::keyClick(&window, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(0, 0));
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(0, 110));
    QTest::keyClick(&window, Qt::Key_Tab);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(110, 110));
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(10, 100));
    window.SetScrollSizes(COXScrollWnd::kTextMode, QSize(50, 50));
    EXPECT_EQ(window.GetScrollPosition(), QPoint(0, 0));  // no bars: back at the origin
}

}  // namespace
