// The help view's pages, values, letter buttons and block text, and the help pane's toolbar, value
// row and layout.
#include "app/help_pane.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTextBrowser>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/script/number_text.h"
#include "core/script/script_messages.h"
#include "include/cmd_params.h"
#include "widgets/calculator_ctrl.h"

namespace {

// The "<letter>Act" elements and the run parameters they show.
struct ActualValue {
    char letter;
    int parameter;
};
// The parameter numbers index the array that ShowHelp receives and m_params keeps, so m_params
// must hold more than 129 entries.
constexpr ActualValue kActualValues[] = {{'X', 117}, {'Y', 118}, {'Z', 119}, {'C', 123},
                                         {'F', 124}, {'D', 114}, {'W', 129}, {'S', 112}};

// The value row's candidates, in the order they fill the pairs.
constexpr ActualValue kRowCandidates[] = {{'X', 117}, {'Y', 118}, {'Z', 119}, {'F', 124}, {'S', 112}, {'D', 114}};

// The run parameter of the feed the program has set, and what a move without one is told.
constexpr int kProgramFeed = 124;
constexpr const char* kNoFeedText = "Nebyla definována rychlost posuvu F";

// The family whose lathe words put Y and J after K in a block's text.
constexpr const char* kFamilyExtension = "MERKAN";

// The path is appended as it stands. The Show methods compare the result with CurrentUrl() as
// plain text, so each URL of a help page has to be built here for a shown page to be recognised.
QString FileUrl(const QString& path)
{
    return QStringLiteral("file://") + path;
}

bool IsGuiThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

}  // namespace

// ---- CDHTMLHelp ----

CDHTMLHelp::CDHTMLHelp(QWidget* parent) : CDHTMLView(parent)
{
    // INVALID_VALUE stands for "no value" throughout: FormatValue turns it into an empty text and
    // ParseValue turns an empty text back into it.
    m_letters.fill(INVALID_VALUE);
    m_params.fill(INVALID_VALUE);
    // One click entry for each id from "AButton" to "ZButton", all with the same handler, which
    // takes the letter from the clicked element's id.
    for (char c = 'A'; c <= 'Z'; ++c)
        m_eventMap.push_back({kByNameOrId, kClick, QString(QLatin1Char(c)) + QStringLiteral("Button"),
                              [this](const HtmlElement& e) { return OnLetterButton(e); }});
    // The end mark has to stay the last entry, so new entries go above it.
    m_eventMap.push_back({kEnd, 0, QString(), nullptr});
    // Kept in a member so that the way a value is picked can be exchanged. An empty result means
    // that nothing was picked, whether the popup could not be created or was left without a value.
    m_pickValue = [this](double start, const QRect& anchor) -> std::optional<double> {
        COXCalculatorPopup popup;
        if (!popup.Create(this)) {
            ScriptDebugOutput("CDHTMLHelp::OnButtonClick: Creation of COXCalculatorPopup failed\n");
            return std::nullopt;
        }
        if (!popup.Pick(start, 5, anchor))
            return std::nullopt;
        return popup.Value();
    };
    connect(this, &CDHTMLView::titleChanged, this, [this](const QString& title) {
        if (!title.isEmpty())
            emit pageTitle(title);
    });
}

// ".cnc" and "cnc" both become "CNC". Folder names and the family test in BuildFunctionText rely
// on this one upper-case form.
QString CDHTMLHelp::NormalizedExtension(const QString& extension)
{
    QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    return ext.toUpper().left(255);
}

// "/opt/sys" with ".cnc" gives "/opt/sys/HTMLHelp/CNC/". The closing slash is part of the result,
// as callers append the page name directly.
QString CDHTMLHelp::HelpFolder(const QString& systemFolder, const QString& extension)
{
    QString folder = systemFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("HTMLHelp/") + NormalizedExtension(extension) + QLatin1Char('/');
}

QString CDHTMLHelp::FormatValue(double value)
{
    return value == INVALID_VALUE ? QString() : QString::fromStdString(numtext::FormatGeneral(value));
}

double CDHTMLHelp::ParseValue(const QString& text)
{
    if (text.isEmpty())
        return INVALID_VALUE;
    return numtext::ParseLeadingDouble(text.toStdString());
}

