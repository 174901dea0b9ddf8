// A process with the program's termination signals whose event loop can be held up, for the
// signal tests. Arguments: grace in ms, a mode, and a file whose appearance releases the hold:
//   blocked        the loop is held from the start (it takes no signal until released)
//   blocked-unsaved   the same, with a program's changes not saved
//   storm          the same, after a thousand SIGTERMs it sends itself while held, then "stormed"
//   ending         the loop runs; the first signal it takes holds it (an orderly end that hangs)
//   ending-settled the same, with the programs settled before the hold
//   write-past-limit  writes a file past a file-size limit of one block and says what came of it
// While held it writes "received <count> <first ms>" whenever the handler has seen another signal;
// a signal the loop takes is written as "taken <number>", and the process then ends with 0.
#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "app/end_signals.h"
#include "platform/file_write.h"

namespace {

void HoldUntil(const std::filesystem::path& release)
{
    int told = 0;
    while (!std::filesystem::exists(release)) {
        const end_signals::Received received = end_signals::SignalsReceived();
        if (received.count != told) {
            told = received.count;
            std::printf("received %d %lld\n", received.count, static_cast<long long>(received.firstMs));
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const int graceMs = std::stoi(argv[1]);
    const std::string mode = argv[2];
    const std::filesystem::path release = argv[3];
    end_signals::Install(
        &app,
        [&](int signal) {
            std::printf("taken %d\n", signal);
            std::fflush(stdout);
            if (mode == "ending-settled")
                end_signals::SetProgramsSettled();
            if (mode == "ending" || mode == "ending-settled")
                HoldUntil(release);
            app.quit();
        },
        graceMs);
    if (mode == "write-past-limit") {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::error_code error = platform::ReplaceFileContents(release, std::string(65536, 'x'));
        std::printf("written: %s\n", error ? error.message().c_str() : "all");
        return 0;
    }
    if (mode == "blocked-unsaved")
        end_signals::SetUnsavedChanges(true);
    if (mode == "storm") {
        // Each is handled before raise returns, all while the loop takes none.
        for (int i = 0; i < 1000; ++i)
            std::raise(SIGTERM);
        std::printf("stormed\n");
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "blocked" || mode == "blocked-unsaved" || mode == "storm")
        HoldUntil(release);
    return app.exec();
}
