// The editor pane: tabs of program editors, opening, saving, closing, the list of open programs.
#include "app/editor_pane.h"

#include "app/run_control.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/app_messages.h"
#include "app/editor_texts.h"
#include "app/program_editor.h"
#include "app/toolchain_module.h"
#include "app/zelvo_app.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"

namespace {

constexpr int kPermanentFiles = 10;
constexpr const char* kSaveAllQuestion = "Uložit změny následujících souborů?";
constexpr const char* kDefaultFont = "Courier New";
constexpr int kDefaultFontSize = 10;

QString Key(const char* format, int i)
{
    return QString::fromStdString(host_text::Format(format, i));
}

// The form of a program's path the watcher knows it by: absolute, so that a program opened by a
// relative name is watched too.
std::string WatchPath(const std::string& path)
{
    return path.empty() ? std::string() : CEditorTexts::Key(path);
}

}  // namespace

CEditorPane::CEditorPane(CEditorTexts& texts, QWidget* parent) : QDockWidget(parent), m_texts(texts)
{
    setObjectName(QStringLiteral("EditorPane"));
    setWindowTitle(QString::fromUtf8(app_text::Text(app_text::kEditorCaption)));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("EditorTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setMovable(true);
    setWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CEditorPane::OnTabChanged);
    Start();
}

CEditorPane::~CEditorPane()
{
    Shutdown();  // before the pane's half of the watcher goes
    m_runState.store(kRunClosing);
    if (m_runControl)
        m_runControl->Close();
    while (m_tabs->count() > 0)
        RemoveTab(0, false);
}

// ---- programs ----

bool CEditorPane::OpenFile(const std::string& path)
{
    if (!path.empty()) {
        if (CScintillaMFCWnd* open = FindEditor(path)) {
            m_tabs->setCurrentWidget(open);
            UpdateTitle();
            return true;
        }
    }
    CScintillaMFCWnd* previous = GetActiveEditor();
    auto* editor = new CScintillaMFCWnd(&m_texts);
    const QString label = path.empty() ? QString::fromUtf8(app_text::kUntitled)
                                       : QString::fromStdString(std::filesystem::path(path).filename().string());
    connect(editor, &CScintillaMFCWnd::titleChanged, this, [this, editor] {
        UpdateTabLabel(editor);
        TellUnsavedChanges();
    });
    connect(editor, &CScintillaMFCWnd::frameCommand, this, &CEditorPane::frameCommand);
    // The program is loaded before its tab becomes the active one, so that the activation tells
    // the tool chain (the simulator's and the panel's settings) which program is now in front.
    if (!editor->OpenFile(path))
        editor->OpenFile(std::string());  // unreadable: an empty program without a path
    editor->SetHelpTracking(m_helpTracking.load());
    const bool running = IsRunning();
    if (running)
        editor->SetReadOnly(true);
    const int index = m_tabs->addTab(editor, label);
    if (running) {
        // The running program stays in front (the first tab of all becomes current by itself).
        if (previous)
            m_tabs->setCurrentWidget(previous);
    } else {
        m_tabs->setCurrentIndex(index);
        if (!editor->GetPath().empty())
            setWindowTitle(QString::fromStdString(editor->GetPath()));
    }
    if (!editor->GetPath().empty()) {
        UpdateTabLabel(editor);
        AddFile(WatchPath(editor->GetPath()));
    }
    UpdateTitle();
    return true;
}

bool CEditorPane::SaveActiveFile(const std::string& newPath, bool createBackup)
{
    CScintillaMFCWnd* editor = GetActiveEditor();
    if (!editor)
        return false;
    // The watcher forgets the file around the save and reads its new time afterwards: the pane's
    // own save is never reported as a change made outside.
    Stop();
    const std::string before = editor->GetPath();
    RemoveFile(WatchPath(before));
    const bool saved = editor->Save(newPath, createBackup);
    CToolChainDllModule& chain = ToolChain();
    if (chain.m_SaveConfigFile && !editor->GetPath().empty())
        chain.m_SaveConfigFile(editor->GetPath().c_str());
    AddFile(WatchPath(editor->GetPath()));
    Start();
    if (editor->GetPath() != before) {
        // Saved under a new name, the program's settings are the new name's from now on: the
        // settings dialogs change them and the next save writes them there.
        m_toldActive = nullptr;
        TellToolChainOfActive(true);
    }
    if (saved) {
        if (chain.m_UpdateLibrary)
            chain.m_UpdateLibrary();
        setWindowTitle(editor->GetLongTitle());
        UpdateTabLabel(editor);
    }
    return saved;
}

