// The main frame: bars, panes, status texts from any thread, pane placement, modes and looks.
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <memory>

#include "app/app_messages.h"
#include "app/editor_pane.h"
#include "app/file_commands.h"
#include "app/find_dialogs.h"
#include "app/frame_geometry.h"
#include "widgets/gui_call.h"
#include "app/help_pane.h"
#include "app/looks.h"
#include "app/output_pane.h"
#include "app/pane_run_editors.h"
#include "app/print_commands.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "app/zelvo_app.h"
#include "include/CVirtualScriptApp.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"

namespace {

// The labels hold panes 0 to 2, so this index marks where texts end: SetStatusText() drops a text
// sent here and StatusText() gives an empty string.
constexpr int kPaneProgress = 3;

}  // namespace

CMainFrame::CMainFrame(CZelvoApp& app) : m_app(app)
{
    setObjectName(QStringLiteral("MainFrame"));
    // Closing only hides the frame. The object must outlast its close, because posted calls still
    // read m_closing and the destructor still has the panes to take down.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// The worker stops before anything is deleted, since its hooks lead to the panes. The search
// dialogs go before the editor pane, whose editor they were given.
CMainFrame::~CMainFrame()
{
    StopWorker();
    delete m_findDlg;
    delete m_replaceDlg;
    // The panes go first, while the frame is still whole: their last signals reach a complete frame.
    delete m_editorPane;
    // Cleared at once, so that a signal arriving while the other panes are deleted finds null and
    // not a dangling pointer.
    m_editorPane = nullptr;
    delete m_outputBar;
    m_outputBar = nullptr;
    delete m_helpBar;
    m_helpBar = nullptr;
}

// Builds the frame in order of dependence: status bar, panes, worker, then the timer whose ticks
// use all of them. Returns false when the worker does not start or no timer can be had;
// startTimer() reports that with 0.
bool CMainFrame::Create()
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("PanelArea"));
    // A panel that needs more room than the editor pane leaves above it scrolls, whole.
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A panel brought to the front shows from its top left, wherever the one before was scrolled.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        m_mdiArea->verticalScrollBar()->setValue(0);
        m_mdiArea->horizontalScrollBar()->setValue(0);
    });
    setCentralWidget(m_mdiArea);
    ApplyLook(m_app.ApplicationLook());

    m_modeToolBar = new QToolBar(QString::fromUtf8(app_text::Text(app_text::kModeToolbarCaption)), this);
    m_modeToolBar->setObjectName(QStringLiteral("CRegimesToolBar"));
    m_modeToolBar->setAllowedAreas(Qt::RightToolBarArea);
    m_modeToolBar->setIconSize(QSize(32, 32));
    CreateModeToolBar();
    addToolBar(Qt::RightToolBarArea, m_modeToolBar);

    CreateStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    CreatePanes();
    CreateCommandSurface();
    InstallFrameKeys();
    // Both bottom corners belong to the bottom dock area, so the editor pane and its side column
    // can span the whole width.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive); });

    CreateWorker();
    if (!m_worker->Start())
        return false;
    // Started last: each tick calls m_worker and the help pane without a null check, so both must
    // exist by now.
    m_timerId = startTimer(kTimerPeriodMs);
    return m_timerId != 0;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    m_statusLabels[0] = new QLabel(bar);
    m_statusLabels[1] = new QLabel(bar);
    m_statusLabels[1]->setMinimumWidth(80);
    m_statusLabels[2] = new QLabel(QStringLiteral(" OVR"), bar);
    m_statusLabels[2]->setFixedWidth(24 + 16);
    m_progress = new QProgressBar(bar);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    // The stretch of 1 gives the message label all the spare width; the permanent widgets keep to
    // the right and are not covered by temporary messages.
    bar->addWidget(m_statusLabels[0], 1);
    bar->addPermanentWidget(m_statusLabels[1]);
    bar->addPermanentWidget(m_statusLabels[2]);
    bar->addPermanentWidget(m_progress);
}

