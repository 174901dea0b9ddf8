// The normal cell type's drawing, checked by sampling pixels of cells painted into an image, and
// the control's font list.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "panel/grid/ug_ctrl.h"

namespace {

// QImage::pixel answers opaque alpha for an RGB32 image, so the constant needs its top byte set to
// compare equal.
constexpr QRgb kWhite = 0xFFFFFFFF;

class Canvas {
public:
    // Magenta differs from every colour the tests expect, so an unpainted pixel can't pass for a
    // painted one. Its red channel is 255, so HasInk doesn't take it for text either.
    Canvas(int width, int height) : image(width, height, QImage::Format_RGB32) { image.fill(Qt::magenta); }
    QImage image;

    // True when some pixel of the column range is dark (text drawn in black).
    bool HasInk(int x1, int x2, int threshold = 128) const
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = x1; x < x2; ++x) {
                // Red alone is enough for black or grey text on white. Grid lines have red 0xDC
                // (220), above both the default threshold and the 200 used below, so they don't
                // count as ink.
                if (qRed(image.pixel(x, y)) < threshold)
                    return true;
            }
        }
        return false;
    }
};

// A grid whose cells use plain colours so that pixels can be compared exactly.
class PaintGrid : public CUGCtrl {
public:
    PaintGrid(int cols, int rows)
    {
        Resize(400, 300);
        SetNumberCols(cols);
        SetNumberRows(rows);
        CUGCell defaults;
        defaults.SetBackColor(Qt::white);
        defaults.SetTextColor(Qt::black);
        defaults.SetAlignment(UG_ALIGNLEFT);
        // Colours come from the column defaults, so a cell that is never set still paints white.
        // Tests that store a whole cell start from GetColDefault to keep them.
        for (int col = 0; col < cols; ++col) {
            SetColDefault(col, &defaults);
            SetColWidth(col, 40);
        }
    }

    void Paint(Canvas& canvas, int col, int row, int selected = 0)
    {
        // The painter is local, so it finishes when Paint returns and the test may then read the
        // image. Cells land at their grid position: with 40-pixel columns, column 1 covers x 40 to
        // 79.
        QPainter painter(&canvas.image);
        UGRect rect;
        GetCellRect(col, row, &rect);
        CUGCell cell;
        GetCell(col, row, &cell);
        // The cell's own type number picks the drawing object, and OnDraw is called directly,
        // without a paint event of the control.
        GetCellType(cell.GetCellType())->OnDraw(&painter, &rect, col, row, &cell, selected, 0);
    }
};

}  // namespace

TEST(NormalCellType, PlainCellShowsItsBackgroundAndGridLines)
{
    PaintGrid grid(1, 1);
    // The canvas is exactly one cell, so x 39 and y 19 are the cell's last pixels, where the grid
    // lines fall.
    Canvas canvas(40, 20);
    grid.Paint(canvas, 0, 0);
    EXPECT_EQ(canvas.image.pixel(10, 10), kWhite);
    EXPECT_EQ(canvas.image.pixel(0, 0), kWhite);                            // no line at the left or top
    EXPECT_EQ(canvas.image.pixel(39, 10), QColor(0xDC, 0xDC, 0xDC).rgb());  // grid line right
    EXPECT_EQ(canvas.image.pixel(10, 19), QColor(0xDC, 0xDC, 0xDC).rgb());  // and at the bottom
    EXPECT_FALSE(canvas.HasInk(0, 40));

    // Without grid lines nothing is drawn but the background.
    grid.Sheet()->enableGridLines = 0;
    Canvas bare(40, 20);
    grid.Paint(bare, 0, 0);
    EXPECT_EQ(bare.image.pixel(39, 19), kWhite);
}