bool CEditorPane::SettingsUnsaved(const std::string& path)
{
    const CToolChainDllModule& chain = ToolChain();
    return !path.empty() && chain.m_IsConfigModified && chain.m_IsConfigModified(path.c_str()) != 0;
}

bool CEditorPane::SaveChangedSettings(const std::string& path)
{
    const CToolChainDllModule& chain = ToolChain();
    return !SettingsUnsaved(path) || !chain.m_SaveConfigFile || chain.m_SaveConfigFile(path.c_str()) != 0;
}

bool CEditorPane::SaveAllChangedSettings()
{
    bool allSaved = true;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (const CScintillaMFCWnd* editor = Editor(i))
            allSaved = SaveChangedSettings(editor->GetPath()) && allSaved;
    }
    return allSaved;
}

bool CEditorPane::CanCloseActive() const
{
    const int state = RunState();
    return HasActiveEditor() && WorkMode() != kWorkModeManual &&
           (state == kRunIdle || state == kRunErrorShown || state == kRunClosing);
}

bool CEditorPane::CloseActiveFile()
{
    if (!CanCloseActive())
        return true;
    CScintillaMFCWnd* editor = GetActiveEditor();
    if (!editor->AskSave())
        return true;
    const std::string path = editor->GetPath();
    // The program's settings (its set-up in the simulator, its tools) are saved without a question
    // whatever became of its text; when they cannot be, the program stays open with them.
    if (!SaveChangedSettings(path))
        return true;
    Stop();
    RemoveFile(WatchPath(path));
    Start();
    RemoveTab(m_tabs->currentIndex(), true);
    if (CScintillaMFCWnd* now = GetActiveEditor())
        now->setFocus();
    UpdateTitle();
    return true;
}

bool CEditorPane::AskSaveAll(bool ask)
{
    Stop();
    std::vector<CScintillaMFCWnd*> modified;
    std::string list;
    for (int i = 0; i < m_tabs->count(); ++i) {
        CScintillaMFCWnd* editor = Editor(i);
        if (editor && editor->IsModifiedText()) {
            modified.push_back(editor);
            list += editor->GetPath() + " \n";
        }
    }
    int answer = platform::answer::Yes;
    if (!modified.empty() && ask) {
        answer = platform::Prompt(std::string(kSaveAllQuestion) + "\n\n" + list, std::string_view(),
                                  platform::box::YesNoCancel | platform::box::TopMost, platform::answer::Yes);
    }
    bool allSaved = true;
    if (answer == platform::answer::Yes) {
        for (CScintillaMFCWnd* editor : modified) {
            allSaved = editor->Save(std::string(), m_createBackup) && allSaved;
            // The watcher takes the saved file's new time as its own.
            RemoveFile(WatchPath(editor->GetPath()));
            AddFile(WatchPath(editor->GetPath()));
        }
    }
    // The programs' settings are saved without a question, as at the close of one program, unless
    // the user cancelled.
    if (answer != platform::answer::Cancel)
        allSaved = SaveAllChangedSettings() && allSaved;
    Start();
    if (answer == platform::answer::Cancel)
        return false;
    // A program that could not be saved is not given up silently.
    return allSaved;
}

void CEditorPane::StoreOpenFiles(QSettings& settings)
{
    Stop();
    CScintillaWnd::SaveFontSettings(settings);
    const int n = m_tabs->count();
    m_runState.store(kRunClosing);
    if (m_runControl)
        m_runControl->Close();
    settings.beginGroup(QStringLiteral("Editor"));
    int written = 0;
    for (int i = 0; i < n; ++i) {
        CScintillaMFCWnd* editor = Editor(i);
        if (!editor)
            continue;
        const std::string permanent = settings.value(Key("PermanentFile%i", i)).toString().toStdString();
        if (editor->GetPath() != permanent && !editor->GetPath().empty())
            settings.setValue(Key("File%i", written++), QString::fromStdString(editor->GetPath()));
    }
    settings.setValue(QStringLiteral("Items"), QString::number(written));
    if (n > 0)
        settings.setValue(QStringLiteral("ActiveFile"), QString::number(m_tabs->currentIndex()));
    settings.endGroup();
    SyncSettingsFile(settings);
    // Settings changed since the save question (or at an end that asked none) go with their
    // programs too: nobody can keep the program open for them any longer.
    SaveAllChangedSettings();
    while (m_tabs->count() > 0)
        RemoveTab(0, false);
}