// Takes the lock because ShowHelp may store letters from another thread. An index out of range
// reads as a letter without a value.
double CDHTMLHelp::Letter(int index) const
{
    CThreadLock::Guard guard(m_lock);
    return index >= 0 && index < kLetterCount ? m_letters[size_t(index)] : INVALID_VALUE;
}

// Also stores the main page's URL, to which ShowFunctions and ShowMFunctions fall back when a
// family has no list of its own.
void CDHTMLHelp::ShowMain(const QString& extension)
{
    m_ext = NormalizedExtension(extension);
    m_mainUrl = FileUrl(HelpFolder(m_systemFolder, extension) + QStringLiteral("Main.htm"));
    if (CurrentUrl() != m_mainUrl)
        Navigate(m_mainUrl);
}

void CDHTMLHelp::ShowFunctions(const QString& extension)
{
    // Set even when the page is already shown, because BuildFunctionText orders its words by the
    // extension of the latest request.
    m_ext = NormalizedExtension(extension);
    const QString path = HelpFolder(m_systemFolder, extension) + QStringLiteral("Func.htm");
    if (CurrentUrl() != FileUrl(path))
        Navigate(QFileInfo::exists(path) ? FileUrl(path) : m_mainUrl);
}

void CDHTMLHelp::ShowMFunctions(const QString& extension)
{
    m_ext = NormalizedExtension(extension);
    const QString path = HelpFolder(m_systemFolder, extension) + QStringLiteral("MFunc.htm");
    if (CurrentUrl() != FileUrl(path))
        Navigate(QFileInfo::exists(path) ? FileUrl(path) : m_mainUrl);
}

// Stores the values first and then brings up the page, from whichever thread it is called. It
// returns 0 when the page's file does not exist; the values have been stored by then all the same.
// A 1 may mean that the navigation is only queued, so the page need not be visible yet.
int CDHTMLHelp::ShowHelp(const QString& page, const QString& extension, const double* letters, int letterCount,
                         const double* params, int paramCount)
{
    const QString ext = NormalizedExtension(extension);
    const QString path = HelpFolder(m_systemFolder, extension) + page;
    const QString url = FileUrl(path);
    {
        CThreadLock::Guard guard(m_lock);
        // A null array keeps the stored values, and a short one replaces just the first entries.
        // The clamp keeps a wrong count from writing past the member arrays.
        if (letters)
            std::copy_n(letters, std::clamp(letterCount, 0, kLetterCount), m_letters.begin());
        if (params)
            std::copy_n(params, std::clamp(paramCount, 0, kParameterCount), m_params.begin());
        // Marks the values as new. DoDataExchange clears the mark when it writes them into the
        // page, so one request fills the page once.
        m_valid = 1;
    }
    // The current URL and the extension belong to the GUI thread; a request from elsewhere lets
    // the GUI thread decide between navigating and refreshing.
    if (!IsGuiThread(this)) {
        if (!QFileInfo::exists(path))
            return 0;
        {
            CThreadLock::Guard guard(m_lock);
            // There is one slot for the URL, so the latest request wins: if A and then B are asked
            // for before the GUI thread gets to them, A's call already navigates to B.
            m_pendingUrl = url;
        }
        // The view may be gone by the time the queued call runs, so the call checks this pointer
        // before it touches a member.
        QPointer<CDHTMLHelp> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, ext, url] {
                if (!self)
                    return;
                self->m_ext = ext;
                if (self->CurrentUrl() == url)
                    self->OnButtonClick(0, kRefreshPage);
                else
                    self->OnButtonClick(1, kNavigatePending);
            },
            Qt::QueuedConnection);
        return 1;
    }
    m_ext = ext;
    if (CurrentUrl() != url) {
        if (!QFileInfo::exists(path))
            return 0;
        {
            CThreadLock::Guard guard(m_lock);
            m_pendingUrl = url;
        }
        // Queued, so that the caller returns before the page is replaced.
        PostNotify(1, kNavigatePending);
        return 1;
    }
    // The page is already shown, so no navigation follows and the new values go into it right
    // away.
    UpdateData(false);
    return 1;
}

