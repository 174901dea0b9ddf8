// The page view: parsing our help pages into their elements, rendering them with the current values,
// navigation with its history, element access by id and the event map.
#include "app/browser_view.h"

#include <QCoreApplication>
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>
#include <QUrl>

#include "core/script/script_messages.h"

namespace {

// Shows simple HTML pages whose elements with an id can be read, changed and clicked from code.
// HtmlPage::Parse cuts a page into plain pieces and elements, and Render joins them again with the
// current values for the text browser. Navigation goes through NavigateNow, which saves the page
// being left in the history, loads or restores the next one and runs the before, navigate-complete
// and document-complete steps in that order. After each drawing, real edit fields are laid over
// the input cells, and typing goes straight back into the page. Clicks on buttons return as links
// and reach the handlers through FireEvent.
QString Attribute(const QString& tag, const QString& name)
{
    // Group 1 is the name; the value is in group 3 (double quotes), 4 (single quotes) or 5 (no
    // quotes).
    static const QRegularExpression pattern(
        QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"));
    for (auto it = pattern.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(name, Qt::CaseInsensitive) == 0) {
            // The start position tells an empty quoted value from a group that took no part:
            // value="" has a start and returns an empty text at once.
            if (m.capturedStart(3) >= 0)
                return m.captured(3);
            if (m.capturedStart(4) >= 0)
                return m.captured(4);
            return m.captured(5);
        }
    }
    return QString();
}

// Tags go before the entities are decoded, so "&lt;b&gt;" survives as the visible text "<b>"
// instead of being removed as a tag.
QString PlainText(const QString& html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(tags);
    // "&amp;" is decoded last: "&amp;lt;" becomes "&lt;" as written, where the other order would
    // turn it into "<".
    return text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .trimmed();
}

// The anchor name of an input's cell in the drawn page.
const QString kInputAnchor = QStringLiteral("input:");
// The cell is at least this many characters wide, so an empty input still offers room to type.
constexpr qsizetype kInputCellChars = 10;
// Also a marker: Render paints the cell with it and PlaceInputFields finds the cell's end by it,
// so both must use this one constant.
constexpr QRgb kInputCellColour = 0xFFFFFF;

}  // namespace

// ---- HtmlPage ----