void CMainFrame::CreatePanes()
{
    // The font settings are loaded before the editor pane is made, so that they are in place for
    // its first editor.
    CScintillaWnd::LoadFontSettings(m_app.Settings());
    m_editorPane = new CEditorPane(m_app.EditorTexts(), this);
    connect(m_editorPane, &CEditorPane::frameCommand, this, [this](int id) { OnCommand(id); });
    m_editorPane->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_editorPane->setFeatures(QDockWidget::DockWidgetClosable);
    m_editorPane->SetCreateBackup(m_app.CreateBackup());
    addDockWidget(Qt::BottomDockWidgetArea, m_editorPane);
    connect(m_editorPane, &CEditorPane::activeEditorChanged, this, [this](CScintillaMFCWnd*, CScintillaMFCWnd* now) {
        // The open find and replace dialogs follow the active editor; without one they go.
        for (CFindReplaceBase* dialog :
             {static_cast<CFindReplaceBase*>(m_findDlg.data()), static_cast<CFindReplaceBase*>(m_replaceDlg.data())}) {
            // The dialogs are held by guarded pointers, which turn null when a dialog is deleted,
            // here or elsewhere. Either may be missing at any time.
            if (!dialog)
                continue;
            if (now)
                dialog->SetEditor(now);
            else
                delete dialog;
        }
        // Done on each change of editor, so that the next dialog opened gets a default place that
        // fits the editor pane as it is now.
        ComputeDialogPositions();
    });

    // The output and help panes dock beside the editor pane, so that they take room of their own
    // and cover neither the editor nor the panel above it (they float only in manual mode).
    m_outputBar = new COutputBar(this);
    std::string logFolder = m_app.GetIniString("Errors", "LogFilePath", ".\\");
    m_outputBar->Create(QString::fromStdString(platform::WithSlashes(logFolder)),
                        QString::fromStdString(m_app.GetIniPath()));
    m_outputBar->m_isDebug = [this] { return m_app.IsDebugMode(); };
    connect(m_outputBar, &COutputBar::locationActivated, this, &CMainFrame::GoToLocation);
    m_helpBar = new CHTMLBar(this);
    m_helpBar->GetView()->SetSystemFolder(QString::fromStdString(m_app.GetSystemFolder()));
    m_helpBar->m_hooks.showMainPage = [this] { ShowHelpMainPage(); };
    m_helpBar->m_hooks.showFunctionPage = [this] { ShowHelpFunctionPage(); };
    m_helpBar->m_hooks.showMFunctionPage = [this] { ShowHelpMFunctionPage(); };
    // The hooks ask for the state when they are called and store none, so a change of mode or a
    // starting run shows at the pane's next question.
    m_helpBar->m_hooks.isManualMode = [this] { return m_editorPane->WorkMode() == CEditorPane::kWorkModeManual; };
    m_helpBar->m_hooks.isBusy = [] { return ToolChain().IsBusy(); };
    m_helpBar->m_hooks.replaceCaretLine = [this](const QString& text) { m_editorPane->ReplaceCaretLine(text); };
    m_helpBar->m_hooks.insertAtCaretLine = [this](const QString& text) { m_editorPane->InsertAtCaretLine(text); };
    m_helpBar->m_hooks.executeText = [this](const QString& text) { ExecuteText(text); };
    m_helpBar->m_hooks.refuse = [this](const QString& text) {
        m_app.MessageBox(nullptr, 0, platform::box::Ok | platform::box::IconStop, "%s", text.toUtf8().constData());
    };
    // The worker asks for this through its helpPaneVisible hook and may not query a widget from
    // its own thread, so the state is mirrored in an atomic. Qt also sends this signal when a tab
    // is selected or left: with the output pane's tab in front the flag is false, although
    // isVisible() can still be true.
    connect(m_helpBar, &QDockWidget::visibilityChanged, this, [this](bool visible) { m_helpVisible.store(visible); });
    for (QDockWidget* pane : {static_cast<QDockWidget*>(m_outputBar), static_cast<QDockWidget*>(m_helpBar)}) {
        pane->setAllowedAreas(Qt::BottomDockWidgetArea);
        // Closable is the only feature given: the user cannot drag or float these panes, and their
        // place is decided by PlaceOutputPane() and ShowHelpPane() alone.
        pane->setFeatures(QDockWidget::DockWidgetClosable);
        addDockWidget(Qt::BottomDockWidgetArea, pane);
        pane->hide();
    }
}

// ---- status bar from any thread ----

