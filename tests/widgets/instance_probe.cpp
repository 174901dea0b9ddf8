// A process that joins an instance list, reports what it sees, and stays for a while reporting what
// the other instances tell it. Arguments: list name, seconds to stay, and "activate" to ask the first
// instance forward.
#include "widgets/instance_manager.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int seconds = QByteArray(argv[2]).toInt();
    int code = 0;
    {
        COXInstanceManager manager(name);
        const auto listed = manager.ListedInstances();
        std::printf("count=%zu more=%d\n", listed.size(), manager.CheckMaxInstances(false) ? 1 : 0);
        std::fflush(stdout);
        QObject::connect(&manager, &COXInstanceManager::instanceCreated, [](qint64 id) {
            std::printf("created %lld\n", static_cast<long long>(id));
            std::fflush(stdout);
        });
        QObject::connect(&manager, &COXInstanceManager::instanceDestroyed, [](qint64 id) {
            std::printf("destroyed %lld\n", static_cast<long long>(id));
            std::fflush(stdout);
        });
        QObject::connect(&manager, &COXInstanceManager::activateRequested, [] {
            std::printf("activate\n");
            std::fflush(stdout);
        });
        if (argc > 3 && QByteArray(argv[3]) == "activate")
            manager.CheckMaxInstances(true);
        std::printf("ready\n");
        std::fflush(stdout);
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        code = app.exec();
    }
    return code;
}