HtmlPage HtmlPage::Parse(const QString& html)
{
    // The pieces, joined in order, make the whole page. "A<b id="x">1</b>C" becomes the text piece
    // "A", element 0 with the value "1", and the text piece "C".
    HtmlPage page;
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = title.match(html); m.hasMatch())
        page.m_title = PlainText(m.captured(1));

    // An element with an id: an input (empty tag), or any other tag with its content up to the
    // first closing tag of the same name.
    static const QRegularExpression element(
        QStringLiteral("<(input)\\b([^>]*)>|<([A-Za-z][A-Za-z0-9]*)\\b([^>]*\\bid\\s*=[^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    // The offset up to which the HTML is already held in pieces.
    qsizetype done = 0;
    for (auto it = element.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A match inside an element already taken is skipped, since its text belongs to the outer
        // one: a <b id> within a <div id> cannot be found by its own id.
        if (m.capturedStart() < done)
            continue;
        const bool input = m.capturedStart(1) >= 0;
        const QString attributes = input ? m.captured(2) : m.captured(4);
        const QString id = Attribute(attributes, QStringLiteral("id"));
        // An element without a usable id, such as a bare input, moves nothing on; it stays in the
        // surrounding text piece.
        if (id.isEmpty())
            continue;
        HtmlElement e;
        e.id = id;
        e.tag = (input ? m.captured(1) : m.captured(3)).toLower();
        e.className = Attribute(attributes, QStringLiteral("class"));
        // Element index -1 marks a piece of plain HTML, which Render copies unchanged.
        Piece before{html.mid(done, m.capturedStart() - done), -1, QString()};
        // Without a closing tag the element ends with its opening tag and has an empty value; what
        // follows goes to the next text piece.
        qsizetype end = m.capturedEnd();
        QString inner;
        if (input) {
            e.value = Attribute(attributes, QStringLiteral("value"));
        } else {
            const QString closing = QStringLiteral("</") + e.tag;
            const qsizetype close = html.indexOf(closing, end, Qt::CaseInsensitive);
            if (close >= 0) {
                inner = html.mid(end, close - end);
                const qsizetype closeEnd = html.indexOf(QLatin1Char('>'), close);
                end = closeEnd >= 0 ? closeEnd + 1 : html.size();
            }
            e.value = PlainText(inner);
        }
        page.m_pieces.push_back(std::move(before));
        // The index is the count before the push_back below, so the two lines must keep their
        // order.
        page.m_pieces.push_back(Piece{QString(), int(page.m_elements.size()), inner});
        page.m_elements.push_back(std::move(e));
        done = end;
    }
    // The rest after the last element; a page with no elements is this one piece.
    page.m_pieces.push_back(Piece{html.mid(done), -1, QString()});
    return page;
}

// With duplicate ids the first one wins, here and in SetValue. The pointer lasts only as long as
// the page's element list, so it must not be kept across a navigation.
const HtmlElement* HtmlPage::Find(const QString& id) const
{
    for (const HtmlElement& e : m_elements) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

bool HtmlPage::SetValue(const QString& id, const QString& value)
{
    for (HtmlElement& e : m_elements) {
        if (e.id == id) {
            e.value = value;
            return true;
        }
    }
    return false;
}

// Elements other than inputs and buttons are written with their tag name and escaped value alone;
// attributes and inner markup are not carried over.
QString HtmlPage::Render() const
{
    QString out;
    for (const Piece& piece : m_pieces) {
        if (piece.element < 0) {
            out += piece.text;
            continue;
        }
        const HtmlElement& e = m_elements[size_t(piece.element)];
        const QString value = e.value.toHtmlEscaped();
        if (e.tag == QLatin1String("input")) {
            // The value stays in the cell for a reader of the HTML; the view draws an edit field on it.
            QString cell = value;
            // Padding counts the characters of the unescaped value, so entities do not shorten the
            // cell: a value of 3 characters gets 7 spaces, one of 12 gets none.
            for (qsizetype n = e.value.size(); n < kInputCellChars; ++n)
                cell += QStringLiteral("&nbsp;");
            // The four texts are put in by a single arg call, so a "%1" within a value is not
            // taken for a placeholder.
            out += QStringLiteral("<a name=\"%1%2\" style=\"background-color:%3\">&nbsp;%4&nbsp;</a>")
                       .arg(kInputAnchor, e.id.toHtmlEscaped(), QColor(kInputCellColour).name(), cell);
        } else if (e.tag == QLatin1String("button")) {
            // A button is drawn from its original inner markup, not its value. The "elem:" link
            // brings the click back to the anchorClicked handler with the id as its path.
            out += QStringLiteral("<a href=\"elem:%1\"><b>&nbsp;%2&nbsp;</b></a>").arg(e.id, piece.innerHtml);
        } else {
            out += QStringLiteral("<%1>%2</%1>").arg(e.tag, value);
        }
    }
    return out;
}

// ---- CDHTMLView ----

CDHTMLView::CDHTMLView(QWidget* parent) : QWidget(parent) {}

CDHTMLView::~CDHTMLView() = default;

void CDHTMLView::OnInitialUpdate()
{
    // The browser and its connections are made once; a further call only navigates to the blank
    // page.
    if (!m_browser) {
        m_browser = new QTextBrowser(this);
        m_browser->setObjectName(QStringLiteral("PageBrowser"));
        // Links must not be followed by the browser itself, which would load pages past the
        // history and the event map.
        m_browser->setOpenLinks(false);
        m_browser->setFrameShape(QFrame::NoFrame);
        m_browser->setGeometry(rect());
        // anchorClicked carries no mouse position, so the filter notes the last press for it.
        m_browser->viewport()->installEventFilter(this);
        // The fields sit on the viewport; scrolling and new widths move the cells under them.
        connect(m_browser->verticalScrollBar(), &QScrollBar::valueChanged, this, &CDHTMLView::PlaceInputFields);
        connect(m_browser->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CDHTMLView::PlaceInputFields);
        connect(m_browser->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &CDHTMLView::PlaceInputFields);
        connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            if (url.scheme() == QLatin1String("elem")) {
                const QPoint global = m_browser->viewport()->mapToGlobal(m_lastPress);
                // A 16 by 16 square in screen coordinates around the press: a press at (100, 50)
                // gives the corner (92, 42).
                m_clickRect = QRect(global - QPoint(8, 8), QSize(16, 16));
                FireEvent(url.path());
            } else if (url.isLocalFile() || url.scheme() == QLatin1String("file")) {
                Navigate(url.toString());
            } else if (url.isRelative()) {
                // A relative link is resolved against the page now shown; links with other schemes
                // than those above are ignored.
                Navigate(QUrl(m_strCurrentUrl).resolved(url).toString());
            }
        });
    }
    Navigate(QString::fromLatin1(kBlankUrl));
}

