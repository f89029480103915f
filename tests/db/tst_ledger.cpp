/*
 * Checks the ledger of customers' points against a real database: what an operation returns, what
 * it leaves in the credit and ledger tables, and what happens when programs collide or lose the
 * connection. The fixture makes one data module and one ledger for company 1, and reads the tables
 * by the test's own connection, so results are judged apart from the code under test. For
 * collisions, that connection takes a lock in an open transaction, other threads run programs that
 * block on it, the process list shows when they do, and a rollback lets them go.
 */
#include "common/failure.h"
#include "erp/botdao.h"
#include "erp/ledger.h"
#include "tests/support/erpfixture.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/waiting.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Result = Ledger::Outcome::Result;

// Demo customers (erp/demo-data.sql): Maria 1200 points at company 1, João none, Júlia 300 at
// company 1 and 900 at company 2, Lucas 0; company 1's point is worth R$ 0,05, its minimum is 50.
constexpr int kMaria = 1;
constexpr int kJoao = 2;
constexpr int kLucas = 7;
constexpr int kJulia = 8;
// The chat is the same number with a suffix, and both are stored in the ledger row, in columns of
// their own.
const QString kStaff = QStringLiteral("551133334444");
const QString kChat = QStringLiteral("551133334444@c.us");

// Staff and chat are fixed here, so the message alone tells one operation from another: a test
// that wants two operations counted must give them two messages, since a repeated one is answered
// as already recorded.
Ledger::Operation operation(int cliente, Ledger::Kind kind, qint64 cents, const QString &message)
{
    return {cliente, kind, cents, kStaff, kChat, message};
}

class LedgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ledger works through this data module, which therefore has to be made first and to
        // outlive it.
        dao = erp.createDao();
        ledger = std::make_unique<Ledger>(*dao, 1);
    }

    // Read from the table and not through the ledger, so that a wrong balance there cannot hide
    // itself. A customer with no credit row gives a sum of null, which coalesce turns into 0, as
    // for João at the start.
    double points(int cliente, int empresa = 1)
    {
        return erp.database
            .scalar(QStringLiteral("select coalesce(sum(credito), 0) from creditos where cliente "
                                   "= ? and empresa = ?"),
                    {cliente, empresa})
            .toDouble();
    }
    // Counts the rows of every company, so a customer with credit at two companies has more than
    // one.
    int creditRows(int cliente)
    {
        return erp.database
            .scalar(QStringLiteral("select count(*) from creditos where cliente = ?"), {cliente})
            .toInt();
    }
    int ledgerRows()
    {
        return erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")).toInt();
    }
    // Statements of other connections on the test's database whose text starts so, waiting.
    int waiting(const QString &start)
    {
        // The info column holds the statement a connection is running and is null while it is
        // idle, so a program blocked on a lock is counted and one between statements is not.
        return erp.database
            .scalar(QStringLiteral("select count(*) from information_schema.processlist where db "
                                   "= ? and info like ?"),
                    {erp.database.name(), start + QLatin1Char('%')})
            .toInt();
    }
    // Runs the programs, each on a connection of its own, while the customer's turn is held
    // here as another program's transaction holds it; lets them go once every one waits for it.
    void atOnce(int cliente, const std::vector<std::function<void(TBotDAO &)>> &programs)
    {
        // The lock lasts until this transaction ends, which is why the insert below must not be
        // committed on its own.
        erp.database.exec(QStringLiteral("start transaction"));
        // Locks the customer's row whether it exists or not: a new key is inserted, an existing
        // one is updated. Programs that record for the same customer run the same insert first and
        // stop there.
        erp.database.exec(QStringLiteral("insert into tbl_lancamentocliente "
                                         "(lancamentoCliente_cliente) values (?) on duplicate key "
                                         "update lancamentoCliente_vezes = 1"),
                          {cliente});
        std::vector<std::thread> threads;
        for (const auto &program : programs) {
            // The data module is made inside the thread because a Qt database connection may be
            // used only from the thread that created it. Holding program by reference is sound, as
            // the threads are joined before the caller's vector goes.
            threads.emplace_back([this, &program] {
                RecordingDialogs dialogs;
                TBotDAO dao(erp.folder(), erp.settings(), dialogs);
                program(dao);
            });
        }
        // A failed wait is only noted and the function goes on: leaving here would keep the lock
        // and destroy threads still joinable, which ends the process.
        EXPECT_TRUE(waitUntil([&] {
            return waiting(QStringLiteral("insert into tbl_lancamentocliente")) ==
                   static_cast<int>(programs.size());
        })) << "every program waits for the customer's turn";
        // Frees the customer's row and undoes the insert, so the programs start together and find
        // no trace of this transaction.
        erp.database.exec(QStringLiteral("rollback"));
        for (std::thread &thread : threads)
            thread.join();
    }

    // From a connection of its own: on a cluster node a KILL commits the open transaction of
    // the connection that sends it.
    void killConnection(qint64 id)
    {
        const ServerProfile server = erp.profile();
        {
            // The inner block ends the life of the connection object and its query before
            // removeDatabase, which needs that nothing still uses the connection.
            QSqlDatabase killer =
                QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("killer"));
            killer.setHostName(server.host);
            killer.setPort(server.port);
            killer.setUserName(server.user);
            killer.setPassword(server.password);
            ASSERT_TRUE(killer.open()) << killer.lastError().text().toStdString();
            QSqlQuery kill(killer);
            EXPECT_TRUE(kill.exec(QStringLiteral("kill %1").arg(id)))
                << kill.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    }

    // Declaration order matters: members are destroyed in reverse, so the ledger goes before the
    // data module it uses, and the fixture with the database goes last.
    ErpFixture erp;
    std::unique_ptr<TBotDAO> dao;
    std::unique_ptr<Ledger> ledger;
};

