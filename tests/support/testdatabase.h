#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Where the MariaDB server that the test script started listens, from the environment
// (PONTUARO_TEST_DB_HOST, _PORT, _USER, _PASSWORD). Throws when the script did not set it, so
// a database test fails loudly instead of being skipped.
struct TestServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;

    static TestServer fromEnvironment();
};

// A database of its own for one test, created from the demo ERP files (schema and seed data)
// and dropped again when the object goes; on the shared test server unless another is named.
class TestDatabase
{
public:
    explicit TestDatabase(bool withDemoData = true);
    TestDatabase(TestServer server, bool withDemoData);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const TestServer &server() const { return m_server; }
    const QString &name() const { return m_name; }

    // Runs one statement on the test's own inspection connection; throws on failure.
    void exec(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Every row, each as the list of its column values.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {});
    // Runs a file of statements that end with ";" at the end of a line.
    void execFile(const QString &path);
    // Connects again, after the server was restarted.
    void reconnect();

private:
    QSqlDatabase connection() const;

    TestServer m_server;
    QString m_name;
    QString m_connectionName;
};
