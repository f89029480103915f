#pragma once

#include "common/failure.h"
#include "common/phoneline.h"
#include "erp/codeholes.h"
#include "erp/customerdirectory.h"
#include "erp/installationsettings.h"
#include "erp/serverconfigfile.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class ShopBalanceReader;
class UserDialogs;

// A newcomer's line that no phone column of the ERP can hold so that it is found again: a row
// without it would be found by nobody, and the newcomer registered again at every visit.
class PhoneDoesNotFit : public Failure
{
public:
    using Failure::Failure;
};

// The ERP refuses a newcomer's row for a reason of its own that repeats at every attempt until
// the shop changes something (a trigger or a rule, a column the program does not fill, a unique
// index, the binary log, the login's rights, an inactive customer on the line, a row that
// would not be found again). Nothing was stored; the text says why and what to change.
class RegistrationRefused : public Failure
{
public:
    using Failure::Failure;
};

// A transaction whose commit got no answer and that no later attempt could look at again: it
// may or may not have been committed.
class CommitInDoubt : public Failure
{
public:
    using Failure::Failure;
};

// The program's only gateway to the shop's ERP database (the company "[ERP] Empresa"). Creating
// it reads "ERP.INI" and the profile's server configuration file from the given folder,
// connects, loads the shop's parameter row and adds the program's own tables that are missing;
// a failure there is shown once and the program goes on. The server configuration file's
// server comes first, then "[ERP] Servidores": a server out of reach (refused, lost, stalled,
// a cluster node cut off) is left for the next, and an operation that was under way is done
// there again. Its operations throw Failure on database errors (ConnectionFailure when no
// server answers), which reach the dialogue. Every value that comes from a chat is a bound
// parameter.
class TBotDAO
{
public:
    // The statement that reads the shop's parameter row, with ":empresa" to bind.
    static const QString &shopParametersSql();

    TBotDAO(QString folder, InstallationSettings settings, UserDialogs &dialogs);
    ~TBotDAO();
    TBotDAO(const TBotDAO &) = delete;
    TBotDAO &operator=(const TBotDAO &) = delete;

    // Runs an SQL text of the program: "E" executes it and answers "OK", any other type answers
    // the first column of the first row (empty without rows). Failures carry the SQL text.
    QString RetornaValor(const QString &sql, const QString &tipo);

    // The shop's area code for numbers stored without one: the DDD setting, else the area code
    // of the shop's phone in its parameters; empty when neither tells, and then such numbers
    // are compared by their local digits alone.
    QString shopArea() const;
    // The areas the chain's shops read such numbers in: the shop's first, then those of the
    // other shops' phones in their parameter rows.
    QStringList chainAreas() const;

    // A chat phone (international digits) is matched against the ERP's numbers as one
    // telephone line (PhoneLine): the stored number must be the same line, whichever way it
    // is written. The values stay bound; the SQL only narrows the rows to those whose digits
    // end alike.

    // The customer's (or, failing that, the shop's) code for a chat phone, 0 when unknown or
    // when the phone is no line at all; `loja` is "S" for a shop's phone and "N" otherwise.
    int verificaCliente(const QString &telefone, QString &nome, QString &loja);
    // The code, as text, of the customer with the number staff typed (with or without area
    // code or +55), empty when there is none.
    QString validaCliente(const QString &telefone, QString &nome);
    // The active customers on the number staff typed, as validaCliente reads it, lowest code
    // first: code and name. Asked of the ERP itself, never of the index of phones.
    std::vector<std::pair<int, QString>> clientesDaLinha(const QString &telefone);
    // Registers a newcomer on a chat phone and answers the code, read from the insert itself.
    // An active customer already on that line, as the ERP holds it now, is answered instead of
    // a second row. The registration claims the line first, in the same transaction, on a row
    // of the program's own table: programs on one server, or on the nodes of a cluster, take
    // turns on a line (a commit a cluster refuses is done again as a whole). The phone is
    // stored in the longest form that fits the ERP's phone columns and is found again. `nome`
    // is the name to store and comes back as stored (cut to the ERP's columns, or the
    // existing customer's). The row counts as registered only when it is read back on the
    // line. Throws Failure for a phone that is no line, PhoneDoesNotFit when no form of it
    // fits the columns, RegistrationRefused when the ERP will refuse it every time. `novo`, when
    // given, tells whether a row was added.
    int GravaCliente(const QString &telefone, QString &nome, bool *novo = nullptr);
    // The customer's points as a whole number, empty when the customer has no credit row: the
    // sum over the customer's credit rows of the chain's companies, each by its company's
    // coefficient, or with SaldoPorLoja this company's only.
    QString consultaPontos(const QString &vIDCliente);
    // One statement of a transaction that a unit of the program's own runs (the ledger).
    using Statement = std::function<QSqlQuery &(const QString &sql, const QVariantMap &values)>;
    // Runs the work as one transaction that reads what others committed, and commits it. When
    // the connection was lost, a lock wait timed out (1205) or the server rolled the transaction
    // back for another (1213, on a cluster also another node's commit of the same row), the
    // whole transaction runs again, on another server when this one is out of reach; so it does
    // when the work answers false (it met a row another transaction committed meanwhile). So
    // the work must find what an earlier attempt committed. Throws CommitInDoubt when a commit
    // went unanswered and no later attempt could look again; after any other failure nothing
    // of the work stays.
    void inTransaction(const std::function<bool(const Statement &run)> &work);
    // Cancels the order when it is still pending; true when it did.
    bool verificaStatusPedido(int vIDPedido);
    // Stores the address picture's bytes as a new row.
    void RegistrarEndereco(const QByteArray &vFileStream);