void CMainFrame::SetStatusText(int pane, const QString& text)
{
    if (pane < 0 || pane >= kStatusPanes)
        return;  // no such pane
    if (pane == kPaneProgress)
        return;  // the progress pane shows no text
    // Touches the label directly, so it belongs to the GUI thread; other threads come through
    // OutputMessage().
    m_statusLabels[size_t(pane)]->setText(text);
    m_statusLabels[size_t(pane)]->update();
}

void CMainFrame::SetStatusProgress(int percent)
{
    m_progress->setValue(percent);
    m_progress->update();
}

// The any-thread way to SetStatusText(). A closing frame takes no more texts.
void CMainFrame::OutputMessage(int pane, const QString& text)
{
    if (m_closing.load())
        return;
    QPointer<CMainFrame> self(this);
    // The guarded pointer is tested inside the call, on the GUI thread, because the frame may be
    // gone by the time the call runs. The last argument repeats the closing test, since a close
    // can begin after the check above.
    gui_call::Send(
        this,
        [self, pane, text] {
            if (self)
                self->SetStatusText(pane, text);
        },
        [this] { return !m_app.GuiAcceptsCalls() || m_closing.load(); });
}

void CMainFrame::SetProgress(int percent)
{
    if (m_closing.load())
        return;
    QPointer<CMainFrame> self(this);
    gui_call::Send(
        this,
        [self, percent] {
            if (self)
                self->SetStatusProgress(percent);
        },
        [this] { return !m_app.GuiAcceptsCalls() || m_closing.load(); });
}

QString CMainFrame::StatusText(int pane) const
{
    return pane >= 0 && pane < kPaneProgress ? m_statusLabels[size_t(pane)]->text() : QString();
}

int CMainFrame::Progress() const
{
    return m_progress->value();
}

// Callable from any thread. Showing the pane is posted to the GUI thread, while the text is handed
// over at once on the caller's thread, so a line can be in the pane before the pane appears.
void CMainFrame::OutputTrace(int flags, const QString& text)
{
    if (m_closing.load())
        return;
    QPointer<CMainFrame> self(this);
    if (flags & kMsgShowPane) {
        gui_call::Post(this, [self] {
            // A pane already on screen is left where it is; placing it for each line would raise
            // it over the help pane again and again.
            if (self && !self->m_closing.load() && !self->m_outputBar->isVisible())
                self->PlaceOutputPane();
        });
    }
    // The show flag is meant for this method only and is masked out, so AddText() gets the
    // remaining flags.
    m_outputBar->AddText(flags & ~kMsgShowPane, text.toStdString());
}

void CMainFrame::OutputWarning(int flags, const QString& text)
{
    // Counts the warnings since the last ClearRunOutput(). The step comes before OutputTrace()
    // tests for closing, so a warning is counted even when its text is dropped.
    ++m_runWarnings;
    OutputTrace(flags | kMsgShowPane, text);
}

void CMainFrame::SetParameterValues(const double* values, int count)
{
    if (m_closing.load() || !values || count <= 0)
        return;
    m_outputBar->SetParameterValues(values, count);
}

void CMainFrame::ClearRunOutput()
{
    m_runWarnings = 0;
    // At once on this thread: lines added right after it (a compile's warnings) stay.
    if (gui_call::OnThreadOf(this)) {
        m_outputBar->ClearRunOutput();
        return;
    }
    // From another thread the clearing waits for its turn on the GUI thread; the warning count
    // above is already zero by then.
    QPointer<CMainFrame> self(this);
    gui_call::Post(this, [self] {
        if (self)
            self->m_outputBar->ClearRunOutput();
    });
}

// Queues the command and returns, also when called on the GUI thread. AfterMoveOrSize() relies on
// this to leave its event before the panes are moved.
void CMainFrame::PostCommand(int id)
{
    QPointer<CMainFrame> self(this);
    gui_call::Post(this, [self, id] {
        if (self)
            self->OnCommand(id);
    });
}

// Unlike PostCommand(), this goes through Send() with a condition for giving up, so that a caller
// on another thread is not held by a frame that is closing.
void CMainFrame::SendCommand(int id)
{
    QPointer<CMainFrame> self(this);
    gui_call::Send(
        this,
        [self, id] {
            if (self)
                self->OnCommand(id);
        },
        [this] { return !m_app.GuiAcceptsCalls() || m_closing.load(); });
}

// ---- start-up, timer, activation ----

