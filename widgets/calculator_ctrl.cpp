// The calculator's keys as a table (position in dialog units, command, keyboard shortcuts, colour,
// when enabled, tooltips), its face, and the popup with its modal pick.
#include "widgets/calculator_ctrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstring>

#include "widgets/bitmap_button.h"
#include "widgets/color_ref.h"
#include "widgets/text_static.h"

using widgets::CalcBase;
using widgets::CalcEnable;

namespace {

// Digit, Binary and Unary read the table's argument as a digit value or operation code. The other
// commands ignore it, and their rows hold 0 there.
enum class Command { Digit, Binary, Unary, Equals, Sign, Point, Pi, Backspace, ClearEntry, Clear };

// One key of the face. The id doubles as the button's object name and as the handle ExecuteCommand
// takes. The row's index matters too, because the button made from row i is stored at index i of
// m_buttons.
struct KeySpec {
    int id;
    const char* caption;
    int x, y, w, h;  // dialog units
    Command command;
    int argument;            // digit or operation code
    const char* characters;  // character shortcuts
    int virtualKey;          // a key without a character, or 0
    uint32_t colour;         // 0x00BBGGRR
    CalcEnable enable;
    const char* tipCzech;
    // Null means the key takes the shared digit text built in TipText.
    const char* tipEnglish;
};

// Colours are written with blue in the high byte and red in the low one, the reverse of the usual
// RRGGBB, and go through FromColorRef before Qt sees them.
constexpr uint32_t kNavy = 0x800000;    // blue 0x80
constexpr uint32_t kMaroon = 0x000080;  // red 0x80
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// clang-format off
const KeySpec kKeys[] = {
    {26475, "PI", 56, 22, 20, 16, Command::Pi, 0, "Pp", 0, kNavy, CalcEnable::DecimalBase,
     "Zobrazí hodnotu Ludolfova čísla pi (p)", "Displays the value of pi (<p>)"},
    {26453, "←", 88, 22, 23, 16, Command::Backspace, 0, "", Qt::Key_Backspace, kMaroon, CalcEnable::Always,
     "Smaže poslední číslici zobrazeného čísla (Back)", "Delete the last digit of the displayed number (<Backspace>)"},
    {26452, "CE", 116, 22, 23, 16, Command::ClearEntry, 0, "", Qt::Key_Delete, kMaroon, CalcEnable::Always,
     "Smaže zobrazené číslo (Del)", "Clears the displayed number (<Del>)"},
    {26451, "C", 141, 22, 23, 16, Command::Clear, 0, "", 0, kMaroon, CalcEnable::Always,
     "Smaže celý výpočet", "Clears the current calculation"},
    {26477, "sin", 4, 41, 21, 16, Command::Unary, widgets::kCalcSine, "Ss", 0, kRed, CalcEnable::Scientific,
     "Vypočítá sinus zobrazeného čísla (s)", "Calculates the sine of the displayed number (<s>)"},
    {26476, "cos", 27, 41, 21, 16, Command::Unary, widgets::kCalcCosine, "Oo", 0, kRed, CalcEnable::Scientific,
     "Vypočítá cosinus zobrazeného čísla (o)", "Calculates the cosine of the displayed number (<o>)"},
    {26478, "tan", 4, 59, 21, 16, Command::Unary, widgets::kCalcTangent, "Tt", 0, kRed, CalcEnable::Scientific,
     "Vypočítá tangens zobrazeného čísla (t)", "Calculates the tangent of the displayed number (<t>)"},
    {26479, "tanh", 27, 59, 21, 16, Command::Unary, widgets::kCalcHyperbolicTangent, "Hh", 0, kRed,
     CalcEnable::Scientific, "Vypočítá hyperbolický tangens zobrazeného čísla (c)",
     "Calculates the hyperbolic tangent of the displayed number (<c>)"},
    {26481, "n!", 4, 77, 21, 16, Command::Unary, widgets::kCalcFactorial, "!", 0, kRed, CalcEnable::Scientific,
     "Vypočítá faktoriál zobrazeného čísla (!)", "Calculates the factorial of the displayed number (<!>)"},
    {26483, "x^y", 27, 77, 21, 16, Command::Binary, widgets::kCalcPower, "^", 0, kRed, CalcEnable::Scientific,
     "Vypočítá y-tou mocninu x (^)", "Computes x raised to the yth power (<^>)"},
    {26484, "ln", 4, 95, 21, 16, Command::Unary, widgets::kCalcNaturalLog, "Nn", 0, kRed, CalcEnable::Scientific,
     "Vypočítá přirozený logaritmus zobrazeného čísla (n)",
     "Calculates natural (base e) logarithm of the displayed number (<n>)"},
    {26485, "log", 27, 95, 21, 16, Command::Unary, widgets::kCalcCommonLog, "Ll", 0, kRed, CalcEnable::Scientific,
     "Vypočítá desítkový logaritmus zobrazeného čísla (l)",
     "Calculates the common (base 10) logarithm of the displayed number (<l>)"},
    {26454, "7", 56, 41, 20, 16, Command::Digit, 7, "7", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26455, "8", 78, 41, 20, 16, Command::Digit, 8, "8", 0, kBlue, CalcEnable::DecimalOrHex, "", nullptr},
    {26456, "9", 100, 41, 20, 16, Command::Digit, 9, "9", 0, kBlue, CalcEnable::DecimalOrHex, "", nullptr},
    {26457, "4", 56, 59, 20, 16, Command::Digit, 4, "4", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26458, "5", 78, 59, 20, 16, Command::Digit, 5, "5", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26459, "6", 100, 59, 20, 16, Command::Digit, 6, "6", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26460, "1", 56, 77, 20, 16, Command::Digit, 1, "1", 0, kBlue, CalcEnable::Always, "", nullptr},
    {26461, "2", 78, 77, 20, 16, Command::Digit, 2, "2", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26462, "3", 100, 77, 20, 16, Command::Digit, 3, "3", 0, kBlue, CalcEnable::NotBinary, "", nullptr},
    {26468, "0", 56, 95, 20, 16, Command::Digit, 0, "0", 0, kBlue, CalcEnable::Always, "", nullptr},
    {26469, "+/-", 78, 95, 20, 16, Command::Sign, 0, "", Qt::Key_F9, kBlue, CalcEnable::Always,
     "Změní znaménko zobrazeného čísla (F9)", "Changes the sign of the displayed number (<F9>)"},
    {26470, ".", 100, 95, 20, 16, Command::Point, 0, ".", 0, kBlue, CalcEnable::DecimalBase,
     "Vloží desetinnou tečku (.)", "Inserts a decimal point (<.>)"},
    {26463, "/", 122, 41, 20, 16, Command::Binary, widgets::kCalcDivide, "/", 0, kRed, CalcEnable::Always,
     "Dělení (/)", "Divides (</>)"},
    {26464, "*", 122, 59, 20, 16, Command::Binary, widgets::kCalcMultiply, "*", 0, kRed, CalcEnable::Always,
     "Násobení (*)", "Multiplies (<*>)"},
    {26465, "-", 122, 77, 20, 16, Command::Binary, widgets::kCalcSubtract, "-", 0, kRed, CalcEnable::Always,
     "Odčítání (-)", "Subtracts (<->)"},
    {26466, "+", 122, 95, 20, 16, Command::Binary, widgets::kCalcAdd, "+", 0, kRed, CalcEnable::Always,
     "Sečítání (+)", "Adds (<+>)"},
    {26471, "√¯", 144, 41, 20, 16, Command::Unary, widgets::kCalcSquareRoot, "@", 0, kRed, CalcEnable::Always,
     "Druhá odmocnina zobrazeného čísla (@)", "Calculates the square root of the displayed number (<@>)"},
    {26472, "mod", 144, 59, 20, 16, Command::Binary, widgets::kCalcRemainder, "%", 0, kRed, CalcEnable::Always,
     "Zbytek po dělení x/y (%)", "Displays the modulus, or remainder, of x/y (<%>)"},
    {26473, "1/x", 144, 77, 20, 16, Command::Unary, widgets::kCalcReciprocal, "Rr", 0, kRed, CalcEnable::Always,
     "Převrácená hodnota zobrazeného čísla (r)", "Calculates the reciprocal of the displayed number (<r>)"},
    {26467, "=", 144, 95, 20, 16, Command::Equals, 0, "=", 0, kRed, CalcEnable::Always,
     "Vypočítá výsledek předchozí operace (=)",
     "Performs any operation on the previous two numbers. To repeat the last operation, click again (<=>)"},
    {26486, "A", 57, 113, 16, 15, Command::Digit, 10, "Aa", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo A", nullptr},
    {26487, "B", 75, 113, 16, 15, Command::Digit, 11, "Bb", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo B", nullptr},
    {26488, "C", 93, 113, 16, 15, Command::Digit, 12, "Cc", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo C", nullptr},
    {26489, "D", 111, 113, 16, 15, Command::Digit, 13, "Dd", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo D", nullptr},
    {26490, "E", 129, 113, 16, 15, Command::Digit, 14, "Ee", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo E", nullptr},
    {26491, "F", 147, 113, 16, 15, Command::Digit, 15, "Ff", 0, kNavy, CalcEnable::ScientificHex,
     "Vloží hexadecimální číslo F", nullptr},
};
// clang-format on
static_assert(std::size(kKeys) == COXCalculatorCtrl::kButtonCount);

constexpr int kDisplayId = 26482;
// The display runs from 4 to 164 of the face's 168 units, which leaves a margin of 4 on both
// sides.
const QRect kDisplayDu(4, 4, 160, 13);
const QRect kBaseSelectorDu(4, 23, 46, 49);
const QRect kScientificDu(4, 116, 41, 10);
// The position in this list is the CalcBase value: the selector's index is cast to CalcBase and
// back, so the order here must follow that enum.
const char* const kBaseNames[] = {"Dec", "Hex", "Oct", "Bin"};

// Digit rows hold an empty Czech text and a null English one. Key 7 therefore gets no tooltip text
// in Czech, and "Puts this number in the calculator display (<7>)" in English.
QString TipText(const KeySpec& key, CalcTips tips)
{
    if (tips == CalcTips::Czech)
        return QString::fromUtf8(key.tipCzech);
    if (key.tipEnglish)
        return QString::fromUtf8(key.tipEnglish);
    // Digits and the hexadecimal letters share one English text with their own character.
    return QStringLiteral("Puts this number in the calculator display (<%1>)").arg(QString::fromUtf8(key.caption));
}

// Returns a pointer into the static table, valid for the whole run, or null for an id no key has.
const KeySpec* FindKey(int id)
{
    for (const KeySpec& key : kKeys) {
        if (key.id == id)
            return &key;
    }
    return nullptr;
}

}  // namespace

// A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY. Multiplying
// before the integer division keeps the fraction until the end: with bases 8 and 16 the PI key at
// (56, 22), 20 by 16 units, becomes (112, 44), 40 by 32 pixels. Position and size are cut to whole
// pixels separately.
QRect COXCalculatorCtrl::DialogUnitsToPixels(const QRect& du, int baseX, int baseY)
{
    return QRect(du.x() * baseX / 4, du.y() * baseY / 8, du.width() * baseX / 4, du.height() * baseY / 8);
}

// Builds the child widgets, then sizes the face from the font's metrics. UpdateDisplay has to come
// last, since it touches the display, the selector, the switch and the whole button list.
COXCalculatorCtrl::COXCalculatorCtrl(QWidget* parent, double value, CalcTips tips, const QFont* buttonFont)
    : QFrame(parent), m_engine(value)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPointSize(14);
    dialogFont.setWeight(QFont::Bold);
    setFont(dialogFont);
    // The caller's font is copied, so the pointer need only be valid during construction. It
    // styles the keys and the display text, while the layout is measured with the dialog font.
    m_buttonFont = buttonFont ? *buttonFont : dialogFont;
    const QFontMetrics metrics(dialogFont);
    // Kept at 1 or more, so that a font reporting zero metrics cannot collapse the layout to
    // nothing.
    const int baseX = std::max(1, metrics.averageCharWidth());
    const int baseY = std::max(1, metrics.height());

    m_display = new COXStatic(this);
    m_display->setObjectName(QString::number(kDisplayId));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_display->setGeometry(DialogUnitsToPixels(kDisplayDu, baseX, baseY));

    m_baseSelector = new QComboBox(this);
    for (const char* name : kBaseNames)
        m_baseSelector->addItem(QString::fromLatin1(name));
    const QRect selector = DialogUnitsToPixels(kBaseSelectorDu, baseX, baseY);
    // Only the position and width come from the table rectangle. The height is the combo box's own
    // preferred one, not the 49 units given there.
    m_baseSelector->setGeometry(selector.x(), selector.y(), selector.width(), m_baseSelector->sizeHint().height());
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so the
    // refresh in UpdateDisplay does not loop back through here.
    connect(m_baseSelector, &QComboBox::activated, this, [this](int index) { SetDisplayBase(CalcBase(index)); });

    m_scientificSwitch = new QCheckBox(QString::fromUtf8("&Vědecká"), this);
    m_scientificSwitch->setGeometry(DialogUnitsToPixels(kScientificDu, baseX, baseY));
    connect(m_scientificSwitch, &QCheckBox::toggled, this, [this](bool on) { SetScientific(on); });

    for (const KeySpec& key : kKeys) {
        // The button gets caption and tooltip in one string, split by a newline.
        auto* button = new COXBitmapButton(this, QString::fromUtf8(key.caption) + u'\n' + TipText(key, tips));
        // A key without tooltip text, such as a digit with Czech tips, would keep a bare newline
        // after its caption, so its text is set again as the caption alone.
        if (button->GetToolTipText().isEmpty())
            button->SetWindowText(QString::fromUtf8(key.caption));
        button->setObjectName(QString::number(key.id));
        button->setGeometry(DialogUnitsToPixels(QRect(key.x, key.y, key.w, key.h), baseX, baseY));
        // The id is captured by value because the connection outlives this loop.
        const int id = key.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { ExecuteCommand(id); });
        SetupButton(button, widgets::FromColorRef(key.colour));
    }
    m_display->SetBkColor(palette().color(QPalette::Base), true);
    m_display->SetTextFont(m_buttonFont, false);
    resize(DialogUnitsToPixels(QRect(0, 0, kWidthDu, kHeightDu), baseX, baseY).size());
    UpdateDisplay();
}

// Appending here is what keeps m_buttons in table order. Button, UpdateDisplay and HandleKey pair
// m_buttons[i] with kKeys[i], so this must run exactly once per row, in row order.
void COXCalculatorCtrl::SetupButton(COXBitmapButton* button, const QColor& colour)
{
    button->EnableToolTip(true);
    button->SetTextColor(colour);
    button->LayoutValues().textMargin = QPoint(-4, -4);
    button->LayoutValues().focusMargin = QPoint(-3, -3);
    button->SetTextFont(m_buttonFont);
    m_buttons.append(button);
}

// Returns null when no key has the id. The search runs over the buttons made so far and takes the
// id from the table row with the same index.
COXBitmapButton* COXCalculatorCtrl::Button(int id) const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (kKeys[i].id == id)
            return m_buttons[i];
    }
    return nullptr;
}

void COXCalculatorCtrl::SetDecimalSeparator(QChar separator)
{
    // QChar::toLatin1 gives 0 for a character outside Latin-1, so the separator has to be a
    // Latin-1 one.
    m_engine.SetDecimalSeparator(separator.toLatin1());
    UpdateDisplay();
}

void COXCalculatorCtrl::SetGroupSeparator(QChar separator)
{
    m_engine.SetGroupSeparator(separator.toLatin1());
}

void COXCalculatorCtrl::SetOperand(double value, bool typed)
{
    m_engine.SetOperand(value, typed);
    UpdateDisplay();
}

void COXCalculatorCtrl::SetDisplayBase(CalcBase base)
{
    m_engine.SetDisplayBase(base);
    UpdateDisplay();
}

void COXCalculatorCtrl::SetScientific(bool on)
{
    m_engine.SetScientific(on);
    UpdateDisplay();
}

// Brings the whole face into line with the engine, which holds the state. Whatever changes the
// engine directly through Engine() must call this afterwards, as the popup does.
void COXCalculatorCtrl::UpdateDisplay()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->EnableButton(m_engine.IsEnabled(kKeys[i].enable));
    m_baseSelector->setEnabled(m_engine.IsScientific());
    {
        // setChecked emits toggled, which would call SetScientific and come back here in the
        // middle of the refresh. With both widgets' signals blocked, the refresh only shows state
        // and does not change it.
        const QSignalBlocker blockSelector(m_baseSelector);
        const QSignalBlocker blockSwitch(m_scientificSwitch);
        m_baseSelector->setCurrentIndex(int(m_engine.DisplayBase()));
        m_scientificSwitch->setChecked(m_engine.IsScientific());
    }
    m_display->setText(QString::fromStdString(m_engine.DisplayText()));
}