// The operations the ledger is for, one per row, on the demo's balances.
TEST_F(LedgerTest, CreditsAndRedemptionsChangeThisCompanysRowAndAddOneLedgerRow)
{
    // Rows run in order on the same database, so pointsAfter of one row is the starting balance of
    // the next one for that customer.
    struct Case
    {
        const char *what;
        int cliente;
        Ledger::Kind kind;
        qint64 cents;
        Result result;
        double pointsAfter;
    };
    // A credit gives one point per real and a redemption takes cents / 5. Maria: 1200 + 120.5 =
    // 1320.5, less 200 is 1120.5, less 5602 / 5 = 1120.4 leaves 0.1; one more cent needs 0.2
    // points and is refused. Júlia's 1501 cents need 300.2 points, just over her 300.
    const Case rows[] = {
        {"credit to a row", kMaria, Ledger::Kind::Credit, 12050, Result::Recorded, 1320.5},
        {"first credit makes the row", kJoao, Ledger::Kind::Credit, 4590, Result::Recorded, 45.9},
        // R$ 10,00 at R$ 0,05 a point.
        {"redeem part", kMaria, Ledger::Kind::Redeem, 1000, Result::Recorded, 1120.5},
        {"redeem the rest", kMaria, Ledger::Kind::Redeem, 5602, Result::Recorded, 0.1},
        {"more than what is left", kMaria, Ledger::Kind::Redeem, 1, Result::Insufficient, 0.1},
        // Júlia's 300 points here are R$ 15,00; her 900 at company 2 are not this shop's.
        {"another company's row is never used", kJulia, Ledger::Kind::Redeem, 1501,
         Result::Insufficient, 300},
        {"the whole of this company's row", kJulia, Ledger::Kind::Redeem, 1500, Result::Recorded,
         0},
        {"nothing to redeem", kLucas, Ledger::Kind::Redeem, 1, Result::Insufficient, 0},
        // João's 45,9 points are worth R$ 2,29, but the minimum is 50 points.
        {"below the minimum", kJoao, Ledger::Kind::Redeem, 100, Result::BelowMinimum, 45.9},
    };
    // Numbers the messages from 1, so each row is a new operation and message '3' is the third
    // row, Maria's first redemption, looked up below.
    int message = 0;
    int recorded = 0;
    for (const Case &row : rows) {
        SCOPED_TRACE(row.what);
        const Ledger::Outcome outcome =
            ledger->record(operation(row.cliente, row.kind, row.cents, QString::number(++message)));
        EXPECT_EQ(outcome.result, row.result);
        // The balance is compared in three places: the answer of record, the credit table and a
        // fresh read by the ledger. The tolerance is for points with fractions, such as 45.9, held
        // as doubles.
        EXPECT_NEAR(outcome.balance.points, row.pointsAfter, 1e-6);
        EXPECT_NEAR(points(row.cliente), row.pointsAfter, 1e-6);
        EXPECT_NEAR(ledger->balance(row.cliente).points, row.pointsAfter, 1e-6);
        if (row.result == Result::Recorded) {
            ++recorded;
            EXPECT_GT(outcome.receipt, 0);
        }
        // Refused operations must add no ledger row, so the count moves only with the recorded
        // ones.
        EXPECT_EQ(ledgerRows(), recorded);
    }
    EXPECT_EQ(points(kJulia, 2), 900) << "another company's row is left as it was";
    EXPECT_EQ(creditRows(kJoao), 1);
    const QList<QVariantList> entry = erp.database.rows(QStringLiteral(
        "select lancamento_cliente, lancamento_empresa, lancamento_tipo, lancamento_pontos, "
        "lancamento_valor, lancamento_saldo, lancamento_lojista, lancamento_chat, "
        "lancamento_mensagem, lancamento_data >= curdate() from tbl_lancamento where "
        "lancamento_mensagem = '3'"));
    ASSERT_EQ(entry.size(), 1);
    // The row keeps the points taken, 1000 / 5 = 200, as a positive number with type R, the value
    // in reais as decimal text, and the balance after the operation.
    EXPECT_EQ(entry[0],
              (QVariantList{kMaria, 1, QStringLiteral("R"), 200.0, QStringLiteral("10.00"), 1120.5,
                            kStaff, kChat, QStringLiteral("3"), 1}));
    // Credits and redemptions are added together, not set off against each other; the four refused
    // rows count for nothing. The sum is 24742 cents.
    EXPECT_EQ(ledger->staffCentsToday(kStaff), 12050 + 4590 + 1000 + 5602 + 1500);
    EXPECT_EQ(ledger->staffCentsToday(QStringLiteral("551133335555")), 0);
}

