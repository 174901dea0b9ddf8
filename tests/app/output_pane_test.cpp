// The output pane: lines of its histories, the tab each kind of text brings forward, the error log,
// the saved history file, the parameter rows and the watch list.
#include "app/output_pane.h"

#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace {

// Takes just the text of each entry, so a whole history can be compared with a list in one check
// and a mismatch prints both.
std::vector<std::string> Texts(const COXHistoryCtrl& history)
{
    std::vector<std::string> texts;
    for (const HistoryEntry& line : history.Lines())
        texts.push_back(line.text);
    return texts;
}

// The file is opened without text mode, so line ends arrive byte for byte. A file that cannot be
// opened gives a marker and not an empty string, which would look the same as an empty file.
std::string ReadFile(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

TEST(CHistoryCtrl, TextIsCutIntoLinesAtLineFeeds)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A line feed ends a line and does not separate two: "a\nb\n" gives two lines with no empty
    // third, "\n" gives one empty line and empty text gives none. A last line without a line feed
    // still counts.
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},     {"a\n\nb", {"a", "", "b"}}, {"", {}}, {"\n", {""}},
        {"a\r\n", {"a\r"}},          // only the one last control character goes
        {"a\tb\x01", {"a\tb"}},      // any control character at the end
        {"x\ry\nz", {"x\ry", "z"}},  // carriage returns stay inside lines
    };
    for (const Case& c : cases) {
        // A new history for each case, since appended lines would otherwise add up.
        CHistoryCtrl history;
        history.AppendText(c.text);
        EXPECT_EQ(Texts(history), c.lines) << c.text;
    }
}

TEST(CHistoryCtrl, SavedHistoryIsUtf16LittleEndianWithCrLfAndNoEmptyLines)
{
    testsupport::TempFolder folder;
    CHistoryCtrl history;
    history.AppendText("G01 X10\n\nčep\n");
    // Such a line is written as it stands: the expected file ends in "end\n", with no CR LF added
    // after it.
    history.AddLine(QStringLiteral("end\n"), false);  // a line that carries its own line feed
    const auto path = folder.path() / "history.txt";
    ASSERT_TRUE(history.SaveToFile(QString::fromStdString(path.string())));
    const std::string bytes = ReadFile(path);
    const std::u16string expected = u"G01 X10\r\nčep\r\nend\n";
    std::string expectedBytes;
    // Splits each unit with its low byte first, so 'č' (U+010D) becomes 0D 01. No byte order mark
    // is expected before the first character.
    for (char16_t unit : expected) {
        expectedBytes.push_back(char(unit & 0xFF));
        expectedBytes.push_back(char(unit >> 8));
    }
    EXPECT_EQ(bytes, expectedBytes);

    // An existing file is replaced, not appended to.
    history.ClearHistory();
    history.AppendText("x");
    ASSERT_TRUE(history.SaveToFile(QString::fromStdString(path.string())));
    // The length 6 is given because a string built from the literal alone would stop at its first
    // zero byte, after "x".
    EXPECT_EQ(ReadFile(path), std::string("x\0\r\0\n\0", 6));
}