QString COXCalculatorCtrl::DisplayText() const
{
    return m_display->text();
}

// Clicks and shortcuts meet here. An unknown id is ignored without a redraw. The enabled state is
// not tested: a disabled button emits no click, HandleKey checks it for shortcuts, and a direct
// caller has to check it itself.
void COXCalculatorCtrl::ExecuteCommand(int id)
{
    const KeySpec* key = FindKey(id);
    if (!key)
        return;
    switch (key->command) {
    case Command::Digit:
        m_engine.AddDigit(key->argument);
        break;
    case Command::Binary:
        m_engine.BinaryOperation(key->argument);
        break;
    case Command::Unary:
        m_engine.UnaryOperation(key->argument);
        break;
    case Command::Equals:
        m_engine.Equals();
        break;
    case Command::Sign:
        m_engine.ChangeSign();
        break;
    case Command::Point:
        m_engine.DecimalPoint();
        break;
    case Command::Pi:
        m_engine.Pi();
        break;
    case Command::Backspace:
        m_engine.Backspace();
        break;
    case Command::ClearEntry:
        m_engine.ClearEntry();
        break;
    case Command::Clear:
        m_engine.Clear();
        break;
    }
    // Refreshes the keys as well as the number, because a command may change which keys the engine
    // allows.
    UpdateDisplay();
}

