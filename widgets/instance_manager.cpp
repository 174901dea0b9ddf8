// The shared instance list of COXInstanceManager and the messages between instances.
#include "widgets/instance_manager.h"

#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each process enters its id in a block of a mapped file and listens on a local socket named after
// that id, so the list also serves as the address book for messages. Work on the list runs under
// one file lock, and messages go out from a copy of the ids after the lock is released. Starting,
// leaving and checking the limit share this order: lock, read or change, unlock, notify. A message
// is one text line, which the receiver's connection handler turns into a signal.
constexpr int kSocketWaitMs = 200;
constexpr size_t kAllowed = 0;
constexpr size_t kCount = 1;
constexpr size_t kIds = 2;

// With 4096-byte pages the 4008-byte list block takes one page, (4008 + 4095) / 4096 = 1, and a
// size of 0 stays 0.
size_t RoundUp(size_t size, size_t granularity)
{
    return size == 0 ? 0 : (size + granularity - 1) / granularity * granularity;
}

uint32_t OwnId()
{
    return uint32_t(getpid());
}

// The program file a process runs, or empty when it is gone (or a zombie) or not ours to see.
std::string ProgramOf(const std::string& process)
{
    std::error_code error;
    std::string program = std::filesystem::read_symlink("/proc/" + process + "/exe", error).string();
    if (error)
        return {};
    // A program file replaced on disk (a new build) is still the same program.
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.ends_with(kDeleted))
        program.resize(program.size() - kDeleted.size());
    return program;
}

// An entry counts only while its process lives and runs this program: a process id is reused by
// the system, so a live id alone may belong to anything.
bool ProcessIsGone(uint32_t processId)
{
    if (processId == 0)
        return true;
    if (processId == OwnId())
        return false;
    // Read once and kept for the life of the process. The suffix of a replaced file is cut on both
    // sides of the comparison, so instances started before and after an update still match.
    static const std::string ownProgram = ProgramOf("self");
    const std::string program = ProgramOf(std::to_string(processId));
    return program.empty() || program != ownProgram;
}

}  // namespace

// Holds the file lock for one operation on the block; the kernel drops it if the process dies.
class COXInstanceManager::ListLock {
public:
    explicit ListLock(int fd) : m_fd(fd)
    {
        // A signal can interrupt the wait, so it is retried. The lock belongs to the open file:
        // taking it again through the same descriptor succeeds at once, and the inner release
        // would free it for the outer holder too. Code that holds the lock therefore must not call
        // a method that takes it.
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) == -1 && errno == EINTR) {
        }
    }
    ~ListLock()
    {
        if (m_fd >= 0)
            flock(m_fd, LOCK_UN);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    int m_fd;
};

QString COXInstanceManager::SharedFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

QString COXInstanceManager::ServerName(uint32_t processId) const
{
    return QStringLiteral("COXInstanceManager_%1_%2").arg(m_name).arg(processId);
}

