// The editing control's owner: set-up, lexer, the threading rule, text, search, markers, and the
// mouse and context-menu handling in front of the control.
#include "app/scintilla_wnd.h"

#include <QAccessible>
#include <QApplication>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSettings>
#include <QThread>
#include <chrono>
#include <unistd.h>

#include "widgets/gui_call.h"
#include "app/zelvo_app.h"
#include "platform/file_read.h"
#include "widgets/system_info.h"

namespace {

// MarginAt walks margins 0 to 4, which are the five that Scintilla sets up by default.
constexpr int kMargins = 5;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr auto kProgressPeriod = std::chrono::milliseconds(500);

// Empty until LoadFontSettings or SetSharedFont has filled it; InitEditor then starts from Courier
// New. Nothing guards the two values, so another thread must not touch them.
QString s_fontName;  // shared by every editor (user-interface thread only)
int s_fontSize = 10;

// The lexer's styles: style, colour (0x00BBGGRR), bold.
struct StyleRow {
    int style;
    // Red sits in the low byte, the reverse of the usual web notation: 0xB48246 is red 0x46, green
    // 0x82, blue 0xB4.
    uint32_t colour;
    // Read by SetupLexer only; the base colour rows carry it without effect.
    bool bold;
};
// SetupLexer applies these rows after it has switched the lexer on, each with a white background.
// No style appears twice, so the order of the rows does not matter.
constexpr StyleRow kLexerStyles[] = {
    {1, 0x008000, false}, {2, 0x008000, false},  {3, 0x008000, false},  {4, 0xFF00FF, false},
    {6, 0xAAB220, false}, {7, 0xC0C0C0, false},  {10, 0x000000, false}, {9, 0x696969, false},
    {5, 0xB48246, true},  {16, 0xFF0000, false}, {19, 0x8B0000, true},
};

// Base colours of the default styles.
constexpr StyleRow kBaseColours[] = {
    {0, 0x000000, false}, {2, 0x004000, false},  {5, 0xFF0000, false},  {6, 0x0014C8, false},
    {9, 0xFF0000, false}, {10, 0x4000FF, false}, {11, 0x000000, false},
};

QImage BookmarkImage()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 3, 0, 13);
    fill.setColorAt(0, QColor(0x9F, 0xDB, 0xF4));
    fill.setColorAt(1, QColor(0x3B, 0x6A, 0x7D));
    p.setBrush(fill);
    p.setPen(QColor(0x44, 0x6D, 0x8C));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 4.5, 4.5);
    return image;
}

QImage BreakpointImage()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, QColor(0xFF, 0x79, 0x79));
    fill.setColorAt(1, QColor(0x77, 0x2B, 0x1C));
    p.setBrush(fill);
    p.setPen(QColor(0x77, 0x2B, 0x1A));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Clear mode sets the covered pixels to transparent whatever the brush is, so the bar in
    // columns 4 to 11 and rows 6 to 9 becomes a hole through which the margin shows.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(4, 6, 8, 4), Qt::transparent);
    return image;
}

// The arrow is symmetrical about y = 8: a shaft from x = 1 to 7 between y = 5 and 11, then a head
// that widens to y = 1 and 15 and ends in the tip at (14, 8).
QImage CurrentLineImage()
{
    QImage image(15, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 5);
    arrow.lineTo(7, 5);
    arrow.lineTo(7, 1);
    arrow.lineTo(14, 8);
    arrow.lineTo(7, 15);
    arrow.lineTo(7, 11);
    arrow.lineTo(1, 11);
    arrow.closeSubpath();
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, QColor(0xFF, 0xFF, 0x00));
    fill.setColorAt(0.4, QColor(0xEC, 0xD6, 0x00));
    fill.setColorAt(0.7, QColor(0xD8, 0xB8, 0x00));
    fill.setColorAt(1, QColor(0xC0, 0x80, 0x00));
    p.setBrush(fill);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawPath(arrow);
    return image;
}

// Zero stands for a button without a code here; mousePressEvent leaves such a press to the
// control.
int ButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return CScintillaWnd::kButtonLeft;
    case Qt::RightButton:
        return CScintillaWnd::kButtonRight;
    case Qt::MiddleButton:
        return CScintillaWnd::kButtonMiddle;
    default:
        return 0;
    }
}

