// The application object: start-up, completion, close request and end of the program, and the
// host services as the main program answers them.
#include "app/zelvo_app.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/app_messages.h"
#include "app/app_startup.h"
#include "app/editor_pane.h"
#include "app/main_frame.h"
#include "app/program_editor.h"
#include "app/toolchain_module.h"
#include "include/CVirtualDriver.h"
#include "include/CVirtualPanel.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"
#include "widgets/gui_call.h"
#include "widgets/instance_manager.h"
#include "widgets/splash_window.h"

namespace fs = std::filesystem;

namespace {

CZelvoApp* s_app = nullptr;

constexpr const char* kCompany = "Velkora Applications";
constexpr int kSplashStyle = 0x2F;
constexpr QRgb kSplashTransparent = qRgb(255, 0, 255);

// Commands the host's panel keys and the start-up post.
namespace cmd {
constexpr int kManual = 33105;
constexpr int kContinuous = 33103;
constexpr int kBlock = 33104;
constexpr int kCncTest = 32934;
constexpr int kSimulation = 33101;
constexpr int kSimStart = 32901;
constexpr int kCncStart = 33001;
constexpr int kEmergencyStop = 33006;
constexpr int kStop = 33005;
constexpr int kTools = 32949;
constexpr int kInterrupt = 33004;
constexpr int kSave = 250;
constexpr int kOpen = 248;
constexpr int kParameters = 32975;
}  // namespace cmd

struct KeyCommand {
    int key;
    int command;
};
constexpr KeyCommand kModeKeys[] = {
    {1011, cmd::kManual}, {1012, cmd::kContinuous}, {1013, cmd::kContinuous},
    {1014, cmd::kBlock},  {1015, cmd::kCncTest},
};
constexpr KeyCommand kActionKeys[] = {
    {-1, cmd::kEmergencyStop}, {-1005, cmd::kStop}, {996, cmd::kTools}, {1004, cmd::kCncStart},
    {1005, cmd::kInterrupt},   {1023, cmd::kSave},  {1024, cmd::kOpen}, {1052, cmd::kParameters},
};

template <size_t N>
int CommandOf(const KeyCommand (&table)[N], int key)
{
    for (const KeyCommand& entry : table) {
        if (entry.key == key)
            return entry.command;
    }
    return 0;
}

// The start-up picture: a plate with the program's name; magenta corners are cut away.
QPixmap SplashPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(kSplashTransparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient gradient(0, 0, 0, 300);
    gradient.setColorAt(0, QColor(0x2B, 0x4C, 0x7E));
    gradient.setColorAt(1, QColor(0xD9, 0xE4, 0xF1));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(0, 0, 400, 300), 18, 18);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Sans Serif"), 36, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(0, 90, 400, 80), Qt::AlignCenter, QStringLiteral("Zelvo"));
    return QPixmap::fromImage(image);
}

