#pragma once

#include "erp/erpconnectionsecurity.h"
#include "erp/serverconfigfile.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

// Tries the ERP's server with values that are not saved yet, as the data module would use
// them: connect, then read the shop's row in the parameters table. The answer says in plain
// words what failed. start() runs it on a worker thread so that a server that does not answer
// never holds a window; the connection is given a few seconds.
class ConnectionTest : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Success,
        HostUnreachable,
        AccessDenied,
        DatabaseMissing,
        ShopRowMissing,
        // TLS was required and could not be had, or the server's certificate was refused.
        SecureConnectionFailed,
        OtherFailure
    };
    // The TLS settings the connection is tried with ("[ERP] TLS" and "CA").
    using Security = ErpConnectionSecurity::Settings;
    struct Result
    {
        Outcome outcome = Outcome::OtherFailure;
        QString text;
    };

    // Seconds to connect and for each answer of the server.
    static constexpr int kTimeoutSeconds = 5;

    explicit ConnectionTest(QObject *parent = nullptr);
    // Waits for a test that is still running.
    ~ConnectionTest() override;

    // Runs the test on the calling thread. A success says whether the connection is
    // encrypted.
    // `empresa` is the shop's company, whose row of the parameters is read.
    static Result run(const ServerProfile &profile, const Security &security = {}, int empresa = 1);

    // Runs the test on a worker thread and reports it through finished(); ignored while a test
    // runs.
    void start(const ServerProfile &profile, const Security &security = {}, int empresa = 1);
    bool isRunning() const;

signals:
    void finished(const ConnectionTest::Result &result);

private:
    std::unique_ptr<QThread> m_thread;
    Result m_result;
};