// Looks through the table for a row that matches by key code or by typed character, and runs it
// through ExecuteCommand. No character is listed in two rows, so the order of the rows does not
// decide the outcome.
bool COXCalculatorCtrl::HandleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Shift and the keypad flag are let through on purpose: characters such as * or ^ may need
    // Shift, and keypad digits carry the keypad modifier. Combinations with Ctrl, Alt or Meta stay
    // free for others, such as the popup's Ctrl+Enter.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    for (int i = 0; i < int(std::size(kKeys)); ++i) {
        const KeySpec& key = kKeys[i];
        const bool byKey = key.virtualKey != 0 && event->key() == key.virtualKey;
        // Only a single ASCII character is compared, so the narrowing to char loses nothing. Rows
        // with an empty list, such as Backspace or the sign key, can be reached by key code only.
        const bool byCharacter = text.size() == 1 && text[0].unicode() < 128 && key.characters[0] != '\0' &&
                                 std::strchr(key.characters, char(text[0].unicode())) != nullptr;
        if (byKey || byCharacter) {
            // A shortcut does what its key would do, and nothing while the key is disabled.
            if (i < m_buttons.size() && m_buttons[i]->isEnabled())
                ExecuteCommand(key.id);
            // The shortcut of a disabled key still counts as handled. It is swallowed instead of
            // going on to the base class or, in the popup, to the focused child.
            return true;
        }
    }
    return false;
}