QMessageBox::Icon BoxIcon(unsigned type)
{
    switch (type & platform::box::IconMask) {
    case platform::box::IconStop:
        return QMessageBox::Critical;
    case platform::box::IconQuestion:
        return QMessageBox::Question;
    case platform::box::IconWarning:
        return QMessageBox::Warning;
    case platform::box::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A message box on the user-interface thread; the answer as the platform's number.
int ShowBox(const platform::PromptRequest& request, QWidget* owner, const QString& appName)
{
    struct ButtonAnswer {
        QMessageBox::StandardButton button;
        int answer;
    };
    static constexpr ButtonAnswer kMap[] = {
        {QMessageBox::Ok, platform::answer::Ok},         {QMessageBox::Cancel, platform::answer::Cancel},
        {QMessageBox::Abort, platform::answer::Abort},   {QMessageBox::Retry, platform::answer::Retry},
        {QMessageBox::Ignore, platform::answer::Ignore}, {QMessageBox::Yes, platform::answer::Yes},
        {QMessageBox::No, platform::answer::No},
    };
    static const QMessageBox::StandardButtons kButtons[] = {
        QMessageBox::Ok,
        QMessageBox::Ok | QMessageBox::Cancel,
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes | QMessageBox::No,
        QMessageBox::Retry | QMessageBox::Cancel,
    };
    const unsigned buttons = request.type & platform::box::ButtonsMask;
    QMessageBox box(BoxIcon(request.type), request.caption.empty() ? appName : QString::fromStdString(request.caption),
                    QString::fromStdString(request.text),
                    buttons < std::size(kButtons) ? kButtons[buttons] : QMessageBox::Ok, owner);
    for (const ButtonAnswer& entry : kMap) {
        if (entry.answer == request.defaultAnswer)
            box.setDefaultButton(entry.button);
    }
    if (request.type & platform::box::TopMost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const auto clicked = QMessageBox::StandardButton(box.exec());
    for (const ButtonAnswer& entry : kMap) {
        if (entry.button == clicked)
            return entry.answer;
    }
    return request.defaultAnswer;  // closed without a button
}

}  // namespace

CZelvoApp::CZelvoApp()
{
    s_app = this;
}

CZelvoApp::~CZelvoApp()
{
    DestroyMainFrame();
    platform::SetPromptHandler({});
    platform::SetPumpHandler({});
    platform::SetUnattended(false);
    if (s_app == this)
        s_app = nullptr;
}

CZelvoApp* CZelvoApp::Instance()
{
    return s_app;
}

QSettings& CZelvoApp::Settings()
{
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(QString::fromUtf8(kCompany),
                                                 QString::fromStdString(m_title.empty() ? "Zelvo" : m_title));
    return *m_settings;
}

bool CZelvoApp::IsUnattended() const
{
    return platform::IsUnattended();
}

void CZelvoApp::SetUnattended(bool on)
{
    platform::SetUnattended(on);
}

bool CZelvoApp::GuiAcceptsCalls() const
{
    return !m_exiting.load();
}

void CZelvoApp::SetSystemFolder(const std::string& folder)
{
    m_systemFolder = folder;
    m_libraryPath = (fs::path(folder) / "Lib").string();
    m_toolsFolder = (fs::path(folder) / "Tools").string();
}

void CZelvoApp::SetFileTableNames()
{
    SetReservedName(kFileIndexUnknown, app_text::Text(app_text::kUnknownFile));
    SetReservedName(kFileIndexEnd, kReservedFileNames[1]);
    SetReservedName(kFileIndexStop, kReservedFileNames[2]);
    SetReservedName(kFileIndexExec, app_text::Text(app_text::kExecName));
}

// ---- prompts and the message pump ----

void CZelvoApp::InstallHandlers()
{
    platform::SetPromptHandler([this](const platform::PromptRequest& request) -> int {
        if (IsUnattended()) {
            std::string line = "Zelvo prompt: " + request.text + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            return request.defaultAnswer;
        }
        auto answer = std::make_shared<int>(request.defaultAnswer);
        const QString appName = QString::fromStdString(m_title);
        gui_call::Send(
            qApp, [this, request, answer, appName] { *answer = ShowBox(request, m_mainFrame.load(), appName); },
            [this] { return !GuiAcceptsCalls(); });
        return *answer;
    });
    platform::SetPumpHandler([](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

// ---- start-up ----

bool CZelvoApp::CheckSingleInstance()
{
    m_instances = std::make_unique<COXInstanceManager>(QStringLiteral("Zelvo"));
    if (!m_instances->CheckMaxInstances(false)) {
        QObject::connect(m_instances.get(), &COXInstanceManager::openFileRequested, m_instances.get(),
                         [this](const QString& path) { OpenDocumentFile(path.toStdString()); });
        return true;
    }
    if (!m_cmdLine.fileName.empty()) {
        std::error_code error;
        const fs::path file = fs::absolute(m_cmdLine.fileName, error);
        m_instances->SendOpenFile(QString::fromStdString(file.string()));
    }
    platform::Prompt(app_text::Text(app_text::kAlreadyRunning), "Zelvo", platform::box::Ok, platform::answer::Ok);
    m_instances->CheckMaxInstances(true);
    return false;
}

bool CZelvoApp::InitInstance(const std::vector<std::string>& arguments)
{
    m_cmdLine.Parse(arguments);
    for (const std::string& flag : m_cmdLine.unknownFlags)
        std::fprintf(stderr, "Zelvo: unknown switch %s (neither a switch nor a program file)\n", flag.c_str());
    SetUnattended((m_cmdLine.test && m_cmdLine.exit) || QGuiApplication::platformName() == "offscreen");
    InstallHandlers();

    std::error_code error;
    const fs::path programFolder = platform::ProgramFolder();
    SetSystemFolder(startup::FindSystemFolder(fs::current_path(error), programFolder).string());
    startup::SetupEnvironment(m_systemFolder, programFolder);

    if (!CheckSingleInstance())
        return false;

    SetIniPath(startup::FindProgramIni([](const std::string& name) { return SearchFile(name); }));

    if (const auto block = platform::ReadVersionBlock("/proc/self/exe")) {
        if (const auto version = block->Value("ProductVersion"))
            m_productVersion = std::string(*version);
    }
    m_settingsSection = startup::SettingsSection(m_productVersion);

    ToolChain().Load(this, m_productVersion, GetIniPath());

    m_title = startup::Title(ToolChain().DriverCaption(), GetIniPath());
    QCoreApplication::setOrganizationName(QString::fromUtf8(kCompany));
    QCoreApplication::setApplicationName(QString::fromStdString(m_title));
    m_settings.reset();

    if (m_cmdLine.help) {
        platform::Prompt(CCmdLine::kUsage, "Zelvo", platform::box::Ok | platform::box::IconInformation,
                         platform::answer::Ok);
    }
    m_debug.store(m_cmdLine.debug);
    m_verbose.store(m_cmdLine.verbose);
    if (!m_cmdLine.debug)
        ShowSplash();

    m_initFormat = app_text::Text(app_text::kInitFormat);
    if (GetIniInt("Communication", "Debug", 0) != 0)
        m_debug.store(true);
    QSettings& settings = Settings();
    m_createBackup = settings.value(QStringLiteral("Editor/CreateBackup"), int(m_createBackup)).toInt() != 0;
    m_saveBeforeRun = settings.value(QStringLiteral("Editor/SaveBeforeRun"), int(m_saveBeforeRun)).toInt() != 0;
    m_applicationLook =
        settings.value(QString::fromStdString(m_settingsSection) + "/ApplicationLook", frame_cmd::kDefaultLook).toInt();

    CMainFrame* frame = CreateMainFrame();
    if (!frame)
        return false;
    frame->restoreState(settings.value(QString::fromStdString(m_settingsSection) + "/MainFrame/State").toByteArray());
    frame->setWindowTitle(QString::fromStdString(m_title));
    frame->setAcceptDrops(true);
    frame->showMaximized();

    QMetaObject::invokeMethod(
        frame, [frame] { frame->OnPostInit(); }, Qt::QueuedConnection);
    SetFileTableNames();
    return true;
}

CMainFrame* CZelvoApp::CreateMainFrame()
{
    auto* frame = new CMainFrame(*this);
    m_mainFrame.store(frame);
    if (!frame->Create()) {
        DestroyMainFrame();
        return nullptr;
    }
    QObject::connect(frame->EditorPane(), &CEditorPane::activeEditorChanged, frame, [this] { ExecFileName(); });
    ExecFileName();
    return frame;
}

void CZelvoApp::DestroyMainFrame()
{
    CMainFrame* frame = m_mainFrame.exchange(nullptr);
    delete frame;
}

void CZelvoApp::ShowSplash()
{
    auto* splash = new CSplashScreenEx;
    splash->Create(nullptr, QString(), 0, kSplashStyle);
    splash->SetBitmap(SplashPicture(), qRed(kSplashTransparent), qGreen(kSplashTransparent), qBlue(kSplashTransparent));
    if (ToolChain().m_GetDriverLogo) {
        if (const DriverLogo* logo = ToolChain().m_GetDriverLogo(); logo && logo->data) {
            QPixmap picture;
            if (picture.loadFromData(logo->data, logo->size))
                splash->SetLogo(picture);
        }
    }
    splash->SetTextRect(QRect(QPoint(16, 268), QPoint(384 - 1, 284 - 1)));
    splash->SetTextFont(QStringLiteral("Arial"), 100, 0);
    splash->SetTextAttribute(Qt::black);
    splash->SetTextFormat(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    splash->Show();
    m_splash = splash;
}

void CZelvoApp::CloseSplash()
{
    if (m_splash)
        m_splash->Hide();
    m_splash = nullptr;
}

int CZelvoApp::CompleteStartup()
{
    CMainFrame* frame = MainFrame();
    CToolChainDllModule& chain = ToolChain();
    const QRect work = frame->GetWorkArea();
    ScreenRect upper{work.left(), work.top(), work.right() + 1, work.top() + work.height() * 7 / 10};
    const std::string ini = GetIniPath();
    if (chain.m_LoadToolChain)
        chain.m_LoadToolChain(this, m_productVersion.c_str(), ini.c_str());
    if (chain.m_LoadAllPanels)
        chain.m_LoadAllPanels(qApp);
    if (chain.m_OpenAllPanels)
        chain.m_OpenAllPanels(reinterpret_cast<intptr_t>(&upper), 1, static_cast<QMainWindow*>(frame));

    Trace(nullptr, 3, "%s", app_text::Text(app_text::kOpeningPrograms));
    frame->EditorPane()->RestoreOpenFiles(Settings(), m_cmdLine.fileName,
                                          [](const std::string& name) { return SearchFile(name); });
    // A program named on the command line that is not there is an error, never a run of whatever
    // else the last session left open.
    const bool programMissing = !m_cmdLine.fileName.empty() && SearchFile(m_cmdLine.fileName).empty();
    frame->PostCommand(cmd::kContinuous);
    m_ready.store(true);
    CloseSplash();
    Message(nullptr, 0, "%s", "");

    if (programMissing) {
        CloseSplash();
        MessageBox(nullptr, 0, platform::box::Ok | platform::box::IconStop, app_text::kProgramNotFound,
                   m_cmdLine.fileName.c_str());
        if (m_cmdLine.test) {
            SetExitCode(1);
            return 0;  // no run: the unattended start ends at once with the error
        }
    }
    if (m_cmdLine.test)
        m_testRunPending.store(true);
    if (m_cmdLine.sim)
        frame->PostCommand(cmd::kSimulation);
    if (m_cmdLine.test)
        QMetaObject::invokeMethod(
            frame, [this] { StartTestRun(); }, Qt::QueuedConnection);
    return 0;
}

void CZelvoApp::StartTestRun()
{
    CMainFrame* frame = MainFrame();
    const int command = m_cmdLine.sim ? cmd::kSimStart : cmd::kCncStart;
    // Without a run control that takes the command there is no run to wait for.
    if (!frame || !frame->OnCommand(command))
        m_testRunPending.store(false);
}

void CZelvoApp::CloseWhenTestDone()
{
    CMainFrame* frame = MainFrame();
    if (!m_cmdLine.test || m_closeRequested || !frame || !m_ready.load() || m_testRunPending.load() ||
        ToolChain().IsBusy())
        return;
    m_closeRequested = true;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->close(); }, Qt::QueuedConnection);
}

void CZelvoApp::OnIdle()
{
    CMainFrame* frame = MainFrame();
    if (frame && frame->IsReady())
        frame->EditorPane()->OnIdleUpdate();
    CloseWhenTestDone();
}

void CZelvoApp::OpenDocumentFile(const std::string& path)
{
    CMainFrame* frame = MainFrame();
    std::error_code error;
    if (!m_ready.load() || !frame || !fs::is_regular_file(path, error))
        return;
    if (IsDebugMode())
        DebugOutput("Shell open: " + path);
    frame->EditorPane()->OpenFile(path);
    frame->raise();
    frame->activateWindow();
}

// ---- close and end ----

bool CZelvoApp::SaveAllModified()
{
    if (m_closing.load())
        return true;
    m_closing.store(true);
    CToolChainDllModule& chain = ToolChain();
    if (CMainFrame* frame = MainFrame()) {
        if (chain.IsBusy() && !m_endRequested) {
            ShowResourceMessage(0, platform::box::IconWarning, app_text::kStopBeforeExit,
                                chain.DriverCaption().c_str());
            m_closing.store(false);
            return false;
        }
        m_ready.store(false);
        // At an end on a termination signal nobody may be there to answer: the modified programs
        // are kept beside their files instead, and asked about only when that fails.
        const bool kept = m_endRequested &&
                          frame->EditorPane()->KeepUnsavedCopies(
                              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString());
        if (!kept && !frame->QuerySaveAll()) {
            m_closing.store(false);
            m_ready.store(true);
            return false;
        }
    }
    if (chain.m_BreakHelp)
        chain.m_BreakHelp();
    if (chain.m_FreeCompilers)
        chain.m_FreeCompilers();
    m_ready.store(false);
    return true;
}

void CZelvoApp::RequestEnd()
{
    CMainFrame* frame = MainFrame();
    if (!frame || m_endRequested)
        return;
    m_endRequested = true;
    // A close the user refused (a modified program not to be lost) leaves the next request free.
    const auto closeFrame = [this, frame] {
        frame->close();
        m_endRequested = IsClosing();
    };
    if (!ToolChain().IsBusy()) {
        closeFrame();
        return;
    }
    // A question the run waits on (a break inside a block, a failed move) would hold it past the
    // stop: it gets the answer its window's close gives, which ends the run.
    const auto answerRunQuestion = [] {
        if (auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            question->reject();
    };
    frame->StopRun();
    answerRunQuestion();
    // The run ends on its own thread; the frame closes once it has, or when the wait is over (the
    // tool chain then stops and joins it as it is freed).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    auto* poll = new QTimer(frame);
    QObject::connect(poll, &QTimer::timeout, frame, [this, poll, deadline, closeFrame, answerRunQuestion] {
        const bool busy = ToolChain().IsBusy();
        if (busy && std::chrono::steady_clock::now() < deadline) {
            answerRunQuestion();  // one the stop itself raised
            return;
        }
        if (busy)
            std::fprintf(stderr, "Zelvo: the run did not stop within %d ms; it ends as the tool chain is unloaded\n",
                         kEndWaitMs);
        poll->stop();
        poll->deleteLater();
        closeFrame();
    });
    poll->start(50);
}

void CZelvoApp::StoreEditorFlags()
{
    QSettings& settings = Settings();
    settings.setValue(QStringLiteral("Editor/CreateBackup"), int(m_createBackup));
    settings.setValue(QStringLiteral("Editor/SaveBeforeRun"), int(m_saveBeforeRun));
    settings.sync();
}

int CZelvoApp::ExitInstance()
{
    if (!m_title.empty())  // a start-up that ended early opened no settings
        StoreEditorFlags();
    // From here on no thread waits for the user-interface thread: it is about to join them.
    BeginExit();
    CToolChainDllModule& chain = ToolChain();
    if (chain.m_FinishDriver)
        chain.m_FinishDriver();
    if (chain.m_FreeAll)
        chain.m_FreeAll();
    DestroyMainFrame();
    chain.Free();
    m_instances.reset();
    return m_exitCode;
}

// ---- host services ----

int CZelvoApp::SetProgress(int percent)
{
    if (CMainFrame* frame = MainFrame())
        frame->SetProgress(std::clamp(percent, 0, 100));
    return 0;
}

std::string CZelvoApp::ExecFileName()
{
    // The work mode belongs to the editor pane, which only the interface thread reads: that thread
    // builds the name (at every call there and whenever the active program changes) and every other
    // thread takes the name it built last, so a run names the exec file as the interface does.
    CMainFrame* frame = MainFrame();
    if (frame && !gui_call::OnThreadOf(frame))
        return CBaseScriptApp::IndexToFile(kFileIndexExec);
    const std::string mode = frame ? frame->EditorPane()->GetWorkModeName() : ToolChain().DefaultExt();
    std::string name = std::string(app_text::Text(app_text::kExecName)) + "." + mode;
    SetReservedName(kFileIndexExec, name);
    return name;
}

int CZelvoApp::FileToIndex(std::string_view path)
{
    ExecFileName();
    return CBaseScriptApp::FileToIndex(path);
}

std::string CZelvoApp::IndexToFile(int index)
{
    if (index == kFileIndexExec)
        return ExecFileName();
    return CBaseScriptApp::IndexToFile(index);
}

std::string CZelvoApp::GetLibraryPath()
{
    return m_libraryPath;
}

std::string CZelvoApp::GetToolsFolder()
{
    return m_toolsFolder;
}

std::string CZelvoApp::GetSystemFolder()
{
    return m_systemFolder;
}

std::unique_ptr<char[]> CZelvoApp::GetFileText(std::string_view path, int* length, int* lineCount)
{
    if (const auto open = m_editorTexts.Find(path)) {
        if (length)
            *length = open->bytes.empty() ? 0 : int(open->bytes.size()) + 1;
        if (lineCount)
            *lineCount = open->bytes.empty() ? 0 : open->lineCount;
        if (open->bytes.empty())
            return nullptr;
        auto copy = std::make_unique<char[]>(open->bytes.size() + 1);
        std::memcpy(copy.get(), open->bytes.data(), open->bytes.size());
        copy[open->bytes.size()] = '\0';
        return copy;
    }
    return CBaseScriptApp::GetFileText(path, length, lineCount);
}

std::unique_ptr<char[]> CZelvoApp::GetFileLine(std::string_view path, int line, int* length)
{
    const auto open = m_editorTexts.Find(path);
    if (!open)
        return CBaseScriptApp::GetFileLine(path, line, length);
    if (length)
        *length = 0;
    // Line n (from 1); CR LF and LF CR end a line once.
    const std::string& text = open->bytes;
    size_t at = 0;
    for (int n = 1; n < line && at < text.size(); ++n) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
        if (at < text.size()) {
            const char first = text[at++];
            if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != first)
                ++at;
        }
        if (at >= text.size() && n + 1 < line)
            return nullptr;
    }
    if (line < 1 || at > text.size())
        return nullptr;
    size_t end = at;
    while (end < text.size() && end - at < 2047) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if (byte != '\t' && byte < 32)
            break;
        ++end;
    }
    const size_t count = end - at;
    if (length)
        *length = int(count);
    if (count == 0)
        return nullptr;
    auto copy = std::make_unique<char[]>(count + 1);
    std::memcpy(copy.get(), text.data() + at, count);
    copy[count] = '\0';
    return copy;
}

uint64_t CZelvoApp::GetFileTime(int index)
{
    if (index < 1 || !MainFrame())
        return 0;
    const auto open = m_editorTexts.Find(CBaseScriptApp::IndexToFile(index));
    return open ? open->timeSec : 0;
}

int CZelvoApp::ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere,
                           const double* params, int paramCount)
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return CBaseScriptApp::ReportState(line, fileIndex, text, noBreakpoint, stopHere, params, paramCount);
    return frame->EditorPane()->ReportState(line, fileIndex, text, noBreakpoint, stopHere, params, paramCount);
}

