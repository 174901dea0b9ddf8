// The bitmap reader: formats it takes, corrupt files it refuses, writing back, and the fit of a
// picture into the preview pane.
#include "widgets/dib.h"
#include "widgets/preview_dialog.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Numbers go out low byte first, as the bitmap format stores them: 0x1234 is appended as 34 12.
// Shifting, rather than copying memory, keeps the result the same on a host of either byte order.
void Put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Same order as Put16, over four bytes: 54 becomes 36 00 00 00. Signed values are cast by the
// caller, so a negative one would go out in two's complement.
void Put32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// A bitmap file with a 40-byte header; fields as given, a colour table of `colours` entries and
// `pixels` bytes of rows.
QByteArray InfoBitmap(int32_t width, int32_t height, uint16_t bits, uint32_t sizeImage, uint32_t clrUsed, int colours,
                      int pixels)
{
    QByteArray out("BM");
    // Size of the whole file: file header, information header, table, rows. For 3 x 2 at 24 bits
    // that is 14 + 40 + 0 + 24 = 78.
    Put32(out, uint32_t(14 + 40 + colours * 4 + pixels));
    Put32(out, 0);
    // Offset of the rows from the start of the file; with 256 colours it is 14 + 40 + 1024 = 1078.
    Put32(out, uint32_t(14 + 40 + colours * 4));
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, sizeImage);
    Put32(out, 0);
    Put32(out, 0);
    // Passed apart from `colours`, so that a test can declare one number of colours and store
    // another.
    Put32(out, clrUsed);
    Put32(out, 0);
    // Entry i has i in blue, green and red and 0 in the fourth byte, so entry 2 reads as 0x020202
    // whatever the order of the channels.
    for (int i = 0; i < colours; ++i)
        Put32(out, uint32_t(i * 0x010101));
    out.append(QByteArray(pixels, char(0x11)));
    return out;
}

// The array is taken by value because QBuffer works on a non-const array it does not own; the copy
// lives until Read has returned.
bool ReadBytes(COXDIB& dib, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return dib.Read(buffer);
}

TEST(COXDIB, ReadsTrueColourAndIndexedBitmaps)
{
    // One object reads both bitmaps, so the second read also has to replace the size and the empty
    // palette left by the first.
    COXDIB dib;
    // 3 x 2 pixels at 24 bits: rows of 9 bytes padded to 12; image size 0 in the header is computed.
    ASSERT_TRUE(ReadBytes(dib, InfoBitmap(3, 2, 24, 0, 0, 0, 24)));
    EXPECT_EQ(dib.GetSize(), QSize(3, 2));
    EXPECT_EQ(dib.NumColors(), 0);
    EXPECT_EQ(dib.PaletteSize(), 0);
    EXPECT_TRUE(dib.GetPalette().isEmpty());
    EXPECT_EQ(dib.Header().sizeImage, 24u);
    EXPECT_EQ(dib.FindDIBBits()[0], 0x11);
    EXPECT_EQ(dib.ToImage().size(), QSize(3, 2));

    // At 8 bits a colour count of 0 stands for the full 256, hence 256 * 4 = 1024 bytes of
    // palette. Rows of 4 bytes need no padding: 4 * 4 = 16.
    ASSERT_TRUE(ReadBytes(dib, InfoBitmap(4, 4, 8, 0, 0, 256, 16)));
    EXPECT_EQ(dib.NumColors(), 256);
    EXPECT_EQ(dib.PaletteSize(), 1024);
    EXPECT_EQ(dib.GetPalette()[2], 0x020202u);
}

TEST(COXDIB, ReadsTheOlderHeaderWithThreeByteColours)
{
    QByteArray out("BM");
    Put32(out, 14 + 12 + 256 * 3 + 16);
    Put32(out, 0);
    Put32(out, 14 + 12 + 256 * 3);
    // The header size is what tells the two layouts apart: with 12, width and height are 16-bit
    // and neither an image size nor a colour count follows.
    Put32(out, 12);
    Put16(out, 4);
    Put16(out, 4);
    Put16(out, 1);
    Put16(out, 8);
    for (int i = 0; i < 256; ++i) {
        // Stored as blue, green, red. Entry 1 is 01 00 FE and must come out as 0xFE0001, so
        // swapped channels would show here, unlike with the grey table of InfoBitmap.
        out.append(char(i));
        out.append(char(0));
        out.append(char(255 - i));
    }
    out.append(QByteArray(16, char(1)));
    COXDIB dib;
    ASSERT_TRUE(ReadBytes(dib, out));
    // The reader presents the old header in the 40-byte form and widens the colours from three
    // bytes to four: 768 bytes in the file, 1024 in memory.
    EXPECT_EQ(dib.Header().size, 40u);
    EXPECT_EQ(dib.PaletteSize(), 1024);
    EXPECT_EQ(dib.GetPalette()[1], 0xFE0001u);
    EXPECT_EQ(dib.GetSize(), QSize(4, 4));
}

