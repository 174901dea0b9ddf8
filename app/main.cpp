// The program Zelvo: the Qt application, the application object's start-up, the event loop and
// the orderly end (also on SIGTERM, SIGINT and SIGHUP).
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/app_startup.h"
#include "app/key_state_feed.h"
#include "app/main_frame.h"
#include "app/qt_translations.h"
#include "app/zelvo_app.h"

namespace {

int s_signalPipe[2] = {-1, -1};

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Hands the signal's number to the event loop (a write is all a handler may do).
void OnTerminate(int signal)
{
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [&app] {
            unsigned char byte = 0;
            if (::read(s_signalPipe[0], &byte, 1) == 1)
                app.RequestEnd(byte);
        });
        for (const int number : kEndSignals) {
            // A signal ignored by whoever started the program (nohup) stays ignored.
            if (std::signal(number, OnTerminate) == SIG_IGN)
                std::signal(number, SIG_IGN);
        }
    }
    // The loop ends once the frame has accepted its close.
    QObject::connect(app.MainFrame(), &CMainFrame::frameClosed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    application.exec();
    return app.ExitInstance();
}