    // Reads the shop's parameter row when it is not there yet (the server started after the
    // program); throws Failure when the ERP has none, so that no text goes out with blanks.
    void ExigirParametrosDaLoja();
    // A column of the shop's parameter row as text; numbers in the system's general format.
    QString parametro(const QString &column) const;

    const QStringList &configurationLines() const { return m_configurationLines; }
    // The connection settings in force (what the server configuration file gave).
    ServerProfile connectionSettings() const;
    // Whether the connection to the ERP is encrypted, in the shop's words; empty while it is
    // not open.
    QString connectionSecurity() const;
    // A reader of this company's balance on a connection of its own to the same servers, for a
    // worker thread.
    std::unique_ptr<ShopBalanceReader> shopBalanceReader() const;
    // The index of the customers' phones; null before the first connection opened.
    CustomerDirectory *customerDirectory() const { return m_directory.get(); }
    // Who hears of what the shop should know of the ERP (a server left for another, the
    // program's tables added); what happened before the handler was set is handed to it then.
    void setOnAviso(std::function<void(const QString &text)> handler);
    // The servers in the order they are tried, "host:port", and the one in use.
    QStringList servers() const;
    QString currentServer() const;
    QString _CNPJ;
    QString _versao;

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    void readErpIni(QString &profile);
    void applyServerConfiguration(const QString &profile);
    void loadParameters();
    void upgradeSchema();
    bool schemaHas(const QString &table, const QString &column);
    // One line for the shop: the rights the login lacks, what went without them and the GRANT
    // that gives them.
    QString missingRightsText(const QStringList &rights, const QStringList &notAdded);
    void prepareConnection();
    void prepareConnectionUntilDone();

    QSqlDatabase database() const;
    void ensureOpen();
    // Opens the connection on the current server and prepares it; throws as ensureOpen.
    void openCurrentServer();
    void prepareSession();
    // While one lives, the reads on a cluster node wait until the node holds what the cluster
    // committed before (on one server it does nothing).
    class CausalReads
    {
    public:
        explicit CausalReads(TBotDAO &dao);
        ~CausalReads();
        CausalReads(const CausalReads &) = delete;
        CausalReads &operator=(const CausalReads &) = delete;

    private:
        TBotDAO &m_dao;
    };
    // Whether the cluster node of the connection serves (is in the cluster's majority).
    bool clusterNodeReady();
    // Leaves the current server for the next one, saying so; false when there is no other.
    bool leaveServer(const QString &reason);
    void aviso(const QString &text);
    // Runs an operation; when its server went out of reach under it and another server is
    // there, the operation runs again on that one. Every operation so retried reads, or writes
    // only what is not there yet.
    template <class Operation>
    auto withFailover(Operation operation) -> decltype(operation());
    // Closes the connection with every statement prepared on it.
    void closeConnection();
    // Runs one statement with its values bound, prepared at its first use on the connection;
    // throws Failure on any error. The answer is read before the same statement runs again.
    QSqlQuery &run(const QString &sql, const QVariantMap &values = {});
    // Runs a statement of the program's own (settings, additions to the schema) as it is,
    // without preparing it; throws as run().
    QSqlQuery execute(const QString &sql);
    // The same, with failures composed to name the SQL text.
    QSqlQuery &runReportingSql(const QString &sql, const QVariantMap &values = {});
    QSqlQuery &preparedStatement(const QString &sql);
    // Forgets the statement, and the connection when it is lost, and throws the failure.
    [[noreturn]] void statementFailed(const QString &sql, const QSqlError &error);
    // The most characters a text column of the ERP holds, read once from the schema; 0 when
    // the schema does not tell.
    int columnWidth(const QString &table, const QString &column);
    // The narrower of the customer's two phone columns, which a registration both fills.
    int phoneColumnWidth();