void CMainFrame::OnPostInit()
{
    // Panes the settings restored visible start hidden. Hidden here at once: a posted toggle would
    // show the output pane again after the start-up's mode command has hidden it.
    if (m_outputBar->isVisible())
        m_outputBar->hide();
    // Tracking ends together with the pane: it stands for a help pane that follows the caret, and
    // OnTimer() would end it for a hidden pane anyway.
    if (m_helpBar->isVisible()) {
        m_helpBar->hide();
        m_app.SetHelpTracking(false);
    }
    m_app.CompleteStartup();
    ComputeDialogPositions();
    // Set last. Until then AfterMoveOrSize() ignores moves and resizes, so the many layout changes
    // of the start-up queue no arranging.
    m_ready.store(true);
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        OnTimer();
    else
        QMainWindow::timerEvent(event);
}

void CMainFrame::OnTimer()
{
    // ShowHelpPane() sets the countdown to 200 and each tick takes off 100: 200, 100, 0. A pane
    // just shown thus has until the second tick to become visible before tracking is ended for it.
    // Afterwards the value stays at 0 and the test runs on every tick.
    m_helpCountdown -= 100;
    if (m_helpCountdown <= 0) {
        if (m_app.HelpTracking() && !m_helpBar->isVisible())
            m_app.SetHelpTracking(false);
        m_helpCountdown = 0;
    }
    m_worker->OnHelpTimerTick();
    if (m_commands)
        m_commands->UpdateStates();
    if (m_helpBar->isVisible())
        m_helpBar->UpdateCommandStates();
    m_app.OnIdle();
}

// The state is always noted, but the tool chain hears of it only while the frame is enabled and
// not closing, and only if it provides the callback.
void CMainFrame::OnActivateApp(bool active)
{
    m_appActive = active;
    if (isEnabled() && !m_closing.load() && ToolChain().m_OnActivate)
        ToolChain().m_OnActivate(active ? 1 : 0, 0, 0);
}

// ---- modes, sizes, placement ----

void CMainFrame::SetFrameMode(int mode, bool force)
{
    const int old = m_frameMode.load();
    // With force, the same mode is applied again, which also makes the help pane take its place
    // anew.
    if (mode == old && !force)
        return;
    // Continuous and block count as one family: a switch between them, or a forced repeat of
    // either, keeps the help pane open. Any other change hides it and ends tracking.
    const bool continuousOrBlock = (old == frame_mode::kContinuous || old == frame_mode::kBlock) &&
                                   (mode == frame_mode::kContinuous || mode == frame_mode::kBlock);
    if (!continuousOrBlock) {
        if (m_helpBar->isVisible())
            m_helpBar->hide();
        m_app.SetHelpTracking(false);
    }
    m_frameMode.store(mode);
    // Only marks the place as out of date; the next ShowHelpPane() computes it.
    m_placeHelp = true;
}

bool CMainFrame::QuerySaveAll()
{
    return m_editorPane->AskSaveAllModified();
}

// Works only on a docked pane, since resizeDocks() has nothing to divide for a floating one;
// otherwise the user gets a message and the size stays.
void CMainFrame::SetEditorPaneSize(int size)
{
    if (m_editorPane->isFloating() || dockWidgetArea(m_editorPane) == Qt::NoDockWidgetArea) {
        m_app.MessageBox(nullptr, 0, 0, "%s", app_text::kNotDocked);
        return;
    }
    // The size counts the divider above the pane too, so that the panel keeps the rest whole.
    const int divider = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // A size of 300 with a divider of 6 gives the pane 294. A size smaller than the divider gives
    // 0, never a negative height.
    resizeDocks({m_editorPane}, {std::max(size - divider, 0)}, Qt::Vertical);
}

QRect CMainFrame::GetWorkArea() const
{
    // Between the ribbon and the status bar: what the panel and the editor pane share.
    QRect area = rect();
    // QRect::bottom() is the last row inside the rectangle, hence the steps of one: a ribbon from
    // 0 with height 120 ends at 119 and the area starts at 120.
    if (menuWidget())
        area.setTop(menuWidget()->geometry().bottom() + 1);
    // Looked up as a child because QMainWindow::statusBar() would create a bar if there were none.
    // A hidden bar takes no room.
    if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
        area.setBottom(bar->geometry().top() - 1);
    return area;
}

