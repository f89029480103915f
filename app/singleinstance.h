#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running program per installation folder: two copies on one chat account would answer
// every customer twice and count every figure double. The first start holds a lock file in the
// folder and listens on a local socket named after the folder; a later start finds the lock
// taken, tells the running copy over the socket to come to the front, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { First, AnotherRuns, Unknown };

    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder for this process, or tells the copy that holds it. Unknown when the
    // lock is held but its holder did not answer; problem() then says why.
    Outcome claim();
    // Answers later starts; needs the application's event loop, so called once it exists.
    // False, with problem() saying why, when the socket cannot be opened: the lock still keeps
    // other copies out.
    bool listen();
    QString problem() const { return m_problem; }
    // The process id of the copy that holds the folder, when another runs.
    qint64 holderPid() const { return m_holderPid; }

    // Raised in the first copy when a later start asked for its window.
    std::function<void()> onActivationRequested;

    // The socket's name for a folder: the same for every path that leads to that folder.
    static QString serverName(const QString &folder);

private:
    bool askHolderToActivate();
    void answerConnection();

    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QString m_problem;
    qint64 m_holderPid = 0;
};
