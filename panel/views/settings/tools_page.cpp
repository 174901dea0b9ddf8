// The tools page (library, table, tip positions, shape preview) and the zero-offset page.
#include "panel/views/settings/tools_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/script/number_text.h"
#include "panel/sim/dxf_reader.h"
#include "panel/sim/tool_name.h"
#include "panel/views/controls/poly_draw.h"
#include "panel/views/settings/form_pictures.h"
#include "platform/paths.h"

namespace {

constexpr int kPreviewInset = 8;  // the client area is reduced by this before fitting
constexpr char kDrillMark = '@';  // a shape whose name begins with it is a drilling tool
// Text of the radius or diameter cell that does not apply to the tool's kind; RefreshKindColumns
// makes such a cell read-only.
const char* const kNotUsed = "--";

// The tip a library shape gives a new tool.
int TipOfShape(const QString& name)
{
    // 9 is also the tip that SelectTool shows for a tool whose Kind is below 1.
    return name.startsWith(QLatin1Char(kDrillMark)) ? CPPTools::kDrillTip : 9;
}

// The one formatter for table values. Confirm compares cell text with its result to tell an edited
// cell from an untouched one, so cells must be written through it too.
std::string Number(double value)
{
    return numtext::FormatGeneral(value);
}

}  // namespace

// Finds the scale and the pixel position of the drawing's origin that centre both contours in the
// client area. For a box of 0 to 20 by 0 to 10 in a client area of 120 by 120, the scale is the
// smaller of 96/20 and 96/10, which is 4.8. The origin is then x = 60 - 48 = 12 and y = 60 + 24 =
// 84, so the shape spans 12 to 108 across and 84 up to 36.
ShapeFit FitShape(const sim::Contour& first, const sim::Contour& second, int clientWidth, int clientHeight)
{
    // The box of both lists: the ends of every element and, of an arc, the points where it
    // crosses the axes through its centre (its outermost points).
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    // The bounds start at infinity the wrong way round, so the first point sets all four without a
    // special case.
    auto cover = [&](const sim::Point2& p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const sim::Contour* contour : {&first, &second}) {
        for (const sim::E2& e : *contour) {
            cover(e.start);
            cover(e.end);
            if (!e.IsArc())
                continue;
            // The ends alone miss the bulge of an arc, and the whole circle would be too much. A
            // quarter arc from (10,0) to (0,10) about the origin has only those two crossings on
            // it, so its box stays 0 to 10 on both axes instead of -10 to 10.
            const sim::Point2 c = e.Centre();
            const double r = e.Radius();
            for (const sim::Point2& q : {sim::Point2(c.x + r, c.y), sim::Point2(c.x - r, c.y),
                                         sim::Point2(c.x, c.y + r), sim::Point2(c.x, c.y - r)}) {
                if (sim::PointOnArc(e.kind, e.start, e.end, c, q))
                    cover(q);
            }
        }
    }
    // With no elements the bounds are still infinite, and their sum below would be NaN, which
    // lround cannot turn into a pixel. An empty drawing is treated as a single point at the
    // origin.
    const bool empty = !(maxX >= minX && maxY >= minY);
    if (empty)
        minX = maxX = minY = maxY = 0.0;
    // Fitted into the client area less the inset, with a margin of 8 pixels a side.
    const int w = clientWidth - kPreviewInset, h = clientHeight - kPreviewInset;
    ShapeFit fit;
    // The smaller ratio makes both directions fit and keeps the proportions. An extent below 1
    // counts as 1, which avoids dividing by zero for a straight horizontal or vertical line.
    fit.scale = std::min((w - 16) / std::max(maxX - minX, 1.0), (h - 16) / std::max(maxY - minY, 1.0));
    // The box's middle at the middle of the client area (the preview draws y upwards).
    fit.originX = int(std::lround(clientWidth / 2.0 - fit.scale * (minX + maxX) / 2));
    fit.originY = int(std::lround(clientHeight / 2.0 + fit.scale * (minY + maxY) / 2));
    return fit;
}