void CZelvoApp::ReportBlock(int line, int fileIndex, const char* text)
{
    if (CMainFrame* frame = MainFrame())
        frame->EditorPane()->ReportBlock(line, fileIndex, text);
}

bool CZelvoApp::IsBreakpoint(int line, int fileIndex)
{
    CMainFrame* frame = MainFrame();
    return frame && frame->EditorPane()->IsBreakpoint(line, fileIndex);
}

void CZelvoApp::ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD*)
{
    if (CMainFrame* frame = MainFrame())
        frame->EditorPane()->ReportError(line, fileIndex, text);
    else
        CBaseScriptApp::ReportError(line, fileIndex, text, nullptr);
}

void CZelvoApp::EndOfRun()
{
    if (CMainFrame* frame = MainFrame())
        frame->EditorPane()->EndOfRun();
}

bool CZelvoApp::IsStepping()
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return false;
    const int state = frame->EditorPane()->RunState();
    return state == 2 || state == 3 || state == 7;
}

bool CZelvoApp::IsManualMode()
{
    CMainFrame* frame = MainFrame();
    return frame && frame->EditorPane()->WorkMode() == CEditorPane::kWorkModeManual;
}

void CZelvoApp::PanelModeKey(int key)
{
    CMainFrame* frame = MainFrame();
    if (const int command = CommandOf(kModeKeys, key); frame && command)
        frame->PostCommand(command);
}