QRect CMainFrame::ScreenToMdiClient(const QRect& screen) const
{
    // Only the corner is converted; the size is the same in both systems. The viewport is the
    // reference, so scroll bars and the area's border do not count.
    return QRect(m_mdiArea->viewport()->mapFromGlobal(screen.topLeft()), screen.size());
}

void CMainFrame::AfterMoveOrSize()
{
    if (!m_ready.load())
        return;
    m_placeHelp = true;
    // Posted, so that the panes are placed after Qt has finished this move or resize and the
    // editor's geometry is final.
    PostCommand(frame_cmd::kArrange);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    AfterMoveOrSize();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    AfterMoveOrSize();
}

namespace {

// Collects what the placement arithmetic needs, so that frame_geometry works on plain numbers. The
// frame and editor rectangles are in screen coordinates; editorClient is only a size.
frame_geometry::Metrics FrameMetrics(const QWidget* frame, const QWidget* editor, bool manual)
{
    const QStyle* style = frame->style();
    frame_geometry::Metrics m;
    m.frame = frame->frameGeometry();
    m.editor = QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    m.editorClient = editor->contentsRect().size();
    m.clientWidth = frame->width();
    m.caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
    // A dock title is one line of text with a margin above and below: a margin of 2 and a font
    // height of 16 give 20.
    m.smallCaption = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin) * 2 + frame->fontMetrics().height();
    m.sizingFrame = style->pixelMetric(QStyle::PM_DockWidgetFrameWidth);
    m.vScrollWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    m.manualMode = manual;
    return m;
}

}  // namespace

void CMainFrame::DockBesideEditor(QDockWidget* pane)
{
    // The two panes share one column right of the editor, as tabs; the editor keeps the rest.
    QDockWidget* other = pane == m_outputBar ? static_cast<QDockWidget*>(m_helpBar) : m_outputBar;
    // Read before the calls below change it. Only a pane that was not docked yet is split off and
    // sized, so a column the user has resized keeps its width when the pane is shown again.
    const bool wasDocked = !pane->isFloating() && pane->isVisible();
    pane->setFloating(false);
    if (other->isVisible() && !other->isFloating()) {
        if (!tabifiedDockWidgets(other).contains(pane))
            tabifyDockWidget(other, pane);
    } else if (!wasDocked) {
        // With no other pane to share a column with, a new column is opened to the right of the
        // editor.
        splitDockWidget(m_editorPane, pane, Qt::Horizontal);
    }
    pane->setAttribute(Qt::WA_ShowWithoutActivating);
    pane->show();
    pane->raise();
    if (!wasDocked) {
        // Once the layout has taken the pane in; sized at once, the new column keeps its hint.
        QPointer<QDockWidget> shown(pane);
        QTimer::singleShot(0, this, [this, shown] {
            // The pane may have been closed, floated or deleted before the event loop came round
            // to this call.
            if (!shown || !shown->isVisible() || shown->isFloating())
                return;
            // Both sizes given: with one alone, the layout weighs it against nothing.
            const int row = m_editorPane->width() + shown->width();
            // The share is taken of the editor and the column together. If the percentage were 40,
            // a row of 1000 would give 400 to the side and 600 to the editor.
            const int side = row * kSidePanePercent / 100;
            resizeDocks({m_editorPane, shown.data()}, {std::max(row - side, 0), side}, Qt::Horizontal);
        });
    }
}

// Docks the pane beside a visible editor; in manual mode, or with the editor hidden, it floats at
// a computed place instead.
void CMainFrame::PlaceOutputPane()
{
    const bool manual = m_editorPane->WorkMode() == CEditorPane::kWorkModeManual;
    if (!manual && m_editorPane->isVisible()) {
        DockBesideEditor(m_outputBar);
        return;
    }
    // In manual mode the panel fills the frame and there is no editor to stand beside.
    const QRect place = frame_geometry::ToQRect(frame_geometry::OutputPane(FrameMetrics(this, m_editorPane, manual)));
    // Floated before the geometry is set: for a docked pane the frame's layout would decide the
    // size and override it.
    m_outputBar->setFloating(true);
    m_outputBar->setGeometry(place);
    // Output may appear while the user is typing, so showing the pane must not take the keyboard
    // focus.
    m_outputBar->setAttribute(Qt::WA_ShowWithoutActivating);
    m_outputBar->show();
    if (m_helpBar->isVisible())
        m_outputBar->raise();
}

