// The settings pages' pictures: each is drawn, no two of a kind alike, and the pages show them; the
// pages' captions with a mnemonic give it to their field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <cstdlib>
#include <vector>

#include "panel/views/settings/form_pictures.h"
#include "panel/views/settings/tools_page.h"
#include "tests/settings/settings_rig.h"
#include "tests/support/mnemonics.h"

namespace {

// Pixels that differ from the picture's corner (its background).
int Ink(const QImage& image)
{
    // Reading pixel (0, 0) needs a picture that isn't null; ExpectDrawnAndDistinct asserts that
    // before it counts. A picture of one flat colour gives 0.
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != background ? 1 : 0;
    return ink;
}

// Each picture is compared with the ones before it, so a pair is tested once. Messages count from
// 1: that is the real number of a chuck type or tip, but orientation 0 is reported as 1. The
// ASSERT leaves only this helper; the calling test goes on with its next kind.
void ExpectDrawnAndDistinct(const std::vector<QImage>& pictures, int minimumInk, const char* kind)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_FALSE(pictures[i].isNull()) << kind << " " << i + 1;
        EXPECT_GT(Ink(pictures[i]), minimumInk) << kind << " " << i + 1;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << kind << " " << j + 1 << " and " << i + 1;
    }
}

// A fixed size and pixel format, because QImage comparison also looks at these: icons compare by
// what they show.
QImage TipImage(const QIcon& icon)
{
    return icon.pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(FormPictures, EachIsDrawnAndNoTwoOfAKindAlike)
{
    namespace fp = form_pictures;
    EXPECT_GT(Ink(fp::Machine().toImage()), 2000);

    std::vector<QImage> chucks, sides, tips;
    for (int type = 1; type <= fp::kChuckTypes; ++type)
        chucks.push_back(fp::Chuck(type).toImage());
    for (int side = 0; side < 2; ++side)
        sides.push_back(fp::Orientation(side).toImage());
    for (int tip = 1; tip <= fp::kTipPositions; ++tip)
        tips.push_back(TipImage(fp::Tip(tip)));
    ExpectDrawnAndDistinct(chucks, 800, "chuck type");
    ExpectDrawnAndDistinct(sides, 1000, "orientation");
    ExpectDrawnAndDistinct(tips, 60, "tip position");

    // Numbers just outside the range give a null picture. The limits are literals here, unlike the
    // loops above, so a seventh chuck type or an eleventh tip position needs them changed.
    for (int type : {0, 7, -1})
        EXPECT_TRUE(fp::Chuck(type).isNull()) << type;
    EXPECT_TRUE(fp::Orientation(2).isNull());
    EXPECT_TRUE(fp::Tip(0).isNull());
    EXPECT_TRUE(fp::Tip(11).isNull());
}

// Every column of a chuck picture: above the topmost pixel of the chuck's or the workpiece's fill
// lies their outline, never the white of a label's patch cut into them.
TEST(FormPictures, LabelsLeaveTheChuckAndWorkpieceWhole)
{
    // These must match the fills the pictures are drawn with; if neither colour is found, the
    // column count at the end fails.
    const QColor fills[] = {QColor(150, 150, 178), QColor(205, 205, 215)};
    auto filled = [&](QRgb pixel) {
        for (const QColor& fill : fills) {
            // The channel differences are summed: (152, 149, 180) is 2 + 1 + 2 = 5 from the first
            // fill and counts, (153, 152, 180) is 7 away and doesn't.
            if (std::abs(qRed(pixel) - fill.red()) + std::abs(qGreen(pixel) - fill.green()) +
                    std::abs(qBlue(pixel) - fill.blue()) <=
                6)
                return true;
        }
        return false;
    };
    for (int type = 1; type <= form_pictures::kChuckTypes; ++type) {
        // RGB32 pixels read back as opaque, so the comparison with qRgb white below is exact.
        const QImage picture = form_pictures::Chuck(type).toImage().convertToFormat(QImage::Format_RGB32);
        int columns = 0;
        for (int x = 0; x < picture.width(); ++x) {
            int y = 0;
            while (y < picture.height() && !filled(picture.pixel(x, y)))
                ++y;
            if (y == picture.height())
                continue;
            ++columns;
            // Fill in the top row would leave no pixel above it to read.
            ASSERT_GT(y, 0) << type;
            EXPECT_NE(picture.pixel(x, y - 1), qRgb(255, 255, 255)) << "type " << type << ", column " << x;
        }
        // Keeps the test from passing because hardly any column held fill.
        EXPECT_GT(columns, 30) << type;
    }
}

TEST_F(SettingsTest, PagesShowTheirPictures)
{
    CSimConfig settings;
    CDlgMachine dialog(&settings, true);
    auto shown = [&dialog](const QString& name) {
        const QLabel* picture = dialog.findChild<QLabel*>(name);
        return picture && !picture->pixmap().isNull();
    };
    EXPECT_TRUE(shown(QStringLiteral("machinePicture")));
    for (int type = 1; type <= form_pictures::kChuckTypes; ++type)
        EXPECT_TRUE(shown(QStringLiteral("chuckPicture%1").arg(type))) << type;
    for (int side = 0; side < 2; ++side)
        EXPECT_TRUE(shown(QStringLiteral("orientationPicture%1").arg(side))) << side;

    CPPTools tools;
    for (int tip = 1; tip <= CPPTools::kTips; ++tip) {
        // The tip buttons' ids are consecutive: tip 3 is kTip1 + 2.
        const QAbstractButton* button = tools.Button(CPPTools::kTip1 + tip - 1);
        EXPECT_EQ(TipImage(button->icon()), TipImage(form_pictures::Tip(tip))) << tip;
    }
}

// A QLabel without a buddy shows its ampersand as text; an empty list means that no label does.
TEST_F(SettingsTest, LabelsGiveTheirMnemonicToTheirField)
{
    CSimConfig settings;
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgMachine(&settings, true)), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgSim(&settings)), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgTools(&settings)), QStringList());
}