COXInstanceManager::COXInstanceManager(const QString& name, uint32_t additionalSize, QObject* parent)
    : QObject(parent), m_name(name)
{
    const size_t granularity = size_t(sysconf(_SC_PAGESIZE));
    m_additionalSize = uint32_t(RoundUp(additionalSize, granularity));
    const QString folder = SharedFolder();
    const QByteArray lockPath =
        QDir(folder).filePath(QStringLiteral("COXInstanceManager_InstanceList_Mutex_") + name).toLocal8Bit();
    const QByteArray blockPath =
        QDir(folder).filePath(QStringLiteral("COXInstanceManager_FileMap_") + name).toLocal8Bit();
    // Close-on-exec keeps the descriptors out of programs started from here; an inherited copy
    // would keep the lock held if this process died in the middle of an operation.
    m_lockFd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    m_blockFd = open(blockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || m_blockFd < 0)
        return;  // no list: the program runs without the instance rule

    connect(&m_server, &QLocalServer::newConnection, this, &COXInstanceManager::OnConnection);
    // A socket file left by an earlier process with the same id would make listen fail. Listening
    // starts before the id enters the list, so whoever finds the id there can already connect.
    QLocalServer::removeServer(ServerName(OwnId()));
    m_server.listen(ServerName(OwnId()));

    std::vector<uint32_t> others;
    std::vector<uint32_t> gone;
    {
        ListLock lock(m_lockFd);
        m_mappedSize = RoundUp(kBlockSize, granularity) + m_additionalSize;
        struct stat info {};
        // Touching mapped pages beyond the end of the file would raise a bus error, so the size is
        // settled before mmap. A file that is already longer is used as it is.
        const bool fresh = fstat(m_blockFd, &info) != 0 || size_t(info.st_size) < m_mappedSize;
        if (fresh && ftruncate(m_blockFd, off_t(m_mappedSize)) != 0)
            return;
        void* view = mmap(nullptr, m_mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_blockFd, 0);
        if (view == MAP_FAILED)
            return;
        m_block = static_cast<uint32_t*>(view);
        // A new block, or one left unreadable by a crash, starts over; both under the lock.
        if (fresh || m_block[kCount] > kMaxInstances || m_block[kAllowed] == 0)
            InitInstanceList();
        // Dead entries go first, so they take no slot from this process. The others are then
        // copied before the own id is appended, which leaves this instance out of the round of
        // messages. When all 1000 slots are taken it stays unlisted and nobody is told.
        PruneDeadInstances(others, gone);
        if (m_block[kCount] < kMaxInstances) {
            others.assign(m_block + kIds, m_block + kIds + m_block[kCount]);
            m_block[kIds + m_block[kCount]] = OwnId();
            ++m_block[kCount];
        } else {
            others.clear();
        }
    }
    for (uint32_t id : others)
        Notify(id, "created " + QByteArray::number(OwnId()) + "\n");
}

COXInstanceManager::~COXInstanceManager()
{
    if (m_block) {
        RemoveInstance(OwnId());
        munmap(m_block, m_mappedSize);
    }
    if (m_blockFd >= 0)
        close(m_blockFd);
    if (m_lockFd >= 0)
        close(m_lockFd);
}

void COXInstanceManager::InitInstanceList()
{
    m_block[kAllowed] = 1;
    m_block[kCount] = 0;
    for (uint32_t i = 0; i < kMaxInstances; ++i)
        m_block[kIds + i] = 0;
}

// The caller holds the lock. Survivors move to the front in their old order; kept never runs ahead
// of i, so no id is overwritten before it is read. With 10, 20, 30 and 20 gone, the slots become
// 10, 30, 0 and the count 2.
void COXInstanceManager::PruneDeadInstances(std::vector<uint32_t>& leftIds, std::vector<uint32_t>& gone)
{
    uint32_t kept = 0;
    const uint32_t count = m_block[kCount];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = m_block[kIds + i];
        if (ProcessIsGone(id)) {
            gone.push_back(id);
            // A process that died without leaving the list also left its listening socket behind.
            QLocalServer::removeServer(ServerName(id));
        } else
            m_block[kIds + kept++] = id;
    }
    for (uint32_t i = kept; i < count; ++i)
        m_block[kIds + i] = 0;
    m_block[kCount] = kept;
    leftIds.assign(m_block + kIds, m_block + kIds + kept);
}

uint32_t COXInstanceManager::AllowedInstances() const
{
    if (!m_block)
        return 0;
    ListLock lock(m_lockFd);
    return m_block[kAllowed];
}

std::vector<uint32_t> COXInstanceManager::ListedInstances() const
{
    if (!m_block)
        return {};
    ListLock lock(m_lockFd);
    return std::vector<uint32_t>(m_block + kIds, m_block + kIds + m_block[kCount]);
}

bool COXInstanceManager::AddInstance(uint32_t processId)
{
    if (!m_block)
        return false;
    std::vector<uint32_t> others;
    {
        ListLock lock(m_lockFd);
        if (m_block[kCount] >= kMaxInstances)
            return false;
        others.assign(m_block + kIds, m_block + kIds + m_block[kCount]);
        m_block[kIds + m_block[kCount]] = processId;
        ++m_block[kCount];
    }
    // Told after the lock is released: no process waits on another while holding it.
    for (uint32_t id : others)
        Notify(id, "created " + QByteArray::number(processId) + "\n");
    return true;
}