// The lexing limit of the machine: a tenth of the memory, at most 10 MiB; on a slow or single
// processor machine a smaller one by its clock.
uint32_t MachineLexLimit()
{
    uint64_t limit = CScintillaWnd::kMaxLexLimit;
    COXSysInfo info;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it does not know a value, and the limit then stays at its maximum.
    // Both factors are widened before the product so that it cannot overflow a 32-bit long. A
    // machine with 80 MiB gets 8 MiB.
    if (pages > 0 && pageSize > 0 && uint64_t(pages) * uint64_t(pageSize) / 10 < limit)
        limit = uint64_t(pages) * uint64_t(pageSize) / 10;
    uint32_t mhz = 0;
    int processors = 0;
    // A speed or processor count that cannot be read leaves the memory limit in force. With
    // several processors only the first step below can apply, because the clock must then be under
    // 1000; the higher steps are for a single processor. One processor at 1800 gets 4 MiB, one at
    // 2500 keeps the memory limit.
    if (info.GetProcessorSpeed(mhz, 0) && mhz != 0 && info.GetProcessorCount(processors) &&
        (processors == 1 || mhz < 1000)) {
        if (mhz <= 1000)
            limit = 1048576;
        else if (mhz <= 1400)
            limit = 2097152;
        else if (mhz <= 1800)
            limit = 4194304;
        else if (mhz <= 2400)
            limit = 6291456;
    }
    return uint32_t(limit);
}

}  // namespace

CScintillaWnd::CScintillaWnd(QWidget* parent) : QsciScintilla(parent)
{
    // Construction runs on the thread that will own the widget, so the set-up can send its
    // messages directly.
    InitEditor();
}

CScintillaWnd::~CScintillaWnd() = default;

// Sends one message from any thread: directly on the control's own thread, otherwise through
// gui_call::Send. Several messages that belong together should go through OnOwner instead, so that
// nothing else reaches the control between them.
long CScintillaWnd::SendEditor(unsigned int message, unsigned long wParam, long lParam)
{
    if (gui_call::OnThreadOf(this))
        return SendScintilla(message, wParam, lParam);
    // The lambda writes to this local by reference, so Send must not return while the lambda can
    // still run. The zero is what the caller gets if the message was not carried out.
    long result = 0;
    CZelvoApp* app = CZelvoApp::Instance();
    gui_call::Send(
        this, [&] { result = SendScintilla(message, wParam, lParam); },
        [app] { return app && !app->GuiAcceptsCalls(); });
    return result;
}

// The same route as SendEditor for messages that take a text. Only the pointer is handed over, so
// the text must stay valid until the call returns.
long CScintillaWnd::SendEditorText(unsigned int message, unsigned long wParam, const char* text)
{
    if (gui_call::OnThreadOf(this))
        return SendScintilla(message, static_cast<uintptr_t>(wParam), text);
    long result = 0;
    CZelvoApp* app = CZelvoApp::Instance();
    gui_call::Send(
        this, [&] { result = SendScintilla(message, static_cast<uintptr_t>(wParam), text); },
        [app] { return app && !app->GuiAcceptsCalls(); });
    return result;
}

// Runs a whole operation on the control's thread (its members are that thread's), waiting for it.
template <class F>
static auto OnOwner(CScintillaWnd* wnd, F&& operation) -> decltype(operation())
{
    // An operation that another one calls, such as SetText within LoadFile, finds itself on the
    // owner's thread already and runs at once, without a second hop.
    if (gui_call::OnThreadOf(wnd))
        return operation();
    CZelvoApp* app = CZelvoApp::Instance();
    if constexpr (std::is_void_v<decltype(operation())>) {
        gui_call::Send(
            wnd, [&] { operation(); }, [app] { return app && !app->GuiAcceptsCalls(); });
    } else {
        // If the operation does not run, the caller gets this empty value: false, 0 or an empty
        // string. An operation's result type must therefore be default constructible.
        decltype(operation()) result{};
        gui_call::Send(
            wnd, [&] { result = operation(); }, [app] { return app && !app->GuiAcceptsCalls(); });
        return result;
    }
}

// ---- set-up ----