// A confirmation reported again (after a reload, a restart) is the same message: it changes
// nothing and answers what the first did; also when both arrive at once.
TEST_F(LedgerTest, OneConfirmationSeenTwiceIsRecordedOnce)
{
    const Ledger::Operation credit =
        operation(kMaria, Ledger::Kind::Credit, 10000, QStringLiteral("wamid.1"));
    const Ledger::Outcome first = ledger->record(credit);
    const Ledger::Outcome again = ledger->record(credit);
    EXPECT_EQ(first.result, Result::Recorded);
    EXPECT_EQ(again.result, Result::AlreadyRecorded);
    // The repeat gives back the first receipt and balance, and the 100 points are added once: 1200
    // + 100 = 1300.
    EXPECT_EQ(again.receipt, first.receipt);
    EXPECT_EQ(again.balance.points, first.balance.points);
    EXPECT_EQ(points(kMaria), 1300);

    // Each thread writes its own element and they are read only after the join, so no lock is
    // needed. An empty optional means that the program gave no answer.
    std::array<std::optional<Ledger::Outcome>, 2> outcomes;
    const auto confirm = [&](std::optional<Ledger::Outcome> &outcome) {
        return [&outcome](TBotDAO &program) {
            outcome = Ledger(program, 1)
                          .record(operation(kMaria, Ledger::Kind::Credit, 10000,
                                            QStringLiteral("wamid.2")));
        };
    };
    atOnce(kMaria, {confirm(outcomes[0]), confirm(outcomes[1])});
    ASSERT_TRUE(outcomes[0] && outcomes[1]);
    // Whichever program goes first records, and the other answers with that receipt; the test does
    // not depend on which. One more credit of 100 points makes 1400, and the two ledger rows are
    // wamid.1 and wamid.2.
    EXPECT_EQ(outcomes[0]->receipt, outcomes[1]->receipt);
    EXPECT_NE(outcomes[0]->result, outcomes[1]->result);
    EXPECT_EQ(points(kMaria), 1400);
    EXPECT_EQ(ledgerRows(), 2);
}

