#pragma once

#include "erp/shopbalancereader.h"

#include <QDateTime>
#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The shop's balance as staff ask for it: read on a worker thread of its own, with its own
// connection, and handed to this object's thread, where the dialogue runs, which never waits
// for it. A reading starts only when asked for and the figures in hand are older than the
// minimum age: however often staff ask, the ERP aggregates at most once in that time.
class ShopBalanceRefresher : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    struct Reading
    {
        ShopBalance balance;
        // When the reading started: what the ERP committed until then is in it.
        QDateTime at;
    };

    ShopBalanceRefresher(std::unique_ptr<ShopBalanceReader> reader, std::chrono::seconds minimumAge,
                         Clock clock, QObject *parent = nullptr);
    ~ShopBalanceRefresher() override;

    // Starts a reading unless one is under way or the latest is younger than the minimum age.
    void refresh();
    // The newest figures read; none before the first reading came in.
    const std::optional<Reading> &latest() const { return m_latest; }
    // Why the newest reading failed; empty when it did not.
    const QString &failure() const { return m_failure; }

signals:
    // A reading came in, or failed.
    void finished();

private:
    bool fresh() const;
    // On the worker thread.
    void readOnWorker(const QDateTime &at);

    // Used and destroyed on the worker thread only: its connection belongs there.
    std::unique_ptr<ShopBalanceReader> m_reader;
    std::chrono::seconds m_minimumAge;
    Clock m_clock;
    std::optional<Reading> m_latest;
    QString m_failure;
    bool m_reading = false;
    QThread m_worker;
    // Runs the readings on the worker thread.
    QObject m_onWorker;
};