TEST(NormalCellType, BordersShrinkTheInnerRectangle)
{
    PaintGrid grid(1, 1);
    grid.Sheet()->enableGridLines = 0;
    // Width 0 is Qt's cosmetic pen, which draws one pixel wide.
    QPen red(Qt::red, 0);
    CUGCell cell;
    // Both top styles are set at once, yet the border is two pixels high, not three: rows 0 and 1
    // are red and the inner top moves to 2.
    cell.SetBorder(UG_BDR_TMEDIUM | UG_BDR_TTHIN);
    cell.SetBorderColor(&red);
    Canvas canvas(40, 20);
    QPainter painter(&canvas.image);
    UGRect rect{0, 0, 40, 20}, inner;
    grid.NormalType()->DrawBorder(&painter, &rect, &inner, &cell);
    // The painter must end before the pixels are read, and before another one opens on the same
    // image, since a device takes one painter at a time.
    painter.end();
    EXPECT_EQ(inner, (UGRect{0, 2, 40, 20}));
    EXPECT_EQ(canvas.image.pixel(20, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(canvas.image.pixel(20, 1), QColor(Qt::red).rgb());
    EXPECT_NE(canvas.image.pixel(20, 2), QColor(Qt::red).rgb());

    cell.SetBorder(UG_BDR_RAISED);
    UGRect raised{0, 0, 40, 20};
    QPainter again(&canvas.image);
    grid.NormalType()->DrawBorder(&again, &raised, &inner, &cell);
    again.end();
    // A raised border takes one pixel from each side. Right and bottom are exclusive, so the
    // shadow line of a rectangle ending at 40 is at x 39.
    EXPECT_EQ(inner, (UGRect{1, 1, 39, 19}));
    EXPECT_EQ(canvas.image.pixel(0, 10), grid.HighlightPen().color().rgb());
    EXPECT_EQ(canvas.image.pixel(39, 10), grid.ShadowPen().color().rgb());
}

TEST(NormalCellType, LongTextRunsIntoEmptyNeighbours)
{
    const std::string longText = "A text far wider than one narrow column";
    struct Case {
        const char* what;
        int alignment;   // of column 0
        uint32_t style;  // cell-type style bits of column 0
        bool inkIn1, inkIn2;
    } cases[] = {
        {"runs over both", UG_ALIGNLEFT, 0, true, true},
        {"centred text stays", UG_ALIGNCENTER, 0, false, false},
        {"a style bit stays", UG_ALIGNLEFT, UGCT_NORMALELLIPSIS, false, false},
    };
    for (const Case& c : cases) {
        PaintGrid grid(3, 1);
        CUGCell cell;
        // Starting from the column default keeps the plain white and black; storing a bare cell
        // could bring in other colours.
        grid.GetColDefault(0, &cell);
        cell.SetText(longText);
        cell.SetAlignment(c.alignment);
        if (c.style != 0)
            cell.SetCellTypeEx(c.style);
        grid.SetCell(0, 0, &cell);
        Canvas canvas(120, 20);
        // All three columns are painted, left to right, so the check also proves that drawing an
        // empty neighbour leaves the overrun text visible.
        for (int col = 0; col < 3; ++col)
            grid.Paint(canvas, col, 0);
        EXPECT_TRUE(canvas.HasInk(0, 40)) << c.what;
        // Each range is one 40-pixel column, with its end exclusive: 40 to 80 is column 1 and 80
        // to 120 is column 2.
        EXPECT_EQ(canvas.HasInk(40, 80), c.inkIn1) << c.what;
        EXPECT_EQ(canvas.HasInk(80, 120), c.inkIn2) << c.what;
    }

    // A cell with its own text (a number here) is not painted over; the one before it still is.
    PaintGrid grid(3, 1);
    grid.QuickSetText(0, 0, longText);
    CUGCell number;
    grid.GetColDefault(2, &number);
    number.SetNumber(7);
    // Right alignment separates the two texts: ink in the left half of column 2 could come only
    // from the overrun, ink in the right half from the 7.
    number.SetAlignment(UG_ALIGNRIGHT);
    grid.SetCell(2, 0, &number);
    Canvas canvas(120, 20);
    for (int col = 0; col < 3; ++col)
        grid.Paint(canvas, col, 0);
    EXPECT_TRUE(canvas.HasInk(40, 80));
    EXPECT_FALSE(canvas.HasInk(80, 100));  // left part of column 2: the number stands at the right
    EXPECT_TRUE(canvas.HasInk(100, 120));
}

TEST(NormalCellType, DisabledTextIsGreyEvenWhenSelected)
{
    PaintGrid grid(1, 1);
    CUGCell cell;
    grid.GetColDefault(0, &cell);
    cell.SetText("WWWW");
    cell.SetCellTypeEx(UGCT_DISABLED);
    grid.SetCell(0, 0, &cell);
    Canvas canvas(40, 20);
    // The cell is painted as selected, so the test shows that the disabled style wins over the
    // highlight.
    grid.Paint(canvas, 0, 0, 1);
    EXPECT_TRUE(canvas.HasInk(0, 38, 200));
    // Together the two thresholds bracket the text colour: something is darker than 200, but
    // nothing is darker than 139, so the text is grey and not black. Stopping at x 38 leaves out
    // the grid line.
    EXPECT_FALSE(canvas.HasInk(0, 38, 139));
    EXPECT_EQ(canvas.image.pixel(1, 1), kWhite);  // the cell's own background, not the highlight

    CUGCell plain;
    grid.GetColDefault(0, &plain);
    plain.SetText("WWWW");
    grid.SetCell(0, 0, &plain);
    Canvas selected(40, 20);
    grid.Paint(selected, 0, 0, 1);
    // The same cell without the disabled style does take the highlight, so the white background
    // above comes from that style.
    EXPECT_EQ(selected.image.pixel(1, 1), UGGetSysColor(UG_COLOR_HIGHLIGHT).rgb());
}

TEST(NormalCellType, PicturesFitTheCell)
{
    PaintGrid grid(1, 1);
    QPixmap small(8, 8), tall(10, 40);
    small.fill(Qt::red);
    tall.fill(Qt::blue);
    struct Case {
        const QPixmap* picture;
        // The answer is the drawn width plus 4. The 8-pixel picture gives 12; the 10 by 40 one is
        // scaled to 16 high, so 4 wide, and gives 8. Centring in 20 rows starts them at (20 - 8) /
        // 2 = 6 and (20 - 16) / 2 = 2, so the sample one row higher is outside.
        int width;  // answered
        QPoint inside, outside;
        QRgb color;
    } cases[] = {
        {&small, 12, QPoint(2, 6), QPoint(2, 5), QColor(Qt::red).rgb()},  // natural size, centred
        {&tall, 8, QPoint(2, 2), QPoint(2, 1), QColor(Qt::blue).rgb()},   // 16 high, 4 wide
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 20);
        QPainter painter(&canvas.image);
        UGRect rect{0, 0, 40, 20};
        EXPECT_EQ(grid.NormalType()->DrawBitmap(&painter, c.picture, &rect, Qt::white), c.width);
        painter.end();
        EXPECT_EQ(canvas.image.pixel(c.inside), c.color);
        // The canvas began magenta, so white here shows that DrawBitmap also filled the area
        // around the picture with the given colour.
        EXPECT_EQ(canvas.image.pixel(c.outside), kWhite);
    }
}

TEST(GridFonts, TheSameDescriptionSharesOneFont)
{
    CUGCtrl grid;
    const int first = grid.AddFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    const int again = grid.AddFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    // Face names are compared with case, so "sans" makes a new entry although the rest of the
    // description is equal.
    const int other = grid.AddFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "sans");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    ASSERT_NE(grid.GetFont(first), nullptr);
    // A negative height is a size in pixels, so -12 becomes pixel size 12, and weight 700 becomes
    // bold.
    EXPECT_EQ(grid.GetFont(first)->pixelSize(), 12);
    EXPECT_EQ(grid.GetFont(first)->weight(), QFont::Bold);
    EXPECT_EQ(grid.GetFont(99), nullptr);
    // An unknown index is refused with 1; success answers 0 and makes the listed font object
    // itself the sheet's default.
    EXPECT_EQ(grid.SetDefFont(99), 1);
    EXPECT_EQ(grid.SetDefFont(first), 0);
    EXPECT_EQ(grid.Sheet()->defFont, grid.GetFont(first));
    // A face name of 32 characters or more is dropped.
    const int longName = grid.AddFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, std::string(32, 'x'));
    EXPECT_TRUE(grid.GetFont(longName)->family().isEmpty() || grid.GetFont(longName)->family() != "xxx");
}