void COXCalculatorCtrl::keyPressEvent(QKeyEvent* event)
{
    // Keys that are not shortcuts go to the base class, which lets them travel on to the parent
    // widget.
    if (!HandleKey(event))
        QFrame::keyPressEvent(event);
}

// For a calculator of 200 by 150 and a frame of 3, the calculator lies at (5, 5), OK spans 5 to
// 100 and Cancel 110 to 205, both from 160 to 196, and the popup is 216 by 207. An odd width only
// widens the gap: at 201 both buttons stay 95 wide and the gap grows from 10 to 11.
PopupLayout ComputePopupLayout(int w, int h, int frameX, int frameY)
{
    PopupLayout layout;
    // Left, top, right and bottom edges; right and bottom exclusive.
    auto edges = [](int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); };
    layout.calculator = edges(5, 5, w + 5, h + 5);
    layout.ok = edges(5, h + 10, w / 2, h + 46);
    layout.cancel = edges(w + 10 - w / 2, h + 10, w + 5, h + 46);
    layout.popupSize = QSize(w + 2 * frameX + 10, h + 2 * frameY + 51);
    return layout;
}

// Works in coordinates where the work area starts at (0, 0); the caller shifts the anchor in and
// the result back out. Each case computes the wished place first and tries another when that one
// leaves the area.
PopupPlacement ComputePopupPosition(int alignment, const QRect& anchor, int dx, int dy, const QSize& size,
                                    const QSize& workSize)
{
    const int W = size.width(), H = size.height();
    const int WA = workSize.width(), HA = workSize.height();
    const int L = anchor.left(), T = anchor.top();
    // Computed from the width and height because QRect::right() and bottom() are one less than the
    // exclusive edges needed here.
    const int R = anchor.left() + anchor.width(), B = anchor.top() + anchor.height();
    int x = 0, y = 0;
    bool fits = W <= WA && H <= HA;
    switch (alignment) {
    // To the left of the anchor, with tops level for 0 and bottoms level for 4. An anchor at 100
    // to 180 and a popup 216 wide give x = -116, so with dx 0 it flips to x = 180, which fits if
    // 396 is within the work area.
    case 0:
    case 4:
        x = L - W - dx;
        y = alignment == 0 ? T + dy : B - H - dy;
        if (x < 0) {
            x = R + dx;
            fits = fits && x + W <= WA;
        }
        break;
    // To the right of the anchor with tops level, flipping to the left side when the right edge
    // would pass the work area.
    case 1:
        x = R + dx;
        y = T + dy;
        if (x + W > WA) {
            x = L - W - dx;
            fits = fits && x >= 0;
        }
        break;
    // Above the anchor, with left edges level for 2 and right edges level for 6, flipping below
    // when the top would be negative.
    case 2:
    case 6:
        x = alignment == 2 ? L + dx : R - W - dx;
        y = T - H - dy;
        if (y < 0) {
            y = B + dy;
            fits = fits && y + H <= HA;
        }
        break;
    // Below the anchor with left edges level. With an anchor from 700 to 720, a popup 207 high and
    // a work area of 768, the bottom would be 927, so with dy 0 it flips above to y = 493.
    case 3:
        x = L + dx;
        y = B + dy;
        if (y + H > HA) {
            y = T - H - dy;
            fits = fits && y >= 0;
        }
        break;
    // Diagonal: the popup's top left corner starts at the anchor's bottom right one, and moves to
    // the left side when there is no width for it.
    case 5:
        x = R + dx;
        y = B + dy;
        if (x + W > WA) {
            x = L - W - dx;
            fits = fits && x >= 0;
        }
        if (y < 0) {
            x = R;
            y = HA - H;
        }
        break;
    case 7:
        x = R - W - dx;
        y = B + dy;
        if (y + H > HA) {
            y = T - H - dy;
            if (y < 0) {
                x = R;
                y = HA - H;
            }
        }
        break;
    // Any other alignment leaves the popup at the work area's origin.
    default:
        break;
    }
    // Kept on the work area; a popup larger than it starts at its left or top edge.
    if (x < 0 || W > WA)
        x = 0;
    else if (x + W > WA)
        x = WA - W;
    if (y < 0 || H > HA)
        y = 0;
    else if (y + H > HA)
        y = HA - H;
    return {fits, QPoint(x, y)};
}