// Runs OnButtonClick in a later turn of the GUI thread's event loop, after the caller has
// finished. The letter buttons depend on this: the calculator opens only when the page's click
// handler has returned.
void CDHTMLHelp::PostNotify(int wParam, int lParam)
{
    QPointer<CDHTMLHelp> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, wParam, lParam] {
            if (self)
                self->OnButtonClick(wParam, lParam);
        },
        Qt::QueuedConnection);
}

// Dispatches the queued notifications by lParam: navigate to the pending URL, open the calculator
// for m_letter, or else exchange data with the page. For the exchange wParam gives the direction:
// 0 writes the stored values into the page, anything else reads the page's fields. It touches the
// page, so it belongs on the GUI thread.
int CDHTMLHelp::OnButtonClick(int wParam, int lParam)
{
    if (lParam == kNavigatePending) {
        QString url;
        {
            // Held just for the copy, so that a thread calling ShowHelp does not wait while the
            // page loads.
            CThreadLock::Guard guard(m_lock);
            url = m_pendingUrl;
        }
        if (!url.isEmpty())
            Navigate(url);
        return 0;
    }
    if (lParam != kOpenCalculator) {
        UpdateData(wParam != 0);
        return 0;
    }
    // The popup takes the keyboard, so the focus is given back at the end. The guarded pointer
    // covers a widget that is destroyed while the calculator is open.
    QPointer<QWidget> focus = QApplication::focusWidget();
    const QString id = QString(m_letter) + QStringLiteral("Addr");
    const std::optional<QString> text = GetElementValue(id);
    // A missing or empty field starts the calculator at 0.
    const double start = text && !text->isEmpty() ? numtext::ParseLeadingDouble(text->toStdString()) : 0.0;
    const std::optional<double> picked = m_pickValue ? m_pickValue(start, m_buttonRect) : std::nullopt;
    if (picked) {
        {
            // The picked value goes into m_letters as well as into the page, so Letter() returns
            // it without a read of the page's fields. OnLetterButton limits m_letter to A to Z,
            // which keeps this index from going negative or past the 26th letter.
            CThreadLock::Guard guard(m_lock);
            m_letters[size_t(m_letter.unicode() - 'A')] = *picked;
        }
        SetElementValue(id, FormatValue(*picked));
    } else {
        // Without a pick the start value is written back in the same number format, and m_letters
        // stays as it was.
        SetElementValue(id, QString::fromStdString(numtext::FormatGeneral(start)));
    }
    if (focus)
        focus->setFocus();
    return 0;
}

// Notes the button's place and letter for the queued calculator call, which has no access to the
// element any more. "XButton" gives X.
int CDHTMLHelp::OnLetterButton(const HtmlElement& element)
{
    m_buttonRect = ClickedElementRect();
    // An empty id counts as A, and a first character outside A to Z is clamped to the nearer end:
    // a small "x" lies above Z and becomes Z.
    const char16_t first = element.id.isEmpty() ? u'A' : element.id.at(0).unicode();
    m_letter = QChar(std::clamp<char16_t>(first, u'A', u'Z'));
    PostNotify(1, kOpenCalculator);
    return 0;
}

// Moves values between the page's elements and the stored arrays: "XAddr" belongs to letter X,
// "P07" to parameter 7. Reading covers the address and parameter fields; the "Act" elements are
// written but not read back.
void CDHTMLHelp::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        CThreadLock::Guard guard(m_lock);
        for (int i = 0; i < kLetterCount; ++i) {
            // A letter without an element on this page keeps its stored value, whereas an empty
            // field stores INVALID_VALUE.
            if (const auto text = GetElementValue(QString(QChar('A' + i)) + QStringLiteral("Addr")))
                m_letters[size_t(i)] = ParseValue(*text);
        }
        for (int i = 0; i < kPageParameterCount; ++i) {
            if (const auto text = GetElementValue(QString::asprintf("P%02d", i)))
                m_params[size_t(i)] = ParseValue(*text);
        }
        return;
    }
    // Taking the mark and clearing it is one atomic step. A later write pass without new values
    // skips this block and so leaves what the user has typed into the fields.
    if (m_valid.exchange(0)) {
        std::array<double, kLetterCount> letters;
        std::array<double, kParameterCount> params;
        {
            // The arrays are copied under the lock and written to the page after it is released,
            // so that filling the page does not hold up a thread that brings new values.
            CThreadLock::Guard guard(m_lock);
            letters = m_letters;
            params = m_params;
        }
        for (int i = 0; i < kLetterCount; ++i)
            SetElementValue(QString(QChar('A' + i)) + QStringLiteral("Addr"), FormatValue(letters[size_t(i)]));
        for (const ActualValue& actual : kActualValues)
            SetElementValue(QString(QLatin1Char(actual.letter)) + QStringLiteral("Act"),
                            FormatValue(params[size_t(actual.parameter)]));
        for (int i = 0; i < kPageParameterCount; ++i)
            SetElementValue(QString::asprintf("P%02d", i), FormatValue(params[size_t(i)]));
    }
    // Sent on each write pass, also when there were no new values, so that the pane's caption
    // matches the page.
    if (!DocumentTitle().isEmpty())
        emit pageTitle(DocumentTitle());
}