// Two programs at once: two first credits make one credit row, and two staff redeeming the
// whole balance leave one success and one "saldo insuficiente", never a negative balance.
TEST_F(LedgerTest, OperationsOnOneCustomerAtOnceTakeTurns)
{
    struct Case
    {
        const char *what;
        int cliente;
        Ledger::Kind kind;
        qint64 cents;
        std::array<Result, 2> results; // in either order
        double pointsAfter;
    };
    // Two credits of 5000 cents give 50 points each, 100 in one row. Maria's 1200 points at R$
    // 0,05 are worth exactly 6000 cents, so either redemption alone empties the balance and the
    // second finds nothing.
    const Case rows[] = {
        {"two first credits",
         kJoao,
         Ledger::Kind::Credit,
         5000,
         {Result::Recorded, Result::Recorded},
         100},
        {"two redemptions of the whole balance",
         kMaria,
         Ledger::Kind::Redeem,
         6000,
         {Result::Recorded, Result::Insufficient},
         0},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.what);
        std::array<std::optional<Ledger::Outcome>, 2> outcomes;
        // The index is copied into the inner function because the parameter is gone by the time
        // the thread runs. It also makes the messages differ, as "2-0" and "2-1", so neither
        // operation passes for a repeat of the other.
        const auto program = [&](std::size_t i) {
            return [&, i](TBotDAO &dao) {
                outcomes[i] = Ledger(dao, 1).record(
                    operation(row.cliente, row.kind, row.cents,
                              QStringLiteral("%1-%2").arg(row.cliente).arg(i)));
            };
        };
        atOnce(row.cliente, {program(0), program(1)});
        ASSERT_TRUE(outcomes[0] && outcomes[1]);
        std::array<Result, 2> results = {outcomes[0]->result, outcomes[1]->result};
        // Sorting drops the order in which the threads finished. The expected pair must therefore
        // be written in the order of the enum's values.
        std::sort(results.begin(), results.end());
        EXPECT_EQ(results, row.results);
        EXPECT_NEAR(points(row.cliente), row.pointsAfter, 1e-6);
        EXPECT_EQ(creditRows(row.cliente), 1);
    }
}