bool COXInstanceManager::RemoveInstance(uint32_t processId)
{
    if (!m_block)
        return false;
    std::vector<uint32_t> remaining;
    {
        ListLock lock(m_lockFd);
        const uint32_t count = m_block[kCount];
        uint32_t at = 0;
        while (at < count && m_block[kIds + at] != processId)
            ++at;
        if (at == count)
            return false;
        // Closing the gap keeps the order of joining, which decides who counts as the first
        // instance. Removing 20 from 10, 20, 30 gives 10, 30, 30, and clearing the last slot gives
        // 10, 30, 0.
        for (uint32_t i = at; i + 1 < count; ++i)
            m_block[kIds + i] = m_block[kIds + i + 1];
        m_block[kIds + count - 1] = 0;
        m_block[kCount] = count - 1;
        remaining.assign(m_block + kIds, m_block + kIds + count - 1);
    }
    for (uint32_t id : remaining)
        Notify(id, "destroyed " + QByteArray::number(processId) + "\n");
    return true;
}

bool COXInstanceManager::CheckMaxInstances(bool activate)
{
    if (!m_block)
        return false;
    uint32_t target = 0;
    bool more;
    {
        ListLock lock(m_lockFd);
        std::vector<uint32_t> left, gone;
        PruneDeadInstances(left, gone);
        const uint32_t count = m_block[kCount];
        // A listed process counts itself: with one allowed, the first instance compares 1 < 1 and
        // gets false, the second compares 1 < 2 and gets true.
        more = m_block[kAllowed] < count;
        if (count > 0) {
            target = m_block[kIds];
            if (target == OwnId())
                target = count >= 2 ? m_block[kIds + 1] : 0;
        }
    }
    if (more && activate && target != 0)
        Notify(target, "activate\n");
    return more;
}

uint32_t COXInstanceManager::FirstOtherInstance()
{
    if (!m_block)
        return 0;
    ListLock lock(m_lockFd);
    std::vector<uint32_t> left, gone;
    PruneDeadInstances(left, gone);
    for (uint32_t id : left) {
        if (id != OwnId())
            return id;
    }
    return 0;
}

bool COXInstanceManager::SendOpenFile(const QString& path)
{
    if (!m_block || path.isEmpty())
        return false;
    const uint32_t target = FirstOtherInstance();
    // One line per message: a path is sent percent-encoded, so no byte of it can end the line.
    return target != 0 && Notify(target, "open " + path.toUtf8().toPercentEncoding() + "\n");
}

// Blocks the caller for up to about 200 ms to connect and as long again to write. Success means
// that the connection was made; a write that does not finish in time leaves the result true.
bool COXInstanceManager::Notify(uint32_t processId, const QByteArray& message) const
{
    if (processId == OwnId())
        return false;
    QLocalSocket socket;
    socket.connectToServer(ServerName(processId));
    if (!socket.waitForConnected(kSocketWaitMs))
        return false;  // an instance without a listening window gets nothing
    socket.write(message);
    socket.waitForBytesWritten(kSocketWaitMs);
    socket.disconnectFromServer();  // what is still buffered is written first
    return true;
}

void COXInstanceManager::OnConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data may arrive in pieces: an incomplete line stays in the socket's buffer until a
            // later readyRead completes it, and several lines that arrive together are handled in
            // one go.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                if (line == "activate") {
                    emit activateRequested();
                    BringMainWindowForward();
                } else if (line.startsWith("created ")) {
                    emit instanceCreated(line.mid(8).toLongLong());
                } else if (line.startsWith("destroyed ")) {
                    emit instanceDestroyed(line.mid(10).toLongLong());
                } else if (line.startsWith("open ")) {
                    emit openFileRequested(QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5))));
                }
            }
        });
    }
}

void COXInstanceManager::BringMainWindowForward()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Qt::Tool is made of several bits, some of them shared with ordinary dialogs, so the
        // whole value is compared; testing for a nonzero result would skip those dialogs too.
        if (!window->isVisible() || window->parentWidget() || (window->windowFlags() & Qt::Tool) == Qt::Tool)
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();  // the window manager may refuse
        return;
    }
}