void CScintillaWnd::InitEditor()
{
    setUtf8(true);  // shown as UTF-8; the bytes themselves are kept as they are
    SendScintilla(SCI_CLEARDOCUMENTSTYLE);
    SendScintilla(SCI_SETTABWIDTH, 3);
    SendScintilla(SCI_SETINDENT, 3);
    SendScintilla(SCI_SETCARETPERIOD, 300);
    SendScintilla(SCI_SETMOUSEDWELLTIME, 600);
    // Only inserted and deleted text raises a modification notification; changes of styles and
    // markers do not.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    for (const StyleRow& row : kBaseColours)
        SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(row.style), long(row.colour));
    SendScintilla(SCI_STYLESETBACK, STYLE_BRACELIGHT, long(0x00FF00));
    // This converts only the text that is present now, and the next line sets what Enter inserts.
    // A file loaded later keeps its own line ends, since SetText appends the bytes unchanged.
    SendScintilla(SCI_CONVERTEOLS, SC_EOL_LF);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_LF);
    DefineMarkers();
    SendScintilla(SCI_USEPOPUP, 0L);
    // The byte array must outlive both calls below, which take only a pointer into it.
    const QByteArray face =
        NearestMonospaceFamily(s_fontName.isEmpty() ? QStringLiteral("Courier New") : s_fontName).toUtf8();
    SetStyle(STYLE_DEFAULT, 0x000000, kWhite, s_fontSize, face.constData());
    // Sets family and size style by style, so the base colours set above survive.
    // SCI_STYLECLEARALL would spread the font too, but would also reset those colours to the
    // default style's.
    ApplyFont(face.constData(), s_fontSize);
    // The machine is examined once, for the first editor; later editors reuse the value.
    // SetupLexer compares against m_lexLimit, so the limit has to be in place before that call.
    static const uint32_t machineLimit = MachineLexLimit();
    m_lexLimit = machineLimit;
    SetupLexer(0);
    if (m_lineNumbersShown) {
        SendScintilla(SCI_SETMARGINWIDTHN, 0UL, 0L);
        m_lineNumbersShown = false;
    }
    SendScintilla(SCI_SETMARGINWIDTHN, 0UL, 0L);
    m_foldMarginShown = false;
    SendScintilla(SCI_SETMARGINWIDTHN, 2UL, 0L);
    m_symbolMarginShown = true;
    SendScintilla(SCI_SETMARGINTYPEN, 1UL, long(SC_MARGIN_SYMBOL));
    // The symbol margin draws every marker number except those reserved for folding.
    SendScintilla(SCI_SETMARGINMASKN, 1UL, long(~SC_MASK_FOLDERS));
    SendScintilla(SCI_SETMARGINWIDTHN, 1UL, long(kSymbolMarginWidth));
    // mousePressEvent asks for this flag; without it a click beside a line would not emit
    // marginClicked.
    SendScintilla(SCI_SETMARGINSENSITIVEN, 1UL, 1L);
    SendScintilla(SCI_SETHSCROLLBAR, 0L);
}

void CScintillaWnd::DefineMarkers()
{
    SendScintilla(SCI_MARKERDEFINEPIXMAP, kMarkerBookmark, QPixmap::fromImage(BookmarkImage()));
    SendScintilla(SCI_MARKERDEFINEPIXMAP, kMarkerCurrentLine, QPixmap::fromImage(CurrentLineImage()));
    // This marker draws no symbol but tints the whole line. MarkLine adds it on request, together
    // with the arrow.
    SendScintilla(SCI_MARKERDEFINE, kMarkerLineBackground, long(SC_MARK_BACKGROUND));
    SendScintilla(SCI_MARKERSETFORE, kMarkerLineBackground, long(0xDCDCDC));
    SendScintilla(SCI_MARKERSETBACK, kMarkerLineBackground, long(0xDCDCDC));
    SendScintilla(SCI_MARKERDEFINEPIXMAP, kMarkerBreakpoint, QPixmap::fromImage(BreakpointImage()));
}

// Colours are always set, while a size below 1 or a null or empty face leaves that attribute of
// the style as it is.
void CScintillaWnd::SetStyle(int style, uint32_t fore, uint32_t back, int size, const char* face)
{
    OnOwner(this, [&] {
        const auto s = static_cast<unsigned long>(style);
        SendScintilla(SCI_STYLESETFORE, s, long(fore));
        SendScintilla(SCI_STYLESETBACK, s, long(back));
        if (size >= 1)
            SendScintilla(SCI_STYLESETSIZE, s, long(size));
        if (face && *face)
            SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(s), face);
    });
}

void CScintillaWnd::ApplyFont(const char* face, int size)
{
    // The control made every style in the application's proportional font before the set-up; the
    // default style alone would leave the text in it.
    OnOwner(this, [&] {
        // STYLE_MAX is itself a valid style, so the bound is inclusive.
        for (unsigned long style = 0; style <= STYLE_MAX; ++style) {
            if (face && *face)
                SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(style), face);
            if (size >= 1)
                SendScintilla(SCI_STYLESETSIZE, style, long(size));
        }
    });
}