void CDHTMLView::Navigate(const QString& url)
{
    ScriptDebugOutput(("Navigate: " + url.toStdString() + "\n").c_str());
    CThreadLock::Guard guard(m_navigateLock);
    if (QThread::currentThread() != thread()) {
        // Widgets may be touched only in their own thread, so a call from another one is queued
        // there and returns before the page has changed.
        QMetaObject::invokeMethod(
            this, [this, url] { NavigateNow(url); }, Qt::QueuedConnection);
        return;
    }
    NavigateNow(url);
}

void CDHTMLView::NavigateNow(const QString& url, const HtmlPage* restore)
{
    // The page left keeps what the user entered, for going back to it.
    if (m_hasDocument && m_historyIndex >= 0 && m_history[size_t(m_historyIndex)].url == m_strCurrentUrl)
        m_history[size_t(m_historyIndex)].page = m_page;
    // Clears the page and its URL, so the page being left must have been saved before.
    OnBeforeNavigate(url);
    HtmlPage page;
    if (restore) {
        // A restored page keeps its entered values and adds no history entry, so the entries ahead
        // of it remain for GoForward.
        page = *restore;
    } else {
        QString html;
        if (url != QLatin1String(kBlankUrl)) {
            QFile file(QUrl(url).toLocalFile());
            if (!file.open(QIODevice::ReadOnly))
                return;  // the view keeps no document, as a failed navigation leaves it
            html = QString::fromUtf8(file.readAll());
        }
        page = HtmlPage::Parse(html);
        // A new page drops the entries ahead of the current one: at index 1 of 4, two are kept,
        // the new one becomes index 2, and the old 2 and 3 are gone.
        m_history.resize(size_t(m_historyIndex + 1));
        m_history.push_back({url, page});
        m_historyIndex = int(m_history.size()) - 1;
    }
    m_page = std::move(page);
    m_hasDocument = true;
    OnNavigateComplete(url);
    OnDocumentComplete(url);
    // A page navigated to shows from its top (its heading first), wherever the page before was
    // scrolled; a page drawn again with new values keeps its place.
    if (m_browser)
        m_browser->verticalScrollBar()->setValue(0);
    // RenderPage puts back the scroll position it finds, which is why the bar is set to 0 before
    // it and not after.
    RenderPage();
}

// From here until the new page is in place, element reads find nothing and SetElementValue returns
// false.
void CDHTMLView::OnBeforeNavigate(const QString&)
{
    m_hasDocument = false;
    m_page = HtmlPage();
    m_strCurrentUrl.clear();
}