void CMainFrame::ShowHelpPane()
{
    const bool manual = m_editorPane->WorkMode() == CEditorPane::kWorkModeManual;
    const bool docked = !manual && m_editorPane->isVisible();
    if (docked)
        DockBesideEditor(m_helpBar);
    // The place is computed only when something has made the old one out of date: a mode change, a
    // move or resize, or Arrange(). The flag is used up here, docked or not.
    if (m_placeHelp) {
        if (!docked) {
            const QRect place =
                frame_geometry::ToQRect(frame_geometry::HelpPane(FrameMetrics(this, m_editorPane, manual)));
            m_helpBar->setFloating(true);
            m_helpBar->setGeometry(place);
        }
        m_placeHelp = false;
        // The main page is loaded once, at the first placing; later the pane keeps its last page
        // until new help arrives.
        if (m_firstHelp) {
            m_helpBar->GetView()->ShowMain(QString::fromStdString(m_editorPane->GetWorkModeName()));
            m_helpBar->ShowValueRow(false);
            m_firstHelp = false;
        }
    }
    m_helpBar->setAttribute(Qt::WA_ShowWithoutActivating);
    m_helpBar->show();
    if (m_outputBar->isVisible())
        m_helpBar->raise();
    // Gives the pane two timer ticks to become visible before OnTimer() may end the tracking
    // switched on below.
    m_helpCountdown = 200;
    m_app.SetHelpTracking(true);
    // The pane shows what it showed last (the main page at first): the caret line's page replaces it.
    if (!manual) {
        // Without a fresh request the editor might see no reason to ask, as its caret has not
        // moved. Manual mode has no caret line to follow.
        if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor())
            editor->RequestHelpAnew();
    }
}

// Places again the panes that are visible and opens none. The output pane comes second and is
// raised, so with both open it ends up in front.
void CMainFrame::Arrange()
{
    if (m_helpBar->isVisible()) {
        m_placeHelp = true;
        ShowHelpPane();
    }
    if (m_outputBar->isVisible())
        PlaceOutputPane();
    ComputeDialogPositions();
}

void CMainFrame::ComputeDialogPositions()
{
    const QRect editor(m_editorPane->mapToGlobal(QPoint(0, 0)), m_editorPane->size());
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect work = GetWorkArea();
    // The work area is in the frame's coordinates and the dialogs are placed on the screen, so the
    // frame's own position is added: 100 + 120 + 600 gives 820.
    const int workBottom = mapToGlobal(QPoint(0, 0)).y() + work.top() + work.height();
    const frame_geometry::DialogPositions positions =
        frame_geometry::FindReplacePositions(editor, caption, scrollWidth, workBottom);
    // Sets the default places only, which the dialogs opened later start from.
    find_replace::DefaultPosition(find_replace::kFind) = positions.find;
    find_replace::DefaultPosition(find_replace::kReplace) = positions.replace;
}

CFindDlg* CMainFrame::FindDialog() const
{
    return m_findDlg;
}

CReplaceDlg* CMainFrame::ReplaceDialog() const
{
    return m_replaceDlg;
}

void CMainFrame::OpenFindReplace(int command)
{
    const bool replace = command == frame_cmd::kReplace;
    // Opening one closes the other.
    if (replace)
        delete m_findDlg;
    else
        delete m_replaceDlg;
    CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor();
    const bool usable = editor && m_editorPane->WorkMode() != CEditorPane::kWorkModeManual;
    // Read after the deletion above. If the wanted dialog is already open it is used again, with
    // its search text and connections.
    CFindReplaceBase* dialog = replace ? static_cast<CFindReplaceBase*>(m_replaceDlg.data()) : m_findDlg.data();
    if (!usable) {
        // Without an editor, or in manual mode, a dialog left open would have nothing to search,
        // so it goes too. Deleting null does nothing.
        delete dialog;
        return;
    }
    if (!dialog) {
        if (replace)
            dialog = m_replaceDlg = new CReplaceDlg(this);
        else
            dialog = m_findDlg = new CFindDlg(this);
        // Connected only when the dialog is created; doing so at every opening would run the
        // handlers several times for one signal.
        connect(dialog, &CFindReplaceBase::nothingFound, this, &CMainFrame::ShowNotFound);
        connect(dialog, &CFindReplaceBase::found, this, &CMainFrame::ClearNotFound);
        connect(dialog, &CFindReplaceBase::closed, this, [this] {
            // The focus goes to the editor active at closing time, which may not be the one the
            // dialog was opened for.
            if (CScintillaMFCWnd* active = m_editorPane->GetActiveEditor())
                active->setFocus();
        });
    }
    dialog->SetEditor(editor);
    dialog->Refresh();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->FocusSearchText();
}