// The connection goes while the ledger row waits to be written, after the credit row changed:
// the server undoes both. With the server back the operation is done again, once; without it,
// staff are told that nothing was recorded, and nothing was.
TEST_F(LedgerTest, ConnectionLostBeforeTheCommitLeavesBothOrNeither)
{
    TcpProxy proxy{erp.profile().host, erp.profile().port};
    ServerProfile viaProxy = erp.profile();
    viaProxy.host = QStringLiteral("127.0.0.1");
    viaProxy.port = proxy.port();
    // The program under test connects through the proxy from here on, while the test's own
    // connection stays direct and can still hold locks and read balances when the proxy is down.
    erp.writeConfiguration(viaProxy);
    for (const bool serverBack : {true, false}) {
        SCOPED_TRACE(serverBack ? "the server answers again" : "the server is gone");
        const QString message = serverBack ? QStringLiteral("back") : QStringLiteral("gone");
        // Read in each round because the first one leaves its credit: 1200 before the first, 1210
        // before the second.
        const double before = points(kMaria);
        std::optional<Ledger::Outcome> outcome;
        QString failure;
        std::thread program([&] {
            RecordingDialogs dialogs;
            InstallationSettings settings = erp.settings();
            settings.TempoLimiteConsulta = 2;
            TBotDAO viaProxyDao(erp.folder(), settings, dialogs);
            // An exception that leaves a thread's function ends the whole process, so the failure
            // is caught here and its text kept for the checks after the join.
            try {
                outcome = Ledger(viaProxyDao, 1)
                              .record(operation(kMaria, Ledger::Kind::Credit, 1000, message));
            } catch (const Failure &error) {
                failure = error.text();
            }
        });
        // The same message held by another transaction: the program's ledger row waits for it.
        erp.database.exec(QStringLiteral("start transaction"));
        // An uncommitted row with the same chat and message makes the program's insert wait to
        // learn whether its key is taken. The zero amounts never count, as this row is rolled
        // back.
        erp.database.exec(
            QStringLiteral("insert into tbl_lancamento (lancamento_cliente, lancamento_empresa, "
                           "lancamento_tipo, lancamento_pontos, lancamento_valor, "
                           "lancamento_saldo, lancamento_lojista, lancamento_chat, "
                           "lancamento_mensagem, lancamento_data) values (1, 1, 'C', 0, 0, 0, "
                           "'', ?, ?, now())"),
            {kChat, message});
        // The space and parenthesis at the end keep out the inserts into tbl_lancamentocliente,
        // whose name starts the same. The result is checked only after the join, so a failure
        // cannot leave the thread running.
        const bool atLedgerRow =
            waitUntil([&] { return waiting(QStringLiteral("insert into tbl_lancamento (")) == 1; });
        if (serverBack) {
            // Finds the program's connection by the statement it is blocked on; the same text as
            // above, so it is the one just seen waiting.
            const QVariant id = erp.database.scalar(
                QStringLiteral("select id from information_schema.processlist where db = ? and "
                               "info like 'insert into tbl_lancamento (%'"),
                {erp.database.name()});
            killConnection(id.toLongLong());
        } else {
            proxy.setDown(true);
        }
        // Must come after the connection is cut and before the join: earlier, the program could
        // simply commit; later, a second try would wait for this row while the test waits for the
        // program.
        erp.database.exec(QStringLiteral("rollback"));
        program.join();
        // Brings the proxy back up for whatever follows; in the round where it stayed up this
        // changes nothing.
        proxy.setDown(false);

        EXPECT_TRUE(atLedgerRow);
        // Only the round with the server back may give an outcome. There the 1000 cents add 10
        // points and one ledger row, so the second try repeated nothing; in the other, balance and
        // ledger stay as they were.
        EXPECT_EQ(outcome.has_value(), serverBack) << failure.toStdString();
        EXPECT_EQ(points(kMaria), before + (serverBack ? 10 : 0));
        EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento where "
                                                     "lancamento_mensagem = ?"),
                                      {message}),
                  serverBack ? 1 : 0);
    }
}

// A transaction the server rolls back for another (1213) is done again, and counts once.
TEST_F(LedgerTest, DeadlockIsDoneAgainAndCountedOnce)
{
    // The counter belongs to the whole server and does not start at zero for the test, so only its
    // change is compared.
    const auto deadlocks = [&] {
        return erp.database
            .scalar(QStringLiteral("select variable_value from information_schema.global_status "
                                   "where variable_name = 'innodb_deadlocks'"))
            .toInt();
    };
    const int deadlocksBefore = deadlocks();
    std::optional<Ledger::Outcome> outcome;
    QString failure;
    erp.database.exec(QStringLiteral("start transaction"));
    // Heavier than the program's, so that the server rolls back the program's.
    for (int i = 0; i < 20; ++i)
        erp.database.exec(
            QStringLiteral("insert into tbl_listanegra (listaNegra_fone) values ('x')"));
    // Takes the program's message first, so the program, already holding the customer's turn,
    // stops at its ledger row. That is one half of the cycle; the insert into
    // tbl_lancamentocliente further down closes it.
    erp.database.exec(
        QStringLiteral("insert into tbl_lancamento (lancamento_cliente, lancamento_empresa, "
                       "lancamento_tipo, lancamento_pontos, lancamento_valor, "
                       "lancamento_saldo, lancamento_lojista, lancamento_chat, "
                       "lancamento_mensagem, lancamento_data) values (1, 1, 'C', 0, 0, 0, "
                       "'', ?, 'deadlock', now())"),
        {kChat});
    std::thread program([&] {
        RecordingDialogs dialogs;
        TBotDAO other(erp.folder(), erp.settings(), dialogs);
        try {
            outcome = Ledger(other, 1).record(
                operation(kMaria, Ledger::Kind::Credit, 1000, QStringLiteral("deadlock")));
        } catch (const Failure &error) {
            failure = error.text();
        }
    });
    EXPECT_TRUE(
        waitUntil([&] { return waiting(QStringLiteral("insert into tbl_lancamento (")) == 1; }));
    // Waits for the program's turn on the customer while the program waits for this one's row.
    erp.database.exec(QStringLiteral("insert into tbl_lancamentocliente "
                                     "(lancamentoCliente_cliente) values (?) on duplicate key "
                                     "update lancamentoCliente_vezes = 1"),
                      {kMaria});
    // Frees the message and the customer, so the program's second try can get both locks. Joining
    // before this would wait on a program that waits for this transaction.
    erp.database.exec(QStringLiteral("rollback"));
    program.join();

    // Exactly one more deadlock shows that the collision took place; without this the test could
    // pass with no second try at all. Then 1200 + 10 = 1210 and one ledger row show that the
    // undone try left nothing.
    EXPECT_EQ(deadlocks(), deadlocksBefore + 1);
    ASSERT_TRUE(outcome) << failure.toStdString();
    EXPECT_EQ(outcome->result, Result::Recorded);
    EXPECT_EQ(points(kMaria), 1210);
    EXPECT_EQ(ledgerRows(), 1);
}

} // namespace

