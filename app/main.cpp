// The program Zelvo: the Qt application, the application object's start-up, the event loop and
// the orderly end (also on SIGTERM and SIGINT).
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/key_state_feed.h"
#include "app/main_frame.h"
#include "app/qt_translations.h"
#include "app/zelvo_app.h"

namespace {

int s_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtTranslations(application);
    InstallKeyStateFeed(application);
    CZelvoApp app;

    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return 0;
    }

    // A termination request stops a running program and closes the frame as the user would, asking
    // nothing it need not ask.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [&app] {
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(s_signalPipe[0], &byte, 1);
            app.RequestEnd();
        });
        std::signal(SIGTERM, OnTerminate);
        std::signal(SIGINT, OnTerminate);
    }
    // The loop ends once the frame has accepted its close.
    QObject::connect(app.MainFrame(), &CMainFrame::frameClosed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    application.exec();
    return app.ExitInstance();
}