void CScintillaWnd::SetupLexer(uint64_t length)
{
    OnOwner(this, [&] {
        // Zero means "measure the text in the control". LoadFile passes the size of the coming
        // text instead, because the lexer is chosen before that text is inserted.
        if (length == 0)
            length = uint64_t(SendScintilla(SCI_GETTEXTLENGTH));
        // The limit itself is already too long: with 10485760 bytes, a text of 10485759 is still
        // coloured and one of 10485760 is not.
        if (length >= m_lexLimit) {
            DisableLexer();
            return;
        }
        // With the lexer already on, the keywords and styles are in place and are not set again.
        if (SendScintilla(SCI_GETLEXER) == kLexerCppNoCase)
            return;
        SendScintilla(SCI_SETLEXER, kLexerCppNoCase);
        SendScintilla(SCI_SETKEYWORDS, uintptr_t(0), kKeywords0);
        SendScintilla(SCI_SETKEYWORDS, uintptr_t(3), kKeywords3);
        for (const StyleRow& row : kLexerStyles) {
            const auto s = static_cast<unsigned long>(row.style);
            SendScintilla(SCI_STYLESETFORE, s, long(row.colour));
            SendScintilla(SCI_STYLESETBACK, s, long(kWhite));
            SendScintilla(SCI_STYLESETBOLD, s, long(row.bold ? 1 : 0));
        }
    });
}

void CScintillaWnd::DisableLexer()
{
    OnOwner(this, [&] {
        // The clear takes the colouring off the whole text. The test spares that work when no
        // lexer is on.
        if (SendScintilla(SCI_GETLEXER) != kLexerNull) {
            SendScintilla(SCI_SETLEXER, kLexerNull);
            SendScintilla(SCI_CLEARDOCUMENTSTYLE);
        }
    });
}

// Remembers the wish in m_lexingEnabled, so a repeated call does nothing. Switching on still
// respects the length limit: a text that has reached it stays plain.
void CScintillaWnd::EnableLexing(bool on)
{
    OnOwner(this, [&] {
        if (on == m_lexingEnabled)
            return;
        m_lexingEnabled = on;
        if (!on) {
            DisableLexer();
            return;
        }
        if (SendScintilla(SCI_GETLEXER) == kLexerCppNoCase)
            return;
        if (uint64_t(SendScintilla(SCI_GETTEXTLENGTH)) < m_lexLimit) {
            // Override cursors form a stack, so each one set needs its restore on every path. The
            // colouring below covers the whole document, from 0 to the end (-1), and can take
            // noticeable time.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            SetupLexer(0);
            SendScintilla(SCI_COLOURISE, 0UL, -1L);
            QApplication::restoreOverrideCursor();
        } else {
            DisableLexer();
        }
    });
}

// Takes the given keys away from the control's own commands. It does not hop to the owner's thread
// as most methods here do, so it must be called there.
void CScintillaWnd::ReleaseKeys(const std::vector<int>& keys)
{
    QsciCommandSet* commands = standardCommands();
    for (int key : keys) {
        // More than one command may hold the key, and each has a main and an alternate one, so the
        // search repeats until none is found. Each pass clears at least one binding of the command
        // found, which lets the loop end.
        while (QsciCommand* command = commands->boundTo(key)) {
            if (command->key() == key)
                command->setKey(0);
            if (command->alternateKey() == key)
                command->setAlternateKey(0);
        }
    }
}

// ---- fonts ----