void CZelvoApp::PanelActionKey(int key)
{
    CMainFrame* frame = MainFrame();
    const int command = CommandOf(kActionKeys, key);
    if (!frame || !command)
        return;
    // The emergency stop is sent: the caller goes on only once the stop has been issued.
    if (command == cmd::kEmergencyStop)
        frame->SendCommand(command);
    else
        frame->PostCommand(command);
}

void CZelvoApp::OutputTrace(const MESSAGE_RECORD*, int flags, std::string_view text)
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;  // before the frame exists a trace goes nowhere
    const QString line = QString::fromUtf8(text.data(), qsizetype(text.size()));
    frame->OutputMessage(0, line);
    if (m_splash) {
        const QString splashText =
            QString::fromStdString(host_text::Format(m_initFormat.c_str(), std::string(text).c_str()));
        QPointer<CSplashScreenEx> splash = m_splash;
        gui_call::Post(frame, [splash, splashText] {
            if (splash)
                splash->SetText(splashText);
        });
    }
    // Traces are the debug channel: stderr carries them only in debug mode, errors always.
    if (IsDebugMode())
        DebugOutput(text);
    frame->OutputTrace(flags, line);
}

int CZelvoApp::OutputMessage(const MESSAGE_RECORD*, int flags, std::string_view text)
{
    CMainFrame* frame = MainFrame();
    if (!frame || flags == kMsgProgressFlags)
        return 0;
    frame->OutputMessage(0, QString::fromUtf8(text.data(), qsizetype(text.size())));
    return 0;
}

