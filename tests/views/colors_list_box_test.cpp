// The colour list: colours kept with their names, changes only with a selection, the swatch's
// size, and the display page's list ignoring double clicks.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "panel/views/controls/colors_list_box.h"

namespace {

// Asks a throwaway list for the swatch's place within the given row; passing null for the text
// rectangle skips that part.
QPoint SwatchCentre(const QRect& row)
{
    QRect swatch;
    COXColorsListBox probe;
    probe.GetItemParts(row, &swatch, nullptr);
    return swatch.center();
}

}  // namespace

TEST(ColorsListBox, ColourChangesNeedASelectionAndKeepIt)
{
    COXColorsListBox list;
    EXPECT_EQ(list.AddColor(QStringLiteral("Osa"), 0x0000FF), 0);
    EXPECT_EQ(list.AddColor(QStringLiteral("Pozadí"), 0x808080), 1);
    uint32_t colour = 0;
    // GetColor returns 1 and fills the colour for an existing row, and returns 0 for an index past
    // either end.
    ASSERT_EQ(list.GetColor(1, &colour), 1);
    EXPECT_EQ(colour, 0x808080u);
    EXPECT_EQ(list.GetColor(2, &colour), 0);
    EXPECT_EQ(list.GetColor(-1, &colour), 0);

    EXPECT_EQ(list.SetColor(0, 0x00FF00), 0);  // nothing selected
    list.GetColor(0, &colour);
    EXPECT_EQ(colour, 0x0000FFu);

    list.setCurrentRow(1);
    // The selection only has to exist: row 1 is selected while the colour of row 0 changes.
    EXPECT_EQ(list.SetColor(0, 0x00FF00), 1);
    EXPECT_EQ(list.SetColor(5, 0x00FF00), 0);
    list.GetColor(0, &colour);
    EXPECT_EQ(colour, 0x00FF00u);
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.item(1)->isSelected());
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Osa"));
}

TEST(ColorsListBox, SwatchIsTheGoldenRatioOfTheRowHeight)
{
    // The widths fit the row height less one pixel times 1.618, cut to a whole number: 16 * 1.618
    // = 25.9 gives 25, and a row one pixel high gives 0.
    struct Case {
        int height;
        int width;
    } const cases[] = {{17, 25}, {1, 0}, {14, 21}, {20, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(COXColorsListBox::SwatchWidth(c.height), c.width) << c.height;

    COXColorsListBox list;
    QRect swatch, text;
    list.GetItemParts(QRect(0, 34, 200, 17), &swatch, &text);
    // The swatch starts one pixel below the top of the row, hence y 35 and height 16 for a row of
    // 17 at y 34.
    EXPECT_EQ(swatch, QRect(0, 35, 25, 16));
    // The text begins an eighth of an inch after the swatch: at 96 dpi that is 12 pixels, so x is
    // 37.
    EXPECT_EQ(text.left(), 25 + list.logicalDpiX() / 8);
    EXPECT_EQ(text.right(), 199);
}

TEST(ColorsListBox, RowsPaintTheirSwatchInTheItemColour)
{
    COXColorsListBox list;
    list.resize(200, 100);
    list.AddColor(QStringLiteral("Nástroj"), 0x0000FF);  // red in 0x00BBGGRR
    list.show();
    QImage image(list.viewport()->size(), QImage::Format_ARGB32);
    // The viewport is rendered rather than the whole list, because visualItemRect gives viewport
    // coordinates.
    list.viewport()->render(&image);
    const QRect row = list.visualItemRect(list.item(0));
    EXPECT_EQ(image.pixel(SwatchCentre(row)), qRgb(255, 0, 0));
}

TEST(ColorsListBox, DisplayPagesListIgnoresDoubleClicks)
{
    CColorsListBox list;
    list.resize(200, 100);
    list.AddColor(QStringLiteral("Osa"), 0x0000FF);
    list.show();
    list.setCurrentRow(0);
    bool dialogOpened = false;
    // A modal dialog would run its own event loop and hold up the double click below. The timer
    // also fires inside that loop, where it notes the dialog and closes it, so the test fails
    // instead of hanging.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogOpened = true;
            modal->close();
        }
    });
    closer.start(10);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    // Leaves time for the 10 ms timer to fire even if the double click returned at once.
    QTest::qWait(30);
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(list.RenameEdit(), nullptr);
}

TEST(ColorsListBox, RenamingApprovedOrRefusedByTheParent)
{
    COXColorsListBox list;
    list.resize(200, 100);
    list.AddColor(QStringLiteral("Osa"), 0x123456);
    list.show();
    list.setCurrentRow(0);
    QString offered;
    bool approve = false;
    // Both variables are captured by reference, so setting approve later changes the answer
    // without installing a new callback.
    list.m_approveRename = [&](int, const QString& name) {
        offered = name;
        return approve;
    };
    list.EnableRenaming(true);
    list.EnableTypeToRename(true);
    // The typed letter opens the edit and becomes its first text, replacing the old name.
    QTest::keyClick(&list, Qt::Key_Z);
    ASSERT_NE(list.RenameEdit(), nullptr);
    EXPECT_EQ(list.RenameEdit()->text(), QStringLiteral("z"));
    QTest::keyClick(list.RenameEdit(), Qt::Key_Return);
    EXPECT_EQ(offered, QStringLiteral("z"));
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Osa"));  // refused

    approve = true;
    ASSERT_TRUE(list.BeginRename(0));
    // Opened through BeginRename, the edit starts with the current name, fully selected.
    EXPECT_EQ(list.RenameEdit()->selectedText(), QStringLiteral("Osa"));
    list.RenameEdit()->setText(QStringLiteral("Vřeteno"));
    QTest::keyClick(list.RenameEdit(), Qt::Key_Enter);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Vřeteno"));
    // The colour must survive the rename, and -1 means that no row is being edited.
    uint32_t colour = 0;
    list.GetColor(0, &colour);
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_EQ(list.EditedIndex(), -1);

    ASSERT_TRUE(list.BeginRename(0));
    QTest::keyClick(list.RenameEdit(), Qt::Key_Escape);
    EXPECT_EQ(list.RenameEdit(), nullptr);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Vřeteno"));
}
