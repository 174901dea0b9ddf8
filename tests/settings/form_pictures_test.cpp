// The settings pages' pictures: each is drawn, no two of a kind alike, and the pages show them; the
// pages' captions with a mnemonic give it to their field.
#include <gtest/gtest.h>

#include <QLabel>
#include <QAbstractButton>
#include <vector>

#include "panel/views/settings/form_pictures.h"
#include "panel/views/settings/tools_page.h"
#include "tests/settings/settings_rig.h"
#include "tests/support/mnemonics.h"

namespace {

// Pixels that differ from the picture's corner (its background).
int Ink(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != background ? 1 : 0;
    return ink;
}

void ExpectDrawnAndDistinct(const std::vector<QImage>& pictures, int minimumInk, const char* kind)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_FALSE(pictures[i].isNull()) << kind << " " << i + 1;
        EXPECT_GT(Ink(pictures[i]), minimumInk) << kind << " " << i + 1;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << kind << " " << j + 1 << " and " << i + 1;
    }
}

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

    for (int type : {0, 7, -1})
        EXPECT_TRUE(fp::Chuck(type).isNull()) << type;
    EXPECT_TRUE(fp::Orientation(2).isNull());
    EXPECT_TRUE(fp::Tip(0).isNull());
    EXPECT_TRUE(fp::Tip(11).isNull());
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
        const QAbstractButton* button = tools.Button(CPPTools::kTip1 + tip - 1);
        EXPECT_EQ(TipImage(button->icon()), TipImage(form_pictures::Tip(tip))) << tip;
    }
}

TEST_F(SettingsTest, LabelsGiveTheirMnemonicToTheirField)
{
    CSimConfig settings;
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgMachine(&settings, true)), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgSim(&settings)), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(CDlgTools(&settings)), QStringList());
}
