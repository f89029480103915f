#include "erp/shopbalancerefresher.h"

#include "common/failure.h"

ShopBalanceRefresher::ShopBalanceRefresher(std::unique_ptr<ShopBalanceReader> reader,
                                           std::chrono::seconds minimumAge, Clock clock,
                                           QObject *parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_minimumAge(minimumAge)
    , m_clock(std::move(clock))
{
    m_onWorker.moveToThread(&m_worker);
}

ShopBalanceRefresher::~ShopBalanceRefresher()
{
    if (!m_worker.isRunning())
        return;
    // A reading under way ends first; then the connection is closed on the thread it belongs to.
    QMetaObject::invokeMethod(
        &m_onWorker, [this] { m_reader.reset(); }, Qt::BlockingQueuedConnection);
    m_worker.quit();
    m_worker.wait();
}

bool ShopBalanceRefresher::fresh() const
{
    return m_latest && m_latest->at.secsTo(m_clock()) < static_cast<qint64>(m_minimumAge.count());
}

void ShopBalanceRefresher::refresh()
{
    if (m_reading || fresh())
        return;
    m_reading = true;
    if (!m_worker.isRunning())
        m_worker.start();
    const QDateTime at = m_clock();
    QMetaObject::invokeMethod(
        &m_onWorker, [this, at] { readOnWorker(at); }, Qt::QueuedConnection);
}

void ShopBalanceRefresher::readOnWorker(const QDateTime &at)
{
    std::optional<Reading> reading;
    QString failure;
    try {
        reading = Reading{m_reader->read(), at};
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // A result still queued when this object goes is dropped with the event.
    QMetaObject::invokeMethod(
        this,
        [this, reading, failure] {
            m_reading = false;
            m_failure = failure;
            if (reading)
                m_latest = reading;
            emit finished();
        },
        Qt::QueuedConnection);
}
