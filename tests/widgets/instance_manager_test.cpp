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
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id keeps test processes that run side by side on separate lists, and the test
// argument keeps the cases within one process apart. Probes join the same list because they are
// handed the finished name.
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
    // The list holds one entry and one instance is allowed, so the check reports nothing; it turns
    // true only when another counting instance is listed.
    EXPECT_FALSE(manager.CheckMaxInstances(false));
    const uint32_t parent = uint32_t(getppid());
    ASSERT_TRUE(manager.AddInstance(parent));
    ASSERT_TRUE(manager.AddInstance(1));
    // Entries keep the order in which they joined. Nothing calls CheckMaxInstances between adding
    // and reading: that call drops entries such as process 1, which runs another program, while
    // ListedInstances leaves them in.
    EXPECT_EQ(manager.ListedInstances(), std::vector<uint32_t>({uint32_t(getpid()), parent, 1u}));
    EXPECT_TRUE(manager.RemoveInstance(uint32_t(getpid())));
    EXPECT_EQ(manager.ListedInstances(), std::vector<uint32_t>({parent, 1u}));
    // Removing an id that is not listed returns false and leaves the list as it was.
    EXPECT_FALSE(manager.RemoveInstance(999999999u));
    EXPECT_TRUE(manager.RemoveInstance(parent));
    EXPECT_TRUE(manager.RemoveInstance(1));
    EXPECT_TRUE(manager.ListedInstances().empty());
}

// An entry counts while its process lives and runs this program. A process id the system gave to
// another program after the instance died must not block later starts.
TEST(COXInstanceManager, EntriesOfDeadProcessesAndOfOtherProgramsAreNoInstances)
{
    COXInstanceManager manager(UniqueName("others"));
    ASSERT_TRUE(manager.IsValid());
    QProcess otherProgram;
    otherProgram.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(otherProgram.waitForStarted(10000));
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    // Read the id before waiting for the end: QProcess reports 0 once the process is no longer
    // running.
    const uint32_t endedId = uint32_t(ended.processId());
    ASSERT_TRUE(ended.waitForFinished(10000));
    // A child of this program's own file: another instance of it.
    const pid_t sameProgram = fork();
    ASSERT_NE(sameProgram, -1);
    // The child only has to stay alive until it is killed below. _exit skips the destructors and
    // exit handlers it inherited through fork, so its copy of the manager does not act on the
    // shared list.
    if (sameProgram == 0) {
        pause();
        _exit(0);
    }

    struct Case {
        const char* name;
        uint32_t processId;
        bool counts;
    };
    const Case cases[] = {
        {"a live process of another program", uint32_t(otherProgram.processId()), false},
        {"the system's first process", 1u, false},
        {"a process that has ended", endedId, false},
        {"a live process of this program", uint32_t(sameProgram), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(manager.AddInstance(c.processId)) << c.name;
        // The check also prunes: an entry that does not count is gone from the list afterwards,
        // which the next expectation confirms.
        EXPECT_EQ(manager.CheckMaxInstances(false), c.counts) << c.name;
        const std::vector<uint32_t> expected = c.counts ? std::vector<uint32_t>{uint32_t(getpid()), c.processId}
                                                        : std::vector<uint32_t>{uint32_t(getpid())};
        EXPECT_EQ(manager.ListedInstances(), expected) << c.name;
        // Brings the list back to this process alone for the next case. The result is ignored
        // because a pruned entry has already gone.
        manager.RemoveInstance(c.processId);
    }
    kill(sameProgram, SIGKILL);
    waitpid(sameProgram, nullptr, 0);
    otherProgram.kill();
    otherProgram.waitForFinished(10000);
}

// Starts a probe process and waits for the line it prints once it has joined.
QString StartProbe(QProcess& probe, const QString& name, int seconds, const QStringList& extra = {})
{
    probe.setProgram(QStringLiteral(INSTANCE_PROBE));
    probe.setArguments(QStringList{name, QString::number(seconds)} + extra);
    probe.start();
    QString seen;
    // Output can arrive in pieces, so it is collected until the whole line is there. The probe
    // prints its count line before "ready", so the returned text holds both. After ten seconds of
    // silence the loop gives up and the caller's check fails on what was seen.
    while (!seen.contains(QStringLiteral("ready\n"))) {
        if (!probe.waitForReadyRead(10000))
            break;
        seen += QString::fromLocal8Bit(probe.readAllStandardOutput());
    }
    return seen;
}

// Polls up to 50 times for 200 ms, about ten seconds in all, and returns everything read on the
// way, so messages that came before the wanted text can be checked too. If the text never comes,
// the caller gets what did arrive.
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
    // With zero seconds to stay, the second probe joins, asks the first one forward and leaves as
    // soon as its event loop runs. The first probe stays for 30 seconds, so it is there to hear
    // all of it.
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
    // Proves that the path is right, so that the check for its absence at the end means something.
    // The path has to be built while the first probe runs, since its process id is part of the
    // name.
    EXPECT_TRUE(QFile::exists(firstSocket));
    // SIGKILL cannot be caught, so the manager's destructor does not run and both the list entry
    // and the socket stay behind.
    kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess third;
    // The probe reads its count right after constructing the manager and before its own
    // CheckMaxInstances call, so count=1 shows that joining alone already prunes the dead entry.
    EXPECT_TRUE(StartProbe(third, name, 0).contains(QStringLiteral("count=1 more=0")));
    third.waitForFinished(10000);
    EXPECT_FALSE(QFile::exists(firstSocket));
}

}  // namespace
