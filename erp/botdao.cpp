#include "erp/botdao.h"

#include "common/failure.h"
#include "common/inifile.h"
#include "common/phoneline.h"
#include "common/userdialogs.h"
#include "erp/erpconnectionsecurity.h"
#include "erp/erpsql.h"
#include "erp/funcoes.h"
#include "erp/homeserverwatch.h"
#include "erp/servererrors.h"
#include "erp/shopbalancereader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

TBotDAO *BotDAO = nullptr;

namespace {

const QString &kErpIni = ServerConfigFile::kErpIniName;
// Long enough for another program's registration, short enough not to hold a partner for long.
constexpr int kLineLockSeconds = 10;
// Attempts at a registration whose commit a cluster refused in favour of another node's.
constexpr int kRegistrationAttempts = 5;
// Attempts at a transaction of the program's own that was lost or rolled back for another.
constexpr int kTransactionAttempts = 5;
// Attempts at preparing a connection whose reads another program's change to the ERP's tables,
// through another node at the same moment, rolled back.
constexpr int kPreparationAttempts = 5;
// How long a program may hold the claim of the ERP's preparation: long enough to add every
// table and column to a large ERP, short enough that a program that died holding it does not
// hold the others' start for long. The others wait for it no longer than twice as long.
constexpr int kPreparationSeconds = 120;
constexpr int kPreparationPollMs = 200;
const QString kPreparationLock = QStringLiteral("pontuaro-preparacao");
// How often, at most, the state of the connection's cluster node is read between operations
// that do not tell a balance or write.
constexpr int kNodeCheckMs = 1000;
const QStringList kCommitRefusedWithoutMajority = {QStringLiteral("1180"), QStringLiteral("1047")};

// A statement that failed for another reason than the server out of reach, with the
// server's error number.
class StatementFailure : public Failure
{
public:
    StatementFailure(QString text, QString code)
        : Failure(std::move(text))
        , m_code(std::move(code))
    {}
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// A statement or commit rolled back in favour of another transaction: on one server a
// deadlock; on a cluster another node's commit of the same row, or its change of a table that
// was being read.
const QString kRolledBackForAnother = QStringLiteral("1213");

bool isRolledBackForAnother(const Failure &failure)
{
    const auto *statement = dynamic_cast<const StatementFailure *>(&failure);
    return statement && statement->code() == kRolledBackForAnother;
}

// The refusals that repeat at every attempt end the registration with a text for the shop.
void refuseWhenPermanent(const StatementFailure &failure)
{
    const auto refusal = ServerErrors::permanentRefusal(failure.code());
    if (refusal)
        throw RegistrationRefused(
            QStringLiteral("%1 (erro %2: %3); %4")
                .arg(refusal->cause, failure.code(), failure.text(), refusal->remedy));
}

// The server refused a statement for want of the login's rights.
bool isLackOfRights(const StatementFailure &failure)
{
    return failure.code() == QLatin1String("1142") || failure.code() == QLatin1String("1044");
}

const QString kClaimsTable = QStringLiteral("tbl_linhacadastro");
const QString kClaimsOwnerColumn = QStringLiteral("linhaCadastro_dono");

// A transaction that another one's lock held too long, or that was rolled back in its favour:
// done again, it runs after the other.
bool isWorthAnotherAttempt(const Failure &failure)
{
    const auto *statement = dynamic_cast<const StatementFailure *>(&failure);
    return statement && (statement->code() == kRolledBackForAnother ||
                         statement->code() == QLatin1String("1205"));
}

QString missingShopRow(int empresa)
{
    return QStringLiteral("A loja (empresa %1) não tem linha na tabela parametros do ERP; sem "
                          "ela o atendimento não tem o nome, o telefone e as regras do "
                          "programa.")
        .arg(empresa);
}
// The longest wait for a server to take a connection.
constexpr int kConnectSeconds = 5;

// The text cut to a column's width in UTF-16 units, without splitting an emoji; a width of 0
// (unknown) keeps it whole.
QString fittedToWidth(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    QString fitted = text.left(width);
    if (fitted.back().isHighSurrogate())
        fitted.chop(1);
    return fitted;
}

// Client error codes of a connection that is gone: the next operation connects again.
bool isConnectionLost(const QSqlError &error)
{
    static const QStringList codes = {QStringLiteral("2002"), QStringLiteral("2003"),
                                      QStringLiteral("2006"), QStringLiteral("2013"),
                                      QStringLiteral("2055")};
    return error.type() == QSqlError::ConnectionError || codes.contains(error.nativeErrorCode());
}

// Error codes of a server that is out of reach, went away or is not ready to serve (a cluster
// node cut off from the others answers 1047, and 1180 to a statement it cannot send to them):
// the same work succeeds once it answers again.
bool isServerOutOfReach(const QSqlError &error)
{
    static const QStringList codes = {
        QStringLiteral("1040"), QStringLiteral("1047"), QStringLiteral("1053"),
        QStringLiteral("1180"), QStringLiteral("1927"), QStringLiteral("2002"),
        QStringLiteral("2003"), QStringLiteral("2005"), QStringLiteral("2006"),
        QStringLiteral("2013"), QStringLiteral("2055")};
    return codes.contains(error.nativeErrorCode());
}

QString errorText(const QSqlError &error)
{
    return error.text().trimmed();
}

// A server left for what it answered: the text is why, in the shop's words, as it follows "o
// servidor X" (a cluster node out of the majority or out of step with the others).
class ServerNotServing : public ConnectionFailure
{
public:
    using ConnectionFailure::ConnectionFailure;
};

// A cluster node that answers but is not in step with the others (Donor/Desynced).
class NodeOutOfStep : public ServerNotServing
{
public:
    using ServerNotServing::ServerNotServing;
};

// A commit that the cluster node could not send to the others, having lost the majority: the
// server answered that nothing was committed, and the work is done again elsewhere at once.
class NotCommitted : public ServerNotServing
{
public:
    using ServerNotServing::ServerNotServing;
};

QString whyLeft(const ConnectionFailure &failure)
{
    if (dynamic_cast<const ServerNotServing *>(&failure))
        return failure.text();
    return QStringLiteral("não respondeu (%1)").arg(failure.text());
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

} // namespace

const QString &TBotDAO::shopParametersSql()
{
    return ErpSql::kShopParameters;
}

TBotDAO::TBotDAO(QString folder, InstallationSettings settings, UserDialogs &dialogs)
    : m_folder(std::move(folder))
    , m_settings(std::move(settings))
    , m_dialogs(dialogs)
    , m_connectionName(QStringLiteral("erp-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    db.setHostName(QStringLiteral("localhost"));
    db.setPort(3306);
    db.setDatabaseName(QStringLiteral("erp"));
    db.setUserName(m_settings.defaultDatabaseUser);
    db.setPassword(m_settings.defaultDatabasePassword);
    DataModuleCreate();
}

QString TBotDAO::connectOptions() const
{
    // A server that is down or stops answering must not hold the window for long; a statement
    // that times out counts as a lost connection. Logging in to a server that stopped
    // answering waits for the connect time-out, so it is never longer than a statement's.
    const int connectSeconds = std::min(kConnectSeconds, m_settings.TempoLimiteConsulta);
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                     "MYSQL_OPT_WRITE_TIMEOUT=%2")
                          .arg(connectSeconds)
                          .arg(m_settings.TempoLimiteConsulta);
    const QString security = ErpConnectionSecurity::connectOptions(m_settings.TLS, m_settings.CA);
    if (!security.isEmpty())
        options += QLatin1Char(';') + security;
    return options;
}

QString TBotDAO::connectionSecurity() const
{
    return ErpConnectionSecurity::describe(database());
}

TBotDAO::~TBotDAO()
{
    DataModuleDestroy();
    closeConnection();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TBotDAO::DataModuleCreate()
{
    QString profile;
    readErpIni(profile);
    const QString advice = QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ");
    try {
        applyServerConfiguration(profile);
        ensureOpen();
    } catch (const std::exception &error) {
        m_dialogs.showMessage(advice + failureText(error) +
                                  QStringLiteral(" Os parâmetros da loja serão lidos quando o "
                                                 "banco de dados responder."),
                              UserDialogs::Icon::Error);
        return;
    }
    if (m_parametros.isEmpty())
        m_dialogs.showMessage(advice + missingShopRow(m_settings.Empresa),
                              UserDialogs::Icon::Error);
}

// The ERP owns ERP.INI: only a CNPJ the database gave, and the file lacks, is written, on its
// own line; an empty one (NULL in the database) never erases the stored one.
void TBotDAO::DataModuleDestroy()
{
    if (_CNPJ.isEmpty())
        return;
    IniFile ini(QDir(m_folder).filePath(kErpIni));
    const QString section = QStringLiteral("ATUALIZADOR");
    const QString key = QStringLiteral("CNPJ");
    if (ini.contains(section, key) && ini.value(section, key) == _CNPJ)
        return;
    try {
        ini.saveValueLine(section, key, _CNPJ);
    } catch (const Failure &failure) {
        qWarning("%s", qPrintable(failure.text()));
    }
}

void TBotDAO::readErpIni(QString &profile)
{
    const IniFile ini(QDir(m_folder).filePath(kErpIni));
    // A damaged file reads as far as it goes (or as empty) and is never rewritten; the shop
    // learns why before the failures that follow from it.
    if (!ini.saveRefusal().isEmpty())
        m_dialogs.showMessage(ini.saveRefusal() + QStringLiteral("; ele não será alterado."),
                              UserDialogs::Icon::Warning);
    profile = ini.value(ServerConfigFile::kProfileSection, ServerConfigFile::kProfileKey);
    _CNPJ = ini.value(QStringLiteral("ATUALIZADOR"), QStringLiteral("CNPJ"));
}

void TBotDAO::applyServerConfiguration(const QString &profile)
{
    const QString fileName = ServerConfigFile::fileName(profile);
    const QString path = QDir(m_folder).filePath(fileName);
    // Without a profile the file looked for is ".CFG": the shop must hear of ERP.INI instead.
    if (profile.trimmed().isEmpty() && !QFileInfo::exists(path))
        throw Failure(QStringLiteral("O arquivo %1 não indica o perfil do servidor (SERVIDOR "
                                     "LOGADO, na seção [SERVIDOR]) ou está danificado; sem o "
                                     "perfil seria usado o arquivo .CFG, que não existe")
                          .arg(kErpIni));
    m_configurationLines = ServerConfigFile::lines(readWholeFile(path));

    if (!m_settings.cfgScrambleKey)
        throw Failure(QStringLiteral("A chave do arquivo %1 (ChaveCFG) não está configurada em %2")
                          .arg(fileName, QLatin1String(InstallationSettings::kFileName)));
    const quint8 key = *m_settings.cfgScrambleKey;
    const auto value = [&](ServerConfigFile::Line line) {
        return ServerConfigFile::value(m_configurationLines, line, key, fileName);
    };

    // One after the other: values set before a failing line stay set.
    closeConnection();
    QSqlDatabase db = database();
    db.setDatabaseName(value(ServerConfigFile::DatabaseLine));
    db.setHostName(value(ServerConfigFile::HostLine));
    db.setPort(ServerConfigFile::port(m_configurationLines, key, fileName));
    db.setUserName(value(ServerConfigFile::UserLine));
    db.setPassword(value(ServerConfigFile::PasswordLine));
    m_servers = {{db.hostName(), db.port()}};
    for (const ServerAddress &further : m_settings.Servidores) {
        const bool listed = std::any_of(m_servers.cbegin(), m_servers.cend(), [&](const Server &s) {
            return s.host == further.host && s.port == further.port;
        });
        if (!listed)
            m_servers.push_back({further.host, further.port});
    }
    m_currentServer = 0;
}

QStringList TBotDAO::servers() const
{
    QStringList list;
    for (const Server &server : m_servers)
        list.append(server.host + QLatin1Char(':') + QString::number(server.port));
    return list;
}

QString TBotDAO::currentServer() const
{
    return m_servers.empty() ? QString() : servers().at(static_cast<int>(m_currentServer));
}

void TBotDAO::setOnAviso(std::function<void(const QString &)> handler)
{
    m_onAviso = std::move(handler);
    if (!m_onAviso)
        return;
    for (const QString &text : std::exchange(m_avisosPendentes, {}))
        m_onAviso(text);
}

void TBotDAO::aviso(const QString &text)
{
    if (m_onAviso)
        m_onAviso(text);
    else
        m_avisosPendentes.append(text);
}

bool TBotDAO::leaveServer(const QString &why)
{
    if (m_servers.size() < 2)
        return false;
    const QString left = currentServer();
    useServer((m_currentServer + 1) % m_servers.size());
    m_serverLeft = true;
    // While no server answers, the failures to reach the ERP say so once a minute.
    if (!m_noneServed)
        aviso(QStringLiteral("ERP: o servidor %1 %2; usando %3").arg(left, why, currentServer()));
    // The shop's own server is watched from when it is left until it is taken back.
    if (!m_homeWatch && m_currentServer != 0) {
        ServerProfile home = serverProfiles().front();
        m_homeWatch = std::make_unique<HomeServerWatch>(std::move(home), connectOptions(),
                                                        m_settings.SegundosVoltaServidor);
    }
    return true;
}

void TBotDAO::useServer(std::size_t index)
{
    closeConnection();
    m_currentServer = index;
    m_outOfStepAccepted = false;
    QSqlDatabase db = database();
    db.setHostName(m_servers[m_currentServer].host);
    db.setPort(m_servers[m_currentServer].port);
}

TBotDAO::Operation::Operation(TBotDAO &dao, bool strict)
    : m_dao(dao)
{
    if (m_dao.m_operations++ == 0)
        m_dao.betweenOperations(strict);
}

TBotDAO::Operation::~Operation()
{
    --m_dao.m_operations;
}

void TBotDAO::betweenOperations(bool strict)
{
    returnToOwnServer();
    if (!m_clusterNode || !database().isOpen())
        return;
    if (!strict && m_nodeChecked.isValid() && m_nodeChecked.elapsed() < kNodeCheckMs)
        return;
    // The next operation opens the next node that serves.
    leaveUnlessServing();
}

std::optional<QString> TBotDAO::leaveUnlessServing()
{
    const ClusterNodeState state = clusterNodeState();
    m_nodeChecked.start();
    if (state.serves()) {
        if (std::exchange(m_outOfStepAccepted, false))
            aviso(QStringLiteral("ERP: o servidor %1 está em dia com o cluster de novo")
                      .arg(currentServer()));
        return std::nullopt;
    }
    // The only node that answered stays in use until it is in step again or is lost.
    if (m_outOfStepAccepted && state.outOfStep())
        return std::nullopt;
    closeConnection();
    leaveServer(state.reason());
    return state.reason();
}

// The shop's own server serves the shop best (usually the nearest node, the one whose load the
// chain's shops share out); after a fault the program goes back to it once it has served for
// a while, between two operations.
void TBotDAO::returnToOwnServer()
{
    if (!m_homeWatch)
        return;
    if (m_currentServer == 0) {
        m_homeWatch.reset();
        return;
    }
    if (!m_homeWatch->servesSteadily())
        return;
    m_homeWatch.reset();
    useServer(0);
    aviso(QStringLiteral("ERP: o servidor %1 atende de novo; usando %1").arg(currentServer()));
}

void TBotDAO::loadParameters()
{
    const QVariantMap empresa = {{QStringLiteral(":empresa"), m_settings.Empresa}};
    QSqlQuery &parametros = run(ErpSql::kShopParameters, empresa);
    const QSqlRecord shopRow = parametros.next() ? parametros.record() : QSqlRecord();
    run(ErpSql::kShopProductionParameters, empresa);
    QHash<int, QString> areas;
    QSqlQuery &shops = run(ErpSql::kChainShopPhones);
    while (shops.next())
        areas.insert(shops.value(0).toInt(), PhoneLine::areaOf(shops.value(1).toString()));
    // The row counts as read only with what goes with it: a failure reads it all again.
    m_companyAreas = areas;
    m_parametros = shopRow;
    if (!m_parametros.isEmpty())
        _CNPJ = parametro(QStringLiteral("cnpj"));
}

void TBotDAO::ExigirParametrosDaLoja()
{
    if (!m_parametros.isEmpty())
        return;
    withFailover([this] { loadParameters(); });
    if (m_parametros.isEmpty())
        throw Failure(missingShopRow(m_settings.Empresa));
}

// The first connection that opens, at start or later, brings the program's tables and the
// shop's row: an ERP whose server starts after the program is served in full.
void TBotDAO::prepareConnection()
{
    prepareSession();
    if (!m_schemaUpgraded) {
        upgradeSchema();
        m_schemaUpgraded = true;
    }
    // The index is handed over by the event loop; on a thread without one the ERP is asked.
    if (!m_directory && QThread::currentThread()->eventDispatcher())
        startCustomerDirectory();
    if (m_parametros.isEmpty()) {
        try {
            loadParameters();
        } catch (const ConnectionFailure &) {
            throw;
        } catch (const Failure &) {
            // The interactions that need the row ask for it again and report the failure.
        }
    }
}

// What every connection of the program sets: a registration waits for another program's on
// the same line no longer than the server may take to answer; on a cluster node, each read
// waits until the node holds what the cluster committed (a newcomer registered through
// another node is found at once).
void TBotDAO::prepareSession()
{
    execute(ErpSql::lockWaitSeconds(lineWaitSeconds()));
    QSqlQuery binaryLog = execute(ErpSql::kBinaryLog);
    m_statementLogging =
        binaryLog.next() && binaryLog.value(0).toInt() == 1 &&
        binaryLog.value(1).toString().compare(QLatin1String("STATEMENT"), Qt::CaseInsensitive) == 0;
    m_clusterNode = false;
    try {
        QSqlQuery wsrep = execute(ErpSql::kWsrepOn);
        m_clusterNode = wsrep.next() && wsrep.value(0).toInt() == 1;
    } catch (const StatementFailure &) {
        // A server without the variable is no cluster node.
    }
    if (!m_clusterNode)
        return;
    // A node cut off from the others takes connections and answers nothing else; a node out of
    // step with them answers from data that stopped, and holds writes until it is in step.
    const ClusterNodeState state = clusterNodeState();
    m_nodeChecked.start();
    if (!state.ready || !state.answered)
        throw ServerNotServing(state.reason());
    if (state.outOfStep() && !m_outOfStepAccepted)
        throw NodeOutOfStep(state.reason());
    // A write that a frozen node holds (a backup's global read lock) waits no longer than for
    // another registration's row.
    execute(ErpSql::tableLockWaitSeconds(lineWaitSeconds()));
    if (m_causalReads > 0)
        execute(ErpSql::kCausalReads);
}

int TBotDAO::lineWaitSeconds() const
{
    return std::clamp(m_settings.TempoLimiteConsulta - 1, 1, kLineLockSeconds);
}

// Only reads that decide that something is not there (a newcomer, a line without a customer)
// wait for the node to hold what the cluster committed: a read that finds the row it looks for
// needs no wait, and each wait costs a round of the cluster's messages.
TBotDAO::CausalReads::CausalReads(TBotDAO &dao)
    : m_dao(dao)
{
    if (m_dao.m_causalReads == 0 && m_dao.m_clusterNode) {
        m_dao.ensureOpen();
        // On a node out of step the wait would last until the read time-out: the operation is
        // done on a node that serves instead.
        if (m_dao.m_clusterNode) {
            if (const auto left = m_dao.leaveUnlessServing())
                throw ServerNotServing(*left);
            m_dao.execute(ErpSql::kCausalReads);
        }
    }
    ++m_dao.m_causalReads;
}

TBotDAO::CausalReads::~CausalReads()
{
    if (--m_dao.m_causalReads > 0 || !m_dao.m_clusterNode || !m_dao.database().isOpen())
        return;
    // A connection lost meanwhile takes its setting with it; the next one starts without.
    QSqlQuery ends(m_dao.database());
    ends.exec(ErpSql::kNoCausalReads);
}

ClusterNodeState TBotDAO::clusterNodeState()
{
    return ClusterNodeState::read(database());
}

std::vector<ServerProfile> TBotDAO::serverProfiles() const
{
    std::vector<ServerProfile> profiles;
    const ServerProfile settings = connectionSettings();
    for (const Server &server : m_servers)
        profiles.push_back(
            {settings.database, server.host, settings.user, settings.password, server.port});
    return profiles;
}

std::unique_ptr<ShopBalanceReader> TBotDAO::shopBalanceReader() const
{
    return std::make_unique<ShopBalanceReader>(serverProfiles(), connectOptions(),
                                               m_settings.Empresa);
}

void TBotDAO::startCustomerDirectory()
{
    m_directory = std::make_unique<CustomerDirectory>(
        std::make_unique<PhoneIndexLoader>(serverProfiles(), connectOptions()),
        m_settings.SegundosAtualizacaoClientes);
    QObject::connect(m_directory.get(), &CustomerDirectory::loadFailed, [](const QString &reason) {
        qWarning("Telefones dos clientes não lidos (a identificação consulta o ERP): %s",
                 qPrintable(reason));
    });
    m_directory->start();
}

// Programs that start together on an ERP without the program's tables take turns: on a cluster
// an addition that two nodes' programs both make fails on every node, with errors in each
// node's log, and each change of an ERP table cuts off the tills' open transactions on it
// there. The first prepares; the others, in their turn, find it all there and change nothing.
void TBotDAO::upgradeSchema()
{
    if (schemaComplete()) {
        m_claimTable = true;
        return;
    }
    const PreparationClaim claim(*this);
    addMissingSchema();
}

bool TBotDAO::schemaComplete()
{
    return std::all_of(ErpSql::kSchemaAdditions.cbegin(), ErpSql::kSchemaAdditions.cend(),
                       [this](const ErpSql::SchemaAddition &addition) {
                           return schemaHas(addition.table, addition.column);
                       });
}

TBotDAO::PreparationClaim::PreparationClaim(TBotDAO &dao)
    : m_dao(dao)
{
    if (!m_dao.m_clusterNode) {
        // On one server its own lock holds every program back; a cluster's nodes do not share
        // it (GET_LOCK), there the claim is a row.
        QSqlQuery &taken =
            m_dao.run(ErpSql::kLockLine, {{QStringLiteral(":nome"), kPreparationLock},
                                          {QStringLiteral(":segundos"), kPreparationSeconds}});
        m_serverLock = taken.next() && taken.value(0).toInt() == 1;
        return;
    }
    // Programs that make the table and its row at once through several nodes: the cluster
    // refuses all but one of the rows (1213), and the refused see the row when they look again.
    for (int attempt = 1;; ++attempt) {
        try {
            m_dao.execute(ErpSql::kPreparationTable);
            m_dao.execute(ErpSql::kPreparationRow);
            break;
        } catch (const StatementFailure &failure) {
            // Without the rights to add its table there is no claim; the additions tell the
            // rest.
            if (!isRolledBackForAnother(failure) || attempt >= kPreparationAttempts)
                return;
        }
    }
    const QDeadlineTimer deadline(2 * kPreparationSeconds * 1000);
    while (!takeRow() && !deadline.hasExpired())
        QThread::msleep(kPreparationPollMs);
}

// Two programs that take the free row at once through two nodes: the cluster refuses one of the
// commits (1213), and that program sees the other's claim at its next look.
bool TBotDAO::PreparationClaim::takeRow()
{
    const QString owner = QUuid::createUuid().toString(QUuid::Id128);
    m_dao.beginTransaction();
    try {
        QSqlQuery &claim = m_dao.run(ErpSql::kPreparationClaim);
        const bool free = !claim.next() || claim.value(0).isNull() || claim.value(1).toInt() == 0;
        if (!free) {
            m_dao.rollback();
            return false;
        }
        m_dao.run(ErpSql::kTakePreparation, {{QStringLiteral(":dono"), owner},
                                             {QStringLiteral(":segundos"), kPreparationSeconds}});
        m_dao.commit();
        m_owner = owner;
        return true;
    } catch (const StatementFailure &failure) {
        m_dao.rollback();
        if (isRolledBackForAnother(failure))
            return false;
        throw;
    } catch (...) {
        m_dao.rollback();
        throw;
    }
}

TBotDAO::PreparationClaim::~PreparationClaim()
{
    // A connection lost meanwhile took its lock with it; a row's claim ends with its time.
    if ((!m_serverLock && m_owner.isEmpty()) || !m_dao.database().isOpen())
        return;
    QSqlQuery release(m_dao.database());
    if (m_serverLock && release.prepare(ErpSql::kUnlockLine)) {
        release.bindValue(QStringLiteral(":nome"), kPreparationLock);
        release.exec();
    } else if (!m_owner.isEmpty() && release.prepare(ErpSql::kReleasePreparation)) {
        release.bindValue(QStringLiteral(":dono"), m_owner);
        release.exec();
    }
}

// Each addition runs only when the schema lacks it, and nothing may stop the start. A login
// without the rights to add them is told once what it lacks.
void TBotDAO::addMissingSchema()
{
    QStringList missingRights;
    QStringList notAdded;
    QStringList tablesNotAdded;
    for (const ErpSql::SchemaAddition &addition : ErpSql::kSchemaAdditions) {
        const bool isColumn = !addition.column.isEmpty();
        if (tablesNotAdded.contains(addition.table) || schemaHas(addition.table, addition.column))
            continue;
        const QString what =
            isColumn
                ? QStringLiteral("a coluna %1 da tabela %2").arg(addition.column, addition.table)
                : QStringLiteral("a tabela %1").arg(addition.table);
        try {
            execute(addition.statement);
            aviso(QStringLiteral("ERP: adicionada %1, que o programa usa").arg(what));
        } catch (const ConnectionFailure &) {
            throw;
        } catch (const StatementFailure &failure) {
            static const QStringList madeMeanwhile = {QStringLiteral("1050"),
                                                      QStringLiteral("1060")};
            if (isLackOfRights(failure)) {
                const QString right = isColumn ? QStringLiteral("ALTER") : QStringLiteral("CREATE");
                if (!missingRights.contains(right))
                    missingRights.append(right);
                notAdded.append(what);
                if (!isColumn)
                    tablesNotAdded.append(addition.table);
            } else if (!madeMeanwhile.contains(failure.code())) {
                aviso(QStringLiteral("AVISO: ERP: não foi possível adicionar %1: %2")
                          .arg(what, failure.text()));
            }
        }
    }
    m_claimTable = schemaHas(kClaimsTable, kClaimsOwnerColumn);
    if (!missingRights.isEmpty())
        aviso(missingRightsText(missingRights, notAdded));
}

// A whole table when the column is empty.
bool TBotDAO::schemaHas(const QString &table, const QString &column)
{
    QVariantMap names = {{QStringLiteral(":tabela"), table}};
    if (!column.isEmpty())
        names.insert(QStringLiteral(":coluna"), column);
    QSqlQuery &exists = run(column.isEmpty() ? ErpSql::kTableExists : ErpSql::kColumnExists, names);
    return exists.next() && exists.value(0).toInt() > 0;
}

QString TBotDAO::missingRightsText(const QStringList &rights, const QStringList &notAdded)
{
    QSqlQuery account = execute(ErpSql::kCurrentAccount);
    const QString userAtHost = account.next() ? account.value(0).toString() : QString();
    const QString databaseName = account.value(1).toString();
    const auto at = userAtHost.lastIndexOf(QLatin1Char('@'));
    const auto quoted = [](QString name) {
        return QLatin1Char('\'') + name.replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    };
    const QString grantee =
        quoted(userAtHost.left(at)) + QLatin1Char('@') + quoted(userAtHost.mid(at + 1));
    const QString claims =
        m_claimTable ? QString()
                     : QStringLiteral(" Sem a tabela %1, os cadastros de uma mesma linha se "
                                      "revezam por um bloqueio do servidor (GET_LOCK), que vale "
                                      "num servidor só: num cluster eles são recusados.")
                           .arg(kClaimsTable);
    return QStringLiteral("AVISO: ERP: o usuário %1 não tem os direitos %2 no banco %3, e o "
                          "programa não adicionou %4.%5 Para dar esses direitos, o administrador "
                          "do servidor executa: GRANT %2 ON `%6`.* TO %1;")
        .arg(grantee, rights.join(QStringLiteral(", ")), databaseName,
             notAdded.join(QStringLiteral(", ")), claims,
             QString(databaseName).replace(QLatin1Char('`'), QLatin1String("``")));
}

QSqlDatabase TBotDAO::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Each server once at most, from the current one on: the first that serves is kept. A cluster
// node out of step with the others is used only when no other serves, and the shop is told.
void TBotDAO::ensureOpen()
{
    if (database().isOpen())
        return;
    std::optional<std::size_t> outOfStep;
    QString outOfStepWhy;
    for (std::size_t tried = 1;; ++tried) {
        try {
            openCurrentServer();
            break;
        } catch (const ConnectionFailure &failure) {
            closeConnection();
            if (dynamic_cast<const NodeOutOfStep *>(&failure) && !outOfStep) {
                outOfStep = m_currentServer;
                outOfStepWhy = failure.text();
            }
            if (tried < m_servers.size() && leaveServer(whyLeft(failure)))
                continue;
            if (!outOfStep) {
                // None answers: nothing to run the operation again on.
                m_serverLeft = false;
                m_noneServed = true;
                throw;
            }
        }
        useServer(*outOfStep);
        m_outOfStepAccepted = true;
        try {
            openCurrentServer();
        } catch (const ConnectionFailure &) {
            closeConnection();
            m_serverLeft = false;
            m_noneServed = true;
            throw;
        }
        aviso(QStringLiteral("AVISO: ERP: nenhum outro servidor atende, e o programa usa %1, que "
                             "%2; os pontos que ele diz podem estar atrasados")
                  .arg(currentServer(), outOfStepWhy));
        break;
    }
    if (std::exchange(m_noneServed, false))
        aviso(QStringLiteral("ERP: o servidor %1 atende de novo").arg(currentServer()));
}

void TBotDAO::openCurrentServer()
{
    QSqlDatabase db = database();
    // Statements of a connection that is gone do not run on the next one.
    m_statements.clear();
    db.setConnectOptions(connectOptions());
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db.close();
        if (isServerOutOfReach(error))
            throw ConnectionFailure(errorText(error));
        throw Failure(errorText(error));
    }
    try {
        prepareConnectionUntilDone();
    } catch (...) {
        // A session that is not fully prepared is never used: the next operation opens another
        // and prepares it again.
        closeConnection();
        throw;
    }
}

// Another program's change to the ERP's tables through another node of a cluster rolls back
// the reads of them that it meets; a preparation changes nothing twice and is done again.
void TBotDAO::prepareConnectionUntilDone()
{
    for (int attempt = 1;; ++attempt) {
        try {
            prepareConnection();
            return;
        } catch (const Failure &failure) {
            if (!isRolledBackForAnother(failure) || attempt >= kPreparationAttempts)
                throw;
        }
    }
}

void TBotDAO::closeConnection()
{
    m_statements.clear();
    database().close();
}

QSqlQuery &TBotDAO::run(const QString &sql, const QVariantMap &values)
{
    ensureOpen();
    QSqlQuery &query = preparedStatement(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec())
        statementFailed(sql, query.lastError());
    return query;
}

QSqlQuery TBotDAO::execute(const QString &sql)
{
    ensureOpen();
    QSqlQuery query(database());
    if (!query.exec(sql))
        statementFailed(sql, query.lastError());
    return query;
}

QSqlQuery &TBotDAO::preparedStatement(const QString &sql)
{
    const auto prepared = m_statements.find(sql);
    if (prepared != m_statements.end())
        return prepared->second;
    QSqlQuery query(database());
    if (!query.prepare(sql))
        statementFailed(sql, query.lastError());
    return m_statements.emplace(sql, std::move(query)).first->second;
}

void TBotDAO::statementFailed(const QString &sql, const QSqlError &error)
{
    const QString text = errorText(error);
    // A statement that failed is prepared afresh next time.
    m_statements.erase(sql);
    // A cluster node that left the cluster's majority refuses a read that waits for it (1205
    // at once) as well as any other statement (1047); one out of step with the others holds
    // such a read, and a write, until it times out (1205).
    std::optional<ClusterNodeState> state;
    if (m_clusterNode && !isConnectionLost(error) &&
        (isServerOutOfReach(error) || error.nativeErrorCode() == QLatin1String("1205")))
        state = clusterNodeState();
    const bool notServing =
        state && !state->serves() && !(m_outOfStepAccepted && state->outOfStep());
    const bool outOfReach = isServerOutOfReach(error) || notServing;
    if (isConnectionLost(error) || outOfReach)
        closeConnection();
    if (outOfReach) {
        if (notServing) {
            const QString why = state->reason() + QStringLiteral(" (%1)").arg(text);
            leaveServer(why);
            throw ServerNotServing(why);
        }
        leaveServer(QStringLiteral("não respondeu (%1)").arg(text));
        throw ConnectionFailure(text);
    }
    throw StatementFailure(text, error.nativeErrorCode());
}

template <class Work>
auto TBotDAO::withFailover(Work operation, bool strict) -> decltype(operation())
{
    const Operation between(*this, strict);
    for (std::size_t attempt = 1;; ++attempt) {
        m_serverLeft = false;
        try {
            return operation();
        } catch (const ConnectionFailure &) {
            if (!m_serverLeft || attempt >= m_servers.size())
                throw;
        }
    }
}

QSqlQuery &TBotDAO::runReportingSql(const QString &sql, const QVariantMap &values)
{
    const auto withSql = [&sql](const Failure &failure) {
        return QStringLiteral("Erro na execução do SQL: \r \"") + sql +
               QStringLiteral("\" \r ERRO: ") + failure.text();
    };
    try {
        return run(sql, values);
    } catch (const ConnectionFailure &failure) {
        throw ConnectionFailure(withSql(failure));
    } catch (const StatementFailure &failure) {
        throw StatementFailure(withSql(failure), failure.code());
    } catch (const Failure &failure) {
        throw Failure(withSql(failure));
    }
}

QString TBotDAO::RetornaValor(const QString &sql, const QString &tipo)
{
    QSqlQuery &query = runReportingSql(sql);
    if (tipo == QLatin1String("E"))
        return QStringLiteral("OK");
    return query.next() ? query.value(0).toString() : QString();
}

QString TBotDAO::shopArea() const
{
    return m_settings.DDD.isEmpty() ? PhoneLine::areaOf(parametro(QStringLiteral("fone")))
                                    : m_settings.DDD;
}

QStringList TBotDAO::chainAreas() const
{
    QStringList areas = {shopArea()};
    for (const QString &area : m_companyAreas) {
        if (!area.isEmpty() && !areas.contains(area))
            areas.append(area);
    }
    return areas;
}

QString TBotDAO::companyArea(int empresa) const
{
    const QString own = empresa == m_settings.Empresa ? QString() : m_companyAreas.value(empresa);
    return own.isEmpty() ? shopArea() : own;
}

std::optional<TBotDAO::Found> TBotDAO::firstOnLine(QSqlQuery &candidates, const PhoneLine &line)
{
    const std::optional<QString> area = customersBareNumberArea();
    return firstOnLine(candidates, line, [&area](int) { return area; });
}

std::optional<TBotDAO::Found> TBotDAO::firstOnLine(QSqlQuery &candidates, const PhoneLine &line,
                                                   const AreaOfRow &areaOfRow,
                                                   const LinesOfField &linesOf)
{
    std::optional<Found> found;
    // Every row is read, so that the statement is done with before it runs again.
    while (candidates.next()) {
        const std::optional<QString> area = areaOfRow(candidates.value(0).toInt());
        for (int column = 2; !found && column < candidates.record().count(); ++column) {
            const QList<PhoneLine> stored = linesOf(candidates.value(column).toString());
            if (std::any_of(stored.cbegin(), stored.cend(), [&](const PhoneLine &written) {
                    return namesLine(written, area, line);
                }))
                found = Found{candidates.value(0).toInt(), candidates.value(1).toString()};
        }
    }
    return found;
}

bool TBotDAO::namesLine(const PhoneLine &written, const std::optional<QString> &area,
                        const PhoneLine &line)
{
    // A number stored without an area names a line only where its area is known for certain.
    if (written.kind() == PhoneLine::Kind::LocalOnly && (!area || area->isEmpty()))
        return false;
    return PhoneLine::sameLine(line, written, area.value_or(QString()));
}

std::optional<QString> TBotDAO::customersBareNumberArea() const
{
    // A chain's shops in more than one area: "98123-4567" may be any of their lines, and the
    // customer's row does not say which. Taken for one of them it would give a stranger of that
    // area another person's name and points.
    // Without the shop's area it may be any area's.
    const QStringList areas = chainAreas();
    if (areas.size() > 1 || areas.value(0).isEmpty())
        return std::nullopt;
    return areas.value(0);
}

std::optional<TBotDAO::Found> TBotDAO::customerOnLine(const PhoneLine &line)
{
    if (m_directory && m_directory->isReady())
        return indexedCustomerOnLine(line, m_directory->index());
    const CausalReads causal(*this);
    return customerOnLineInErp(line);
}

std::optional<TBotDAO::Found> TBotDAO::customerOnLineInErp(const PhoneLine &line)
{
    const QString pattern = ErpSql::tailPattern(line.tail());
    return firstOnLine(run(ErpSql::kCustomersOnTail, {{QStringLiteral(":tail1"), pattern},
                                                      {QStringLiteral(":tail2"), pattern}}),
                       line);
}

// The index may be behind the ERP: a hit counts only when its row, read by its code, is still an
// active customer on the line, and no partner is taken for a newcomer before the rows
// registered since the index looked were read, also those that committed after rows of higher
// codes.
std::optional<TBotDAO::Found> TBotDAO::indexedCustomerOnLine(const PhoneLine &line,
                                                             PhoneIndex &index)
{
    if (const auto found = firstVerified(index.candidates(line.tail()), line))
        return found;
    // Before a partner is taken for a newcomer, the node holds what the cluster committed: the
    // candidates are read again with it.
    const CausalReads causal(*this);
    readRowsAfter(index);
    readHolesAgain(index);
    return firstVerified(index.candidates(line.tail()), line);
}

std::optional<TBotDAO::Found> TBotDAO::firstVerified(const std::vector<int> &codes,
                                                     const PhoneLine &line)
{
    for (const int codigo : codes) {
        QSqlQuery &row = run(ErpSql::kCustomerByCode, {{QStringLiteral(":codigo"), codigo}});
        if (const auto found = firstOnLine(row, line))
            return found;
    }
    return std::nullopt;
}

void TBotDAO::readRowsAfter(PhoneIndex &index)
{
    const int after = index.highestCode();
    QSqlQuery &rows = run(ErpSql::kCustomersAfter, {{QStringLiteral(":depois"), after}});
    std::vector<int> found;
    while (rows.next()) {
        found.push_back(rows.value(0).toInt());
        index.add(found.back(), rows.value(1).toString());
        index.add(found.back(), rows.value(2).toString());
    }
    m_holes.read(after, found);
}

void TBotDAO::readHolesAgain(PhoneIndex &index)
{
    const auto range = m_holes.open();
    if (!range)
        return;
    QSqlQuery &rows = run(ErpSql::kCustomersBetween, {{QStringLiteral(":de"), range->first},
                                                      {QStringLiteral(":ate"), range->second}});
    while (rows.next()) {
        const int codigo = rows.value(0).toInt();
        if (!m_holes.contains(codigo))
            continue;
        index.add(codigo, rows.value(1).toString());
        index.add(codigo, rows.value(2).toString());
        m_holes.filled(codigo);
    }
}

// A chain's company in another area keeps its phone as the ERP does, without the area: read in
// this shop's area it would be another line, and a stranger's number would get the staff menu.
std::optional<TBotDAO::Found> TBotDAO::shopOnLine(const PhoneLine &line)
{
    return firstOnLine(
        run(ErpSql::kShopsOnTail, {{QStringLiteral(":tail"), ErpSql::tailPattern(line.tail())}}),
        line, [this](int empresa) { return std::optional<QString>(companyArea(empresa)); },
        [](const QString &field) {
            // The staff menu reaches every customer's points: a company's field makes a
            // partner staff only when it is one number and nothing else.
            const PhoneLine sole = PhoneLine::soleLine(field);
            return sole.isKnown() ? QList<PhoneLine>{sole} : QList<PhoneLine>{};
        });
}

int TBotDAO::verificaCliente(const QString &telefone, QString &nome, QString &loja)
{
    return withFailover([&] {
        nome.clear();
        loja = QStringLiteral("N");
        const PhoneLine line = PhoneLine::fromInternational(telefone);
        if (!line.isKnown())
            return 0;
        if (const auto customer = customerOnLine(line)) {
            nome = customer->nome;
            return customer->codigo;
        }
        if (const auto shop = shopOnLine(line)) {
            nome = shop->nome;
            loja = QStringLiteral("S");
            return shop->codigo;
        }
        return 0;
    });
}

QString TBotDAO::validaCliente(const QString &telefone, QString &nome)
{
    return withFailover([&]() -> QString {
        nome.clear();
        const PhoneLine line = typedLine(telefone);
        if (!line.isKnown())
            return {};
        const auto customer = customerOnLine(line);
        if (!customer)
            return {};
        nome = customer->nome;
        return QString::number(customer->codigo);
    });
}

std::vector<std::pair<int, QString>> TBotDAO::clientesDaLinha(const QString &telefone)
{
    return withFailover([&] {
        std::vector<std::pair<int, QString>> found;
        const PhoneLine line = typedLine(telefone);
        if (!line.isKnown())
            return found;
        const CausalReads causal(*this);
        const QString pattern = ErpSql::tailPattern(line.tail());
        QSqlQuery &candidates =
            run(ErpSql::kCustomersOnTail,
                {{QStringLiteral(":tail1"), pattern}, {QStringLiteral(":tail2"), pattern}});
        const std::optional<QString> area = customersBareNumberArea();
        while (candidates.next()) {
            for (int column = 2; column < candidates.record().count(); ++column) {
                const QList<PhoneLine> stored =
                    PhoneLine::linesIn(candidates.value(column).toString());
                if (std::any_of(stored.cbegin(), stored.cend(), [&](const PhoneLine &written) {
                        return namesLine(written, area, line);
                    })) {
                    found.emplace_back(candidates.value(0).toInt(),
                                       candidates.value(1).toString().trimmed());
                    break;
                }
            }
        }
        return found;
    });
}

PhoneLine TBotDAO::typedLine(const QString &telefone) const
{
    const PhoneLine line = PhoneLine::fromWritten(telefone);
    if (line.kind() != PhoneLine::Kind::LocalOnly)
        return line;
    // Staff type a number without its area for one of their own shop's area; without that area
    // it is nobody's line.
    const QString area = shopArea();
    return area.isEmpty()
               ? PhoneLine()
               : PhoneLine::fromInternational(QStringLiteral("55") + area + line.local());
}

int TBotDAO::GravaCliente(const QString &telefone, QString &nome, bool *novo)
{
    const PhoneLine line = PhoneLine::fromInternational(telefone);
    if (!line.isKnown())
        throw Failure(
            QStringLiteral("O telefone \"%1\" não é um número; nada foi gravado").arg(telefone));
    // The width is read through the connection, which brings the shop's row and so its area.
    const int width = phoneColumnWidth();
    // A chain's shop of another area must not take the number for one of its own.
    const QString phone = line.storedForm(chainAreas(), width);
    if (phone.isEmpty())
        throw PhoneDoesNotFit(QStringLiteral("O telefone %1 não cabe nas colunas de telefone do "
                                             "cadastro de clientes do ERP de forma que seja "
                                             "encontrado de novo; nada foi gravado")
                                  .arg(telefone));
    return withFailover(
        [&] {
            const CausalReads causal(*this);
            for (int attempt = 1;; ++attempt) {
                QString stored = nome;
                bool added = false;
                try {
                    const int codigo = registerOnce(line, phone, stored, added);
                    nome = stored;
                    if (novo)
                        *novo = added;
                    return codigo;
                } catch (const StatementFailure &failure) {
                    refuseWhenPermanent(failure);
                    // Another program's registration of the line won: done again, it finds it.
                    if (!isRolledBackForAnother(failure) || attempt >= kRegistrationAttempts)
                        throw;
                }
            }
        },
        true);
}

int TBotDAO::registerOnce(const PhoneLine &line, const QString &phone, QString &nome, bool &novo)
{
    const LineLock lock(*this, line);
    beginTransaction();
    try {
        std::optional<Claim> claim;
        if (m_claimTable) {
            claim = Claim{line.claimKey(), QUuid::createUuid().toString(QUuid::Id128)};
            run(ErpSql::kClaimLine,
                {{QStringLiteral(":linha"), claim->line}, {QStringLiteral(":dono"), claim->owner}});
        }
        int codigo = 0;
        // The index may be a reading behind (a phone changed since): only the ERP itself tells
        // whether the line has a customer already.
        if (const auto existing = customerOnLineInErp(line)) {
            nome = existing->nome.trimmed();
            codigo = existing->codigo;
        } else {
            refuseInactiveCustomer(line);
            codigo = insertCustomer(line, phone, nome, claim);
            novo = true;
        }
        commit();
        return codigo;
    } catch (...) {
        rollback();
        throw;
    }
}

TBotDAO::LineLock::LineLock(TBotDAO &dao, const PhoneLine &line)
    : m_dao(dao)
{
    if (m_dao.m_claimTable)
        return;
    if (m_dao.m_clusterNode)
        throw RegistrationRefused(
            QStringLiteral("a tabela %1, que reveza os cadastros de uma mesma linha entre os nós "
                           "do cluster, não existe; dê ao usuário do ERP os direitos CREATE e "
                           "ALTER (a linha AVISO do início diz o GRANT) e abra o programa de novo")
                .arg(kClaimsTable));
    const QString name = QStringLiteral("pontuaro-linha-") + line.claimKey();
    QSqlQuery &taken =
        m_dao.run(ErpSql::kLockLine, {{QStringLiteral(":nome"), name},
                                      {QStringLiteral(":segundos"), m_dao.lineWaitSeconds()}});
    if (!taken.next() || taken.value(0).toInt() != 1)
        throw StatementFailure(QStringLiteral("outro cadastro da linha %1 não terminou em %2 s")
                                   .arg(line.claimKey())
                                   .arg(m_dao.lineWaitSeconds()),
                               QStringLiteral("1205"));
    m_name = name;
}

TBotDAO::LineLock::~LineLock()
{
    // A connection lost meanwhile took its lock with it.
    if (m_name.isEmpty() || !m_dao.database().isOpen())
        return;
    QSqlQuery release(m_dao.database());
    if (release.prepare(ErpSql::kUnlockLine)) {
        release.bindValue(QStringLiteral(":nome"), m_name);
        release.exec();
    }
}

// A customer the shop made inactive is the shop's to bring back: a second, active row would do
// it without the shop (and a unique index on the phone refuses it every time).
void TBotDAO::refuseInactiveCustomer(const PhoneLine &line)
{
    const QString pattern = ErpSql::tailPattern(line.tail());
    const auto inactive =
        firstOnLine(run(ErpSql::kInactiveCustomersOnTail,
                        {{QStringLiteral(":tail1"), pattern}, {QStringLiteral(":tail2"), pattern}}),
                    line);
    if (inactive)
        throw RegistrationRefused(
            QStringLiteral("o telefone já é do cliente inativo de código %1 (%2); se for o "
                           "mesmo cliente, reative esse cadastro no ERP")
                .arg(inactive->codigo)
                .arg(inactive->nome.trimmed()));
}

void TBotDAO::inTransaction(const std::function<bool(const Statement &run)> &work)
{
    const Statement statement = [this](const QString &sql,
                                       const QVariantMap &values) -> QSqlQuery & {
        return run(sql, values);
    };
    bool commitInDoubt = false;
    const auto giveUp = [&commitInDoubt](const Failure &failure) {
        if (commitInDoubt)
            throw CommitInDoubt(failure.text());
    };
    // A balance told before a redemption, or a redemption, is the cluster's, never that of a
    // node out of step.
    const Operation between(*this, true);
    for (int attempt = 1;; ++attempt) {
        m_serverLeft = false;
        bool committing = false;
        try {
            beginTransaction();
            const bool done = work(statement);
            // The work has looked at what an earlier attempt may have committed.
            commitInDoubt = false;
            if (!done) {
                rollback();
                if (attempt >= kTransactionAttempts)
                    throw Failure(QStringLiteral("a transação encontrou outra a cada tentativa"));
                continue;
            }
            committing = true;
            commit();
            return;
        } catch (const ConnectionFailure &failure) {
            rollback();
            // A commit the server answered it did not make leaves nothing to look at again.
            commitInDoubt =
                commitInDoubt || (committing && !dynamic_cast<const NotCommitted *>(&failure));
            if (attempt >= kTransactionAttempts) {
                giveUp(failure);
                throw;
            }
        } catch (const Failure &failure) {
            rollback();
            if (!isWorthAnotherAttempt(failure) || attempt >= kTransactionAttempts) {
                giveUp(failure);
                throw;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
}

// A binary log written statement by statement refuses every write at READ COMMITTED (1665):
// there the transactions run at REPEATABLE READ, each taking its lock row before its first read.
void TBotDAO::beginTransaction()
{
    execute(m_statementLogging ? ErpSql::kRepeatableReadTransaction
                               : ErpSql::kReadCommittedTransaction);
    if (!database().transaction())
        statementFailed(QStringLiteral("start transaction"), database().lastError());
}

void TBotDAO::commit()
{
    QSqlDatabase db = database();
    if (db.commit())
        return;
    const QSqlError error = db.lastError();
    // Having lost the majority, the node answers 1180 (it could not send the transaction to the
    // others) or 1047 (it serves nothing): either way the transaction was rolled back.
    if (m_clusterNode && kCommitRefusedWithoutMajority.contains(error.nativeErrorCode())) {
        closeConnection();
        const QString why = QStringLiteral("perdeu o contato com a maioria do cluster ao gravar, "
                                           "e nada foi gravado (%1)")
                                .arg(errorText(error));
        leaveServer(why);
        throw NotCommitted(why);
    }
    statementFailed(QStringLiteral("commit"), error);
}

void TBotDAO::rollback()
{
    // A connection that was lost took its transaction with it.
    QSqlDatabase db = database();
    if (db.isOpen())
        db.rollback();
}

// A cluster node may undo the registration's transaction for another node's claim without
// a word to the statements that follow, which then run on their own: where the claim is a row
// of the program's table, the customer's row goes in only while the claim is this
// registration's, else the registration is done again. A binary log written statement by
// statement would note that insert as unsafe, with the newcomer's phone and name, in the
// server's error log at every registration; such a server is never a cluster node.
int TBotDAO::insertCustomer(const PhoneLine &line, const QString &phone, QString &nome,
                            const std::optional<Claim> &claim)
{
    // A strict server refuses a name longer than its column, and the newcomer would never be
    // registered: the name is cut to the column, as servers that are not strict do.
    const QString razao = fittedToWidth(
        QLatin1Char(' ') + nome, columnWidth(QStringLiteral("cliente"), QStringLiteral("razao")));
    const QString fantasia =
        fittedToWidth(nome, columnWidth(QStringLiteral("cliente"), QStringLiteral("fantasia")));
    QVariantMap values = {{QStringLiteral(":fone1"), phone},
                          {QStringLiteral(":fone2"), phone},
                          {QStringLiteral(":razao"), razao},
                          {QStringLiteral(":fantasia"), fantasia}};
    const bool whileClaimed = claim && !m_statementLogging;
    if (whileClaimed) {
        values.insert(QStringLiteral(":linha"), claim->line);
        values.insert(QStringLiteral(":dono"), claim->owner);
    }
    QSqlQuery &inserted =
        run(whileClaimed ? ErpSql::kInsertCustomerWhileClaimed : ErpSql::kInsertCustomer, values);
    if (inserted.numRowsAffected() != 1)
        throw StatementFailure(QStringLiteral("O servidor desfez a reserva da linha %1 antes do "
                                              "cadastro; o cadastro é feito de novo")
                                   .arg(line.claimKey()),
                               kRolledBackForAnother);
    const int insertedCode = inserted.lastInsertId().toInt();
    // The name as a later look-up will find it.
    nome = razao.trimmed();
    return readBack(line, insertedCode, claim);
}

// A code a trigger assigns is not the insert's to tell (it gives 0): the row is read on the
// line. A row that a look-up would not find on the line (a phone column that keeps another
// value than the one written, a trigger that changes the row) would leave the newcomer a
// stranger, registered again at her next visit: the registration is refused and undone.
int TBotDAO::readBack(const PhoneLine &line, int insertedCode, const std::optional<Claim> &claim)
{
    const auto found =
        insertedCode > 0
            ? firstOnLine(run(ErpSql::kCustomerByCode, {{QStringLiteral(":codigo"), insertedCode}}),
                          line)
            : customerOnLineInErp(line);
    if (found)
        return found->codigo;
    // A cluster node may undo the transaction after the insert, for another node's claim, and
    // take the row with it: that registration is done again, and finds the other's row.
    if (claim && !claimHeld(*claim))
        throw StatementFailure(QStringLiteral("O servidor desfez o cadastro da linha %1 por outro; "
                                              "o cadastro é feito de novo")
                                   .arg(claim->line),
                               kRolledBackForAnother);
    QString stored;
    if (insertedCode > 0) {
        QSqlQuery &row = run(ErpSql::kCustomersBetween, {{QStringLiteral(":de"), insertedCode},
                                                         {QStringLiteral(":ate"), insertedCode}});
        if (row.next())
            stored = QStringLiteral(" (fone1 ficou \"%1\", fone2 \"%2\")")
                         .arg(row.value(1).toString(), row.value(2).toString());
    }
    throw RegistrationRefused(
        QStringLiteral("a linha gravada na tabela cliente não seria encontrada de novo pelo "
                       "telefone%1; as colunas fone1 e fone2 devem guardar texto (como "
                       "varchar(20)) e os gatilhos da tabela cliente não devem mudar o telefone, "
                       "o ativo ou a opção do cadastro")
            .arg(stored));
}

bool TBotDAO::claimHeld(const Claim &claim)
{
    QSqlQuery &held = run(ErpSql::kClaimHeld, {{QStringLiteral(":linha"), claim.line},
                                               {QStringLiteral(":dono"), claim.owner}});
    return held.next() && held.value(0).toInt() > 0;
}

int TBotDAO::phoneColumnWidth()
{
    const int fone1 = columnWidth(QStringLiteral("cliente"), QStringLiteral("fone1"));
    const int fone2 = columnWidth(QStringLiteral("cliente"), QStringLiteral("fone2"));
    if (fone1 <= 0 || fone2 <= 0)
        return std::max(fone1, fone2);
    return std::min(fone1, fone2);
}

int TBotDAO::columnWidth(const QString &table, const QString &column)
{
    const QString name = table + QLatin1Char('.') + column;
    const auto known = m_columnWidths.constFind(name);
    if (known != m_columnWidths.constEnd())
        return *known;
    QSqlQuery &query = run(ErpSql::kColumnWidth, {{QStringLiteral(":tabela"), table},
                                                  {QStringLiteral(":coluna"), column}});
    const int width = query.next() ? query.value(0).toInt() : 0;
    m_columnWidths.insert(name, width);
    return width;
}

QString TBotDAO::consultaPontos(const QString &vIDCliente)
{
    return withFailover(
        [&]() -> QString {
            QVariantMap values = {{QStringLiteral(":cliente"), vIDCliente}};
            if (m_settings.SaldoPorLoja)
                values.insert(QStringLiteral(":empresa"), m_settings.Empresa);
            QSqlQuery &points = run(m_settings.SaldoPorLoja ? ErpSql::kCustomerPointsOfCompany
                                                            : ErpSql::kCustomerPoints,
                                    values);
            if (!points.next() || points.value(1).toInt() == 0)
                return {};
            const double credit = points.value(0).toDouble();
            return QString::number(static_cast<qint64>(std::trunc(credit)));
        },
        true);
}

bool TBotDAO::verificaStatusPedido(int vIDPedido)
{
    return withFailover([&] {
        const QVariantMap order = {{QStringLiteral(":cod"), vIDPedido}};
        QSqlQuery &status = run(ErpSql::kOrderStatus, order);
        if (!status.next() || status.value(0).toString() != QLatin1String("Z"))
            return false;
        QSqlQuery &cancel = run(ErpSql::kCancelPendingOrder, order);
        // Only a row that was still pending counts as cancelled by us.
        return cancel.numRowsAffected() > 0;
    });
}

void TBotDAO::RegistrarEndereco(const QByteArray &vFileStream)
{
    run(ErpSql::kInsertAddressPicture, {{QStringLiteral(":file"), vFileStream}});
}

ServerProfile TBotDAO::connectionSettings() const
{
    const QSqlDatabase db = database();
    return {db.databaseName(), db.hostName(), db.userName(), db.password(), db.port()};
}

QString TBotDAO::parametro(const QString &column) const
{
    const QSqlField field = m_parametros.field(column);
    if (field.isNull() || !field.isValid())
        return {};
    if (field.metaType().id() == QMetaType::Double || field.metaType().id() == QMetaType::Float) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(field.value().toDouble(), 'g', 15);
    }
    return field.value().toString();
}