void CEditorPane::RestoreOpenFiles(QSettings& settings, const std::string& commandLineFile,
                                   const std::function<std::string(const std::string&)>& search)
{
    settings.beginGroup(QStringLiteral("Editor"));
    std::vector<std::string> files;
    for (int i = 0; i < kPermanentFiles; ++i)
        files.push_back(settings.value(Key("PermanentFile%i", i)).toString().toStdString());
    const int items = settings.value(QStringLiteral("Items"), QStringLiteral("0")).toString().toInt();
    for (int i = 0; i < items; ++i)
        files.push_back(settings.value(Key("File%i", i)).toString().toStdString());
    const int active = settings.value(QStringLiteral("ActiveFile"), QStringLiteral("-1")).toString().toInt();
    settings.endGroup();
    for (const std::string& file : files) {
        if (file.empty())
            continue;
        if (const std::string found = search(file); !found.empty())
            OpenFile(found);
    }
    if (!commandLineFile.empty()) {
        if (const std::string found = search(commandLineFile); !found.empty())
            OpenFile(found);
    } else {
        ActivateTab(active);
    }
}

void CEditorPane::OnIdleUpdate()
{
    CScintillaMFCWnd* editor = GetActiveEditor();
    if (editor && editor->ModifiedStateChanged()) {
        setWindowTitle(editor->GetLongTitle());
        UpdateTabLabel(editor);
    }
    TellToolChainOfActive(false);
    // A settings dialog of the panel changes a program's settings without telling the pane.
    TellUnsavedChanges();
    if (m_asking)
        return;  // idle work inside one of the questions' own event loops
    std::vector<std::string> changed;
    {
        std::lock_guard<std::mutex> lock(m_changeLock);
        if (!m_askPending)
            return;
        changed.swap(m_changedFiles);
        m_askPending = false;
    }
    m_asking = true;
    const CZelvoApp* app = CZelvoApp::Instance();
    const std::string appName = app && !app->Title().empty() ? app->Title() : std::string("Zelvo");
    for (const std::string& path : changed) {
        const std::string question =
            host_text::Format(app_text::Text(app_text::kChangedOnDisk), path.c_str(), appName.c_str());
        const int answer = platform::Prompt(question, appName, platform::box::YesNo | platform::box::IconQuestion,
                                            platform::answer::No);
        if (answer != platform::answer::Yes)
            continue;
        if (CScintillaMFCWnd* holder = FindEditor(path)) {
            holder->OpenFile(holder->GetPath());
            UpdateTabLabel(holder);
        }
    }
    m_asking = false;
}

bool CEditorPane::HasChangesToAsk()
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    return m_askPending && !m_changedFiles.empty();
}

void CEditorPane::OnFileChanged(int kind, std::string path)
{
    std::lock_guard<std::mutex> lock(m_changeLock);
    if (kind == FILE_CHANGE_PASS_END) {
        m_askPending = true;
    } else if (kind == FILE_CHANGE_MODIFIED) {
        // Also while questions are pending: a change that arrives then is asked about next time
        // instead of being lost.
        if (std::find(m_changedFiles.begin(), m_changedFiles.end(), path) == m_changedFiles.end())
            m_changedFiles.push_back(std::move(path));
    }
}

void CEditorPane::PauseFileWatcher(bool pause)
{
    if (pause) {
        Stop();
        return;
    }
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CScintillaMFCWnd* editor = Editor(i); editor && !editor->GetPath().empty()) {
            RemoveFile(WatchPath(editor->GetPath()));
            AddFile(WatchPath(editor->GetPath()));
        }
    }
    Start();
}

// ---- lookups ----

CScintillaMFCWnd* CEditorPane::Editor(int index) const
{
    return qobject_cast<CScintillaMFCWnd*>(m_tabs->widget(index));
}