TEST(COXDIB, RefusesCorruptFilesAndStaysEmpty)
{
    QByteArray notBitmap = InfoBitmap(3, 2, 24, 0, 0, 0, 24);
    notBitmap[0] = 'X';
    QByteArray truncated = InfoBitmap(3, 2, 24, 0, 0, 0, 24);
    // Leaves 19 of the 24 bytes the rows need.
    truncated.chop(5);
    // The header asks for 256 colours by its count of 0, but only 10 entries follow: 40 bytes of
    // table and 16 of rows cannot fill 1024.
    QByteArray shortTable = InfoBitmap(4, 4, 8, 0, 0, 10, 16);
    // The loop below picks out the case at index 7 by position, so a case inserted before it means
    // changing that index too.
    const QByteArray cases[] = {
        notBitmap,
        truncated,
        shortTable,
        InfoBitmap(100000, 100000, 24, 0, 0, 0, 24),  // dimensions beyond reason
        InfoBitmap(3, 2, 8, 0, 300, 300, 8),          // more than 256 colours
        InfoBitmap(3, 2, 7, 0, 0, 0, 24),             // no such bit count
        InfoBitmap(0, 2, 24, 0, 0, 0, 24),
        InfoBitmap(3, 2, 24, 0xFFFFFF00u, 0, 0, 24),  // ignored: the computed size is used...
        QByteArray("BM"),
        QByteArray(),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        COXDIB dib;
        const bool read = ReadBytes(dib, cases[i]);
        if (i == 7) {
            EXPECT_TRUE(read);  // ...so an uncompressed bitmap with a wild size field still reads
            continue;
        }
        EXPECT_FALSE(read) << "case " << i;
        EXPECT_TRUE(dib.IsEmpty()) << "case " << i;
    }
}

TEST(COXDIB, WritesWhatItReadAndPaints)
{
    QTemporaryDir dir;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    picture.setPixel(4, 2, qRgb(255, 0, 0));
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(picture.save(path, "BMP"));
    COXDIB dib;
    ASSERT_TRUE(dib.ReadFromFile(path));
    // A failed read comes in between, then the file is read again, so the writing below does not
    // depend on what a failure leaves in the object.
    EXPECT_FALSE(dib.ReadFromFile(dir.filePath(QStringLiteral("missing.bmp"))));
    ASSERT_TRUE(dib.ReadFromFile(path));
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    ASSERT_TRUE(dib.Write(copy));
    COXDIB again;
    ASSERT_TRUE(ReadBytes(again, copy.data()));
    EXPECT_EQ(again.GetSize(), QSize(5, 3));
    QImage target(10, 6, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    EXPECT_TRUE(again.Paint(painter, QRect(0, 0, 5, 3), QRect(0, 0, 5, 3)));
    // Doubles the picture over the whole target. Target pixel (9, 5) comes from source pixel (4,
    // 2), the red corner, which would land elsewhere if the rows were upside down.
    EXPECT_TRUE(again.Paint(painter, QRect(0, 0, 10, 6), QRect(0, 0, 5, 3)));
    // An image takes one active painter at a time, so this one ends before `other` begins below.
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), qRgb(10, 200, 30));
    EXPECT_EQ(target.pixel(9, 5), qRgb(255, 0, 0));
    COXDIB empty;
    QPainter other(&target);
    EXPECT_FALSE(empty.Paint(other, QRect(0, 0, 5, 3), QRect(0, 0, 5, 3)));
}

TEST(FitPictureRect, ShrinksOnlyLargePicturesAndCentres)
{
    struct Case {
        QSize picture;
        QRect pane;
        QRect fitted;
    };
    // A picture that fits keeps its size: 20 x 10 sits at (100 - 20) / 2 = 40 and (100 - 10) / 2 =
    // 45. A larger one shrinks in proportion: 100 x 400 becomes 25 x 100, its left edge at 10 + 75
    // / 2 = 47, rounded down. An empty picture gives a null rectangle.
    const Case cases[] = {
        {{20, 10}, {0, 0, 100, 100}, {40, 45, 20, 10}},
        {{200, 100}, {0, 0, 100, 100}, {0, 25, 100, 50}},
        {{100, 400}, {10, 10, 100, 100}, {47, 10, 25, 100}},
        {{0, 0}, {0, 0, 100, 100}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPictureRect(c.picture, c.pane), c.fitted);
}

}  // namespace