// The customer's statement: her own operations at this company of the last 30 days, oldest
// first, never another customer's or another company's, and only the newest that fit a message.
TEST_F(LedgerTest, StatementListsHerOwnOperationsOfTheLastThirtyDays)
{
    ledger->record(operation(kMaria, Ledger::Kind::Credit, 12050, QStringLiteral("old")));
    ledger->record(operation(kMaria, Ledger::Kind::Credit, 4590, QStringLiteral("credit")));
    ledger->record(operation(kMaria, Ledger::Kind::Redeem, 1000, QStringLiteral("redeem")));
    ledger->record(operation(kJulia, Ledger::Kind::Credit, 700, QStringLiteral("julia")));
    // Same customer and data module, but a ledger of company 2: this entry must not show in
    // company 1's statement.
    Ledger(*dao, 2).record(operation(kMaria, Ledger::Kind::Credit, 300, QStringLiteral("other")));
    // Moves the first credit out of the 30 days by changing its date in the table, since record
    // takes no date.
    erp.database.exec(QStringLiteral("update tbl_lancamento set lancamento_data = "
                                     "date_sub(now(), interval 31 day) where lancamento_mensagem "
                                     "= 'old'"));

    struct Case
    {
        const char *what;
        int cliente;
        std::vector<std::pair<Ledger::Kind, qint64>> entries;
    };
    const Case rows[] = {
        {"hers, oldest first, without the one of 31 days ago",
         kMaria,
         {{Ledger::Kind::Credit, 4590}, {Ledger::Kind::Redeem, 1000}}},
        {"another customer's own", kJulia, {{Ledger::Kind::Credit, 700}}},
        {"none", kJoao, {}},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::pair<Ledger::Kind, qint64>> listed;
        for (const Ledger::Entry &entry : ledger->statement(row.cliente, 30)) {
            listed.emplace_back(entry.kind, entry.cents);
            EXPECT_GT(entry.receipt, 0);
            EXPECT_TRUE(entry.when.isValid());
        }
        // Compares the whole list, so a missing entry, an extra one or a wrong order fails alike.
        EXPECT_EQ(listed, row.entries);
    }
    const std::vector<Ledger::Entry> maria = ledger->statement(kMaria, 30);
    ASSERT_EQ(maria.size(), 2U);
    EXPECT_DOUBLE_EQ(maria[0].points, 45.9);
    EXPECT_DOUBLE_EQ(maria[1].points, 200) << "R$ 10,00 at R$ 0,05 a point";

    // Fills the statement exactly with new credits of 100, 101 and so on, so the two older entries
    // still within the 30 days must drop out. The first listed is then 100 cents and the last 100
    // + kStatementEntries - 1.
    for (int i = 0; i < Ledger::kStatementEntries; ++i)
        ledger->record(
            operation(kMaria, Ledger::Kind::Credit, 100 + i, QStringLiteral("n%1").arg(i)));
    const std::vector<Ledger::Entry> full = ledger->statement(kMaria, 30);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(Ledger::kStatementEntries));
    EXPECT_EQ(full.front().cents, 100) << "the newest that fit, oldest first";
    EXPECT_EQ(full.back().cents, 100 + Ledger::kStatementEntries - 1);
}
