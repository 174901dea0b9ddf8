// The owner-drawn button: its colour slots and lamp, the generated image colours, and a click
// reaching the parent once.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "panel/views/controls/button_st.h"

namespace {

// Paints the widget into an image of its own size, so a test can read single pixels or compare two
// whole pictures.
QImage Render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; the fill gives any pixel the widget leaves
    // unpainted one fixed colour, which keeps two renders comparable.
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// How wide the caption's ink is inside the border (0 for none).
int InkWidth(const QImage& image)
{
    // The reference colour comes from the middle column, just inside the border. That pixel must
    // be bare face: if ink lay on it, the face itself would be counted as ink.
    const QRgb background = image.pixel(image.width() / 2, 4);
    int first = -1, last = -1;
    for (int x = 4; x < image.width() - 4; ++x) {
        for (int y = 4; y < image.height() - 4; ++y) {
            if (image.pixel(x, y) != background) {
                // Columns are visited from left to right, so the first hit fixes the left edge
                // once, while each later hit moves the right edge outwards.
                first = first < 0 ? x : first;
                last = x;
            }
        }
    }
    // Both end columns count: ink from column 30 to column 50 is 21 wide.
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace

TEST(ButtonST, ACaptionsMnemonicIsUnderlinedNotDrawn)
{
    // "&Primární" drawn with its "&" is a glyph wider than "Primární"; "&&" is a drawn "&".
    CButtonST marked, plain, ampersand;
    marked.setText(QStringLiteral("&Primární"));
    plain.setText(QStringLiteral("Primární"));
    ampersand.setText(QStringLiteral("&&Primární"));
    for (CButtonST* button : {&marked, &plain, &ampersand})
        button->resize(120, 40);
    const int plainWidth = InkWidth(Render(plain));
    // Without this check a button that drew no caption at all would pass the next comparison, as 0
    // against 0.
    ASSERT_GT(plainWidth, 20);
    EXPECT_LE(std::abs(InkWidth(Render(marked)) - plainWidth), 2) << "the underline may reach a pixel out";
    EXPECT_GT(InkWidth(Render(ampersand)) - plainWidth, 5);
    EXPECT_EQ(marked.shortcut(), QKeySequence(QKeySequence::mnemonic(QStringLiteral("&Primární"))));
}

TEST(ButtonST, GeneratedImageColours)
{
    // The darker colour keeps 1 - factor of each channel, rounded to the nearest: 255 * 0.75 =
    // 191.25 gives 191 and 2 * 0.75 = 1.5 gives 2. A factor of 0.0 or 1.5 returns the colour
    // unchanged, while 1.0 is still accepted and gives black. The grey does not depend on the
    // factor.
    struct Case {
        QRgb in;
        double factor;
        QRgb darker;
        QRgb grey;
    } const cases[] = {
        {qRgb(200, 100, 4), 0.25, qRgb(150, 75, 3), qRgb(119, 119, 119)},  // 59.8 + 58.7 + 0.456
        {qRgb(255, 255, 255), 0.25, qRgb(191, 191, 191), qRgb(255, 255, 255)},
        {qRgb(1, 2, 3), 0.25, qRgb(1, 2, 2), qRgb(2, 2, 2)},  // 0.75 and 2.25 rounded
        {qRgb(0, 0, 0), 0.25, qRgb(0, 0, 0), qRgb(0, 0, 0)},
        {qRgb(200, 100, 4), 0.0, qRgb(200, 100, 4), qRgb(119, 119, 119)},  // factor out of range
        {qRgb(200, 100, 4), 1.5, qRgb(200, 100, 4), qRgb(119, 119, 119)},
        {qRgb(200, 100, 4), 1.0, qRgb(0, 0, 0), qRgb(119, 119, 119)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CButtonST::DarkerColor(c.in, c.factor), c.darker) << std::hex << c.in << " " << c.factor;
        EXPECT_EQ(CButtonST::GreyColor(c.in), c.grey) << std::hex << c.in;
    }
}

TEST(ButtonST, ColourSlotsRefuseIndicesOutsideTheSix)
{
    CButtonST button;
    const QColor before = button.GetColor(CButtonST::kColorBkOut);
    // 6 is the first index past the last slot, and -1 covers the lower end.
    for (int index : {6, 7, -1}) {
        EXPECT_EQ(button.SetColor(index, Qt::red), CButtonST::kInvalidIndex) << index;
    }
    // The even slots all start with the same colour, so finding it in each of them shows that the
    // refused calls wrote nothing there.
    for (int index = 0; index < CButtonST::kMaxColors; index += 2)
        EXPECT_EQ(button.GetColor(index), before);
    EXPECT_EQ(button.SetColor(CButtonST::kColorFgIn, Qt::blue), CButtonST::kOk);
    EXPECT_EQ(button.GetColor(CButtonST::kColorFgIn), QColor(Qt::blue));
}

TEST(ButtonST, LampPaintsEveryStateAndOffRestoresTheFace)
{
    CButtonST lamp(nullptr, 2325, CButtonST::kTypeAutoCheckBox);
    lamp.resize(40, 30);
    const QColor face = lamp.GetColor(CButtonST::kColorBkOut);
    lamp.SetLamp(true, Qt::red);
    EXPECT_TRUE(lamp.GetCheck());
    // Switching the lamp on overwrites all the even slots, so the red shows whichever state the
    // button is painted in.
    for (int index : {0, 2, 4})
        EXPECT_EQ(lamp.GetColor(index), QColor(Qt::red)) << index;
    // (20, 15) is the centre of the 40 by 30 button, which has neither caption nor icon to cover
    // the face.
    EXPECT_EQ(Render(lamp).pixel(20, 15), qRgb(255, 0, 0));

    // The colour argument has no effect when switching off: red is passed again, yet the face
    // colour comes back.
    lamp.SetLamp(false, Qt::red);
    EXPECT_FALSE(lamp.GetCheck());
    EXPECT_EQ(lamp.GetColor(CButtonST::kColorBkOut), face);
    EXPECT_EQ(Render(lamp).pixel(20, 15), face.rgb());

    // A plain button has no lamp and no check state.
    CButtonST plain;
    plain.SetLamp(true, Qt::red);
    plain.SetCheck(true);
    EXPECT_FALSE(plain.GetCheck());
    EXPECT_EQ(plain.GetColor(CButtonST::kColorBkOut), face);
}

TEST(ButtonST, DisabledCheckBoxDrawsAsIfEnabled)
{
    CButtonST box(nullptr, 1, CButtonST::kTypeAutoCheckBox);
    box.resize(60, 24);
    box.setText(QStringLiteral("M8"));
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(qRgb(0, 0, 200));
    ASSERT_EQ(box.SetIcons(icon, CButtonST::kOutDarker), CButtonST::kOk);
    // The picture is taken before disabling, so the comparison below covers every pixel of
    // caption, icon and face.
    const QImage enabled = Render(box);
    box.setEnabled(false);
    EXPECT_EQ(Render(box), enabled);

    CButtonST plain;
    plain.resize(60, 24);
    plain.setText(QStringLiteral("M8"));
    plain.SetIcons(icon, CButtonST::kOutNone);
    const QImage plainEnabled = Render(plain);
    plain.setEnabled(false);
    // The counterpart: a plain button with the same caption and icon must look different once
    // disabled, which also shows that the comparison can detect a change.
    EXPECT_NE(Render(plain), plainEnabled);
}

TEST(ButtonST, OutIconIsTheDarkerInIconAndAnInvalidIconIsRefused)
{
    CButtonST box(nullptr, 1, CButtonST::kTypeAutoCheckBox);
    box.resize(20, 20);
    QImage icon(10, 10, QImage::Format_ARGB32);
    icon.fill(qRgb(200, 100, 40));
    ASSERT_EQ(box.SetIcons(icon, CButtonST::kOutDarker), CButtonST::kOk);
    // Each channel keeps three quarters of its value: 200, 100 and 40 become 150, 75 and 30.
    EXPECT_EQ(Render(box).pixel(10, 10), qRgb(150, 75, 30));  // unchecked: the out icon
    box.SetCheck(true);
    EXPECT_EQ(Render(box).pixel(10, 10), qRgb(200, 100, 40));  // checked counts as pressed: the in icon
    // A default-constructed QImage is null, and SetIcons reports it through its return value.
    EXPECT_EQ(box.SetIcons(QImage(), CButtonST::kOutDarker), CButtonST::kInvalidImage);
}

TEST(ButtonST, PlainButtonTellsItsParentOncePerClickAtThePress)
{
    CButtonST button(nullptr, 4711);
    button.resize(40, 20);
    button.show();
    // The spy must exist before the press, since it records only signals emitted after its
    // construction.
    QSignalSpy commands(&button, &CButtonST::Command);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(commands.count(), 1);
    // The signal's first argument is the id given to the constructor, which tells the receiver
    // which button was pressed.
    EXPECT_EQ(commands.at(0).at(0).toInt(), 4711);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The release must not add a second command to the one sent at the press.
    EXPECT_EQ(commands.count(), 1);

    // A double click counts as a second press.
    QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(commands.count(), 2);
}

TEST(ButtonST, CheckBoxTogglesAtTheClickAndKeysDoNotClick)
{
    CButtonST box(nullptr, 2324, CButtonST::kTypeAutoCheckBox);
    box.resize(40, 20);
    box.show();
    QSignalSpy commands(&box, &CButtonST::Command);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
    // Unlike the plain button, a check box stays silent at the press; the command and the new
    // state both come with the release.
    EXPECT_EQ(commands.count(), 0);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(commands.count(), 1);
    EXPECT_TRUE(box.GetCheck());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(box.GetCheck());

    box.setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&box, key);
    // The two commands are those of the two mouse clicks above; the three keys added none and left
    // the box unchecked.
    EXPECT_EQ(commands.count(), 2);
    EXPECT_FALSE(box.GetCheck());
}

TEST(ButtonST, DefaultPushTypeMakesADefaultButtonAndCheckKindsACheckBox)
{
    EXPECT_TRUE(CButtonST(nullptr, 0, CButtonST::kTypeDefaultPush).IsDefault());
    EXPECT_FALSE(CButtonST(nullptr, 0, CButtonST::kTypeDefaultPush).IsCheckBox());
    EXPECT_TRUE(CButtonST(nullptr, 0, CButtonST::kTypeCheckBox).IsCheckBox());
    EXPECT_FALSE(CButtonST(nullptr, 0, CButtonST::kTypePush).IsCheckBox());
}