QString CScintillaWnd::NearestMonospaceFamily(const QString& face)
{
    // The wanted face wins if it is installed, compared without regard to case and returned as the
    // caller wrote it. Otherwise the first installed name of the list is taken, and the system's
    // fixed font when none is there. An empty face goes straight to the list.
    const QStringList families = QFontDatabase::families();
    if (!face.isEmpty() && families.contains(face, Qt::CaseInsensitive))
        return face;
    static const char* const kPreferred[] = {"Courier New", "Liberation Mono", "DejaVu Sans Mono", "Nimbus Mono PS",
                                             "Courier",     "Lucida Console",  "Monospace"};
    for (const char* name : kPreferred) {
        if (families.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
            return QString::fromLatin1(name);
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// Fills only the shared values. InitEditor reads them, so they should be loaded before the first
// editor is made.
void CScintillaWnd::LoadFontSettings(QSettings& settings)
{
    s_fontName = settings.value(QStringLiteral("Editor/FontName"), QString()).toString();
    s_fontSize = settings.value(QStringLiteral("Editor/FontSize"), 10).toInt();
    // A fallback found here becomes the shared name, so the next SaveFontSettings writes the
    // resolved family rather than an empty one.
    if (s_fontName.isEmpty())
        s_fontName = NearestMonospaceFamily(QStringLiteral("Courier New"));
}

void CScintillaWnd::SaveFontSettings(QSettings& settings)
{
    settings.setValue(QStringLiteral("Editor/FontName"), s_fontName);
    settings.setValue(QStringLiteral("Editor/FontSize"), s_fontSize);
}

QString CScintillaWnd::FontName()
{
    return s_fontName;
}

int CScintillaWnd::FontSize()
{
    return s_fontSize;
}

// An empty name or a size of 0 or less keeps the present value. Open editors do not change by
// this; they need ApplyFont, while new ones pick the values up in InitEditor.
void CScintillaWnd::SetSharedFont(const QString& name, int size)
{
    if (!name.isEmpty())
        s_fontName = name;
    if (size > 0)
        s_fontSize = size;
}

// ---- text ----

void CScintillaWnd::SetText(const std::string& bytes)
{
    OnOwner(this, [&] {
        // Clearing and appending both count as edits: they can be undone and mark the text as
        // modified. LoadFile wipes those traces afterwards; other callers have to do so themselves
        // if they need it.
        SendScintilla(SCI_CLEARALL);
        // The length is passed explicitly, so zero bytes within the text are kept.
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
        SendScintilla(SCI_GOTOPOS, 0UL);
        setFocus();
    });
}

// Returns true only when the file was read. After a failed read the old text stays in the control
// and *loaded is not touched; an empty path returns before *error is written.
bool CScintillaWnd::LoadFile(const std::string& path, std::string* loaded, std::error_code* error)
{
    if (path.empty())
        return false;
    return OnOwner(this, [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::string bytes;
        const std::error_code failure = platform::ReadFileBounded(path, platform::kMaxDataFileBytes, bytes);
        if (error)
            *error = failure;
        const bool ok = !failure;
        if (ok) {
            // The lexer is decided before the text goes in, so a long file is never coloured first
            // and stripped later. An empty file passes 1, because 0 would make SetupLexer measure
            // the old text.
            SetupLexer(bytes.size() ? bytes.size() : 1);
            SetText(bytes);
            // Must follow SetText: the load can then not be undone, and the save point makes the
            // text count as unmodified.
            SendScintilla(SCI_EMPTYUNDOBUFFER);
            SendScintilla(SCI_SETSAVEPOINT);
            SendScintilla(SCI_GOTOPOS, 0UL);
            // The move empties bytes, so it comes after the last use of it.
            if (loaded)
                *loaded = std::move(bytes);
        }
        QApplication::restoreOverrideCursor();
        return ok;
    });
}

std::string CScintillaWnd::GetText()
{
    return OnOwner(this, [&] {
        const long length = SendScintilla(SCI_GETLENGTH);
        // The control ends the copy with a zero byte, and the length it is asked for includes that
        // byte. For a text of 5 bytes the buffer has 6, 6 are requested, and the result is cut
        // back to 5.
        std::string bytes(size_t(length) + 1, '\0');
        SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length + 1), bytes.data());
        bytes.resize(size_t(length));
        return bytes;
    });
}

std::string CScintillaWnd::GetTextThroughLine(int line0)
{
    return OnOwner(this, [&] {
        // Up to the line's end without its line end: the last line of a text that ends without
        // one keeps its last character.
        if (line0 < 0 || line0 >= SendScintilla(SCI_GETLINECOUNT))
            return GetText();
        const long size = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line0));
        std::string bytes(size_t(size) + 1, '\0');
        SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(size + 1), bytes.data());
        bytes.resize(size_t(size));
        return bytes;
    });
}

// Returns the line with its line end characters. If position is given, it is turned from a
// document position into a byte offset within the line.
std::string CScintillaWnd::GetLineText(int line0, int* position)
{
    return OnOwner(this, [&] {
        const auto line = static_cast<unsigned long>(line0);
        const long length = SendScintilla(SCI_LINELENGTH, line);
        // An empty last line has no bytes, not even a line end; *position is left unchanged here.
        if (length < 1)
            return std::string();
        std::string bytes(size_t(length) + 1, '\0');
        SendScintilla(SCI_GETLINE, line, bytes.data());
        bytes.resize(size_t(length));
        if (position) {
            const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
            const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
            // For a line from 20 to 28, position 23 becomes 3, while 30 lies outside and stays 30.
            // A caller cannot tell the two cases apart from the value alone.
            if (*position >= start && *position <= end)
                *position -= int(start);
        }
        return bytes;
    });
}

std::string CScintillaWnd::GetSelectedText()
{
    return OnOwner(this, [&] {
        const long start = SendScintilla(SCI_GETSELECTIONSTART);
        const long end = SendScintilla(SCI_GETSELECTIONEND);
        if (end <= start)
            return std::string();
        std::string bytes(size_t(end - start) + 1, '\0');
        SendScintilla(SCI_GETSELTEXT, 0UL, bytes.data());
        bytes.resize(size_t(end - start));
        return bytes;
    });
}

