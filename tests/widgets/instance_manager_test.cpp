// The instance list shared between processes: joining, leaving, the count check, the messages between
// instances, and a crashed instance that is pruned.
#include "widgets/instance_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString UniqueName(const char* test)
{
    return QStringLiteral("ZelvoTest_%1_%2").arg(QString::fromLatin1(test)).arg(getpid());
}

TEST(COXInstanceManager, FirstInstanceIsAloneAndListsShiftWhenOneLeaves)
{
    COXInstanceManager manager(UniqueName("first"));
    ASSERT_TRUE(manager.IsValid());
    EXPECT_EQ(manager.AllowedInstances(), 1u);
    EXPECT_EQ(manager.ListedInstances(), std::vector<uint32_t>({uint32_t(getpid())}));
    EXPECT_FALSE(manager.CheckMaxInstances(false));
    // Live processes only: entries of dead ones are pruned.
    const uint32_t parent = uint32_t(getppid());
    ASSERT_TRUE(manager.AddInstance(parent));
    ASSERT_TRUE(manager.AddInstance(1));
    EXPECT_TRUE(manager.CheckMaxInstances(false));
    EXPECT_TRUE(manager.RemoveInstance(uint32_t(getpid())));
    EXPECT_EQ(manager.ListedInstances(), std::vector<uint32_t>({parent, 1u}));
    EXPECT_FALSE(manager.RemoveInstance(999999999u));
    EXPECT_TRUE(manager.RemoveInstance(parent));
    EXPECT_TRUE(manager.RemoveInstance(1));
    EXPECT_TRUE(manager.ListedInstances().empty());
}

// Starts a probe process and waits for the line it prints once it has joined.
QString StartProbe(QProcess& probe, const QString& name, int seconds, const QStringList& extra = {})
{
    probe.setProgram(QStringLiteral(INSTANCE_PROBE));
    probe.setArguments(QStringList{name, QString::number(seconds)} + extra);
    probe.start();
    QString seen;
    while (!seen.contains(QStringLiteral("ready\n"))) {
        if (!probe.waitForReadyRead(10000))
            break;
        seen += QString::fromLocal8Bit(probe.readAllStandardOutput());
    }
    return seen;
}

QString WaitForOutput(QProcess& probe, const QString& text)
{
    QString seen;
    for (int i = 0; i < 50 && !seen.contains(text); ++i) {
        probe.waitForReadyRead(200);
        seen += QString::fromLocal8Bit(probe.readAllStandardOutput());
    }
    return seen;
}

TEST(COXInstanceManager, SecondProcessSeesTheFirstAndACrashedOneIsPruned)
{
    const QString name = UniqueName("processes");
    QProcess first;
    ASSERT_TRUE(StartProbe(first, name, 30).contains(QStringLiteral("count=1 more=0")));

    QProcess second;
    const QString secondSaw = StartProbe(second, name, 0, {QStringLiteral("activate")});
    EXPECT_TRUE(secondSaw.contains(QStringLiteral("count=2 more=1"))) << secondSaw.toStdString();
    ASSERT_TRUE(second.waitForFinished(10000));
    const QString firstHeard = WaitForOutput(first, QStringLiteral("destroyed"));
    EXPECT_TRUE(firstHeard.contains(QStringLiteral("created %1").arg(second.processId())) ||
                firstHeard.contains(QStringLiteral("created ")))
        << firstHeard.toStdString();
    EXPECT_TRUE(firstHeard.contains(QStringLiteral("activate"))) << firstHeard.toStdString();
    EXPECT_TRUE(firstHeard.contains(QStringLiteral("destroyed "))) << firstHeard.toStdString();

    // The first instance dies without leaving the list; the next one prunes it and its socket.
    const QString firstSocket =
        QDir(QDir::tempPath()).filePath(QStringLiteral("COXInstanceManager_%1_%2").arg(name).arg(first.processId()));
    EXPECT_TRUE(QFile::exists(firstSocket));
    kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    EXPECT_TRUE(StartProbe(third, name, 0).contains(QStringLiteral("count=1 more=0")));
    third.waitForFinished(10000);
    EXPECT_FALSE(QFile::exists(firstSocket));
}

}  // namespace
