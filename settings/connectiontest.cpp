/*
 * Opens a short-lived MySQL connection from a given profile, reads the shop's parameter row
 * through the SQL that TBotDAO supplies, and turns the result into an outcome and a sentence in
 * Portuguese. run() does the whole job on the calling thread. start() gives run() to a worker
 * thread, which leaves the answer in m_result; the finished() signal is then emitted from this
 * object's own thread, which therefore needs a running event loop.
 */
#include "settings/connectiontest.h"

#include "common/failure.h"
#include "erp/botdao.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

using Outcome = ConnectionTest::Outcome;
using Result = ConnectionTest::Result;

// The client's error numbers: the server is not there, the login is refused, the database
// does not exist, the table does not exist.
bool isUnreachable(const QString &code)
{
    static const QStringList codes = {QStringLiteral("2002"), QStringLiteral("2003"),
                                      QStringLiteral("2005"), QStringLiteral("2006"),
                                      QStringLiteral("2013")};
    return codes.contains(code);
}

// Sorts by the driver's native code, which Qt gives as text. The codes do not overlap, so the
// order of the tests does not matter; an unlisted code ends as OtherFailure with the driver's own
// words.
Result openFailure(const QSqlError &error, const ServerProfile &profile)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("2026"))
        return {Outcome::SecureConnectionFailed,
                QStringLiteral("A conexão segura (TLS) com o servidor %1 falhou: %2. Confira se "
                               "o servidor tem TLS ligado e se o CA é o da autoridade que assina "
                               "o certificado do servidor.")
                    .arg(profile.host, error.databaseText().trimmed())};
    if (isUnreachable(code))
        return {Outcome::HostUnreachable,
                QStringLiteral("O servidor %1 não respondeu na porta %2. Confira o endereço e a "
                               "porta, e se o servidor do banco de dados está ligado e aceita "
                               "conexões pela rede.")
                    .arg(profile.host)
                    .arg(profile.port)};
    if (code == QLatin1String("1045"))
        return {Outcome::AccessDenied,
                QStringLiteral("O servidor recusou o usuário \"%1\" com essa senha. Confira o "
                               "usuário e a senha.")
                    .arg(profile.user)};
    // Unlike 1045, the password was accepted here, so the text points to the database name and the
    // permissions instead.
    if (code == QLatin1String("1044"))
        return {Outcome::AccessDenied,
                QStringLiteral("O usuário \"%1\" não tem acesso ao banco de dados \"%2\", "
                               "ou esse banco não existe. Confira o nome do banco e as "
                               "permissões do usuário.")
                    .arg(profile.user, profile.database)};
    if (code == QLatin1String("1049"))
        return {Outcome::DatabaseMissing,
                QStringLiteral("O banco de dados \"%1\" não existe nesse servidor. Confira o "
                               "nome do banco.")
                    .arg(profile.database)};
    return {Outcome::OtherFailure,
            QStringLiteral("A conexão falhou: %1").arg(error.text().trimmed())};
}

Result readShopRow(const QSqlDatabase &db, const ServerProfile &profile, int empresa)
{
    QSqlQuery query(db);
    query.prepare(TBotDAO::shopParametersSql());
    query.bindValue(QStringLiteral(":empresa"), empresa);
    if (!query.exec()) {
        // A server that answers but lacks this table counts as DatabaseMissing, because the cure
        // is the same: another database name.
        if (query.lastError().nativeErrorCode() == QLatin1String("1146"))
            return {Outcome::DatabaseMissing,
                    QStringLiteral("O banco de dados \"%1\" não tem a tabela parametros: não é o "
                                   "banco do ERP. Confira o nome do banco.")
                        .arg(profile.database)};
        return {Outcome::OtherFailure, QStringLiteral("A leitura dos parâmetros da loja falhou: %1")
                                           .arg(query.lastError().text().trimmed())};
    }
    if (!query.next())
        return {Outcome::ShopRowMissing,
                QStringLiteral("A conexão funciona, mas a loja (empresa %1) não tem linha na "
                               "tabela parametros do ERP; sem ela o atendimento não tem o nome, "
                               "o telefone e as regras da loja.")
                    .arg(empresa)};
    // One arg() call fills all four places, so a "%1" inside a shop or database name is not
    // replaced again. describe() needs the connection still open.
    return {Outcome::Success,
            QStringLiteral("Conexão com o ERP funcionando: banco \"%1\" em %2, loja \"%3\"; "
                           "conexão %4.")
                .arg(profile.database, profile.host,
                     query.value(QStringLiteral("fantasia")).toString(),
                     ErpConnectionSecurity::describe(db))};
}

} // namespace

ConnectionTest::ConnectionTest(QObject *parent)
    : QObject(parent)
{}

ConnectionTest::~ConnectionTest()
{
    // The worker writes m_result through `this`, and a QThread must not be destroyed while it
    // runs. The wait has no time limit of its own.
    if (m_thread)
        m_thread->wait();
}

ConnectionTest::Result ConnectionTest::run(const ServerProfile &profile, const Security &security,
                                           int empresa)
{
    // Qt keeps connections in a process-wide register by name; the UUID keeps two simultaneous
    // tests from replacing each other's connection.
    const QString name =
        QStringLiteral("connection-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared outside the inner block, which exists so that the database handle is gone before
    // removeDatabase().
    Result result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        profile.applyTo(db);
        try {
            QStringList options = {
                QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kTimeoutSeconds),
                QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(kTimeoutSeconds),
                QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(kTimeoutSeconds),
                ErpConnectionSecurity::connectOptions(security.mode, security.caFile)};
            // An empty TLS part would leave a stray ";" in the joined options. They must be set
            // before open() to have an effect.
            options.removeAll(QString());
            db.setConnectOptions(options.join(QLatin1Char(';')));
            result = db.open() ? readShopRow(db, profile, empresa)
                               : openFailure(db.lastError(), profile);
        } catch (const Failure &failure) {
            result = {Outcome::SecureConnectionFailed, failure.text()};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

void ConnectionTest::start(const ServerProfile &profile, const Security &security, int empresa)
{
    if (isRunning())
        return;
    // The earlier worker is no longer running, but its thread must have ended fully before reset()
    // destroys it.
    if (m_thread)
        m_thread->wait();
    // The arguments are captured by value because start() returns while the worker still needs
    // them.
    m_thread.reset(QThread::create(
        [this, profile, security, empresa] { m_result = run(profile, security, empresa); }));
    connect(m_thread.get(), &QThread::finished, this, [this] { emit finished(m_result); });
    m_thread->start();
}

bool ConnectionTest::isRunning() const
{
    // Can already be false shortly before finished() is delivered, since that delivery is queued.
    return m_thread && m_thread->isRunning();
}