TEST(CHistoryCtrl, SavingIntoAMissingFolderReportsTheFailure)
{
    testsupport::TempFolder folder;
    CHistoryCtrl history;
    history.AppendText("line");
    QString error;
    // The parent folder "no" does not exist either, and saving must not create it.
    EXPECT_FALSE(history.SaveToFile(QString::fromStdString((folder.path() / "no" / "such.txt").string()), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A save cut short (a size limit stands for a full disk) leaves the file that was there whole, and
// a FIFO under the name is refused without being opened.
TEST(CHistoryCtrl, ASaveThatCannotBeWrittenWholeLeavesTheFileThatWasThere)
{
    testsupport::TempFolder folder;
    CHistoryCtrl history;
    history.AppendText("G01 X10\n");
    const QString path = QString::fromStdString((folder.path() / "history.txt").string());
    ASSERT_TRUE(history.SaveToFile(path));
    const std::string earlier = ReadFile(folder.path() / "history.txt");
    // Every line takes at least 16 bytes on disk (8 characters with CR LF, two bytes each), so the
    // thousand lines need over 16,000 bytes and cannot fit the 4096 allowed below.
    for (int i = 0; i < 1000; ++i)
        history.AppendText("G01 X" + std::to_string(i) + "\n");
    {
        QString error;
        // The inner block keeps the limit object alive for this one save only.
        testsupport::FileSizeLimit limit(4096);
        EXPECT_FALSE(history.SaveToFile(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Compared with the bytes read before the failed save, so a truncated file and a partly
    // replaced one both fail here.
    EXPECT_EQ(ReadFile(folder.path() / "history.txt"), earlier);

    const std::filesystem::path fifo = folder.path() / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader waiting, a save that opened the pipe would go through instead of blocking.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK lets the reading end open at once; without it, open would wait for a writer and
    // the test would hang.
    ASSERT_GE(reader, 0);
    QString error;
    EXPECT_FALSE(history.SaveToFile(QString::fromStdString(fifo.string()), &error));
    EXPECT_EQ(error, QStringLiteral("není to obyčejný soubor"));
    char byte = 0;
    // Zero means no writer has the pipe open, and -1 that one has but sent nothing; a positive
    // count would mean data got through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
    ::close(reader);
}

// Gives each test a bar that logs into its own temporary folder under a fixed date, so the log's
// name is known to be 07_03_2026.txt. The folder is declared before the bar and therefore outlives
// it.
class OutputBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bar.Create(QString::fromStdString(folder.path().string()), QString(), QDate(2026, 3, 7)));
    }
    testsupport::TempFolder folder;
    COutputBar bar;
};

TEST_F(OutputBarTest, EachKindGoesToItsHistoryAndBringsItsTabForward)
{
    // Starts on a tab that none of the three kinds brings forward, so each later change of tab
    // comes from the AddText just before it.
    bar.Tabs()->setCurrentIndex(COutputBar::kTabParameters);
    bar.AddText(COutputBar::kPrintedText, "printed\n");
    EXPECT_EQ(bar.Tabs()->currentIndex(), COutputBar::kTabParameters);  // printed texts stay behind
    EXPECT_EQ(Texts(*bar.PrintedHistory()), std::vector<std::string>{"printed"});

    bar.AddText(COutputBar::kRunMessage, "block 1");
    EXPECT_EQ(bar.Tabs()->currentIndex(), COutputBar::kTabRun);
    EXPECT_EQ(Texts(*bar.RunHistory()), std::vector<std::string>{"block 1"});

    bar.AddText(COutputBar::kError, "prog.kp(3): chyba\n");
    EXPECT_EQ(bar.Tabs()->currentIndex(), COutputBar::kTabErrors);
    EXPECT_EQ(Texts(*bar.ErrorHistory()), std::vector<std::string>{"prog.kp(3): chyba"});

    // 7 stands for no known kind: the text is dropped, and each history keeps its single line.
    bar.AddText(7, "nowhere");
    for (CHistoryCtrl* history : {bar.RunHistory(), bar.PrintedHistory(), bar.ErrorHistory()})
        EXPECT_EQ(history->Lines().size(), 1u);

    // Clears the run and printed histories together but leaves the errors.
    bar.ClearRunOutput();
    EXPECT_TRUE(bar.RunHistory()->Lines().empty());
    EXPECT_TRUE(bar.PrintedHistory()->Lines().empty());
    EXPECT_EQ(bar.ErrorHistory()->Lines().size(), 1u);
}

TEST_F(OutputBarTest, ErrorsAreAppendedToTheDatedLogWithCrLf)
{
    // The backslash turns into a slash, a folder without a closing separator gets one, and day and
    // month are padded to two digits, so 3 December gives 03_12.
    EXPECT_EQ(COutputBar::ErrorLogPath(QStringLiteral(".\\"), QDate(2026, 12, 3)), QStringLiteral("./03_12_2026.txt"));
    EXPECT_EQ(COutputBar::ErrorLogPath(QStringLiteral("logs"), QDate(2026, 1, 30)),
              QStringLiteral("logs/30_01_2026.txt"));

    const auto log = folder.path() / "07_03_2026.txt";
    folder.Write("07_03_2026.txt", "earlier\r\n");
    // Both lines get their own CR LF, even the last, which came without a line feed.
    bar.AddText(COutputBar::kError, "first\nsecond");
    bar.AddText(COutputBar::kRunMessage, "not logged");
    EXPECT_EQ(ReadFile(log), "earlier\r\nfirst\r\nsecond\r\n");
}

TEST(COutputBar, AnUnwritableErrorLogIsReportedOnce)
{
    testsupport::TempFolder folder;
    COutputBar bar;
    // Create succeeds even though the log folder does not exist; the failure reaches the callback
    // set below.
    ASSERT_TRUE(bar.Create(QString::fromStdString((folder.path() / "missing").string())));
    std::vector<QString> reports;
    bar.ErrorHistory()->m_onLogFailure = [&](const QString& path) { reports.push_back(path); };
    bar.AddText(COutputBar::kError, "one");
    bar.AddText(COutputBar::kError, "two");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], bar.ErrorLogFile());
    // The errors themselves are kept, with the report among them.
    const auto lines = Texts(*bar.ErrorHistory());
    // The report takes the middle place, right after the error that first failed to be logged. The
    // second failure adds no line of its own.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[2], "two");
}

TEST_F(OutputBarTest, ParameterRowsShowValuesAndSystemDescriptions)
{
    ASSERT_EQ(bar.ParameterList()->count(), 150);
    // More values than the 150 rows; the surplus must not add any. Index plus 0.5 makes each value
    // name its row, so P5 shows 5.5 and a shifted row would be noticed.
    std::vector<double> values(200);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = double(i) + 0.5;
    bar.SetParameterValues(values.data(), int(values.size()));
    // Pending events run before the rows are read, so a refresh left to the event loop is done by
    // then.
    QCoreApplication::processEvents();
    ASSERT_EQ(bar.ParameterList()->count(), 150);
    EXPECT_EQ(bar.ParameterList()->item(5)->text(), QStringLiteral("P5\t5.5"));
    EXPECT_EQ(bar.ParameterList()->item(117)->text(), QString::fromUtf8("P117\t117.5\tAktuální poloha X (abs)"));
    EXPECT_EQ(bar.ParameterList()->item(149)->text(), QString::fromUtf8("P149\t149.5\t(rezervováno)"));

    // Fewer values leave the rest as they were.
    const double two[] = {-1, 1e20};
    bar.SetParameterValues(two, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.ParameterList()->item(1)->text(), QStringLiteral("P1\t1e+20"));
    // P2 lies beyond the two values passed and keeps 2.5 from the first call.
    EXPECT_EQ(bar.ParameterValue(2), 2.5);
    EXPECT_EQ(COutputBar::ParameterRowText(141, 0), QString::fromUtf8("P141\t0\tPosunutí nulového bodu Y"));
}

TEST_F(OutputBarTest, WatchListEvaluatesExpressionsAndKeepsAnEmptyLastRow)
{
    CWatchGridList* watch = bar.WatchList();
    ASSERT_EQ(watch->topLevelItemCount(), 1);
    double values[150] = {};
    values[1] = 4;
    bar.SetParameterValues(values, 150);
    QCoreApplication::processEvents();

    watch->SetCellText(0, 0, QStringLiteral("P1*2+0.5"));  // as an in-place edit stores it
    // Filling the empty last row adds a new empty one below it. With P1 = 4 the result is 4*2+0.5
    // = 8.5.
    EXPECT_EQ(watch->topLevelItemCount(), 2);
    EXPECT_EQ(watch->Result(0), QStringLiteral("8.5"));

    watch->SetCellText(1, 0, QStringLiteral("P1+"));
    // An expression that cannot be evaluated still counts as filled, so the list grows again.
    EXPECT_EQ(watch->topLevelItemCount(), 3);
    EXPECT_FALSE(watch->Result(1).isEmpty());
    EXPECT_NE(watch->Result(1), QStringLiteral("0"));  // the script core's message, not a value

    values[1] = 10;
    bar.SetParameterValues(values, 150);
    QCoreApplication::processEvents();
    // New parameter values alone bring the result up to date, without touching the cell: 10*2+0.5
    // = 20.5.
    EXPECT_EQ(watch->Result(0), QStringLiteral("20.5"));
}

TEST_F(OutputBarTest, DeletingTheOnlyWatchRowClearsItsExpressionButKeepsItsResult)
{
    CWatchGridList* watch = bar.WatchList();
    watch->SetCellText(0, 0, QStringLiteral("2*3"));
    ASSERT_EQ(watch->Result(0), QStringLiteral("6"));
    watch->setCurrentItem(watch->topLevelItem(0));
    QTest::keyClick(watch, Qt::Key_Delete);  // two rows: the selected one goes
    ASSERT_EQ(watch->topLevelItemCount(), 1);
    EXPECT_TRUE(watch->Expression(0).isEmpty());

    // Written straight into the item and not through SetCellText, so the row is filled yet stays
    // the only one. The result is set by hand for the same reason.
    watch->topLevelItem(0)->setText(0, QStringLiteral("1+1"));
    watch->topLevelItem(0)->setText(1, QStringLiteral("2"));
    watch->setCurrentItem(watch->topLevelItem(0));
    QTest::keyClick(watch, Qt::Key_Delete);
    ASSERT_EQ(watch->topLevelItemCount(), 1);
    EXPECT_TRUE(watch->Expression(0).isEmpty());
    // With no other row to take its place, the row stays and Delete empties just its expression
    // column; the earlier result remains.
    EXPECT_EQ(watch->Result(0), QStringLiteral("2"));
}

}  // namespace