// Inserts the bytes literally, even when the search flags ask for regular expressions;
// ReplaceSelection is the one that expands groups. With an empty selection the bytes are inserted
// there.
void CScintillaWnd::ReplaceSelectionBytes(const std::string& bytes)
{
    OnOwner(this, [&] {
        SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(SendScintilla(SCI_GETSELECTIONSTART)));
        SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(SendScintilla(SCI_GETSELECTIONEND)));
        SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.data());
    });
}

void CScintillaWnd::Undo()
{
    OnOwner(this, [&] {
        // A single step can take back an entire ReplaceAll, whose changes form one undo group.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SendScintilla(SCI_UNDO);
        QApplication::restoreOverrideCursor();
    });
}

// One-based, while the control counts from 0; NextBookmark and PreviousBookmark build on that
// difference.
int CScintillaWnd::GetCurrentLine()
{
    return OnOwner(this, [&] {
        return int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)))) +
               1;
    });
}

int CScintillaWnd::GetCurrentColumn()
{
    return OnOwner(this, [&] {
        // The control counts a tab by its width, not as one character: with the width of 3 set in
        // InitEditor, a caret behind one leading tab is in column 4.
        return int(SendScintilla(SCI_GETCOLUMN, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)))) + 1;
    });
}

void CScintillaWnd::GotoLine(int line1)
{
    SendEditor(SCI_GOTOLINE, static_cast<unsigned long>(line1 - 1));
}

void CScintillaWnd::SetReadOnly(bool on)
{
    OnOwner(this, [&] {
        SendScintilla(SCI_SETREADONLY, on ? 1UL : 0UL);
        // A running program's marked line stays three lines away from the edges.
        SendScintilla(SCI_SETYCARETPOLICY, on ? 5UL : 0UL, on ? 3L : 0L);
    });
}

// The editing component keeps an accessibility object per editor once anything has asked for one
// (a focus change does), and while it exists every caret move counts the characters from the
// text's start to the caret for it: on a long program, line after line of a run, that costs
// several milliseconds a line and grows with the line's number. With no assistive tool listening
// nobody reads what it reports, so the object is dropped; one is made again when asked for.
void CScintillaWnd::DropIdleAccessibility()
{
    OnOwner(this, [&] {
        if (QAccessible::isActive())
            return;
        if (QAccessibleInterface* object = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(object));
    });
}

void CScintillaWnd::HighlightBraces()
{
    OnOwner(this, [&] {
        // Looks at the character before the caret. At the start of the text there is none, so p is
        // -1 and the control is not asked.
        const long p = SendScintilla(SCI_GETCURRENTPOS) - 1;
        const long match = p >= 0 ? SendScintilla(SCI_BRACEMATCH, static_cast<unsigned long>(p)) : -1;
        // No brace before the caret and a brace without a partner both give -1, and the former
        // highlight is then removed.
        if (match < 0)
            SendScintilla(SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(-1L), -1L);
        else
            SendScintilla(SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(p), match);
    });
}

// ---- search and replace ----

bool CScintillaWnd::FindNext(const std::string& text)
{
    if (text.empty())
        return false;
    return OnOwner(this, [&] {
        const long from = SendScintilla(SCI_GETCURRENTPOS) + 1;
        const long to = SendScintilla(SCI_GETLENGTH);
        SendScintilla(SCI_SETSEARCHFLAGS, static_cast<unsigned long>(m_searchFlags));
        SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(from));
        SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(to));
        const long found = SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(text.size()), text.data());
        // A failed search has moved only the target, so caret and selection stay where they were.
        // The search does not wrap round to the start.
        if (found < 0)
            return false;
        // The search narrows the target to the match. Its end is read from there because a regular
        // expression can match more or fewer bytes than text has.
        const long end = SendScintilla(SCI_GETTARGETEND);
        setFocus();
        SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(found));
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(found), end);
        return true;
    });
}

bool CScintillaWnd::FindPrevious(const std::string& text)
{
    if (text.empty())
        return false;
    return OnOwner(this, [&] {
        const long selectionStart = SendScintilla(SCI_GETSELECTIONSTART);
        const long from = (selectionStart >= 0 ? selectionStart : SendScintilla(SCI_GETCURRENTPOS)) - 1;
        if (from < 0)
            return false;
        SendScintilla(SCI_SETSEARCHFLAGS, static_cast<unsigned long>(m_searchFlags));
        SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(from));  // backwards: start above end
        SendScintilla(SCI_SETTARGETEND, 0UL);
        const long found = SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(text.size()), text.data());
        if (found < 0)
            return false;
        const long end = SendScintilla(SCI_GETTARGETEND);
        setFocus();
        SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(found));
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(found), end);
        return true;
    });
}