// A page without this field and a field left empty both give an empty text; callers treat them
// alike.
QString CDHTMLHelp::GetInputValue(QChar letter) const
{
    return GetElementValue(QString(letter) + QStringLiteral("Addr")).value_or(QString());
}

QString CDHTMLHelp::GetParameterInput(int number) const
{
    return GetElementValue(QString::asprintf("P%02d", number)).value_or(QString());
}

// Changes the field in the page but not m_letters, which follows when the page is next read back.
void CDHTMLHelp::SetAddress(QChar letter, double value)
{
    SetElementValue(QString(letter) + QStringLiteral("Addr"), FormatValue(value));
}

// Gives "G02" for a page ".../G02.htm" and an empty text for pages that describe no function.
// "Main.htm" and "MFunc.htm" begin with M too; the digit required after the letter is what rules
// them out.
QString CDHTMLHelp::FunctionName() const
{
    // The function is the file name of the page after its last separator, without the extension.
    const QString url = CurrentUrl();
    const qsizetype slash = std::max(url.lastIndexOf(QLatin1Char('/')), url.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    // A last dot before the last separator belongs to a folder name, so the page has no extension
    // to cut off.
    if (slash < 0 || dot <= slash)
        return QString();
    const QString name = url.mid(slash + 1, dot - slash - 1).toUpper();
    if (name.size() < 2)
        return QString();
    if (name[0] != QLatin1Char('G') && name[0] != QLatin1Char('M') && name[0] != QLatin1Char('L'))
        return QString();
    if (!name[1].isDigit())
        return QString();
    return name;
}

// Tells whether the shown function is a move at a feed for which neither the page's F field nor
// the stored program feed has a value. RunCommand asks this before it hands a block over to run.
bool CDHTMLHelp::LacksFeed() const
{
    const QString name = FunctionName();
    if (!name.startsWith(QLatin1Char('G')))
        return false;
    bool number = false;
    // "G02" gives 2, so leading zeros do not matter. A name with more than digits after the G
    // fails the conversion and counts as needing no feed.
    const int g = name.mid(1).toInt(&number);
    // The moves at a feed: straight, circular and thread cutting.
    if (!number || (g != 1 && g != 2 && g != 3 && g != 33))
        return false;
    if (!GetInputValue(QLatin1Char('F')).isEmpty())
        return false;
    CThreadLock::Guard guard(m_lock);
    // This is the feed from the last ShowHelp that brought parameters, or from the constructor's
    // INVALID_VALUE if none has.
    return m_params[size_t(kProgramFeed)] == INVALID_VALUE;
}

// Builds one program line from the page's filled fields, ended by a line feed. On page G01 with X
// 10, F 200 and P03 5 it gives "G01 X 10 F 200 P03 = 5;". A page that is no function gives an
// empty text without a line feed, which RunCommand tests before running it.
QString CDHTMLHelp::BuildFunctionText() const
{
    const QString name = FunctionName();
    if (name.isEmpty())
        return QString();

    const bool family = m_ext == QLatin1String(kFamilyExtension);
    // The order of this list is the order of the words in the block. G, M, N and P are left out,
    // so page fields for those letters would not be written.
    std::vector<char> order = {'T', 'X'};
    if (!family)
        order.push_back('Y');
    for (char c : {'Z', 'C', 'R', 'L', 'I'})
        order.push_back(c);
    if (!family)
        order.push_back('J');
    order.push_back('K');
    if (family) {
        order.push_back('Y');
        order.push_back('J');
    }
    for (char c : {'B', 'A', 'D', 'E', 'H', 'O', 'S', 'U', 'V', 'W', 'F', 'Q'})
        order.push_back(c);

    QString text = name + QLatin1Char(' ');
    for (char letter : order) {
        const QString value = GetInputValue(QLatin1Char(letter));
        if (!value.isEmpty())
            text += QString(QLatin1Char(letter)) + QLatin1Char(' ') + value + QLatin1Char(' ');
    }
    for (int i = 0; i < kPageParameterCount; ++i) {
        const QString value = GetParameterInput(i);
        if (!value.isEmpty())
            text += QString::asprintf("P%02d = ", i) + value + QStringLiteral("; ");
    }
    // Each word ends in a blank, so the last one leaves one over; a function without any values
    // would otherwise stay "G01 " with its blank.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text + QLatin1Char('\n');
}

// ---- CHTMLBar ----

namespace {

// A command of 0 stands for a separator and has no tip, so the command must be tested before the
// tip is used.
struct ToolButton {
    int command;
    const char* tip;  // tool tip, then the short text after the line break
};
// The order here is the order of the buttons in the pane. UpdateCommandStates looks up several of
// these commands without a null check, so removing one from the table means removing it there as
// well.
constexpr ToolButton kToolButtons[] = {
    {CHTMLBar::kBack, "Předchozí stránka nápovědy\nZpět"},
    {CHTMLBar::kForward, "Přejít na stránku nápovědy vpřed\nVpřed"},
    {0, nullptr},
    {CHTMLBar::kContents, "Obsah nápovědy\nObsah"},
    {0, nullptr},
    {CHTMLBar::kGFunctions, "Zobrazí seznam přípravných funkcí v nápovědě\nSeznam G funkcí"},
    {CHTMLBar::kMFunctions, "Zobrazí seznam pomocných funkcí v nápovědě\nSeznam M funkcí"},
    {0, nullptr},
    {CHTMLBar::kCopyCoordinates, "Zkopíruje aktuální souřadnice z panelu do textu nápovědy\nZkopírovat souřadnice"},
    {CHTMLBar::kReplaceLine, "Vloží funkci do editoru (přepíše aktuální řádek)\nPřepsat v editoru"},
    {CHTMLBar::kInsertLine, "Zkopíruje funkci do editoru (vloží nový řádek za kurzor)\nVložit funkci do editoru"},
    {0, nullptr},
    {CHTMLBar::kExec, "Vykoná funkci z nápovědy na stroji nebo v simulaci, podle zvoleného režimu\nRežim Exec"},
    {0, nullptr},
    {CHTMLBar::kSimulateFunction, "Simulace funkce zobrazené v nápovědě\nSimulace funkce"},
    {CHTMLBar::kSimulateProgram, "Simulace celého CNC programu včetně zobrazené funkce\nSimulace celého CNC programu"},
};

// Keys a text field takes: text itself and the standard keys that select, copy or edit text.
bool IsTextKey(const QKeyEvent& key)
{
    static constexpr QKeySequence::StandardKey kTextKeys[] = {
        QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,    QKeySequence::Paste,
        QKeySequence::Undo,      QKeySequence::Redo, QKeySequence::Delete, QKeySequence::Backspace,
    };
    for (QKeySequence::StandardKey textKey : kTextKeys) {
        if (key.matches(textKey))
            return true;
    }
    // Undo as the editor also knows it, and the overtype switch.
    const QKeyCombination combination = key.keyCombination();
    if (combination == QKeyCombination(Qt::AltModifier, Qt::Key_Backspace) ||
        combination == QKeyCombination(Qt::NoModifier, Qt::Key_Insert))
        return true;
    // Shift is left out of the test because it takes part in typing capitals and signs. With Ctrl,
    // Alt or Meta held, a key counts as text only through the lists above.
    const bool plain = !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return plain && !key.text().isEmpty() && key.text().at(0).isPrint();
}

constexpr int kValueRowHeight = 24;
constexpr int kSeparatorWidth = 8;
// The pairs repeat every 118 pixels: the first caption covers 4 to 20 and its value 24 to 114, and
// the next caption starts at 122. The widths 16 and 90 are set in Relayout, so a change there has
// to fit these positions.
constexpr int kCaptionX[CHTMLBar::kPairs] = {4, 122, 240, 358};
constexpr int kValueX[CHTMLBar::kPairs] = {24, 142, 260, 378};
constexpr const char* kInitialCaptions[CHTMLBar::kPairs] = {"X", "Y", "Z", "F"};

}  // namespace

CHTMLBar::CHTMLBar(QWidget* parent) : QDockWidget(QString::fromUtf8("Nápověda"), parent)
{
    setObjectName(QStringLiteral("HelpBar"));
    // With no dock area allowed, the pane can only float.
    setAllowedAreas(Qt::NoDockWidgetArea);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Normal);

    m_body = new QWidget(this);
    // The buttons wrap onto as many rows as the pane's width needs (Relayout), so that none of them
    // is ever out of reach in a narrow pane.
    m_wndToolBar = new QWidget(m_body);
    m_wndToolBar->setObjectName(QStringLiteral("HelpToolBar"));
    // Text buttons, tight, so that a pane beside the editor needs few rows of them.
    m_wndToolBar->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 3px; }"));
    for (const ToolButton& button : kToolButtons) {
        if (button.command == 0) {
            auto* separator = new QFrame(m_wndToolBar);
            separator->setFrameShape(QFrame::VLine);
            separator->setFrameShadow(QFrame::Sunken);
            separator->setFixedWidth(kSeparatorWidth);
            // Separators and buttons share this list in table order, which is the order
            // LayOutToolBar places them in.
            m_toolItems.push_back(separator);
            continue;
        }
        const QString tip = QString::fromUtf8(button.tip);
        const qsizetype br = tip.indexOf(QLatin1Char('\n'));
        // The part after the line break is the button's own text, the part before it the tool tip
        // and status tip: "Obsah" on the button, "Obsah nápovědy" as its tip.
        auto* action = new QAction(tip.mid(br + 1), this);
        action->setToolTip(tip.left(br));
        action->setStatusTip(tip.left(br));
        action->setData(button.command);
        const int command = button.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        auto* toolButton = new QToolButton(m_wndToolBar);
        toolButton->setDefaultAction(action);
        toolButton->setAutoRaise(true);
        m_actions.push_back(action);
        m_toolItems.push_back(toolButton);
    }

    for (int k = 0; k < kPairs; ++k) {
        auto* caption = new CTransparentStatic(m_body, QString::fromLatin1(kInitialCaptions[k]));
        caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(m_font);
        auto* value = new CTransparentStatic(m_body);
        value->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        value->setFont(m_font);
        // A click into the row gives it the keyboard (the caption passes it to its value), as a
        // click into the page does: what the user types next is theirs, never the editor's.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setFocusPolicy(Qt::ClickFocus);
        // Lets eventFilter see the field's keys before the application's shortcuts claim them.
        value->installEventFilter(this);
        caption->setFocusPolicy(Qt::ClickFocus);
        caption->setFocusProxy(value);
        m_captions[size_t(k)] = caption;
        m_values[size_t(k)] = value;
    }

    m_pView = new CDHTMLHelp(m_body);
    m_pView->setObjectName(QStringLiteral("HelpView"));
    m_pView->OnInitialUpdate();
    m_pView->Browser()->installEventFilter(this);
    connect(m_pView, &CDHTMLHelp::pageTitle, this, [this](const QString& title) { setWindowTitle(title); });
    setWidget(m_body);
    // From here on each resize of the body lays the pane out again. The filter has seen none of
    // the earlier ones, hence the explicit first layout below.
    m_body->installEventFilter(this);
    Relayout();
}