CScintillaMFCWnd* CEditorPane::GetActiveEditor() const
{
    return qobject_cast<CScintillaMFCWnd*>(m_tabs->currentWidget());
}

std::string CEditorPane::GetActivePath() const
{
    const CScintillaMFCWnd* editor = GetActiveEditor();
    return editor ? editor->GetPath() : std::string();
}

CScintillaMFCWnd* CEditorPane::FindEditor(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    if (CScintillaMFCWnd* active = GetActiveEditor(); active && active->IsSameFile(path))
        return active;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CScintillaMFCWnd* editor = Editor(i); editor && editor->IsSameFile(path))
            return editor;
    }
    return nullptr;
}

int CEditorPane::TabCount() const
{
    return m_tabs->count();
}

int CEditorPane::ActiveTab() const
{
    return m_tabs->currentIndex();
}

void CEditorPane::ActivateTab(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

void CEditorPane::CycleTab(int delta)
{
    const int n = m_tabs->count();
    if (n == 0)
        return;
    int next = m_tabs->currentIndex() + delta;
    if (next >= n)
        next = 0;
    else if (next < 0)
        next = n - 1;
    m_tabs->setCurrentIndex(next);
}

QString CEditorPane::TabLabel(int index) const
{
    return m_tabs->tabText(index);
}

std::string CEditorPane::GetWorkModeName() const
{
    if (const CScintillaMFCWnd* editor = GetActiveEditor(); editor && !editor->GetExtension().empty())
        return editor->GetExtension();
    return ToolChain().DefaultExt();
}

QString CEditorPane::GetFontName() const
{
    return HasActiveEditor() ? CScintillaWnd::FontName() : QString::fromLatin1(kDefaultFont);
}

int CEditorPane::GetFontSize() const
{
    return HasActiveEditor() ? CScintillaWnd::FontSize() : kDefaultFontSize;
}

void CEditorPane::SetFontNameAll(const QString& face)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CScintillaMFCWnd* editor = Editor(i))
            editor->SetFontName(face);
    }
    CScintillaWnd::SetSharedFont(face, 0);
}

void CEditorPane::SetFontSizeAll(int size)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CScintillaMFCWnd* editor = Editor(i))
            editor->SetFontSize(size);
    }
    CScintillaWnd::SetSharedFont(QString(), size);
}

void CEditorPane::ReplaceCaretLine(const QString& text)
{
    if (CScintillaMFCWnd* editor = GetActiveEditor())
        editor->ReplaceCaretLine(text);
}

void CEditorPane::InsertAtCaretLine(const QString& text)
{
    if (CScintillaMFCWnd* editor = GetActiveEditor())
        editor->InsertAtCaretLine(text);
}

int CEditorPane::RunState() const
{
    return m_runControl ? m_runControl->State() : m_runState.load();
}

void CEditorPane::SetRunState(int state)
{
    m_runState.store(state);
    if (m_runControl)
        m_runControl->SetStateValue(state);
}

void CEditorPane::SetWorkMode(int mode)
{
    m_workMode.store(mode);
    if (m_runControl)
        m_runControl->SetWorkModeValue(mode);
}

int CEditorPane::WorkMode() const
{
    return m_runControl ? m_runControl->WorkMode() : m_workMode.load();
}

bool CEditorPane::IsRunning() const
{
    const int state = RunState();
    return state != kRunIdle && state != kRunErrorShown && state != kRunClosing;
}

void CEditorPane::SetHelpTracking(bool on)
{
    m_helpTracking.store(on);
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CScintillaMFCWnd* editor = Editor(i))
            editor->SetHelpTracking(on);
    }
}

// ---- run reports: the run control answers them ----

int CEditorPane::ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere,
                             const double* params, int paramCount)
{
    if (!m_runControl)
        return kRunStateNone;
    return m_runControl->ReportState(line, fileIndex, text, noBreakpoint, stopHere, params, paramCount);
}

void CEditorPane::ReportBlock(int line, int fileIndex, const char* text)
{
    if (m_runControl)
        m_runControl->ReportBlock(line, fileIndex, text);
}

bool CEditorPane::IsBreakpoint(int line, int fileIndex)
{
    return m_runControl && m_runControl->IsBreakpoint(line, fileIndex);
}

