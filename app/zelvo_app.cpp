// The application object: start-up, completion, close request and end of the program, and the
// host services as the main program answers them.
#include "app/zelvo_app.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include "app/app_messages.h"
#include "app/app_startup.h"
#include "app/editor_pane.h"
#include "app/kept_copies.h"
#include "app/main_frame.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/toolchain_module.h"
#include "include/CVirtualDriver.h"
#include "include/CVirtualPanel.h"
#include "platform/file_descriptor.h"
#include "platform/file_write.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"
#include "widgets/gui_call.h"
#include "widgets/instance_manager.h"
#include "widgets/splash_window.h"

namespace fs = std::filesystem;

namespace {

CZelvoApp* s_app = nullptr;

// Set while a message box's text is traced: the box's prompt, not the trace, carries it to stderr
// when nobody is there to see the box.
thread_local bool t_boxTrace = false;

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

// The prompt handler's message boxes now open (user-interface thread only), each with how it
// ends when the program ends under it: a question of the interface's own closes unanswered (Cancel,
// else No: a save question so leaves the programs for the copies to keep), one of a run (asked
// from its thread) gets its default, as in an unattended run.
struct OpenBox {
    QPointer<QMessageBox> box;
    bool askedByRun;
};
std::vector<OpenBox> s_openBoxes;

// A message box on the user-interface thread; the answer as the platform's number.
int ShowBox(const platform::PromptRequest& request, QWidget* owner, const QString& appName, bool askedByRun)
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
    s_openBoxes.push_back({&box, askedByRun});
    const auto clicked = QMessageBox::StandardButton(box.exec());
    std::erase_if(s_openBoxes, [&box](const OpenBox& open) { return open.box == &box; });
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

namespace {

// Tries a new file of size bytes in folder without giving it a name (O_TMPFILE), so that nothing is
// left behind, whatever ends the process, and no file already in the folder is in the way: 0, the
// cause, or -1 where the file system makes no unnamed file.
int TryUnnamedFile(const fs::path& folder, std::uintmax_t size)
{
    platform::FileDescriptor made(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!made)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : errno;
    const std::string block(64 * 1024, '\n');
    for (std::uintmax_t left = size; left > 0;) {
        const ssize_t wrote = ::write(made.get(), block.data(), size_t(std::min<std::uintmax_t>(left, block.size())));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : ENOSPC;
        left -= std::uintmax_t(wrote);
    }
    if (::fsync(made.get()) != 0)
        return errno;
    return made.Close();
}

// Why the settings file cannot be written: settings are written as a new file beside the old one,
// renamed over it, so a new file of their size and room to grow is tried there (and dropped),
// giving the system's cause (a folder that takes no new file, a full disk, a size limit).
std::string SettingsWriteCause(const fs::path& file)
{
    std::error_code error;
    const fs::path folder = file.parent_path();
    fs::create_directories(folder, error);
    if (error)
        return error.message();
    if (fs::exists(fs::symlink_status(file, error)) && ::access(file.c_str(), W_OK) != 0)
        return platform::WriteErrorText(file, std::error_code(errno, std::generic_category()));
    std::uintmax_t size = fs::file_size(file, error);
    if (error)
        size = 0;
    constexpr std::uintmax_t kRoomToGrow = 64 * 1024;
    const int cause = TryUnnamedFile(folder, size + kRoomToGrow);
    if (cause == 0)
        return "zápis se nezdařil";
    if (cause > 0) {
        error = platform::NewFileError(cause);
    } else {
        // A file system without unnamed files: a named probe could be left behind (a process killed
        // before it is removed, a folder that takes new names but lets none go), so the folder's
        // permissions, its free space and the file size limit are asked instead.
        struct statvfs room {};
        struct rlimit limit {};
        const std::uintmax_t needed = size + kRoomToGrow;
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            error = platform::NewFileError(errno);
        else if (::statvfs(folder.c_str(), &room) == 0 && std::uintmax_t(room.f_bavail) * room.f_frsize < needed)
            error = std::make_error_code(std::errc::no_space_on_device);
        else if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed)
            error = std::make_error_code(std::errc::file_too_large);
        else
            return "zápis se nezdařil";
    }
    return platform::WriteErrorText(file, error);
}

// Whether the settings file may be written as far as permissions and flags go (the file itself, and
// its folder for the new file renamed over it).
bool SettingsFileWritable(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)
        return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 || errno == ENOENT;
}

}  // namespace