void CMainFrame::GoToLocation(const QString& path, int line)
{
    // The open program of that path or, for a bare name, of that name; else the file on the search path.
    const std::string file = path.toStdString();
    int tab = -1;
    // The first match ends the loop, so of two open programs with the same bare name the leftmost
    // tab wins.
    for (int i = 0; i < m_editorPane->TabCount() && tab < 0; ++i) {
        const CScintillaMFCWnd* editor = m_editorPane->Editor(i);
        if (editor && (editor->IsSameFile(file) || editor->GetFileName() == file))
            tab = i;
    }
    if (tab >= 0) {
        m_editorPane->ActivateTab(tab);
    } else {
        // An empty result means the file is nowhere on the search path: the status bar says so and
        // the active editor stays as it was.
        const std::string found = CZelvoApp::SearchFile(file);
        if (found.empty()) {
            const QByteArray bytes = path.toUtf8();
            SetStatusText(0, QString::fromUtf8(host_text::Format(app_text::kProgramNotFound, bytes.constData())));
            return;
        }
        m_editorPane->OpenFile(found);
    }
    // Asked for again because the tab has just changed; there may still be no active editor, and
    // then the jump is left out.
    if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor()) {
        editor->GotoLine(line);
        editor->FocusEditor();
    }
}

void CMainFrame::ShowNotFound(const QString& text)
{
    // Many desktops sound no bell: the status bar says it too.
    const QByteArray bytes = text.toUtf8();
    // The exact text is kept, as ClearNotFound() recognises the search's own message by comparing
    // it with what the label shows.
    m_notFoundShown = QString::fromUtf8(host_text::Format(app_text::kTextNotFound, bytes.constData()));
    SetStatusText(0, m_notFoundShown);
}

void CMainFrame::ClearNotFound()
{
    // Only the search's own message goes; a message that came since stays.
    if (!m_notFoundShown.isEmpty() && StatusText(0) == m_notFoundShown)
        SetStatusText(0, QString());
    m_notFoundShown.clear();
}

void CMainFrame::ShowHelpMainPage()
{
    // Changes the page of an open pane only; a hidden help pane is not brought up from here. The
    // two methods below keep the same rule.
    if (m_helpBar->isVisible()) {
        m_helpBar->GetView()->ShowMain(QString::fromStdString(m_editorPane->GetWorkModeName()));
        m_helpBar->ShowValueRow(false);
    }
}

void CMainFrame::ShowHelpFunctionPage()
{
    if (m_helpBar->isVisible()) {
        m_helpBar->GetView()->ShowFunctions(QString::fromStdString(m_editorPane->GetWorkModeName()));
        m_helpBar->ShowValueRow(false);
    }
}

void CMainFrame::ShowHelpMFunctionPage()
{
    if (m_helpBar->isVisible()) {
        m_helpBar->GetView()->ShowMFunctions(QString::fromStdString(m_editorPane->GetWorkModeName()));
        m_helpBar->ShowValueRow(false);
    }
}

void CMainFrame::ApplyLook(int look)
{
    // Override cursors are stacked, so this must be matched by the restore at the end; a return in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_app.SetApplicationLook(look);
    // The first look takes the running style's own palette. All others come from LookPalette(),
    // which answers an unknown id with its default look.
    if (look == frame_cmd::kLookFirst) {
        setPalette(style()->standardPalette());
    } else {
        setPalette(LookPalette(look));
    }
    update();
    // The id is stored as given, even if LookPalette() fell back to its default for it.
    m_app.Settings().setValue(QString::fromStdString(m_app.SettingsSection()) + QStringLiteral("/ApplicationLook"),
                              look);
    QApplication::restoreOverrideCursor();
}

// ---- close ----