// ---- CPPTools ----

CPPTools::CPPTools(QWidget* parent)
    : CSettingsPage(parent), m_library(Add(kLibrary, new QListWidget(this))), m_preview(new CPolyDraw(this)),
      m_shapeName(Add(kShapeName, new QLabel(this)))
{
    m_preview->setObjectName(QString::number(kPreview));
    // The fit depends on the preview's size, so eventFilter watches for its resize events.
    m_preview->installEventFilter(this);
    m_preview->setMinimumSize(120, 120);
    m_library->setMinimumWidth(120);

    auto* libraryColumn = new QVBoxLayout;
    auto* libraryLabel = new QLabel(QStringLiteral("Knihovna:"), this);
    libraryLabel->setBuddy(m_library);
    libraryColumn->addWidget(libraryLabel);
    libraryColumn->addWidget(m_library, 1);
    libraryColumn->addWidget(m_shapeName);
    libraryColumn->addWidget(m_preview, 1);

    auto* buttons = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{kAdd, "&Přidat"}, {kReplace, "&Nahradit"}, {kRemove, "O&dstranit"}})
        buttons->addWidget(Add(id, new QPushButton(QString::fromUtf8(text), this)));
    buttons->addStretch();

    // Only reserves the space and the control id; InitPage attaches the grid to this widget.
    auto* placeholder = Add(kTable, new QWidget(this));
    placeholder->setMinimumSize(420, 200);

    auto* tips = new QGroupBox(QStringLiteral("Poloha špičky nástroje"), this);
    auto* tipsLayout = new QHBoxLayout(tips);
    for (int i = 0; i < kTips; ++i) {
        // A shortcut is a single key, so the last button, labelled 10, takes the 0.
        const QString text = i + 1 < kTips ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        // The ids run on from kTip1, so tip n has the id kTip1 + n - 1. SelectTool and OnTip find
        // the buttons by this rule.
        auto* tip = Add(kTip1 + i, new QPushButton(form_pictures::Tip(i + 1), text, tips));
        tip->setIconSize(QSize(28, 28));
        tip->setCheckable(true);
        tip->setAutoExclusive(false);  // the page checks one itself
        // Captured by value in the handler, since i has moved on by the time a button is clicked.
        const int number = i + 1;
        connect(tip, &QPushButton::clicked, this, [this, number] { OnTip(number); });
        tipsLayout->addWidget(tip);
    }
    auto* primary = Add(kPrimary, new QCheckBox(QStringLiteral("Použít primární korekce v simulaci"), this));

    auto* tableColumn = new QVBoxLayout;
    tableColumn->addWidget(placeholder, 1);
    tableColumn->addLayout(buttons);
    tableColumn->addWidget(tips);
    tableColumn->addWidget(primary);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(libraryColumn);
    layout->addLayout(tableColumn, 1);

    // Clearing the list reports row -1, for which item returns null; the last shape then stays in
    // the preview.
    connect(m_library, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem* item = m_library->item(row))
            PreviewToolShape(item->text());
    });
    connect(Button(kAdd), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(Button(kReplace), &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(Button(kRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
    // clicked, unlike toggled, is not sent when SelectTool sets the box for another row, so
    // showing a tool does not write to it.
    connect(primary, &QCheckBox::clicked, this, [this](bool on) { OnPrimaryCorrections(on); });
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_table.SetRowChangeHandler([this](int row) { SelectTool(row); });
}

// Fills the page from m_toolsFolder and m_tools, so both must be set before this call. Rows are
// appended in the order of m_tools, and from then on row i of the table stands for m_tools[i].
void CPPTools::InitPage()
{
    CSettingsPage::InitPage();
    m_table.m_fontDescription = UGDescribeFont(font());
    m_table.AttachGrid(Control(kTable));

    // The preview keeps pointers to these two members. PreviewToolShape therefore assigns new
    // contours into them, and they must live as long as the preview draws.
    m_preview->m_first = &m_first;
    m_preview->m_second = &m_second;
    // All three start disabled; OnTimer enables those that suit the list or the table once one of
    // them has the focus.
    for (int id : {kAdd, kRemove, kReplace})
        Control(id)->setEnabled(false);

    ListToolShapes();
    for (const SIMPLE_TOOL_TYPE& tool : m_tools)
        AppendToolRow(tool);
    SelectTool(m_currentTool);
    m_table.GotoCell(0, m_currentTool);
    m_timer.start(kTimerMs);
}

// The library shows names without their extension. The lookup ignores case because the listing
// accepts the extension in any case. PreviewToolShape takes an empty path as not found.
std::filesystem::path CPPTools::ShapeFile(const QString& name) const
{
    return platform::FindFileNoCase(m_toolsFolder / (name.toStdString() + ".DXF"));
}

void CPPTools::ListToolShapes()
{
    QStringList names;
    // The error code forms of the directory calls do not throw, so a missing folder simply gives
    // an empty library.
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_toolsFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            continue;
        const std::filesystem::path& file = it->path();
        // Drawings are found whatever the case of their extension.
        if (QString::fromStdString(file.extension().string()).compare(".dxf", Qt::CaseInsensitive) != 0)
            continue;
        const QString name = QString::fromStdString(file.stem().string());
        // Where file names are case-sensitive, "a.dxf" and "a.DXF" can both exist; their common
        // stem is listed once.
        if (!names.contains(name))
            names << name;
    }
    // Names that differ only in case are ordered by a second, case-sensitive comparison, so the
    // list does not depend on the order in which the folder is read.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    m_library->clear();
    m_library->addItems(names);
}

// Returns false if the shape's file is not found or does not load; the picture and the name label
// then stay with the previous shape.
bool CPPTools::PreviewToolShape(const QString& name)
{
    const std::filesystem::path file = ShapeFile(name);
    if (file.empty())
        return false;
    // Loaded into locals first, so that a failed load cannot leave half a shape in the members the
    // preview draws from.
    sim::Contour first{16, 16};
    sim::Contour second{16, 16};
    if (sim::LoadDxfContours(first, second, file, 0.0) != 1)
        return false;
    m_first = first;
    m_second = second;
    FitPreview();
    m_shapeName->setText(name);
    return true;
}

// Needed after a new shape and after a resize, since either one changes the scale and the origin.
void CPPTools::FitPreview()
{
    const ShapeFit fit = FitShape(m_first, m_second, m_preview->width(), m_preview->height());
    m_preview->m_originX = fit.originX;
    m_preview->m_originY = fit.originY;
    m_preview->m_scale = fit.scale;
    m_preview->update();
}

bool CPPTools::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already given the widget its new size when this event arrives, so FitPreview measures
    // the new area.
    if (watched == m_preview && event->type() == QEvent::Resize)
        FitPreview();
    return CSettingsPage::eventFilter(watched, event);
}

// The tool must already be in m_tools at the index of the new row, because RefreshKindColumns
// reads it from there and not from the argument. Columns 1 to 4 are read back in the same order by
// Confirm.
void CPPTools::AppendToolRow(const SIMPLE_TOOL_TYPE& tool)
{
    m_table.AppendRow();
    const int row = m_table.GetNumberRows() - 1;
    m_table.QuickSetText(0, row, ToolName(tool));
    m_table.QuickSetText(1, row, Number(tool.PrimX));
    m_table.QuickSetText(2, row, Number(tool.PrimZ));
    m_table.QuickSetText(3, row, Number(tool.SecX));
    m_table.QuickSetText(4, row, Number(tool.SecZ));
    RefreshKindColumns(row);
}

// Shows the radius for turning tools and the diameter for drills. A drill of diameter 8 gets "--"
// in the radius column, locked, and an editable 8 in the diameter column. Call it whenever a
// tool's Kind may have crossed between the two.
void CPPTools::RefreshKindColumns(int row)
{
    if (row < 0 || row >= m_tools.GetItemsInContainer() || row >= m_table.GetNumberRows())
        return;
    const SIMPLE_TOOL_TYPE& tool = m_tools[row];
    const bool drill = tool.Kind == kDrillTip;
    const struct {
        int col;
        bool used;
        double value;
    } columns[] = {{MyCugTools::kRadiusCol, !drill, tool.R}, {MyCugTools::kDiameterCol, drill, tool.Diameter}};
    for (const auto& column : columns) {
        // The cell is read, changed and written back, so that its other properties are kept.
        CUGCell cell;
        m_table.GetCell(column.col, row, &cell);
        cell.SetText(column.used ? Number(column.value) : kNotUsed);
        cell.SetReadOnly(column.used ? 0 : 1);
        m_table.SetCell(column.col, row, &cell);
    }
}

// Brings the preview, the tip buttons and the correction box in line with a row and remembers it
// as the current tool. A row out of range or without a name leaves these as they are; the row
// headings are renumbered in either case.
void CPPTools::SelectTool(int row)
{
    if (row >= 0 && row < m_table.GetNumberRows() && row < m_tools.GetItemsInContainer()) {
        const char* name = m_table.QuickGetText(0, row);
        if (name && *name) {
            PreviewToolShape(QString::fromUtf8(name));
            m_currentTool = row;
            const SIMPLE_TOOL_TYPE& tool = m_tools[row];
            // A Kind below 1 is only shown as tip 9; the tool itself is not changed.
            const int tip = tool.Kind < 1 ? 9 : tool.Kind;
            for (int i = 1; i <= kTips; ++i) {
                QAbstractButton* button = Button(kTip1 + i - 1);
                button->setChecked(i == tip);
                // For a drill just the drill button is enabled, for other tools all but that one.
                // A tip click on the selected tool thus cannot turn a drill into a turning tool or
                // the reverse; that takes OnReplace.
                button->setEnabled(tip == kDrillTip ? i == kDrillTip : i != kDrillTip);
            }
            SetChecked(kPrimary, tool.Extra1 != 0);
        }
    }
    // Column -1 holds the row headings. They are rewritten from 1 each time, which closes the gap
    // after a removed row and numbers an added one.
    for (int i = 0; i < m_table.GetNumberRows(); ++i)
        m_table.QuickSetText(-1, i, std::to_string(i + 1));
}

// Takes the focus back from the button just pressed, so that the user can go on in the table.
void CPPTools::FocusTable()
{
    if (CUGCtrlWnd* window = m_table.GetWindow())
        window->m_grid->setFocus(Qt::OtherFocusReason);
    m_table.RedrawAll();
}

void CPPTools::OnAdd()
{
    QListWidgetItem* item = m_library->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Kind = TipOfShape(name);
    // The number starts as the shape's place in the library, 1 for the first; Confirm replaces it
    // with the tool's place in the table.
    tool.Number = m_library->row(item) + 1;
    SetToolName(tool, name.toStdString());
    // The record goes in before the row, since AppendToolRow looks it up in m_tools.
    m_tools.Add(tool);
    AppendToolRow(tool);
    const int row = m_table.GetNumberRows() - 1;
    SelectTool(row);
    // The new tool becomes the table's current row too, so that the tip buttons act on it.
    m_table.GotoCell(0, row);
    RefreshKindColumns(row);
    FocusTable();
}

// Gives the current tool another shape in place: name and tip change, while offsets, radius,
// diameter and the correction flag keep their values.
void CPPTools::OnReplace()
{
    QListWidgetItem* item = m_library->currentItem();
    const int row = m_table.GetCurrentRow();
    if (!item || row < 0 || row >= m_table.GetNumberRows() || row >= m_tools.GetItemsInContainer())
        return;
    const QString name = item->text();
    SIMPLE_TOOL_TYPE& tool = m_tools[row];
    SetToolName(tool, name.toStdString());
    tool.Kind = TipOfShape(name);
    // The cell must have the new name before SelectTool runs, because the preview is chosen by the
    // cell's text.
    m_table.QuickSetText(0, row, name.toStdString());
    SelectTool(row);
    // The new shape may have changed the tool from drill to turning tool or back, which swaps the
    // column in use.
    RefreshKindColumns(row);
    FocusTable();
}

void CPPTools::OnRemove()
{
    const int row = m_table.GetCurrentRow();
    if (m_table.GetNumberRows() < 1 || row < 0 || row >= m_table.GetNumberRows())
        return;
    // Row and record are removed at the same index; dropping just one would shift every later row
    // onto the wrong tool.
    m_table.DeleteRow(row);
    m_tools.RemoveAt(row);
    SelectTool(m_table.GetCurrentRow());
    FocusTable();
}

// Stores the tip in the tool at once, without waiting for Confirm. The radius and diameter columns
// are not refreshed, because SelectTool enables just the tips that leave the column in use
// unchanged.
void CPPTools::OnTip(int tip)
{
    const int row = m_table.GetCurrentRow();
    if (row >= 0 && row < m_tools.GetItemsInContainer())
        m_tools[row].Kind = tip;
    // The buttons act as one group: only the pressed one stays down.
    for (int i = 1; i <= kTips; ++i)
        Button(kTip1 + i - 1)->setChecked(i == tip);
}

// Also written at once; Extra1 is the flag SelectTool reads back into the box.
void CPPTools::OnPrimaryCorrections(bool on)
{
    const int row = m_table.GetCurrentRow();
    if (row >= 0 && row < m_tools.GetItemsInContainer())
        m_tools[row].Extra1 = on ? 1 : 0;
}

// Polls the focus to decide which buttons apply: Add and Replace after the library, Remove after
// the table. While neither has the focus nothing is switched, so a button stays enabled when the
// click on it takes the focus away.
void CPPTools::OnTimer()
{
    QWidget* add = Control(kAdd);
    QWidget* remove = Control(kRemove);
    QWidget* replace = Control(kReplace);
    // Testing the enabled state limits the switching to the tick on which the focus has changed
    // sides.
    if (m_library->hasFocus() && !add->isEnabled()) {
        add->setEnabled(true);
        replace->setEnabled(true);
        remove->setEnabled(false);
    } else if (m_table.m_hasFocus && !remove->isEnabled()) {
        remove->setEnabled(true);
        add->setEnabled(false);
        replace->setEnabled(false);
    }
    m_table.RefreshRowColors();
}

// Takes names, numbers and typed values from the table into m_tools. Tip and correction flag need
// no step here, as their handlers have stored them already.
void CPPTools::Confirm()
{
    const int rows = std::min(m_table.GetNumberRows(), m_tools.GetItemsInContainer());
    for (int i = 0; i < rows; ++i) {
        const char* name = m_table.QuickGetText(0, i);
        // A row without a name is passed over whole: its number and its values stay as they were.
        if (!name || !*name)
            continue;
        SIMPLE_TOOL_TYPE& tool = m_tools[i];
        tool.Number = i + 1;
        SetToolName(tool, name);
        // A cell that does not read as a number leaves the tool's value as it was, and so does one
        // that still shows the value as the table wrote it: its text is rounded, the value is not.
        auto take = [&](int col, double& field) {
            const char* text = m_table.QuickGetText(col, i);
            double value = 0.0;
            if (text && text != Number(field) && numtext::ParseWholeDouble(text, value))
                field = value;
        };
        take(1, tool.PrimX);
        take(2, tool.PrimZ);
        take(3, tool.SecX);
        take(4, tool.SecZ);
        // Only the column in use is read; the other one shows "--" and the tool keeps its old
        // value for it.
        if (tool.Kind != kDrillTip)
            take(MyCugTools::kRadiusCol, tool.R);
        else
            take(MyCugTools::kDiameterCol, tool.Diameter);
    }
}

// ---- CPPG54 ----

CPPG54::CPPG54(QWidget* parent) : CSettingsPage(parent)
{
    auto* offsets = new QGridLayout;
    offsets->addWidget(new QLabel(QStringLiteral("X")), 0, 1, Qt::AlignHCenter);
    offsets->addWidget(new QLabel(QStringLiteral("Z")), 0, 2, Qt::AlignHCenter);
    // The ids come in pairs, X then Z: g = 0 uses kG54X and kG54X + 1, g = 3 (G57) uses kG54X + 6
    // and kG54X + 7. SetValues and GetValues count the same way.
    for (int g = 0; g < 4; ++g) {
        auto* label = new QLabel(g == 0 ? QStringLiteral("G5&4:") : QStringLiteral("G5%1:").arg(4 + g), this);
        offsets->addWidget(label, g + 1, 0);
        offsets->addWidget(AddEdit(kG54X + 2 * g), g + 1, 1);
        offsets->addWidget(AddEdit(kG54X + 2 * g + 1), g + 1, 2);
        // The buddy is found by id, so the edit has to be added before this line.
        label->setBuddy(Control(kG54X + 2 * g));
    }
    auto* defaults = new QGroupBox(QStringLiteral("Výchozí hodnoty pro posunutí (při startu NC programu)"), this);
    auto* defaultsGrid = new QGridLayout(defaults);
    defaultsGrid->addWidget(new QLabel(QStringLiteral("X (P140)")), 0, 0);
    defaultsGrid->addWidget(AddEdit(kP140), 0, 1);
    defaultsGrid->addWidget(new QLabel(QStringLiteral("Z (P142)")), 1, 0);
    defaultsGrid->addWidget(AddEdit(kP142), 1, 1);
    auto* shared = new QLabel(QStringLiteral("Pozn.: Hodnoty jsou společné pro všechny NC programy.\n"
                                             "Při startu NC programu se pouze zkopírují do parametrů P140 - P142."),
                              defaults);
    shared->setWordWrap(true);
    defaultsGrid->addWidget(shared, 2, 0, 1, 2);

    auto* note = new QLabel(QStringLiteral("Pozn.: Hodnoty se uplatní, pouze jsou-li funkce G54 - G57 programovány "
                                           "samostatně, tj. bez adres X, Z."),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(offsets);
    layout->addWidget(note);
    layout->addWidget(defaults);
    layout->addStretch();
}

// Each row of offsets has three values, of which the page shows index 0 as X and index 2 as Z.
void CPPG54::SetValues(const double offsets[4][3], double p140, double p141, double p142)
{
    (void)p141;  // not shown
    for (int g = 0; g < 4; ++g) {
        Edit(kG54X + 2 * g)->SetValue(offsets[g][0]);
        Edit(kG54X + 2 * g + 1)->SetValue(offsets[g][2]);
    }
    Edit(kP140)->SetValue(p140);
    Edit(kP142)->SetValue(p142);
}

// Index 1 of each offsets row and of shifts is not written, so the caller should fill the arrays
// with the present values first if it needs all three back.
void CPPG54::GetValues(double offsets[4][3], double shifts[3])
{
    for (int g = 0; g < 4; ++g) {
        offsets[g][0] = Edit(kG54X + 2 * g)->GetValue();
        offsets[g][2] = Edit(kG54X + 2 * g + 1)->GetValue();
    }
    shifts[0] = Edit(kP140)->GetValue();
    shifts[2] = Edit(kP142)->GetValue();
}
