#include "erp/customerdirectory.h"

#include "common/failure.h"

#include <QThread>

CustomerDirectory::CustomerDirectory(PhoneIndexLoader loader, int refreshSeconds, QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
{
    m_refresh.setInterval(std::chrono::seconds(refreshSeconds));
    connect(&m_refresh, &QTimer::timeout, this, &CustomerDirectory::reload);
}

CustomerDirectory::~CustomerDirectory()
{
    m_stop = true;
    if (m_worker)
        m_worker->wait();
}

void CustomerDirectory::start()
{
    m_refresh.start();
    reload();
}

void CustomerDirectory::reload()
{
    if (m_worker && !m_worker->isFinished())
        return;
    // The destructor waits for the worker, so this object outlives it; a result still queued
    // when the object goes is dropped with the event.
    m_worker.reset(QThread::create([this] {
        std::shared_ptr<PhoneIndex> fresh;
        QString failure;
        try {
            fresh = m_loader.load(m_stop);
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!fresh && failure.isEmpty())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, fresh, failure] {
                if (fresh)
                    adopt(fresh);
                else
                    emit loadFailed(failure);
            },
            Qt::QueuedConnection);
    }));
    m_worker->start();
}

void CustomerDirectory::adopt(std::shared_ptr<PhoneIndex> fresh)
{
    if (m_index)
        fresh->keepNewerRowsOf(*m_index);
    m_index = std::move(fresh);
    emit loaded();
}
