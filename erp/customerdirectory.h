#pragma once

#include "erp/phoneindex.h"
#include "erp/phoneindexloader.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class QThread;

// The index of the customers' phones that the data module asks before it reads any row: loaded
// and then reloaded every refresh period on a worker thread with a connection of its own, and
// handed to this object's thread, where the dialogue runs. Until the first load is in, it is
// not ready and the data module asks the ERP directly.
class CustomerDirectory : public QObject
{
    Q_OBJECT

public:
    CustomerDirectory(PhoneIndexLoader loader, int refreshSeconds, QObject *parent = nullptr);
    ~CustomerDirectory() override;

    // Starts the first load and the periodic reloads.
    void start();
    bool isReady() const { return m_index != nullptr; }
    // Valid while ready; rows read since the last load are added to it.
    PhoneIndex &index() { return *m_index; }

signals:
    // A load came in (the first one makes the directory ready).
    void loaded();
    void loadFailed(const QString &reason);

private:
    void reload();
    void adopt(std::shared_ptr<PhoneIndex> fresh);

    PhoneIndexLoader m_loader;
    QTimer m_refresh;
    std::shared_ptr<PhoneIndex> m_index;
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_stop{false};
};
