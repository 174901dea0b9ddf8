// The cell record: present and absent properties, copies by mask, number display and conversions
// under two locales.
#include <gtest/gtest.h>

#include "panel/grid/ug_cell.h"

namespace {

// Runs a test under the locale and puts the earlier one back.
class LocaleScope {
public:
    // m_saved is initialised before the body runs, so it holds the locale that was in force before
    // SetUserLocale replaces it. The locale is static state shared by every cell, which is why a
    // test must put it back.
    explicit LocaleScope(const QLocale& locale) : m_saved(CUGCell::UserLocale()) { CUGCell::SetUserLocale(locale); }
    ~LocaleScope() { CUGCell::SetUserLocale(m_saved); }

private:
    QLocale m_saved;
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kCzech(QLocale::Czech, QLocale::CzechRepublic);

// Building a std::string from a null pointer is undefined, so a cell without text is shown as a
// marker instead.
std::string Shown(CUGCell& cell)
{
    const char* text = cell.GetText();
    return text != nullptr ? text : "<null>";
}

}  // namespace

TEST(CellRecord, FreshCellAnswersItsDefaultsAndHasNoText)
{
    CUGCell cell;
    // The mask of a fresh cell is not zero: some properties count as present before any setter
    // runs.
    EXPECT_EQ(cell.GetPropertyFlags(), 0x8008788u);
    EXPECT_EQ(cell.GetText(), nullptr);
    EXPECT_EQ(cell.GetTextLength(), 0);
    EXPECT_EQ(cell.GetDataType(), UGCELLDATA_STRING);
    EXPECT_EQ(cell.GetAlignment(), UG_ALIGNLEFT);
    EXPECT_EQ(cell.GetBackColor(), UGGetSysColor(UG_COLOR_WINDOW));
    EXPECT_EQ(cell.GetHBackColor(), UGGetSysColor(UG_COLOR_HIGHLIGHT));
    // Absent properties answer their fallbacks whatever their fields hold.
    EXPECT_EQ(cell.GetCellType(), 0);
    EXPECT_EQ(cell.GetCellTypeEx(), 0u);
    EXPECT_EQ(cell.GetReadOnly(), 0);
    EXPECT_EQ(cell.GetFont(), nullptr);
    // The 7s are sentinels. A call that answers 1 for the absent join must leave the caller's
    // variable untouched, as the check on origin shows.
    int origin = 7, colOffset = 7, rowOffset = 7;
    EXPECT_EQ(cell.GetJoinInfo(&origin, &colOffset, &rowOffset), 1);
    EXPECT_EQ(origin, 7);
    std::string label = "x";
    EXPECT_EQ(cell.GetLabel(label), 1);
}

TEST(CellRecord, EmptyTextIsAbsentAndCopiesDoNotOverwrite)
{
    CUGCell source;
    // Empty text leaves the text bit clear, so AddInfoTo finds no text to carry over and dest
    // keeps its own.
    source.SetText("");
    EXPECT_FALSE(source.IsPropertySet(UGCELL_TEXT_SET));
    CUGCell dest;
    dest.SetText("kept");
    source.AddInfoTo(&dest);
    EXPECT_EQ(Shown(dest), "kept");
}

TEST(CellRecord, AddKeepsWhatTheSourceLacksCopyReplacesTheMask)
{
    CUGCell source;
    // Clearing the mask first leaves the source with just the properties set below, without those
    // a fresh cell starts with.
    source.SetPropertyFlags(0);
    source.SetText("abc");
    source.SetReadOnly(5);

    CUGCell added;
    added.SetBackColor(QColor(1, 2, 3));
    source.AddInfoTo(&added);
    EXPECT_EQ(added.GetBackColor(), QColor(1, 2, 3));
    EXPECT_EQ(Shown(added), "abc");
    // The 5 given to the source reads back as 1: the property is a flag, not a stored number.
    EXPECT_EQ(added.GetReadOnly(), 1);

    CUGCell copied;
    copied.SetBackColor(QColor(1, 2, 3));
    source.CopyInfoTo(&copied);
    EXPECT_EQ(copied.GetPropertyFlags(), source.GetPropertyFlags());
    // The copied mask has no background bit, so the getter answers its fallback although this cell
    // was given a colour earlier.
    EXPECT_EQ(copied.GetBackColor(), UGGetSysColor(UG_COLOR_WINDOW));
}

TEST(CellRecord, ExtraDataFollowsItsBitAndIsFreedByClearExtra)
{
    CUGCell owner;
    owner.AllocExtraMem(8);
    CUGCell copy;
    owner.CopyInfoTo(&copy);
    // Both cells answer the same address, so the copy shares the block instead of duplicating it.
    EXPECT_EQ(copy.GetExtraMemPtr(), owner.GetExtraMemPtr());
    EXPECT_EQ(copy.GetExtraMemSize(), 8u);
    owner.ClearExtra();
    EXPECT_EQ(owner.GetExtraMemPtr(), nullptr);
    EXPECT_FALSE(owner.IsPropertySet(UGCELL_EXTRAMEMORY_SET));
}

TEST(CellRecord, NumbersDisplayForTheUserLocale)
{
    // Without grouping the locale is left out: 0.5 shows as ".5" and keeps its point under Czech
    // too. The 0.001 row shows digits of the nearest binary double, not the short form.
    struct Case {
        double value;
        int decimals;  // -1: none fixed
        bool grouped;
        const char* english;
        const char* czech;
    } cases[] = {
        {1234.5, -1, true, "1,234.5", "1\u00a0234,5"},
        {1234567.25, -1, true, "1,234,567.25", "1\u00a0234\u00a0567,25"},
        {0.0, -1, true, "0", "0"},
        {100.0, -1, true, "100", "100"},
        {-2.50, -1, true, "-2.5", "-2,5"},
        {3.0, 2, true, "3.00", "3,00"},
        {0.5, -1, true, "0.5", "0,5"},
        {0.5, -1, false, ".5", ".5"},
        {1234.5, -1, false, "1234.5", "1234.5"},
        {0.001, -1, true, "0.00100000000000000002", "0,00100000000000000002"},
    };
    for (const QLocale& locale : {kEnglish, kCzech}) {
        LocaleScope scope(locale);
        for (const Case& c : cases) {
            CUGCell cell;
            cell.SetNumber(c.value);
            // With no fixed count trailing zeros are dropped, so -2.50 shows as -2.5, while 3.0
            // with two decimals shows as 3.00.
            if (c.decimals >= 0)
                cell.SetNumberDecimals(c.decimals);
            cell.UseThousandsSeparator(c.grouped);
            const std::string expected = locale == kEnglish ? c.english : c.czech;
            EXPECT_EQ(Shown(cell), expected) << c.value << " under " << locale.name().toStdString();
            // The length counts bytes, not characters: the Czech 1234.5 has 7 characters but 8
            // bytes, because its no-break space takes two in UTF-8.
            EXPECT_EQ(cell.GetTextLength(), int(expected.size()));
        }
    }
}

TEST(CellRecord, TextReadsAsANumberOfTheUserLocale)
{
    {
        LocaleScope scope(kCzech);
        CUGCell cell;
        // A plain space is accepted as the group separator, though display writes a no-break
        // space.
        cell.SetText("1 234,5");
        EXPECT_DOUBLE_EQ(cell.GetNumber(), 1234.5);
        cell.SetText("1\u00a0234,5 Kč");
        EXPECT_DOUBLE_EQ(cell.GetNumber(), 1234.5);
    }
    LocaleScope scope(kEnglish);
    CUGCell cell;
    cell.SetText("$1,234.5");
    EXPECT_DOUBLE_EQ(cell.GetNumber(), 1234.5);
    cell.SetText("abc");
    EXPECT_DOUBLE_EQ(cell.GetNumber(), 0.0);
}

TEST(CellRecord, DataTypeConversions)
{
    // The comma in "1,250.5" has to read as a group separator, so the test can't depend on the
    // machine's locale.
    LocaleScope scope(kEnglish);
    CUGCell text;
    text.SetText("1,250.5");
    text.SetDataType(UGCELLDATA_NUMBER);
    EXPECT_DOUBLE_EQ(text.GetNumber(), 1250.5);
    // Conversion adds the number but leaves the typed text as what the cell shows.
    EXPECT_EQ(Shown(text), "1,250.5");

    // Currency keeps the cents of a text amount.
    CUGCell amount;
    amount.SetText("12.5");
    amount.SetDataType(UGCELLDATA_CURRENCY);
    EXPECT_DOUBLE_EQ(amount.GetNumber(), 12.5);
    EXPECT_EQ(Shown(amount), "12.5");

    CUGCell number;
    number.SetNumber(12.5);
    number.SetDataType(UGCELLDATA_CURRENCY);
    EXPECT_DOUBLE_EQ(number.GetNumber(), 12.5);
    // A cell that began as a number has no text to keep, so currency formats it with two decimals,
    // unlike the "12.5" above.
    EXPECT_EQ(Shown(number), "12.50");

    CUGCell date;
    date.SetText("2000-01-01");
    date.SetDataType(UGCELLDATA_TIME);
    // Dates are day counts from 30 December 1899, which makes 1 January 2000 day 36526 with no
    // fraction for midnight.
    EXPECT_DOUBLE_EQ(date.GetNumber(), 36526.0);
    EXPECT_EQ(Shown(date), "2000-01-01");
    CUGCell notADate;
    notADate.SetText("soon");
    notADate.SetDataType(UGCELLDATA_TIME);
    // Text that is no date converts to 0.0 rather than failing.
    EXPECT_DOUBLE_EQ(notADate.GetNumber(), 0.0);
}