    struct Found
    {
        int codigo = 0;
        QString nome;
    };
    // The first active customer (lowest code) on the line, by either phone column: from the
    // index of phones once it is loaded, else by a statement that reads the whole table.
    std::optional<Found> customerOnLine(const PhoneLine &line);
    // The same by a statement on the ERP itself, never behind it.
    std::optional<Found> customerOnLineInErp(const PhoneLine &line);
    std::optional<Found> indexedCustomerOnLine(const PhoneLine &line, PhoneIndex &index);
    // The first of the codes (lowest first) whose row is an active customer on the line.
    std::optional<Found> firstVerified(const std::vector<int> &codes, const PhoneLine &line);
    // Adds the rows registered since the index last looked, and notes the codes skipped.
    void readRowsAfter(PhoneIndex &index);
    // Adds the rows of skipped codes that committed since (CodeHoles).
    void readHolesAgain(PhoneIndex &index);
    void startCustomerDirectory();
    // Every server in the order they are tried, with the login in force.
    std::vector<ServerProfile> serverProfiles() const;
    // The driver's options: time-outs and TLS. Throws Failure when the TLS settings cannot be
    // met (TLS=exigir without a CA).
    QString connectOptions() const;
    std::optional<Found> shopOnLine(const PhoneLine &line);
    // Runs a candidate query (code, name, phone columns…) and answers its first row with a
    // phone on the line; a row's numbers without an area code are in `areaOfRow(code)`, or by
    // default where customersBareNumberArea() says.
    std::optional<Found> firstOnLine(QSqlQuery &candidates, const PhoneLine &line);
    // The area a row's numbers without one are in, by the row's code; none when it cannot be
    // told, and then such numbers name nobody.
    using AreaOfRow = std::function<std::optional<QString>(int)>;
    using LinesOfField = std::function<QList<PhoneLine>(const QString &)>;
    std::optional<Found> firstOnLine(QSqlQuery &candidates, const PhoneLine &line,
                                     const AreaOfRow &areaOfRow,
                                     const LinesOfField &linesOf = &PhoneLine::linesIn);
    // Whether a stored number is the line, read in `area` when it has none of its own.
    static bool namesLine(const PhoneLine &written, const std::optional<QString> &area,
                          const PhoneLine &line);
    // The area customers' numbers stored without one are in: the shop's (empty when unknown,
    // and then compared by their local digits); none when the chain's shops lie in more than
    // one area.
    std::optional<QString> customersBareNumberArea() const;
    // The line of a number staff typed, in the shop's area when it has none.
    PhoneLine typedLine(const QString &telefone) const;
    // The area a company's numbers without one are in: its own phone's, and this shop's for
    // itself or when its phone has none.
    QString companyArea(int empresa) const;
    // A registration's claim of a line: the line's key and the registration's own mark.
    struct Claim
    {
        QString line;
        QString owner;
    };
    // Where the program's table of claims is missing (a login without the rights to add it), a
    // registration takes the server's lock named after the line instead, from before its
    // transaction until after its end. Such a lock holds on one server only: on a cluster node
    // the registration is refused.
    class LineLock
    {
    public:
        LineLock(TBotDAO &dao, const PhoneLine &line);
        ~LineLock();
        LineLock(const LineLock &) = delete;
        LineLock &operator=(const LineLock &) = delete;

    private:
        TBotDAO &m_dao;
        QString m_name; // empty when no lock was needed
    };
    int lineWaitSeconds() const;
    int insertCustomer(const PhoneLine &line, const QString &phone, QString &nome,
                       const std::optional<Claim> &claim);
    // The code of the row just inserted, as a later look-up finds it on the line.
    int readBack(const PhoneLine &line, int insertedCode, const std::optional<Claim> &claim);
    // Whether the line's claim is still this registration's.
    bool claimHeld(const Claim &claim);
    void refuseInactiveCustomer(const PhoneLine &line);
    // One attempt at a registration in one transaction, the line claimed first.
    int registerOnce(const PhoneLine &line, const QString &phone, QString &nome, bool &novo);
    void beginTransaction();
    void commit();
    void rollback();

    struct Server
    {
        QString host;
        int port = 3306;
    };

    QString m_folder;
    InstallationSettings m_settings;
    std::vector<Server> m_servers;
    std::size_t m_currentServer = 0;
    // Set when the current server was left during the operation under way.
    bool m_serverLeft = false;
    bool m_clusterNode = false;
    // The binary log is written statement by statement: InnoDB writes only at REPEATABLE READ.
    bool m_statementLogging = false;
    // Whether the program's table of line claims is there, in its present form.
    bool m_claimTable = false;
    int m_causalReads = 0;
    std::function<void(const QString &)> m_onAviso;
    QStringList m_avisosPendentes;
    UserDialogs &m_dialogs;
    QString m_connectionName;
    QStringList m_configurationLines;
    QSqlRecord m_parametros;
    // By company, the area of the phone in its parameter row (empty when it has none).
    QHash<int, QString> m_companyAreas;
    bool m_schemaUpgraded = false;
    QHash<QString, int> m_columnWidths;
    // By SQL text. A statement prepared once runs in one round trip to the server; prepared
    // for every call it took two, and the dialogue's answers waited for both. A map, so that
    // a statement stays where it is while others are added.
    std::map<QString, QSqlQuery> m_statements;
    std::unique_ptr<CustomerDirectory> m_directory;
    CodeHoles m_holes;
};

// The program's one data module, set by the program's start; tests make their own.
extern TBotDAO *BotDAO;