void CEditorPane::ReportError(int line, int fileIndex, const char* text)
{
    if (m_runControl)
        m_runControl->ReportError(line, fileIndex, text);
}

void CEditorPane::EndOfRun()
{
    if (m_runControl)
        m_runControl->EndOfRun();
}

// ---- layout ----

int CEditorPane::HeightForLines(int lines) const
{
    CScintillaMFCWnd* editor = GetActiveEditor();
    const int lineHeight = editor ? int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL))
                                  : QFontMetrics(QFont(CScintillaWnd::FontName(), CScintillaWnd::FontSize())).height();
    // The caption above the tabs, as the pane lays it out (before its first layout: as the style
    // draws a dock's title).
    int caption = m_tabs->geometry().top();
    if (caption <= 0)
        caption = fontMetrics().height() + 2 * style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, this);
    const int tabBar = m_tabs->tabBar()->sizeHint().height();
    const int frame = editor ? 2 * editor->frameWidth() : 0;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return caption + tabBar + frame + bar + lines * lineHeight;
}

// ---- tabs ----

void CEditorPane::closeEvent(QCloseEvent* event)
{
    // The pane's close button closes the active program, not the pane.
    event->ignore();
    CloseActiveFile();
}

void CEditorPane::UpdateTitle()
{
    // The label above the tabs names the active program.
    const CScintillaMFCWnd* editor = GetActiveEditor();
    if (!editor)
        setWindowTitle(QString::fromUtf8(app_text::Text(app_text::kEditorCaption)));
    else if (editor->GetPath().empty())
        setWindowTitle(QString::fromUtf8(app_text::kUntitled));
    else
        setWindowTitle(editor->GetLongTitle());
}

void CEditorPane::RefreshTitles(CScintillaMFCWnd* editor)
{
    UpdateTabLabel(editor);
    if (editor && editor == GetActiveEditor())
        UpdateTitle();
}

void CEditorPane::UpdateTabLabel(CScintillaMFCWnd* editor)
{
    const int index = m_tabs->indexOf(editor);
    if (index >= 0 && !editor->GetFileName().empty())
        m_tabs->setTabText(index, editor->GetShortTitle());
}

void CEditorPane::TellUnsavedChanges()
{
    bool unsaved = false;
    for (int i = 0; i < m_tabs->count() && !unsaved; ++i) {
        const CScintillaMFCWnd* editor = Editor(i);
        unsaved = editor && (editor->IsModifiedText() || SettingsUnsaved(editor->GetPath()));
    }
    if (unsaved == m_toldUnsaved)
        return;
    m_toldUnsaved = unsaved;
    emit unsavedChangesChanged(unsaved);
}

void CEditorPane::RemoveTab(int index, bool activateNeighbour)
{
    if (index < 0 || index >= m_tabs->count())
        return;
    if (activateNeighbour && m_tabs->count() > 1)
        m_tabs->setCurrentIndex(index == 0 ? 1 : index - 1);
    QWidget* page = m_tabs->widget(index);
    m_tabs->removeTab(index);
    if (page == m_lastActive)
        m_lastActive = nullptr;
    if (page == m_toldActive)
        m_toldActive = nullptr;
    delete page;
    TellUnsavedChanges();
}

void CEditorPane::OnTabChanged(int)
{
    CScintillaMFCWnd* now = GetActiveEditor();
    CScintillaMFCWnd* previous = m_lastActive;
    m_lastActive = now;
    UpdateTitle();
    if (now)
        now->RefreshStatusPanes();
    TellToolChainOfActive(true);
    emit activeEditorChanged(previous, now);
}

void CEditorPane::TellToolChainOfActive(bool always)
{
    // Only the idle pane's choice of program changes the simulator's and the panel's settings: a
    // program shown by a run (a called program, the file of an error) leaves the run's in place
    // until the run is over, and is taken then.
    CScintillaMFCWnd* now = GetActiveEditor();
    if (!now || now->GetPath().empty() || RunState() != kRunIdle || !ToolChain().m_OnEditFileActivate)
        return;
    if (!always && now == m_toldActive)
        return;
    m_toldActive = now;
    ToolChain().m_OnEditFileActivate(now->GetPath().c_str());
}