void CDHTMLView::OnNavigateComplete(const QString& url)
{
    if (m_bUseHtmlTitle)
        setWindowTitle(m_page.Title());
    m_strCurrentUrl = url;
    // Sent whether or not the window takes over the page's title.
    emit titleChanged(m_page.Title());
}

void CDHTMLView::OnDocumentComplete(const QString& url)
{
    // Values are exchanged before the signal, so its receivers find the page already filled in.
    UpdateData(false);
    emit documentComplete(url);
}

void CDHTMLView::DoDataExchange(bool) {}

// While m_rendering is set, SetElementValue only marks the page dirty; an exchange that writes
// three values draws once here, and one that writes nothing does not draw.
void CDHTMLView::UpdateData(bool saveAndValidate)
{
    m_rendering = true;
    DoDataExchange(saveAndValidate);
    m_rendering = false;
    if (m_dirty)
        RenderPage();
}

// No value means no document or no such element; an element that is merely empty gives an empty
// string.
std::optional<QString> CDHTMLView::GetElementValue(const QString& id) const
{
    if (!m_hasDocument)
        return std::nullopt;
    if (const HtmlElement* e = m_page.Find(id))
        return e->value;
    return std::nullopt;
}

const HtmlElement* CDHTMLView::GetElement(const QString& id) const
{
    return m_hasDocument ? m_page.Find(id) : nullptr;
}

bool CDHTMLView::SetElementValue(const QString& id, const QString& value)
{
    if (!m_hasDocument || !m_page.SetValue(id, value))
        return false;
    // Several writes of one exchange draw the page once.
    if (m_rendering)
        m_dirty = true;
    else
        RenderPage();
    return true;
}

void CDHTMLView::RenderPage()
{
    m_dirty = false;
    if (!m_browser)
        return;
    // setHtml goes back to the top, so the position is taken before it and set again after; a
    // shorter page limits it to its own range.
    const int scroll = m_browser->verticalScrollBar() ? m_browser->verticalScrollBar()->value() : 0;
    m_browser->setHtml(m_hasDocument ? m_page.Render() : QString());
    if (m_browser->verticalScrollBar())
        m_browser->verticalScrollBar()->setValue(scroll);
    PlaceInputFields();
}

QLineEdit* CDHTMLView::InputField(const QString& id) const
{
    const auto it = m_inputFields.find(id);
    // isHidden is true only for a field hidden on purpose, so fields of a view not yet on screen
    // are still returned. A deleted field reads as null through its QPointer.
    return it == m_inputFields.end() || !it->second || it->second->isHidden() ? nullptr : it->second.data();
}

