// CDHTMLView: a view that shows HTML pages of our own and lets a derived class work with their
// elements by id: navigate, read and write element values, exchange values with the page in one pass,
// and bind handlers to clicks through an event map. The page is parsed into a small element model
// (inputs, buttons and other elements carrying an id) and drawn by a QTextBrowser; no browser engine
// is involved. Each input is a real edit field laid over its place in the page, so the user types into
// it and the element's value follows the field.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/foundation/thread_lock.h"

class QLineEdit;
class QTextBrowser;
class QUrl;

// One element of a page that carries an id.
struct HtmlElement {
    QString id;
    QString tag;        // lower case
    QString className;  // the class attribute
    QString value;      // value attribute of inputs, text of other elements
};

// The page as the view works with it: its title and the elements in page order. The HTML itself is
// kept and rendered with the elements' current values.
class HtmlPage {
public:
    // Parses the elements of the text; tags are matched without regard to case.
    static HtmlPage Parse(const QString& html);

    const QString& Title() const { return m_title; }
    const std::vector<HtmlElement>& Elements() const { return m_elements; }
    const HtmlElement* Find(const QString& id) const;
    bool SetValue(const QString& id, const QString& value);
    // The HTML for display: inputs become named value cells ("input:<id>") that the view covers with
    // edit fields, buttons become links that report a click of their element ("elem:<id>").
    QString Render() const;

private:
    struct Piece {
        QString text;       // plain HTML, or empty for an element
        int element = -1;   // index into m_elements
        QString innerHtml;  // the label of a button
    };
    QString m_title;
    std::vector<HtmlElement> m_elements;
    std::vector<Piece> m_pieces;
};

class CDHTMLView : public QWidget {
    Q_OBJECT

public:
    // Kinds of event-map entries.
    enum EntryKind { kByNameOrId = 0, kByClass = 1, kByTag = 2, kElement = 3, kControl = 4, kEnd = 5 };
    enum EventId { kClick = -600 };  // the click event's dispatch identifier
    struct EventEntry {
        EntryKind kind;
        int event;
        QString name;  // id, class or tag
        std::function<int(const HtmlElement& element)> handler;
    };
    static constexpr const char* kBlankUrl = "about:blank";
    // Answer for an event no entry handles.
    static constexpr int kNotHandled = -1;

    explicit CDHTMLView(QWidget* parent = nullptr);
    ~CDHTMLView() override;

    // Creates the page display and goes to the blank start page.
    void OnInitialUpdate();

    // Any thread; the navigation itself runs on the view's thread. "file://" URLs and "about:blank".
    void Navigate(const QString& url);
    const QString& CurrentUrl() const { return m_strCurrentUrl; }
    bool HasDocument() const { return m_hasDocument; }
    QString DocumentTitle() const { return m_page.Title(); }

    // Element access by id; nothing while no document is shown or the page lacks the id.
    std::optional<QString> GetElementValue(const QString& id) const;
    bool SetElementValue(const QString& id, const QString& value);
    const HtmlElement* GetElement(const QString& id) const;
    // Screen rectangle of the element last clicked (empty when unknown).
    QRect ClickedElementRect() const { return m_clickRect; }

    // The framework's update: page direction (false) or value direction (true).
    void UpdateData(bool saveAndValidate);

    // Back and forward through the pages shown.
    bool GoBack();
    bool GoForward();
    bool CanGoBack() const { return m_historyIndex > 0; }
    bool CanGoForward() const { return m_historyIndex + 1 < int(m_history.size()); }

    // Raises an event of the element as the page would (a click on a button) and dispatches it
    // through the event map; the first matching entry's answer, or kNotHandled.
    int FireEvent(const QString& id, int event = kClick);

    QTextBrowser* Browser() const { return m_browser; }
    // The edit field over the input element of the id, while the page shows it.
    QLineEdit* InputField(const QString& id) const;

    // The view's window text follows the document's title when set.
    bool m_bUseHtmlTitle = false;

signals:
    void documentComplete(const QString& url);
    void titleChanged(const QString& title);

protected:
    // The derived class's event map, in order.
    std::vector<EventEntry> m_eventMap;

    // Overridables of the navigation.
    virtual void OnBeforeNavigate(const QString& url);
    virtual void OnNavigateComplete(const QString& url);
    virtual void OnDocumentComplete(const QString& url);
    // The derived class moves values between members and the page's elements.
    virtual void DoDataExchange(bool saveAndValidate);

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NavigateNow(const QString& url, const HtmlPage* restore = nullptr);
    void GoTo(int index);
    void RenderPage();
    // Lays the edit fields over the input cells of the drawn page, one per input element.
    void PlaceInputFields();

    QString m_strCurrentUrl;
    QTextBrowser* m_browser = nullptr;  // a child of the view
    HtmlPage m_page;
    bool m_hasDocument = false;
    bool m_rendering = false;
    bool m_dirty = false;
    QRect m_clickRect;
    QPoint m_lastPress;  // viewport coordinates of the last mouse press
    std::map<QString, QPointer<QLineEdit>> m_inputFields;  // by element id, children of the viewport
    // The pages shown, each with its elements as the user left them.
    struct VisitedPage {
        QString url;
        HtmlPage page;
    };
    std::vector<VisitedPage> m_history;
    int m_historyIndex = -1;
    CThreadLock m_navigateLock;  // serialises navigation requests from several threads
};
