// COXInstanceManager: the list of running instances of a program, shared by all its processes of one
// user, and the answer at start-up whether more run than are allowed. The list is a small file mapped
// into every process and guarded by a file lock that the kernel releases when a holder dies; entries of
// processes that died without leaving (or whose id another program now has) are pruned. Instances tell each other of joining, leaving and
// "come forward" through local sockets; bringing a window forward is asked of the window manager,
// which may refuse.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class COXInstanceManager : public QObject {
    Q_OBJECT

public:
    static constexpr uint32_t kMaxInstances = 1000;
    static constexpr uint32_t kBlockSize = 8 + 4 * kMaxInstances;  // allowed, count, ids

    explicit COXInstanceManager(const QString& name, uint32_t additionalSize = 0, QObject* parent = nullptr);
    ~COXInstanceManager() override;

    // True when more instances are listed than allowed; with activate, the first other instance is
    // asked to bring its main window forward.
    bool CheckMaxInstances(bool activate);
    // Hands a file to the first other instance, which emits openFileRequested with it; false when
    // there is no other instance or it does not listen.
    bool SendOpenFile(const QString& path);

    // The process id of the first listed instance other than this one; 0 when there is none.
    uint32_t FirstOtherInstance();

    bool IsValid() const { return m_block != nullptr; }
    uint32_t AllowedInstances() const;
    std::vector<uint32_t> ListedInstances() const;

    bool AddInstance(uint32_t processId);
    bool RemoveInstance(uint32_t processId);

    // Where the shared files of a name live (the user's runtime folder).
    static QString SharedFolder();

signals:
    void instanceCreated(qint64 processId);
    void instanceDestroyed(qint64 processId);
    void activateRequested();
    void openFileRequested(const QString& path);

private:
    class ListLock;
    void InitInstanceList();
    void PruneDeadInstances(std::vector<uint32_t>& leftIds, std::vector<uint32_t>& notify);
    bool Notify(uint32_t processId, const QByteArray& message) const;
    void OnConnection();
    static void BringMainWindowForward();
    QString ServerName(uint32_t processId) const;

    QString m_name;
    uint32_t m_additionalSize;
    int m_lockFd = -1;
    int m_blockFd = -1;
    uint32_t* m_block = nullptr;  // mapped shared block: [0] allowed, [1] count, [2..] ids
    size_t m_mappedSize = 0;
    QLocalServer m_server;
};
