/*
 * Gives a test a private database with a random name on a MariaDB server and a named connection to
 * inspect it. The constructor creates the database and loads the SQL files through execFile();
 * exec(), scalar() and rows() all pass through run(), which turns SQL errors into exceptions. The
 * destructor drops the database and then removes the connection.
 */
#include "tests/support/testdatabase.h"

#include "tests/support/testfiles.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <stdexcept>

namespace {

QString requiredEnvironment(const char *name)
{
    const QByteArray value = qgetenv(name);
    // A variable set to an empty text counts as missing, so an empty password is refused too.
    if (value.isEmpty())
        throw std::runtime_error(std::string(name) +
                                 " is not set: database tests need the MariaDB server that "
                                 "./test.sh starts");
    return QString::fromLocal8Bit(value);
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw std::runtime_error("cannot prepare: " + sql.toStdString() + ": " +
                                 query.lastError().text().toStdString());
    // Values fill the "?" placeholders by position, so their order must follow the statement.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error("cannot run: " + sql.toStdString() + ": " +
                                 query.lastError().text().toStdString());
    return query;
}

} // namespace

TestServer TestServer::fromEnvironment()
{
    TestServer server;
    server.host = requiredEnvironment("PONTUARO_TEST_DB_HOST");
    server.port = requiredEnvironment("PONTUARO_TEST_DB_PORT").toInt();
    server.user = requiredEnvironment("PONTUARO_TEST_DB_USER");
    server.password = requiredEnvironment("PONTUARO_TEST_DB_PASSWORD");
    return server;
}

TestDatabase::TestDatabase(bool withDemoData)
    : TestDatabase(TestServer::fromEnvironment(), withDemoData)
{}

TestDatabase::TestDatabase(TestServer server, bool withDemoData)
    : m_server(std::move(server))
    , m_name(QStringLiteral("pontuaro_t%1").arg(QRandomGenerator::global()->generate64(), 0, 36))
    , m_connectionName(QStringLiteral("inspection_") + m_name)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
        db.setHostName(m_server.host);
        db.setPort(m_server.port);
        db.setUserName(m_server.user);
        db.setPassword(m_server.password);
        // Opens without a database name, as the database does not exist yet.
        if (!db.open())
            throw std::runtime_error("cannot reach the test server: " +
                                     db.lastError().text().toStdString());
        run(db, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET latin1").arg(m_name), {});
        run(db, QStringLiteral("USE `%1`").arg(m_name), {});
        // Has no effect on the open connection, which USE has already switched; it makes
        // reconnect() land in this database again.
        db.setDatabaseName(m_name);
    }
    execFile(sourceFilePath(QStringLiteral("erp/schema.sql")));
    if (withDemoData)
        execFile(sourceFilePath(QStringLiteral("erp/demo-data.sql")));
}

TestDatabase::~TestDatabase()
{
    {
        // The inner block ends the life of this handle before removeDatabase(), which requires
        // that no copy of the connection is still in use. A failed DROP is ignored, so the
        // destructor does not throw for it.
        QSqlDatabase db = connection();
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TestDatabase::reconnect()
{
    QSqlDatabase db = connection();
    db.close();
    if (!db.open())
        throw std::runtime_error("cannot reach the test server again: " +
                                 db.lastError().text().toStdString());
}

QSqlDatabase TestDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName);
}

void TestDatabase::exec(const QString &sql, const QVariantList &values)
{
    run(connection(), sql, values);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = run(connection(), sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QList<QVariantList> TestDatabase::rows(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = run(connection(), sql, values);
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

void TestDatabase::execFile(const QString &path)
{
    const QString text = QString::fromUtf8(readWholeFile(path));
    QString statement;
    // Lines are collected until one ends with ";", so "CREATE TABLE a (", "id INT", ");" go out as
    // one statement. A ";" in the middle of a line, or one followed by a comment, ends nothing.
    // Lines that start with "--" are dropped, even inside a statement.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            if (!statement.trimmed().isEmpty())
                exec(statement.trimmed());
            statement.clear();
        }
    }
    // A last statement without a closing ";" still runs.
    if (!statement.trimmed().isEmpty())
        exec(statement.trimmed());
}
