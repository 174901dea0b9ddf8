// The program Zelvo: the Qt application, the application object's start-up, the event loop and
// the orderly end (also on SIGTERM, SIGINT and SIGHUP).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/editor_pane.h"
#include "app/end_signals.h"
#include "app/key_state_feed.h"
#include "app/main_frame.h"
#include "app/qt_translations.h"
#include "app/zelvo_app.h"
#include "platform/file_descriptor.h"

int main(int argc, char** argv)
{
    platform::HoldClosedStandardDescriptors();
    // Qt aborts when it cannot open a display: an unattended start does without one, any other says
    // why it cannot start.
    switch (startup::ChooseScreen(std::vector<std::string>(argv + 1, argv + argc), std::getenv)) {
    case startup::Screen::kGiven:
        break;
    case startup::Screen::kOffscreen:
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        break;
    case startup::Screen::kNone:
        std::fputs("Zelvo: no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set); start it "
                   "on a desktop, or unattended with /test /exit\n",
                   stderr);
        return 1;
    }
    startup::FilterPlatformNotices();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtTranslations(application);
    InstallKeyStateFeed(application);
    CZelvoApp app;

    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!app.InitInstance(arguments))
        return app.ExitInstance();

    // A termination request (also a closed terminal) stops a running program and closes the frame
    // as the user would, asking nothing and keeping the modified programs in copies.
    end_signals::Install(&application, [&app](int signal) { app.RequestEnd(signal); });
    // What an end at once, on a loop that no longer responds, says it lost.
    QObject::connect(app.MainFrame()->EditorPane(), &CEditorPane::unsavedChangesChanged, &application,
                     &end_signals::SetUnsavedChanges);
    // Once the frame has accepted its close, its programs are saved or kept: a second signal may
    // end the rest at once. The loop ends then.
    QObject::connect(app.MainFrame(), &CMainFrame::frameClosed, &application, &end_signals::SetProgramsSettled);
    QObject::connect(app.MainFrame(), &CMainFrame::frameClosed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    application.exec();
    return app.ExitInstance();
}