// The font must be complete before the calculator is made, since the calculator copies it then.
// The line width equals kFrameWidth, which Pick uses both for the popup's size and for the
// children's offset.
COXCalculatorPopup::COXCalculatorPopup(CalcTips tips) : QFrame(nullptr, Qt::Popup)
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(20);
    m_font.setWeight(QFont::Bold);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kFrameWidth);
    m_calculator = new COXCalculatorCtrl(this, 0, tips, &m_font);
    m_ok = new COXBitmapButton(this, QString::fromUtf8("OK (Ctrl+Enter)"));
    m_cancel = new COXBitmapButton(this, QString::fromUtf8("Storno (Esc)"));
    for (COXBitmapButton* button : {m_ok, m_cancel})
        button->SetTextFont(m_font);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { End(kOk); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { End(kCancel); });
    setWindowIcon(QIcon(QStringLiteral(":/widgets/calculator.png")));
}

// When the popup is destroyed during a pick, this ends the loop on Pick's stack, so that Pick can
// return false.
COXCalculatorPopup::~COXCalculatorPopup()
{
    if (m_loop)
        m_loop->quit();
}

bool COXCalculatorPopup::Create(QWidget* owner)
{
    m_owner = owner;
    // The popup is a window of its own but a child of its owner, with which it is destroyed.
    if (owner)
        setParent(owner, windowFlags());
    m_calculator->show();
    return true;
}