void CMainFrame::CreateWorker()
{
    CToolChainDllModule& chain = ToolChain();
    // The function pointers are read here once, so the tool chain must have them set before
    // Create() reaches this point.
    CFrameWorker::ToolChainCalls calls{chain.m_GetToolTip, chain.m_GetHTMLHelp, chain.m_BreakHelp};
    CFrameWorker::Hooks hooks;
    hooks.helpPaneVisible = [this] { return m_helpVisible.load(); };
    hooks.readIniParameters = [this](double* values, int count) { m_app.ReadIniParameters(values, count); };
    QPointer<CMainFrame> self(this);
    hooks.showHelp = [self, this](const std::string& page, const std::string& extension, const double* letters,
                                  int letterCount, const double* params, int paramCount) {
        // The posted call runs after this hook has returned, when the caller's arrays may be gone,
        // so it carries copies. A negative count is taken as 0 and gives an empty copy.
        std::vector<double> letterCopy(letters, letters + std::max(letterCount, 0));
        std::vector<double> paramCopy(params, params + std::max(paramCount, 0));
        gui_call::Post(this, [self, page, extension, letterCopy, paramCopy] {
            if (self && !self->m_closing.load())
                self->m_helpBar->ShowHelp(QString::fromStdString(page), QString::fromStdString(extension),
                                          letterCopy.data(), int(letterCopy.size()), paramCopy.data(),
                                          int(paramCopy.size()));
        });
    };
    hooks.showContents = [self, this](const std::string& extension) {
        gui_call::Post(this, [self, extension] {
            if (!self || self->m_closing.load())
                return;
            self->m_helpBar->GetView()->ShowMain(QString::fromStdString(extension));
            self->m_helpBar->ShowValueRow(false);
        });
    };
    hooks.toolTipReady = [self, this] {
        // Only the news is posted. OnToolTipReady() fetches the text itself on the GUI thread with
        // TakeToolTip().
        gui_call::Post(this, [self] {
            if (self)
                self->OnToolTipReady();
        });
    };
    m_worker = std::make_unique<CFrameWorker>(calls, std::move(hooks));
}

void CMainFrame::OnToolTipReady()
{
    // A call posted before the close can still arrive after it; no tooltip is shown then.
    if (!m_worker || m_closing.load())
        return;
    m_app.ShowEditorToolTip(QString::fromStdString(m_worker->TakeToolTip()));
}

void CMainFrame::RequestToolTip(const std::string& word, int value, const std::string& extension)
{
    m_worker->RequestToolTip(word, value, extension);
}

void CMainFrame::RequestHelp(int fileIndex, std::string text, int line, int position, const std::string& extension)
{
    m_worker->RequestHelp(fileIndex, std::move(text), line, position, extension);
}

// Runs twice in a normal end, from closeEvent() and again from the destructor. The worker object
// is kept, so both its Stop() and the break call must bear being repeated.
void CMainFrame::StopWorker()
{
    if (!m_worker)
        return;
    // The help run is broken first, so that the thread ends at once and no late answer reaches a pane.
    if (ToolChain().m_BreakHelp)
        ToolChain().m_BreakHelp();
    m_worker->Stop();
}

void CMainFrame::StopRun()
{
    if (m_runControl)
        m_runControl->OnStop();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The programs were dealt with at the first close; a second one must neither ask again nor
    // store the settings again.
    if (m_closing.load()) {
        event->accept();
        return;
    }
    // Asked first: a refused close leaves the frame, its worker and its timer working.
    if (!m_app.SaveAllModified()) {
        event->ignore();
        return;
    }
    // Set before the worker is stopped, so that other threads' calls to the frame give up and do
    // not wait for a GUI thread that is busy here.
    m_closing.store(true);
    StopWorker();
    if (m_timerId != 0) {
        killTimer(m_timerId);
        // Zero stands for no timer, so a late timer event no longer matches and goes to the base
        // class.
        m_timerId = 0;
    }
    m_editorPane->StoreOpenFiles(m_app.Settings());
    QSettings& settings = m_app.Settings();
    const QString section = QString::fromStdString(m_app.SettingsSection());
    // Qt identifies docks and toolbars in the saved state by their object names, so renaming one
    // loses its stored place.
    settings.setValue(section + QStringLiteral("/MainFrame/State"), saveState());
    event->accept();
    // Comes last, with the open files and the layout already stored: main() takes this signal as
    // leave to let a further signal end the program at once, and to quit the event loop.
    emit frameClosed();
}