// Returns null for a command without a button, which includes 0, as separators have no action.
QAction* CHTMLBar::Action(int command) const
{
    for (QAction* action : m_actions) {
        if (action->data().toInt() == command)
            return action;
    }
    return nullptr;
}

QToolButton* CHTMLBar::Button(int command) const
{
    for (QWidget* item : m_toolItems) {
        auto* button = qobject_cast<QToolButton*>(item);
        if (button && button->defaultAction() && button->defaultAction()->data().toInt() == command)
            return button;
    }
    return nullptr;
}

// Places the items from left to right, wraps where the next one would pass the width, and returns
// the height of all rows. With a width of 200 and buttons of 80 by 22, the third would end at 240,
// so it starts a second row and the result is 44.
int CHTMLBar::LayOutToolBar(int width)
{
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* item : m_toolItems) {
        const QSize hint = item->sizeHint();
        const bool separator = !qobject_cast<QToolButton*>(item);
        // The test of x keeps an item wider than the whole pane in the row it starts, instead of
        // wrapping it again and leaving an empty row above.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        // A separator at the start of a row separates nothing.
        item->setVisible(!(separator && x == 0));
        if (separator && x == 0)
            continue;
        // A separator gets the height its row has reached so far, since the items after it are not
        // measured yet.
        item->setGeometry(x, y, hint.width(), separator ? rowHeight : hint.height());
        x += hint.width();
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

bool CHTMLBar::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed: it still goes on to the base class at the end.
    if (watched == m_body && event->type() == QEvent::Resize)
        Relayout();
    // A value field or the page with the keyboard keeps the keys of text: select all and copy act
    // on its own text, and neither they nor an edit key reach the frame's commands on the editor.
    const bool takesText = (m_pView && watched == m_pView->Browser()) ||
                           std::find(m_values.begin(), m_values.end(), watched) != m_values.end();
    // Accepting a ShortcutOverride tells Qt that the widget wants the key itself. Qt then sends it
    // as an ordinary key press instead of triggering a shortcut.
    if (event->type() == QEvent::ShortcutOverride && takesText && IsTextKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

// Stacks the toolbar, the value row and the view from top to bottom. The toolbar comes first
// because its height depends on how its buttons wrap at this width: at 44 pixels the row starts at
// 44 and the view at 68.
void CHTMLBar::Relayout()
{
    if (!m_body || !m_pView)
        return;
    const QRect client = m_body->rect();
    const int h = LayOutToolBar(client.width());
    m_wndToolBar->setGeometry(client.left(), client.top(), client.width(), h);
    const int y0 = client.top() + h;
    for (int k = 0; k < kPairs; ++k) {
        m_captions[size_t(k)]->setGeometry(kCaptionX[k], y0 + 2, 16, 20);
        m_values[size_t(k)]->setGeometry(kValueX[k], y0, 90, kValueRowHeight);
    }
    // The view takes everything below the value row.
    m_pView->setGeometry(client.left(), y0 + kValueRowHeight, client.width(),
                         std::max(client.height() - h - kValueRowHeight, 0));
    m_body->update();
}

void CHTMLBar::ShowValueRow(bool show)
{
    for (int k = 0; k < kPairs; ++k) {
        m_captions[size_t(k)]->setVisible(show);
        m_values[size_t(k)]->setVisible(show);
    }
}

// Passes the request to the view and then brings the value row in line with it. It may be called
// from any thread, as the view handles that itself and the row is updated through a queued call
// where needed.
void CHTMLBar::ShowHelp(const QString& page, const QString& extension, const double* letters, int letterCount,
                        const double* params, int paramCount)
{
    const bool shown = m_pView && m_pView->ShowHelp(page, extension, letters, letterCount, params, paramCount);
    // A copy, because the queued update may run after the caller's array is gone. Without
    // parameters it stays empty, and FillValueRow then leaves the row as it was.
    std::vector<double> values;
    if (shown && params && paramCount > 0)
        values.assign(params, params + paramCount);
    // The value row belongs to the GUI thread.
    QPointer<CHTMLBar> self(this);
    auto apply = [self, shown, values] {
        if (!self)
            return;
        // If the page does not exist, the row is hidden so that it shows no values beside a page
        // they do not belong to.
        if (shown)
            self->FillValueRow(values.data(), int(values.size()));
        else
            self->ShowValueRow(false);
    };
    if (IsGuiThread(this))
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

// Fills the pairs from the left with the first candidates that have a value, leaving no gaps. If
// only Y lacks one, the four pairs show X, Z, F and S, and D finds no place.
void CHTMLBar::FillValueRow(const double* params, int count)
{
    // A shorter array changes nothing. The highest parameter read below is 124, so the check also
    // keeps each access within the array.
    if (count < 148)
        return;
    m_shownValues = 0;
    size_t next = 0;
    for (int k = 0; k < kPairs; ++k) {
        while (next < std::size(kRowCandidates) && params[kRowCandidates[next].parameter] == INVALID_VALUE)
            ++next;
        if (next >= std::size(kRowCandidates))
            break;
        const ActualValue& candidate = kRowCandidates[next++];
        m_values[size_t(k)]->setText(CDHTMLHelp::FormatValue(params[candidate.parameter]));
        m_captions[size_t(k)]->setText(QString(QLatin1Char(candidate.letter)));
        m_captions[size_t(k)]->setVisible(true);
        m_values[size_t(k)]->setVisible(true);
        // Counts the pairs in use. UpdateCommandStates and the copy command go through just this
        // many, so hidden pairs with old texts are left out.
        ++m_shownValues;
    }
    for (int k = m_shownValues; k < kPairs; ++k) {
        m_captions[size_t(k)]->setVisible(false);
        m_values[size_t(k)]->setVisible(false);
    }
}

// Enables the buttons by the view, the shown page and the hooks. A hook that is not set counts as
// "not manual" or "not busy", so its buttons stay enabled.
void CHTMLBar::UpdateCommandStates()
{
    const bool manual = m_hooks.isManualMode && m_hooks.isManualMode();
    Action(kBack)->setEnabled(m_pView != nullptr);
    Action(kForward)->setEnabled(m_pView != nullptr);
    // Copying the coordinates makes sense when the page has an address for a shown value.
    bool copyable = false;
    for (int k = 0; k < m_shownValues && m_pView; ++k)
        copyable = copyable || m_pView->GetElement(m_captions[size_t(k)]->text().left(1) + QStringLiteral("Addr"));
    Action(kCopyCoordinates)->setEnabled(copyable);
    // In manual mode the two commands that write into the editor are off.
    Action(kReplaceLine)->setEnabled(!manual);
    Action(kInsertLine)->setEnabled(!manual);
    Action(kExec)->setEnabled(!(m_hooks.isBusy && m_hooks.isBusy()));
}

// Carries out a toolbar button. Page history and copying work on the view directly; the other
// commands go out through m_hooks, and one whose hook is not set does nothing.
void CHTMLBar::RunCommand(int command)
{
    switch (command) {
    case kBack:
        if (m_pView)
            m_pView->GoBack();
        break;
    case kForward:
        if (m_pView)
            m_pView->GoForward();
        break;
    case kContents:
        if (m_hooks.showMainPage)
            m_hooks.showMainPage();
        break;
    case kGFunctions:
        if (m_hooks.showFunctionPage)
            m_hooks.showFunctionPage();
        break;
    case kMFunctions:
        if (m_hooks.showMFunctionPage)
            m_hooks.showMFunctionPage();
        break;
    case kCopyCoordinates:
        for (int k = 0; k < m_shownValues; ++k) {
            const QString caption = m_captions[size_t(k)]->text();
            // The value is parsed back from the row's text, so the page receives the number as
            // shown there, not the parameter it was formatted from.
            if (!caption.isEmpty())
                m_pView->SetAddress(caption.at(0), CDHTMLHelp::ParseValue(m_values[size_t(k)]->text()));
        }
        break;
    case kReplaceLine:
        if (m_hooks.replaceCaretLine)
            m_hooks.replaceCaretLine(m_pView->BuildFunctionText());
        break;
    case kInsertLine:
        if (m_hooks.insertAtCaretLine)
            m_hooks.insertAtCaretLine(m_pView->BuildFunctionText());
        break;
    case kExec: {
        // A move at a feed that neither the block nor the program before it gives would only fail
        // in the run: said before it runs.
        if (m_pView->LacksFeed()) {
            // The block is held back even when no refuse hook is set; the hook only tells the user
            // why.
            if (m_hooks.refuse)
                m_hooks.refuse(QString::fromUtf8(kNoFeedText));
            break;
        }
        const QString text = m_pView->BuildFunctionText();
        // An empty text means that the page describes no function, for example the contents page,
        // so there is nothing to run.
        if (!text.isEmpty() && m_hooks.executeText)
            m_hooks.executeText(text);
        break;
    }
    default:
        break;  // the simulation buttons have no action
    }
}