bool COXCalculatorPopup::IsInside(const QWidget* widget) const
{
    // Walks parents across windows too, so the base selector's drop-down list counts as inside.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

// The first result wins. After OK, Pick hides the popup and hideEvent calls this with kCancel,
// which must not replace kOk.
void COXCalculatorPopup::End(int result)
{
    if (m_result == kRunning)
        m_result = result;
    if (m_loop)
        m_loop->quit();
}

void COXCalculatorPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    End(kCancel);  // closing the popup, or a click outside it, cancels
}

// Installed on the application for the length of a pick, so it sees events of all widgets. It
// handles the popup's keys whichever child has the focus.
bool COXCalculatorPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_loop || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    // Keys are seen once, by the first widget they reach, before that widget handles them.
    QWidget* first = QApplication::focusWidget();
    if (!first || !IsInside(first))
        first = this;
    // An unhandled key is offered again to each parent on its way up. Letting those later
    // deliveries pass keeps one press from entering a digit twice.
    if (watched != first)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
        End(kOk);
        return true;
    }
    // Plain Enter works out the pending operation but keeps the pick running, and the event still
    // goes on to the focused widget.
    if (enter) {
        m_calculator->Engine().Equals();
        m_calculator->UpdateDisplay();
        return false;
    }
    if (key->key() == Qt::Key_Escape) {
        End(kCancel);
        return true;
    }
    // A shortcut is consumed here, so the focused child does not see it; other keys, such as Tab,
    // pass through.
    return m_calculator->HandleKey(key);
}