// In regular expression mode the replacement may refer to groups, which the control fills from its
// latest search. The call must therefore follow the search that made the selection, with no other
// search between them.
void CScintillaWnd::ReplaceSelection(const std::string& text)
{
    OnOwner(this, [&] {
        SendScintilla(SCI_TARGETFROMSELECTION);
        const unsigned message = (m_searchFlags & SCFIND_REGEXP) ? SCI_REPLACETARGETRE : SCI_REPLACETARGET;
        SendScintilla(message, static_cast<uintptr_t>(text.size()), text.data());
    });
}

int CScintillaWnd::ReplaceAll(const std::string& find, const std::string& replace, bool inSelection)
{
    if (find.empty())
        return 0;  // an empty search text would match everywhere
    return OnOwner(this, [&] {
        CZelvoApp* app = CZelvoApp::Instance();
        const bool regexp = (m_searchFlags & SCFIND_REGEXP) != 0;
        const long start = inSelection ? SendScintilla(SCI_GETSELECTIONSTART) : 0;
        long end = inSelection ? SendScintilla(SCI_GETSELECTIONEND) : SendScintilla(SCI_GETTEXTLENGTH);
        // The original length is kept as the base for the progress, since end shifts with each
        // replacement.
        const long span = end - start;
        SendScintilla(SCI_SETSEARCHFLAGS, static_cast<unsigned long>(m_searchFlags));
        SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(start));
        SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(end));
        long pos = SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(find.size()), find.data());
        SendScintilla(SCI_BEGINUNDOACTION);
        int count = 0;
        auto lastReport = std::chrono::steady_clock::now();
        while (pos >= 0 && pos < end) {
            // Read before the replacement, which moves the target's end.
            const long matchEnd = SendScintilla(SCI_GETTARGETEND);
            const bool emptyMatch = matchEnd == pos;
            // r is the length of what was really inserted; with expanded groups it can differ from
            // replace.size().
            const long r = SendScintilla(regexp ? SCI_REPLACETARGETRE : SCI_REPLACETARGET,
                                         static_cast<uintptr_t>(replace.size()), replace.data());
            // The replacement shifts the end: putting 3 bytes in place of 2 moves it on by 1. With
            // the old value the last part of the range would be missed or text behind it included.
            end = inSelection ? SendScintilla(SCI_GETSELECTIONEND) : SendScintilla(SCI_GETTEXTLENGTH);
            // After an empty match the search moves on by one byte: it must never find it again.
            long next = pos + r + (emptyMatch ? 1 : 0);
            ++count;
            // A target whose start lies above its end is searched backwards, as FindPrevious does
            // on purpose. Here that could find replaced text again, so the loop stops.
            if (next > end)
                break;
            SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(next));
            SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(end));
            const auto now = std::chrono::steady_clock::now();
            // Reports at most once per period, so that a text with many matches does not spend its
            // time on the display. As start is never negative, end > start also keeps the division
            // by end from dividing by zero.
            if (app && now - lastReport > kProgressPeriod && end > start) {
                lastReport = now;
                // In a selection from 1000 to 3000, a match at 1500 gives 100 * 500 / 2000 = 25.
                // Without a selection the position is set against the current text length.
                const int64_t percent =
                    inSelection ? (span > 0 ? 100 * int64_t(pos - start) / span : 0) : 100 * int64_t(pos) / end;
                app->SetProgress(int(percent));
            }
            pos = SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(find.size()), find.data());
        }
        // Closes the group opened before the loop, so one Undo reverts all replacements. Every way
        // out of the loop has to pass here.
        SendScintilla(SCI_ENDUNDOACTION);
        if (app)
            app->SetProgress(0);
        return count;
    });
}

// ---- markers ----

int CScintillaWnd::NextBookmark()
{
    return OnOwner(this, [&] {
        const long found =
            SendScintilla(SCI_MARKERNEXT, static_cast<unsigned long>(GetCurrentLine()), 1L << kMarkerBookmark);
        if (found >= 0)
            SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(found));
        return int(found);
    });
}

int CScintillaWnd::PreviousBookmark()
{
    return OnOwner(this, [&] {
        // The line above the caret, zero-based: on the fifth line, 5 - 2 = 3 is the fourth. On the
        // first line this is -1 and there is nothing to search.
        const int from = GetCurrentLine() - 2;
        if (from < 0)
            return -1;
        const long found = SendScintilla(SCI_MARKERPREVIOUS, static_cast<unsigned long>(from), 1L << kMarkerBookmark);
        if (found >= 0)
            SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(found));
        return int(found);
    });
}