// ---- services to the windows ----

void CZelvoApp::RequestToolTip(const std::string& word, int value)
{
    if (CMainFrame* frame = MainFrame())
        frame->RequestToolTip(word, value, frame->EditorPane()->GetWorkModeName());
}

void CZelvoApp::RequestHtmlHelp(const std::string& path, std::string text, int line, int position)
{
    if (CMainFrame* frame = MainFrame())
        frame->RequestHelp(FileToIndex(path), std::move(text), line, position, frame->EditorPane()->GetWorkModeName());
}

void CZelvoApp::ShowEditorToolTip(const QString& text)
{
    if (CMainFrame* frame = MainFrame()) {
        if (CScintillaMFCWnd* editor = frame->EditorPane()->GetActiveEditor())
            editor->ShowToolTip(text);
    }
}

void CZelvoApp::SetHelpTracking(bool on)
{
    m_helpTracking.store(on);
    if (CMainFrame* frame = MainFrame())
        frame->EditorPane()->SetHelpTracking(on);
}

void CZelvoApp::ReadIniParameters(double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string key = host_text::Format("P%02i", i);
        values[i] = host_text::TextToDouble(GetIniString("CNC", key, "0").substr(0, 256));
    }
    if (CMainFrame* frame = MainFrame())
        frame->SetParameterValues(values, count);
}

void CZelvoApp::OutputResourceMessage(int flags, int stringId, ...)
{
    va_list args;
    va_start(args, stringId);
    const std::string text = host_text::VFormat(app_text::Text(stringId), args);
    va_end(args);
    OutputMessage(nullptr, flags, text);
}

int CZelvoApp::ShowResourceMessage(int flags, unsigned boxType, int stringId, ...)
{
    va_list args;
    va_start(args, stringId);
    std::string text = host_text::VFormat(app_text::Text(stringId), args);
    va_end(args);
    if (flags & kMsgTimeStamp) {
        flags &= ~kMsgTimeStamp;
        text += std::string("\n") + std::strerror(errno);
    }
    OutputTrace(nullptr, flags, text);
    return platform::Prompt(text, m_title, boxType | platform::box::TopMost, platform::answer::Ok);
}