// Places the popup, then blocks in a local event loop until End settles the result. The anchor is
// in screen coordinates, and an empty one means the owner's own rectangle.
bool COXCalculatorPopup::Pick(double value, int alignment, const QRect& anchor, int dx, int dy, bool closeOnFocusLoss)
{
    if (m_loop)
        return false;  // a pick is already running
    // The layout gives the calculator back this same size, so repeated picks do not make it grow
    // or shrink.
    const QSize calculatorSize = m_calculator->size();
    const PopupLayout layout =
        ComputePopupLayout(calculatorSize.width(), calculatorSize.height(), kFrameWidth, kFrameWidth);
    QRect anchorRect = anchor;
    QWidget* anchorWidget = m_owner ? m_owner.data() : parentWidget();
    if (anchorRect.isEmpty() && anchorWidget)
        anchorRect = QRect(anchorWidget->mapToGlobal(QPoint(0, 0)), anchorWidget->size());
    QScreen* screen = anchorWidget ? anchorWidget->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With a work area starting at (0, 40), an anchor at y 300 is passed as 260, and the 40 is
    // added back in setGeometry below.
    const PopupPlacement placement =
        ComputePopupPosition(alignment, anchorRect.translated(-work.topLeft()), dx, dy, layout.popupSize, work.size());
    setGeometry(QRect(work.topLeft() + placement.topLeft, layout.popupSize));
    // The layout counts from inside the frame, whereas child geometry counts from the widget's
    // outer corner, hence the shift by the frame width.
    const QPoint client(kFrameWidth, kFrameWidth);
    m_calculator->setGeometry(layout.calculator.translated(client));
    m_ok->setGeometry(layout.ok.translated(client));
    m_cancel->setGeometry(layout.cancel.translated(client));

    m_calculator->Engine().BeginPick(value);
    m_calculator->UpdateDisplay();
    // Reset before show, because hiding the popup after an earlier pick may have left a result
    // behind.
    m_result = kRunning;
    m_closeOnFocusLoss = closeOnFocusLoss;

    // Events run by the loop may delete the popup along with its owner; this pointer then becomes
    // null.
    QPointer<COXCalculatorPopup> alive(this);
    QEventLoop loop;
    m_loop = &loop;
    qApp->installEventFilter(this);
    const QMetaObject::Connection focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // A null widget means that no widget of the application has the focus any more, which
            // also counts as leaving.
            if (m_closeOnFocusLoss && m_loop && isVisible() && (!now || !IsInside(now)))
                End(kCancel);
        });
    show();
    m_calculator->setFocus(Qt::PopupFocusReason);
    // The pick can already have ended while the popup was being shown. A quit sent before exec has
    // no effect, so entering the loop then would leave it waiting for an end that has already
    // come.
    if (m_result == kRunning)
        loop.exec();
    // No member may be touched from here on if the popup is gone. Its event filter and connection
    // went with it.
    if (!alive)
        return false;  // destroyed under the pick
    disconnect(focusWatch);
    qApp->removeEventFilter(this);
    // Cleared before hide, so that hideEvent finds no loop to quit, and before the local loop goes
    // out of scope.
    m_loop = nullptr;
    hide();
    if (m_result != kOk)
        return false;
    // Done on OK only, and before returning, because the caller then reads the engine's
    // accumulator through Value().
    m_calculator->Engine().FinishPick();
    m_calculator->UpdateDisplay();
    return true;
}