// Finds the input cells in the laid-out document and puts one edit field over each. It works from
// the current state alone, so it can run again after every drawing, scroll or change of size.
void CDHTMLView::PlaceInputFields()
{
    if (!m_browser)
        return;
    // The cells of the drawn page: each input's anchor with the character range it covers.
    struct Cell {
        int first;
        int end;
    };
    std::map<QString, Cell> cells;
    QTextDocument* document = m_browser->document();
    if (m_hasDocument) {
        // The anchor's name marks the cell's first character only; the cell goes on while its
        // background does.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Starts anew for each block, so a cell does not run on into the next paragraph.
            Cell* open = nullptr;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                const int end = fragment.position() + fragment.length();
                bool starts = false;
                for (const QString& name : format.anchorNames()) {
                    if (name.startsWith(kInputAnchor)) {
                        // The name "input:speed" gives the key "speed". The pointer stays valid
                        // while more cells are added, because std::map does not move its nodes.
                        open = &(cells[name.mid(kInputAnchor.size())] = Cell{fragment.position(), end});
                        starts = true;
                    }
                }
                // The first fragment already set the cell's range; the test below is for the ones
                // after it.
                if (starts)
                    continue;
                if (open && format.background().style() != Qt::NoBrush &&
                    format.background().color() == QColor(kInputCellColour))
                    open->end = end;
                else
                    open = nullptr;
            }
        }
    }
    for (auto& [id, field] : m_inputFields) {
        // Fields without a cell are hidden, not deleted, so a page with the same id can use them
        // again.
        if (field && !cells.contains(id))
            field->hide();
    }
    for (const auto& [id, cell] : cells) {
        const HtmlElement* element = m_page.Find(id);
        if (!element)
            continue;
        QPointer<QLineEdit>& field = m_inputFields[id];
        if (!field) {
            field = new QLineEdit(m_browser->viewport());
            field->setObjectName(id);
            // What the user types is the element's value at once, as the page's own input would be.
            connect(field, &QLineEdit::textEdited, this, [this, fieldId = id](const QString& text) {
                // Written to the page directly, since SetElementValue would draw the whole page
                // again at each key press.
                if (m_hasDocument)
                    m_page.SetValue(fieldId, text);
            });
        }
        // Setting an equal text would move the user's cursor to the end. setText does not emit
        // textEdited, so this does not feed back into the page.
        if (field->text() != element->value)
            field->setText(element->value);
        QTextCursor cursor(document);
        cursor.setPosition(cell.first);
        // cursorRect gives viewport coordinates with the scroll included, which suit a child of
        // the viewport directly.
        const QRect start = m_browser->cursorRect(cursor);
        cursor.setPosition(cell.end);
        const QRect end = m_browser->cursorRect(cursor);
        const int height = start.height() + 4;  // the line's height and the field's frame
        field->setGeometry(start.left(), start.center().y() - height / 2, std::max(end.left() - start.left(), 24),
                           height);
        field->show();
    }
}

// The index must lie within the history; GoBack and GoForward check that first.
void CDHTMLView::GoTo(int index)
{
    if (m_hasDocument && m_historyIndex >= 0)
        m_history[size_t(m_historyIndex)].page = m_page;
    // A copy, so the page handed to NavigateNow by pointer does not depend on the history while
    // the navigation's handlers run.
    const VisitedPage entry = m_history[size_t(index)];
    m_hasDocument = false;  // saved above; NavigateNow must not save it again under the new index
    m_historyIndex = index;
    NavigateNow(entry.url, &entry.page);
}

bool CDHTMLView::GoBack()
{
    if (!CanGoBack())
        return false;
    GoTo(m_historyIndex - 1);
    return true;
}

bool CDHTMLView::GoForward()
{
    if (!CanGoForward())
        return false;
    GoTo(m_historyIndex + 1);
    return true;
}

// Calls the first entry that matches the element and the event, in map order, and returns its
// result; later matches are not tried.
int CDHTMLView::FireEvent(const QString& id, int event)
{
    const HtmlElement* element = GetElement(id);
    if (!element)
        return kNotHandled;
    const HtmlElement copy = *element;  // a handler may navigate away
    for (const EventEntry& entry : m_eventMap) {
        // The map may close with a kEnd entry; whatever follows it is not looked at.
        if (entry.kind == kEnd)
            break;
        if (entry.event != event || !entry.handler)
            continue;
        bool match = false;
        switch (entry.kind) {
        case kByNameOrId:
        case kElement:
        case kControl:
            match = copy.id == entry.name;
            break;
        case kByClass:
            // Compares the whole class attribute, so an element with the class "a b" does not
            // match an entry for "a".
            match = copy.className == entry.name;
            break;
        case kByTag:
            match = copy.tag.compare(entry.name, Qt::CaseInsensitive) == 0;
            break;
        case kEnd:
            break;
        }
        if (match)
            return entry.handler(copy);
    }
    return kNotHandled;
}

void CDHTMLView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_browser)
        m_browser->setGeometry(rect());
}

bool CDHTMLView::eventFilter(QObject* watched, QEvent* event)
{
    // Viewport coordinates, as the click handler's mapToGlobal expects. The press is only noted;
    // the browser still receives it.
    if (m_browser && watched == m_browser->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lastPress = static_cast<QMouseEvent*>(event)->position().toPoint();
    return QWidget::eventFilter(watched, event);
}
