#include "erp/customerdirectory.h"

#include "common/failure.h"

CustomerDirectory::CustomerDirectory(std::unique_ptr<PhoneIndexLoader> loader, int refreshSeconds,
                                     QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
{
    m_refresh.setInterval(std::chrono::seconds(refreshSeconds));
    connect(&m_refresh, &QTimer::timeout, this, &CustomerDirectory::reload);
    m_onWorker.moveToThread(&m_worker);
}

CustomerDirectory::~CustomerDirectory()
{
    m_stop = true;
    if (!m_worker.isRunning())
        return;
    // A load still running ends at its next slice of rows; then the connection is closed on the
    // thread it belongs to.
    QMetaObject::invokeMethod(
        &m_onWorker, [this] { m_loader.reset(); }, Qt::BlockingQueuedConnection);
    m_worker.quit();
    m_worker.wait();
}

void CustomerDirectory::start()
{
    m_worker.start();
    m_refresh.start();
    reload();
}

void CustomerDirectory::reload()
{
    if (m_loading)
        return;
    m_loading = true;
    QMetaObject::invokeMethod(
        &m_onWorker, [this] { loadOnWorker(); }, Qt::QueuedConnection);
}

void CustomerDirectory::loadOnWorker()
{
    std::shared_ptr<PhoneIndex> fresh;
    QString failure;
    try {
        fresh = m_loader->load(m_stop);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!fresh && failure.isEmpty())
        return;
    // A result still queued when this object goes is dropped with the event.
    QMetaObject::invokeMethod(
        this,
        [this, fresh, failure] {
            m_loading = false;
            if (fresh)
                adopt(fresh);
            else
                emit loadFailed(failure);
        },
        Qt::QueuedConnection);
}

void CustomerDirectory::adopt(std::shared_ptr<PhoneIndex> fresh)
{
    if (m_index)
        fresh->keepNewerRowsOf(*m_index);
    m_index = std::move(fresh);
    emit loaded();
}
