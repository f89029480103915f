#pragma once

#include "erp/phoneindex.h"
#include "erp/phoneindexloader.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// The index of the customers' phones that the data module asks before it reads any row: loaded
// and then reloaded every refresh period on a worker thread of its own, with one connection
// kept there, and handed to this object's thread, where the dialogue runs. Until the first load
// is in, it is not ready and the data module asks the ERP directly.
class CustomerDirectory : public QObject
{
    Q_OBJECT

public:
    CustomerDirectory(std::unique_ptr<PhoneIndexLoader> loader, int refreshSeconds,
                      QObject *parent = nullptr);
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
    // On the worker thread.
    void loadOnWorker();
    void adopt(std::shared_ptr<PhoneIndex> fresh);

    // Used and destroyed on the worker thread only: its connection belongs there.
    std::unique_ptr<PhoneIndexLoader> m_loader;
    QTimer m_refresh;
    std::shared_ptr<PhoneIndex> m_index;
    QThread m_worker;
    // Runs the loads on the worker thread.
    QObject m_onWorker;
    bool m_loading = false;
    std::atomic<bool> m_stop{false};
};
