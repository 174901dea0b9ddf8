// The help pane: CDHTMLHelp shows the help page of the G or M function under the caret, filled with
// the block's letters and the run's values, and lets the user change letters with the calculator;
// CHTMLBar is the dockable pane around it with its toolbar and a row of four values. Pages are found
// by the frame's worker thread; everything visible is changed on the GUI thread only.
#pragma once

#include <QDockWidget>
#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "app/browser_view.h"
#include "core/foundation/thread_lock.h"
#include "widgets/text_static.h"

class QAction;
class QToolButton;

class CDHTMLHelp : public CDHTMLView {
    Q_OBJECT

public:
    static constexpr int kLetterCount = 26;
    static constexpr int kParameterCount = 150;
    static constexpr int kPageParameterCount = 100;  // P00 to P99 show on pages
    // The notification codes of the view (lParam of its notification).
    enum Notify { kRefreshPage = 0, kOpenCalculator = 1, kNavigatePending = 2 };

    explicit CDHTMLHelp(QWidget* parent = nullptr);

    // The folder of the help pages: "<system>/HTMLHelp/<EXT>/", EXT without its dot, in capitals.
    static QString HelpFolder(const QString& systemFolder, const QString& extension);
    static QString NormalizedExtension(const QString& extension);
    void SetSystemFolder(const QString& folder) { m_systemFolder = folder; }

    void ShowMain(const QString& extension);
    void ShowFunctions(const QString& extension);
    void ShowMFunctions(const QString& extension);
    // Any thread: 1 when the page is (or will be) shown, 0 when its file does not exist.
    int ShowHelp(const QString& page, const QString& extension, const double* letters, int letterCount,
                 const double* params, int paramCount);

    // The block the page describes, as text ending with a line feed (empty for other pages).
    QString BuildFunctionText() const;
    // The page is a move at a feed (G01, G02, G03, G33) whose block gives no F, and the program has
    // set none before it: its block cannot run.
    bool LacksFeed() const;
    void SetAddress(QChar letter, double value);
    // The text of "<letter>Addr" (letter) or "P<nn>" (number).
    QString GetInputValue(QChar letter) const;
    QString GetParameterInput(int number) const;
    // The view's notification (lParam: kOpenCalculator, kNavigatePending, else refresh from values).
    int OnButtonClick(int wParam, int lParam);

    QChar ClickedLetter() const { return m_letter; }
    double Letter(int index) const;

    // The value shown for a number: 6 significant digits, or empty for the no-value marker.
    static QString FormatValue(double value);
    // Empty text gives the no-value marker, any other the leading decimal number.
    static double ParseValue(const QString& text);

    // Picks a value with the calculator popup anchored at the rectangle; nothing when cancelled.
    // Replaceable so that tests answer for the user.
    std::function<std::optional<double>(double start, const QRect& anchor)> m_pickValue;

signals:
    // The page's title, for the pane's caption.
    void pageTitle(const QString& title);

protected:
    void DoDataExchange(bool saveAndValidate) override;

private:
    // The page's function ("G01", "M03", "L17"), or empty for other pages.
    QString FunctionName() const;
    int OnLetterButton(const HtmlElement& element);
    void PostNotify(int wParam, int lParam);

    QString m_mainUrl;
    QString m_systemFolder = QStringLiteral("./System");

    mutable CThreadLock m_lock;  // the values and the pending URL, written by the worker thread
    std::array<double, kLetterCount> m_letters;
    std::array<double, kParameterCount> m_params;
    std::atomic<int> m_valid{0};
    QString m_ext;
    QString m_pendingUrl;

    QRect m_buttonRect;
    QChar m_letter = QLatin1Char('A');
};

// A value or caption field of the pane's value row.
class CTransparentStatic : public COXStatic {
    Q_OBJECT

public:
    explicit CTransparentStatic(QWidget* parent = nullptr, const QString& text = QString()) : COXStatic(parent, text) {}
    bool m_transparent = false;
};

class CHTMLBar : public QDockWidget {
    Q_OBJECT

public:
    enum Command {
        kBack = 32989,
        kForward = 32991,
        kContents = 32983,
        kGFunctions = 32987,
        kMFunctions = 32985,
        kCopyCoordinates = 33200,
        kReplaceLine = 33201,
        kInsertLine = 33202,
        kExec = 33203,
        kSimulateFunction = 33204,
        kSimulateProgram = 33205,
    };
    static constexpr int kPairs = 4;

    // What the pane's commands need of the frame and the editor pane; each may be empty.
    struct Hooks {
        std::function<void()> showMainPage, showFunctionPage, showMFunctionPage;
        std::function<bool()> isManualMode;
        std::function<bool()> isBusy;  // the tool chain runs or compiles
        std::function<void(const QString&text)> replaceCaretLine, insertAtCaretLine, executeText;
        std::function<void(const QString& text)> refuse;  // a command that cannot be done, and why
    };

    explicit CHTMLBar(QWidget* parent = nullptr);

    // Any thread (the frame's worker): shows the page and fills the value row on the GUI thread.
    void ShowHelp(const QString& page, const QString& extension, const double* letters, int letterCount,
                  const double* params, int paramCount);
    // GUI thread. Does nothing with fewer than 148 values.
    void FillValueRow(const double* params, int count);
    void ShowValueRow(bool show);
    void Relayout();

    CDHTMLHelp* GetView() const { return m_pView; }
    QAction* Action(int command) const;
    // Enables the commands by the state of the view and the editor.
    void UpdateCommandStates();
    void RunCommand(int command);
    int ShownValues() const { return m_shownValues; }
    CTransparentStatic* Caption(int pair) const { return m_captions[size_t(pair)]; }
    CTransparentStatic* Value(int pair) const { return m_values[size_t(pair)]; }
    QWidget* ToolBar() const { return m_wndToolBar; }
    QToolButton* Button(int command) const;

    Hooks m_hooks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the tool buttons in rows no wider than width; the height they take.
    int LayOutToolBar(int width);

    CDHTMLHelp* m_pView = nullptr;
    QWidget* m_wndToolBar = nullptr;
    std::vector<QWidget*> m_toolItems;  // buttons and separators, in order
    std::vector<QAction*> m_actions;
    QWidget* m_body = nullptr;
    std::array<CTransparentStatic*, kPairs> m_values{};
    QFont m_font;
    std::array<CTransparentStatic*, kPairs> m_captions{};
    int m_shownValues = 0;
};
