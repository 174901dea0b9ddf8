// The preview file dialog: the pane in the dialog's splitter, its limits, the viewers' choice, and
// the settings that bring the pane back.
#include "widgets/preview_dialog.h"

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder with a solid blue bitmap that a viewer can show and a text
// file that the bitmap viewer must refuse, along with an empty settings group, so the dialog
// starts without its pane.
class PreviewDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ZelvoTests"));
        // One settings file per process: CTest runs the cases side by side.
        QCoreApplication::setApplicationName(
            QStringLiteral("preview_dialog_test_%1").arg(QCoreApplication::applicationPid()));
        // Runs after the organization and application names are set, because a default QSettings
        // picks its file by them. It clears what an earlier process with the same id may have
        // left.
        QSettings().remove(COXPreviewDialog::SettingsGroup());
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(qRgb(0, 0, 255));
        bitmap = dir.filePath(QStringLiteral("picture.bmp"));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its files.
        ASSERT_TRUE(picture.save(bitmap, "BMP"));
        program = dir.filePath(QStringLiteral("part.kp"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G01 X10\n");
    }
    // The sync writes out the cleared state before the file is removed. With changes still
    // pending, the QSettings destructor could write the file again.
    void TearDown() override
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        QFile::remove(settings.fileName());
    }

    // Deletes the folder and both files when the fixture is destroyed.
    QTemporaryDir dir;
    QString bitmap;
    QString program;
};

// The pane exists only while it is shown: PreviewPane is null before the first click and again
// after the second, so a pointer to it must not be kept across a toggle.
TEST_F(PreviewDialogTest, TheButtonShowsThePaneInTheSplitter)
{
    COXPreviewDialog dialog(nullptr, QString(), dir.path());
    dialog.resize(900, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_NE(dialog.PreviewButton(), nullptr);
    EXPECT_EQ(dialog.PreviewButton()->text(), QString::fromUtf8("Náhled"));
    EXPECT_FALSE(dialog.IsPreviewShown());
    EXPECT_EQ(dialog.PreviewPane(), nullptr);
    dialog.PreviewButton()->click();
    ASSERT_TRUE(dialog.IsPreviewShown());
    ASSERT_NE(dialog.PreviewPane(), nullptr);
    EXPECT_NE(qobject_cast<QSplitter*>(dialog.PreviewPane()->parentWidget()), nullptr);
    // Lets the splitter lay out the new pane before widths are set and read.
    QApplication::processEvents();

    // 10 is below the minimum width, so the pane is held at the minimum instead.
    dialog.SetPreviewOffset(10);
    EXPECT_GE(dialog.PreviewPane()->width(), COXPreviewDialog::kMinimumWidth);
    // Far wider than the 900-pixel dialog. The limit now protects the neighbour, found one index
    // before the pane in the splitter, which must keep its own minimum width.
    dialog.SetPreviewOffset(100000);
    auto* splitter = qobject_cast<QSplitter*>(dialog.PreviewPane()->parentWidget());
    const QList<int> sizes = splitter->sizes();
    EXPECT_GE(sizes[splitter->indexOf(dialog.PreviewPane()) - 1], COXPreviewDialog::kMinimumWidth);
    // Within both limits, so the width is taken exactly.
    dialog.SetPreviewOffset(250);
    EXPECT_EQ(dialog.PreviewOffset(), 250);

    dialog.PreviewButton()->click();
    EXPECT_FALSE(dialog.IsPreviewShown());
    EXPECT_EQ(dialog.PreviewPane(), nullptr);
}

TEST_F(PreviewDialogTest, BitmapsArePreviewedAndOtherFilesAreNot)
{
    COXPreviewDialog dialog(nullptr, QString(), dir.path());
    dialog.resize(900, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.ShowPreview(true);
    dialog.SelectFile(bitmap);
    EXPECT_TRUE(dialog.Viewers()[0]->CanView());
    EXPECT_FALSE(dialog.Viewers()[1]->CanView());
    QApplication::processEvents();
    // The pane is grabbed as painted. The test picture is one solid colour, so the centre pixel is
    // blue at whatever scale it is drawn.
    const QImage pane = dialog.PreviewPane()->grab().toImage();
    EXPECT_EQ(pane.pixel(pane.width() / 2, pane.height() / 2), qRgb(0, 0, 255));
    dialog.SelectFile(program);
    EXPECT_FALSE(dialog.Viewers()[0]->CanView());
    dialog.SelectFile(dir.filePath(QStringLiteral("missing.bmp")));
    // A missing file leaves the selection empty; the program file selected before it must not
    // remain.
    EXPECT_EQ(dialog.SelectedFile(), QString());
    // Hidden, the viewers are given no file.
    dialog.SelectFile(bitmap);
    dialog.ShowPreview(false);
    EXPECT_FALSE(dialog.Viewers()[0]->CanView());
}

// The first dialog lives in an inner scope, so it is closed and destroyed before its settings are
// read and a second dialog is built.
TEST_F(PreviewDialogTest, ReopeningRestoresTheStateAndTheWidth)
{
    {
        COXPreviewDialog dialog(nullptr, QString(), dir.path());
        dialog.resize(900, 500);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.ShowPreview(true);
        QApplication::processEvents();
        dialog.SetPreviewOffset(220);
        // Cancelling must store the pane's state and width too, not only accepting.
        dialog.reject();
    }
    QSettings settings;
    EXPECT_EQ(settings.value(COXPreviewDialog::SettingsGroup() + QStringLiteral("/Preview")).toInt(), 1);
    EXPECT_EQ(settings.value(COXPreviewDialog::SettingsGroup() + QStringLiteral("/Preview Window Offset")).toInt(),
              220);
    // This dialog is never shown, so the state and the width of 220 must already be restored by
    // the constructor.
    COXPreviewDialog again(nullptr, QString(), dir.path());
    EXPECT_TRUE(again.IsPreviewShown());
    EXPECT_TRUE(again.PreviewButton()->isChecked());
    EXPECT_EQ(again.PreviewOffset(), 220);
}

}  // namespace