bool CZelvoApp::SyncSettings()
{
    QSettings& settings = Settings();
    settings.sync();
    const std::string file = QFile::encodeName(settings.fileName()).toStdString();
    // The status stays at the first problem met: the changes since are not known to be written. A
    // flaw met as the file was read is such a first problem, kept through the writes that follow,
    // which succeed (rewriting the file whole) or fail unseen: such a file is judged by whether it
    // may be written.
    QSettings::Status status = settings.status();
    if (status == QSettings::FormatError)
        status = SettingsFileWritable(file) ? QSettings::NoError : QSettings::AccessError;
    if (status == QSettings::NoError)
        return true;
    if (!m_settingsFailureTold) {
        m_settingsFailureTold = true;
        const std::string cause = SettingsWriteCause(file);
        platform::Prompt(host_text::Format(app_text::kSettingsNotSaved, file.c_str(), cause.c_str()), Title(),
                         platform::box::Ok | platform::box::IconWarning, platform::answer::Ok);
    }
    return false;
}

void SyncSettingsFile(QSettings& settings)
{
    if (CZelvoApp* app = CZelvoApp::Instance(); app && &app->Settings() == &settings)
        app->SyncSettings();
    else
        settings.sync();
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
            const std::string lines = platform::PrefixedLines("Zelvo prompt: ", request.text);
            std::fwrite(lines.data(), 1, lines.size(), stderr);
            return request.defaultAnswer;
        }
        auto answer = std::make_shared<int>(request.defaultAnswer);
        const QString appName = QString::fromStdString(m_title);
        const bool askedByRun = !gui_call::OnThreadOf(qApp);
        gui_call::Send(
            qApp,
            [this, request, answer, appName, askedByRun] {
                *answer = ShowBox(request, m_mainFrame.load(), appName, askedByRun);
            },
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
    const uint32_t running = m_instances->FirstOtherInstance();
    std::string handed;
    // A /test start wants its own run, which the running program would not make: it hands nothing
    // over and fails.
    if (!m_cmdLine.fileName.empty() && !m_cmdLine.test) {
        std::error_code error;
        const fs::path file = fs::absolute(m_cmdLine.fileName, error);
        if (m_instances->SendOpenFile(QString::fromStdString(file.string())))
            handed = file.string();
    }
    platform::Prompt(app_text::AlreadyRunningText(running, handed, m_cmdLine.test), "Zelvo", platform::box::Ok,
                     platform::answer::Ok);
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
    // A run asked for without saying of which program runs nothing, rather than a guess.
    if (m_cmdLine.test) {
        if (const std::string refusal = startup::TestStartRefusal(m_cmdLine.fileName, m_cmdLine.otherFiles);
            !refusal.empty()) {
            platform::Prompt(refusal, "Zelvo", platform::box::Ok | platform::box::IconStop, platform::answer::Ok);
            SetExitCode(kExitUsage);
            return false;
        }
    }

    std::error_code error;
    const fs::path programFolder = platform::ProgramFolder();
    SetSystemFolder(startup::FindSystemFolder(fs::current_path(error), programFolder).string());
    startup::SetupEnvironment(m_systemFolder, programFolder);

    if (!CheckSingleInstance()) {
        // A run asked for and not made is a failure to whoever started it.
        if (m_cmdLine.test)
            SetExitCode(kExitOtherInstance);
        return false;
    }

    const startup::ProgramIni ini = startup::FindProgramIni(SearchFolders());
    SetIniPath(ini.path);
    m_iniElsewhere = ini.elsewhere;
    // Its plug-ins are loaded in place of the program's own: whoever starts the program is told.
    if (m_iniElsewhere) {
        const std::string notice = host_text::Format(app_text::kIniElsewhere, ini.path.c_str(), programFolder.c_str());
        std::fprintf(stderr, "Zelvo: %s\n", notice.c_str());
    }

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
    // A file written in place whose folder takes no new file keeps its earlier content meanwhile
    // in the data folder, where the next start finds what an end left.
    platform::SetSpareFolder(kept_copies::DataFolder());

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
    // A program named on the command line that is not there (or is no file, or for a run is empty)
    // is an error, never a run of whatever else the last session left open; so is one that could not
    // be read (its editor told why).
    const std::string named = m_cmdLine.fileName.empty() ? std::string() : SearchFile(m_cmdLine.fileName);
    const std::string programProblem =
        m_cmdLine.fileName.empty() ? std::string()
                                   : startup::NamedProgramProblem(m_cmdLine.fileName, named, m_cmdLine.test);
    const bool programUnread = programProblem.empty() && !named.empty() && !frame->EditorPane()->FindEditor(named);
    frame->PostCommand(cmd::kContinuous);
    m_ready.store(true);
    CloseSplash();
    Message(nullptr, 0, "%s", "");
    QMetaObject::invokeMethod(
        frame, [this] { kept_copies::Offer(*this); }, Qt::QueuedConnection);

    if (!programProblem.empty()) {
        CloseSplash();
        MessageBox(nullptr, 0, platform::box::Ok | platform::box::IconStop, "%s", programProblem.c_str());
    }
    if ((!programProblem.empty() || programUnread) && m_cmdLine.test) {
        SetExitCode(1);
        return 0;  // no run: the unattended start ends at once with the error
    }
    if (m_cmdLine.test)
        m_testRunPending.store(true);
    if (m_cmdLine.sim)
        frame->PostCommand(cmd::kSimulation);
    if (m_cmdLine.test)
        QMetaObject::invokeMethod(
            frame, [this] { StartTestRun(); }, Qt::QueuedConnection);
    if (m_iniElsewhere) {
        // Shown once the work modes chosen above have laid out the frame (they hide the pane).
        const QString notice = QString::fromStdString(
            host_text::Format(app_text::kIniElsewhere, ini.c_str(), platform::ProgramFolder().c_str()));
        QMetaObject::invokeMethod(
            frame, [frame, notice] { frame->OutputTrace(kMsgShowPane | COutputBar::kError, notice); },
            Qt::QueuedConnection);
    }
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
    // A signal's end closes the frame itself, and the run it cut short has no result to give.
    if (!m_cmdLine.test || m_closeRequested || m_endRequested || !frame || !m_ready.load() ||
        m_testRunPending.load() || ToolChain().IsBusy())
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
        // are kept in copies instead. A signal that comes while the save question is open ends
        // the question unanswered, and the copies are kept all the same.
        const bool answered = m_endRequested || frame->QuerySaveAll();
        if (m_endRequested) {
            kept_copies::KeepModifiedPrograms(*frame->EditorPane(), Settings());
        } else if (!answered) {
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

void CZelvoApp::EndOpenQuestions()
{
    // done(-1) is no button: the box answers its question's default.
    for (const OpenBox& open : s_openBoxes) {
        if (!open.box)
            continue;
        int result = -1;
        if (!open.askedByRun && open.box->button(QMessageBox::Cancel))
            result = QMessageBox::Cancel;
        else if (!open.askedByRun && open.box->button(QMessageBox::No))
            result = QMessageBox::No;
        open.box->done(result);
    }
}

void CZelvoApp::RequestEnd(int signal)
{
    CMainFrame* frame = MainFrame();
    if (!frame || m_endRequested)
        return;  // an end under way goes on to the end by itself
    m_endRequested = true;
    m_endSignal = signal;
    if (m_cmdLine.test && !m_closeRequested && signal != 0)
        std::fprintf(stderr, "Zelvo: the run was interrupted by SIG%s; it did not end by itself\n",
                     sigabbrev_np(signal));
    // The run is stopped before the process turns unattended: a stop it reaches meanwhile (a tool
    // change, M0, a block stop) would otherwise be answered as Start and the machine go on.
    if (ToolChain().IsBusy())
        frame->StopRun();
    // Nobody is there to answer from here on: every question gets the answer an unattended run
    // gives it, and a question open now closes (the run's own through the prompt seam; a dialog
    // the user opened stays until the program ends).
    SetUnattended(true);
    EndOpenQuestions();
    // The run ends on its own thread; the frame closes once it has, or when the wait is over (the
    // tool chain then stops and joins it as it is freed). The close is made from the event loop,
    // once the questions closed above have returned to their askers, and is made again while a
    // close under way at the same time (the user's, on a question) refuses it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    auto* poll = new QTimer(frame);
    QObject::connect(poll, &QTimer::timeout, frame, [poll, deadline, frame, waited = false]() mutable {
        const bool busy = ToolChain().IsBusy();
        if (busy && std::chrono::steady_clock::now() < deadline)
            return;
        if (busy && !waited)
            std::fprintf(stderr, "Zelvo: the run did not stop within %d ms; it ends as the tool chain is unloaded\n",
                         kEndWaitMs);
        waited = true;
        if (frame->close()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(kEndPollMs);
}

void CZelvoApp::StoreEditorFlags()
{
    QSettings& settings = Settings();
    settings.setValue(QStringLiteral("Editor/CreateBackup"), int(m_createBackup));
    settings.setValue(QStringLiteral("Editor/SaveBeforeRun"), int(m_saveBeforeRun));
    SyncSettings();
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
    if (!m_title.empty())
        SyncSettings();
    m_instances.reset();
    // A /test run ended by a signal has no result to give.
    if (m_endSignal != 0 && m_cmdLine.test && !m_closeRequested)
        return 128 + m_endSignal;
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

void CZelvoApp::WriteStderrLines(std::string_view text)
{
    // Every line says it is the program's: a warning that names no file, or a trace, among the
    // command-line tools' lines.
    if (const std::string lines = platform::PrefixedLines("Zelvo: ", text); !lines.empty())
        DebugOutput(lines);
}

void CZelvoApp::OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text)
{
    CMainFrame* frame = MainFrame();
    if (!frame) {
        // Before the frame exists a trace goes nowhere, but a warning of that time (the tool chain
        // naming an INI file it cannot read, and why) is all an unattended start has to explain
        // the errors that follow from it: stderr gets it.
        if (IsUnattended() && (flags & kMsgKindMask) == kMsgKindError && !t_boxTrace)
            WriteStderrLines(text);
        return;
    }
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
    // Traces are the debug channel: stderr carries them in debug mode. Unattended, nobody reads the
    // pane: the warnings (the error kind) go to stderr too, as the command-line tools write them.
    if (IsDebugMode() || (IsUnattended() && (flags & kMsgKindMask) == kMsgKindError && !t_boxTrace))
        WriteStderrLines(text);
    // A run line that names a place of the program, or asks to be seen, other than an error's box
    // text, is a warning of the program: its compile's or its run's.
    const bool warning = (flags & kMsgKindMask) == kMsgKindError && !t_boxTrace && record != nullptr &&
                         (record->fileIndex != kFileIndexUnknown || (flags & kMsgShowPane) != 0);
    if (warning)
        frame->OutputWarning(flags, line);
    else
        frame->OutputTrace(flags, line);
}

int CZelvoApp::MessageBox(const MESSAGE_RECORD* record, int flags, unsigned boxType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = host_text::VFormat(format, args);
    va_end(args);
    const bool outer = std::exchange(t_boxTrace, true);
    const int answer = CBaseScriptApp::MessageBox(record, flags, boxType, "%s", text.c_str());
    t_boxTrace = outer;
    return answer;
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

std::string CZelvoApp::DriverFile()
{
    return startup::DriverFileOf(GetIniString("CNC", "Driver", ""));
}

bool CZelvoApp::DriverIsEmulator()
{
    return startup::IsDriverEmulator(DriverFile());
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
    const bool outer = std::exchange(t_boxTrace, true);
    OutputTrace(nullptr, flags, text);
    t_boxTrace = outer;
    return platform::Prompt(text, m_title, boxType | platform::box::TopMost, platform::answer::Ok);
}