void CScintillaWnd::AddBreakpoint(int line1)
{
    SendEditor(SCI_MARKERADD, Line0(line1), kMarkerBreakpoint);
    // GetBreakpointLines skips its scan while this flag is false, so whatever adds a breakpoint
    // marker has to set it.
    m_hasBreakpoints.store(true);
}

std::vector<int> CScintillaWnd::GetBreakpointLines()
{
    return OnOwner(this, [&] {
        std::vector<int> lines;
        if (m_hasBreakpoints.load()) {
            long from = 0;
            for (;;) {
                const long found =
                    SendScintilla(SCI_MARKERNEXT, static_cast<unsigned long>(from), 1L << kMarkerBreakpoint);
                if (found < 0)
                    break;
                lines.push_back(int(found) + 1);
                from = found + 1;
            }
        }
        // The scan corrects the flag: once the last marker is gone, later calls return without
        // searching.
        m_hasBreakpoints.store(!lines.empty());
        return lines;
    });
}

long CScintillaWnd::MarkLine(int line0, bool withBackground)
{
    return OnOwner(this, [&] {
        long result = SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(line0));
        // Must come before the new line is stored: it takes the old number out of m_markedLine,
        // and without it the old marks would stay. So at most one line is marked, and a line0 of
        // -1 only removes the mark.
        ClearMarkedLine();
        if (line0 != -1) {
            m_markedLine.store(line0);
            result = SendScintilla(SCI_MARKERADD, static_cast<unsigned long>(line0), long(kMarkerCurrentLine));
            if (withBackground)
                result = SendScintilla(SCI_MARKERADD, static_cast<unsigned long>(line0), long(kMarkerLineBackground));
        }
        return result;
    });
}

void CScintillaWnd::ClearMarkedLine()
{
    OnOwner(this, [&] {
        // Reading and resetting in one step means a second call finds -1 and does nothing.
        const int line = m_markedLine.exchange(-1);
        if (line != -1) {
            SendScintilla(SCI_MARKERDELETE, static_cast<unsigned long>(line), long(kMarkerCurrentLine));
            // Deleted in any case, as nothing records whether the background was added; deleting a
            // marker that is not there has no effect.
            SendScintilla(SCI_MARKERDELETE, static_cast<unsigned long>(line), long(kMarkerLineBackground));
        }
    });
}

// ---- mouse and context menu in front of the control ----

int CScintillaWnd::MarginAt(int x)
{
    int left = 0;
    for (int margin = 0; margin < kMargins; ++margin) {
        const int width = int(SendScintilla(SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin)));
        if (x > left && x < left + width)
            return margin;
        left += width;
    }
    return -1;
}

// Sorts a press into three ways: a sensitive margin emits marginClicked, a left press in the text
// goes to the control, and a right or middle press is handled here alone.
void CScintillaWnd::mousePressEvent(QMouseEvent* event)
{
    const int button = ButtonCode(event->button());
    const QPoint point = event->position().toPoint();
    const int margin = button ? MarginAt(point.x()) : -1;
    if (margin >= 0 && SendScintilla(SCI_GETMARGINSENSITIVEN, static_cast<unsigned long>(margin)) != 0) {
        // The point is turned into a line and then into that line's start, so receivers get the
        // same position wherever in the margin the line was hit.
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), long(point.y()));
        const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        setFocus();
        emit marginClicked(lineStart, margin, button, event->modifiers());
        event->accept();
        return;
    }
    if (button == kButtonLeft) {
        QsciScintilla::mousePressEvent(event);
        return;
    }
    if (button != 0) {
        // Right and middle presses leave caret, selection and the double-click timing alone.
        const long pos =
            SendScintilla(SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(point.x()), long(point.y()));
        // The position is -1 when the point is not close to any text. The second call gives a bit
        // for each indicator at the position, so any indicator there counts.
        if (pos >= 0 && SendScintilla(SCI_INDICATORALLONFOR, static_cast<unsigned long>(pos)) != 0)
            emit indicatorClicked(pos, button, event->modifiers());
        // Focus is taken before rightPressed goes out, so a menu opened from that signal finds
        // this editor focused.
        setFocus();
        if (button == kButtonRight)
            emit rightPressed(point);
        event->accept();
        return;
    }
    QsciScintilla::mousePressEvent(event);
}

void CScintillaWnd::mouseReleaseEvent(QMouseEvent* event)
{
    // The matching presses never reached the control, so it must not see a lone release either. On
    // X11 it would also paste the primary selection at a middle release.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        event->accept();  // nothing at all: neither the control nor the default handling
        return;
    }
    QsciScintilla::mouseReleaseEvent(event);
}

void CScintillaWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // The control's own menu is off; the program editor shows the program's menu on a right press.
    event->accept();
}
