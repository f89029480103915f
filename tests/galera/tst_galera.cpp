// The program's data module and dialogue on a real three-node MariaDB Galera cluster (./test.sh
// starts it): programs on different nodes registering the same newcomers leave one row per
// line, two staff redeeming one balance through two nodes take it once, a node killed while a
// message is handled or cut off from the others is left for the next, and a newcomer registered
// through one node is found through another at once.

#include "bot/botmanager.h"
#include "dialogue/attendancelog.h"
#include "dialogue/dialoguecontroller.h"
#include "erp/botdao.h"
#include "erp/erpsql.h"
#include "erp/ledger.h"
#include "erp/serverconfigfile.h"
#include "tests/support/chatreports.h"
#include "tests/support/erpfixture.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/galeracluster.h"
#include "tests/support/memoryattendancelog.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/substitutechannel.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace Expected;

QString newcomer(int i)
{
    return QStringLiteral("552198%1").arg(i, 7, 10, QLatin1Char('0'));
}

class GaleraTest : public ::testing::Test
{
protected:
    GaleraTest() { GaleraCluster::waitForEveryNode(); }
    ~GaleraTest() override { GaleraCluster::heal(); }

    // The folder of a program whose server configuration file names node n, and whose
    // settings name the other nodes as further servers.
    struct Program
    {
        QTemporaryDir folder;
        InstallationSettings settings;
    };
    std::unique_ptr<Program> programOn(int n)
    {
        auto program = std::make_unique<Program>();
        ServerProfile profile = erp.profile();
        const TestServer server = GaleraCluster::node(n);
        profile.host = server.host;
        profile.port = server.port;
        ServerConfigFile::write(QDir(program->folder.path()).filePath(QStringLiteral("LOJA.CFG")),
                                profile, ErpFixture::kScrambleKey);
        writeWholeFile(QDir(program->folder.path()).filePath(QStringLiteral("ERP.INI")),
                       "[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n");
        program->settings = erp.settings();
        for (int other = 1; other <= GaleraCluster::kNodes; ++other) {
            if (other != n)
                program->settings.Servidores.push_back(
                    {QStringLiteral("127.0.0.1"), GaleraCluster::node(other).port});
        }
        return program;
    }

    // The ERP as it was before any program started on it: without the program's tables, and
    // (unless `keepColumns`) without its columns in the ERP's own.
    void removeTheProgramsAdditions(bool keepColumns = false)
    {
        erp.database.exec(QStringLiteral("drop table if exists tbl_preparacao"));
        QStringList tables;
        for (const ErpSql::SchemaAddition &addition : ErpSql::kSchemaAdditions) {
            if (addition.column.isEmpty()) {
                tables.append(addition.table);
                erp.database.exec(QStringLiteral("drop table if exists %1").arg(addition.table));
            } else if (!tables.contains(addition.table) && !keepColumns) {
                erp.database.exec(QStringLiteral("alter table %1 drop column if exists %2")
                                      .arg(addition.table, addition.column));
            }
        }
    }

    // A program on each node starts at the same moment; by node, what troubled it: the first
    // message shown, or a start without the shop's row (empty when it started prepared in full).
    std::array<QString, GaleraCluster::kNodes> startProgramsTogether()
    {
        std::array<QString, GaleraCluster::kNodes> problems;
        std::barrier together(GaleraCluster::kNodes);
        std::vector<std::thread> programs;
        for (int n = 1; n <= GaleraCluster::kNodes; ++n) {
            programs.emplace_back([&, n] {
                const auto program = programOn(n);
                RecordingDialogs dialogs;
                together.arrive_and_wait();
                const TBotDAO dao(program->folder.path(), program->settings, dialogs);
                if (!dialogs.messages.empty())
                    problems[n - 1] = dialogs.messages.front().text;
                else if (dao.shopArea().isEmpty())
                    problems[n - 1] = QStringLiteral("started without the shop's row");
            });
        }
        for (std::thread &program : programs)
            program.join();
        return problems;
    }

    // The error and warning lines each node's log gained since `before` (the logs' lengths).
    static QStringList errorLinesSince(const std::array<qsizetype, GaleraCluster::kNodes> &before)
    {
        QStringList found;
        for (int n = 1; n <= GaleraCluster::kNodes; ++n) {
            const QStringList lines = GaleraCluster::errorLog(n);
            for (qsizetype i = before[n - 1]; i < lines.size(); ++i) {
                if (lines[i].contains(QLatin1String("[ERROR]")) ||
                    lines[i].contains(QLatin1String("[Warning]")))
                    found.append(QStringLiteral("node %1: ").arg(n) + lines[i]);
            }
        }
        return found;
    }
    static std::array<qsizetype, GaleraCluster::kNodes> errorLogLengths()
    {
        std::array<qsizetype, GaleraCluster::kNodes> lengths{};
        for (int n = 1; n <= GaleraCluster::kNodes; ++n)
            lengths[n - 1] = GaleraCluster::errorLog(n).size();
        return lengths;
    }

    ErpFixture erp{GaleraCluster::node(1), true};
};

// Two programs on two nodes register the same newcomers at the same moment, line by line: a
// lock of one server would not hold the other node's program back; the claim of each line
// does, and one row per line is left, which both programs answer.
TEST_F(GaleraTest, ProgramsOnTwoNodesRegisteringTheSameLinesLeaveOneRowPerLine)
{
    constexpr int kLines = 300;
    std::array<std::vector<int>, 2> codes;
    std::barrier together(2);
    std::vector<std::thread> programs;
    for (int p = 0; p < 2; ++p) {
        programs.emplace_back([&, p] {
            const auto program = programOn(p + 1);
            RecordingDialogs dialogs;
            TBotDAO dao(program->folder.path(), program->settings, dialogs);
            for (int line = 0; line < kLines; ++line) {
                together.arrive_and_wait();
                QString name = QStringLiteral("GALERA %1 %2").arg(line).arg(p);
                try {
                    codes[p].push_back(dao.GravaCliente(newcomer(line), name));
                } catch (const std::exception &error) {
                    ADD_FAILURE() << "line " << line << ": " << error.what();
                    codes[p].push_back(0);
                }
            }
        });
    }
    for (std::thread &program : programs)
        program.join();

    int different = 0;
    for (int line = 0; line < kLines; ++line)
        different += codes[0][line] == 0 || codes[0][line] != codes[1][line];
    EXPECT_EQ(different, 0) << "lines answered with two codes";
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente where razao like "
                                                 "' GALERA %'")),
              kLines);
    EXPECT_EQ(erp.database
                  .rows(QStringLiteral("select fone1 from cliente where razao like "
                                       "' GALERA %' group by fone1 having count(*) > 1"))
                  .size(),
              0);
}

// The programs of a chain start at the same moment, one on each node, on an ERP without the
// program's tables: a table that one adds rolls back the other nodes' reads of it, and yet each
// program starts prepared in full, with its shop's row, and troubles nobody with a message.
TEST_F(GaleraTest, ProgramsStartingTogetherOnEveryNodeAreEachPreparedInFull)
{
    constexpr int kStarts = 20;
    const auto logs = errorLogLengths();
    for (int start = 0; start < kStarts; ++start) {
        removeTheProgramsAdditions();
        const auto problems = startProgramsTogether();
        for (int n = 1; n <= GaleraCluster::kNodes; ++n)
            EXPECT_EQ(problems[n - 1], QString()) << "start " << start << ", node " << n;
    }
    // One program adds each table and column; none runs an addition another made, which
    // would fail on every node and leave errors in each node's log.
    EXPECT_EQ(errorLinesSince(logs), QStringList());
}

// A till holds an open order transaction on pedido through a node while the programs start
// together on an ERP without the program's tables (its columns in the ERP's tables were added
// before): no program changes pedido, so the cluster cuts nothing off, and the till commits.
TEST_F(GaleraTest, ProgramsStartingTogetherLeaveATillsOpenTransactionAlone)
{
    constexpr int kStarts = 5;
    {
        // The columns as an earlier start added them.
        const auto program = programOn(1);
        const TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    }
    const auto logs = errorLogLengths();
    const TestServer node2 = GaleraCluster::node(2);
    const QString tillName = QStringLiteral("till");
    {
        QSqlDatabase till = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), tillName);
        till.setHostName(node2.host);
        till.setPort(node2.port);
        till.setUserName(node2.user);
        till.setPassword(node2.password);
        till.setDatabaseName(erp.profile().database);
        ASSERT_TRUE(till.open()) << till.lastError().text().toStdString();
        for (int start = 0; start < kStarts; ++start) {
            removeTheProgramsAdditions(true);
            GaleraCluster::waitForEveryNode();
            QSqlQuery order(till);
            ASSERT_TRUE(till.transaction());
            ASSERT_TRUE(order.exec(QStringLiteral("update pedido set total = total + 1 where "
                                                  "codigo = (select min(codigo) from (select "
                                                  "codigo from pedido) as p)")))
                << order.lastError().text().toStdString();
            EXPECT_EQ(startProgramsTogether(), (std::array<QString, GaleraCluster::kNodes>{}))
                << "start " << start;
            EXPECT_TRUE(order.exec(QStringLiteral("select count(*) from pedido")))
                << "start " << start << ": " << order.lastError().text().toStdString();
            EXPECT_TRUE(till.commit())
                << "start " << start << ": " << till.lastError().text().toStdString();
        }
        till.close();
    }
    QSqlDatabase::removeDatabase(tillName);
    EXPECT_EQ(errorLinesSince(logs), QStringList());
}

// The node of the program's connection dies while a customer's message is handled: the
// program goes on through another node and the customer is answered once.
TEST_F(GaleraTest, NodeKilledWhileAMessageIsHandledIsLeftForTheNext)
{
    const auto program = programOn(1);
    TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    QStringList avisos;
    dao.setOnAviso([&](const QString &text) { avisos.append(text); });
    SubstituteChannel channel;
    MemoryAttendanceLog log;
    DialogueController controller(channel, dao, log);
    TBotManager gestor(nullptr);
    gestor.setSimultaneos(20);
    gestor.setTempoInatividade(300000);
    gestor.setIntervaloReadmissao(200);
    controller.Conectar(gestor);
    const auto interaction = gestor.OnInteracao;
    bool killed = false;
    gestor.OnInteracao = [&](TBotConversa *conversa) {
        if (conversa->Resposta() == QLatin1String("1") && !killed) {
            killed = true;
            GaleraCluster::kill(1);
        }
        interaction(conversa);
    };
    const QString maria = QStringLiteral("5511987654321@c.us");
    const auto say = [&](const QString &text, double t) {
        controller.ReceberChats(
            gestor,
            *unreadReport({personChat(maria.chopped(5), QStringLiteral("Maria"), text, t)}));
    };
    say(QStringLiteral("oi"), 1);
    ASSERT_EQ(channel.textsTo(maria).size(), 1);

    ASSERT_TRUE(waitUntil(
        [&] {
            say(QStringLiteral("1"), 2);
            return channel.textsTo(maria).size() >= 2;
        },
        60000))
        << log.entries.join(QLatin1Char('\n')).toStdString();
    runEventLoopFor(1000);
    say(QStringLiteral("1"), 2);
    EXPECT_EQ(channel.textsTo(maria),
              (QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu),
                           points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))}));
    EXPECT_EQ(
        avisos
            .filter(
                QStringLiteral("ERP: o servidor %1 não respondeu").arg(GaleraCluster::address(1)))
            .size(),
        1)
        << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(dao.currentServer(), GaleraCluster::address(1));
}

// A node cut off from the others still takes connections but answers 1047: a program that
// starts on it goes on through another node.
TEST_F(GaleraTest, NodeCutOffFromTheOthersIsSkipped)
{
    GaleraCluster::isolate(3);
    const auto program = programOn(3);
    TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    QStringList avisos;
    dao.setOnAviso([&](const QString &text) { avisos.append(text); });
    QString nome;
    QString loja;
    EXPECT_EQ(dao.verificaCliente(QStringLiteral("5511987654321"), nome, loja), 1);
    EXPECT_EQ(nome, QStringLiteral("MARIA DA SILVA"));
    EXPECT_EQ(dao.parametro(QStringLiteral("fantasia")), QStringLiteral("Mercado Bom Preço"));
    const QStringList left = avisos.filter(
        QStringLiteral("ERP: o servidor %1 está fora do cluster, sem contato com a maioria dos "
                       "nós")
            .arg(GaleraCluster::address(3)));
    ASSERT_EQ(left.size(), 1) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(left.first().contains(QStringLiteral("Lock wait timeout")))
        << left.first().toStdString();
    EXPECT_NE(dao.currentServer(), GaleraCluster::address(3));
}

// Programs on nodes 1 and 3 register newcomers at the same time, so that rows commit out of the
// order of their codes; a program on node 2 that reads its index of phones is asked for each
// newcomer as soon as the registration returns, and finds every one.
TEST_F(GaleraTest, NewcomersRegisteredThroughOneNodeAreFoundThroughAnotherAtOnce)
{
    constexpr int kPerProgram = 200;
    const auto reader = programOn(2);
    reader->settings.SegundosAtualizacaoClientes = 3600;
    TBotDAO dao(reader->folder.path(), reader->settings, erp.dialogs);
    ASSERT_TRUE(
        waitUntil([&] { return dao.customerDirectory() && dao.customerDirectory()->isReady(); }));

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<QString, int>> registered;
    std::vector<std::thread> writers;
    for (const int node : {1, 3}) {
        writers.emplace_back([&, node] {
            const auto program = programOn(node);
            RecordingDialogs dialogs;
            TBotDAO writer(program->folder.path(), program->settings, dialogs);
            for (int i = 0; i < kPerProgram; ++i) {
                const QString phone = newcomer(node * 10000 + i);
                QString name = QStringLiteral("NOVO %1").arg(phone);
                const int code = writer.GravaCliente(phone, name);
                const std::lock_guard<std::mutex> lock(mutex);
                registered.emplace_back(phone, code);
                arrived.notify_one();
            }
        });
    }
    int asked = 0;
    int missed = 0;
    while (asked < 2 * kPerProgram) {
        std::pair<QString, int> next;
        {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return !registered.empty(); });
            next = registered.front();
            registered.pop_front();
        }
        QString nome;
        QString loja;
        missed += dao.verificaCliente(next.first, nome, loja) != next.second;
        ++asked;
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(missed, 0) << "of " << asked << " newcomers";
}

// Two staff redeem a customer's whole balance at the same moment, through two nodes: a lock of
// one node does not hold the other back, the cluster's certification does. One is told of the
// redemption and the other that the balance is not enough; nothing goes below zero, and the
// ledger holds the one redemption. Customer after customer, so that the moments vary.
TEST_F(GaleraTest, TwoStaffRedeemingTheWholeBalanceThroughTwoNodesGiveOneSuccess)
{
    using Result = Ledger::Outcome::Result;
    constexpr int kCustomers = 30;
    // R$ 60,00: 1200 points at the demo's R$ 0,05 a point.
    constexpr qint64 kWholeBalance = 6000;
    for (int i = 0; i < kCustomers; ++i)
        erp.database.exec(QStringLiteral("insert into cliente (razao, ativo, opcao) values (?, "
                                         "'S', 'CLIENTE')"),
                          {QStringLiteral("GALERA RESGATE %1").arg(i)});
    erp.database.exec(QStringLiteral("insert into creditos (cliente, empresa, credito) select "
                                     "codigo, 1, 1200 from cliente where razao like 'GALERA "
                                     "RESGATE %'"));
    std::vector<int> customers;
    for (const QVariantList &row :
         erp.database.rows(QStringLiteral("select codigo from cliente where razao like 'GALERA "
                                          "RESGATE %' order by codigo")))
        customers.push_back(row.value(0).toInt());
    ASSERT_EQ(customers.size(), std::size_t(kCustomers));

    std::array<std::vector<Result>, 2> results;
    std::barrier together(2);
    std::vector<std::thread> staff;
    for (int p = 0; p < 2; ++p) {
        staff.emplace_back([&, p] {
            const auto program = programOn(p + 1);
            RecordingDialogs dialogs;
            TBotDAO dao(program->folder.path(), program->settings, dialogs);
            Ledger ledger(dao, 1);
            const QString line = QStringLiteral("55113333555%1").arg(p);
            // Both nodes hold every balance before the first redemption.
            EXPECT_TRUE(waitUntil(
                [&] { return ledger.balance(customers.back()).cents() == kWholeBalance; }));
            for (const int customer : customers) {
                together.arrive_and_wait();
                try {
                    results[p].push_back(
                        ledger
                            .record({customer, Ledger::Kind::Redeem, kWholeBalance, line,
                                     line + QStringLiteral("@c.us"),
                                     QStringLiteral("resgate-%1-%2").arg(customer).arg(p)})
                            .result);
                } catch (const std::exception &error) {
                    ADD_FAILURE() << "customer " << customer << ": " << error.what();
                    results[p].push_back(Result::BelowMinimum);
                }
            }
        });
    }
    for (std::thread &program : staff)
        program.join();

    int notOnce = 0;
    for (int i = 0; i < kCustomers; ++i) {
        std::array<Result, 2> pair = {results[0][i], results[1][i]};
        std::sort(pair.begin(), pair.end());
        notOnce += pair != std::array<Result, 2>{Result::Recorded, Result::Insufficient};
    }
    EXPECT_EQ(notOnce, 0) << "customers whose balance was not redeemed exactly once";
    const QString ours = QStringLiteral(
        " from creditos join cliente on cliente.codigo = creditos.cliente where razao like "
        "'GALERA RESGATE %'");
    EXPECT_NEAR(erp.database.scalar(QStringLiteral("select sum(credito)") + ours).toDouble(), 0,
                1e-6);
    EXPECT_GE(erp.database.scalar(QStringLiteral("select min(credito)") + ours).toDouble(), 0);
    EXPECT_EQ(
        erp.database
            .rows(QStringLiteral(
                "select lancamento_cliente from tbl_lancamento join cliente on codigo = "
                "lancamento_cliente where razao like 'GALERA RESGATE %' and lancamento_tipo = "
                "'R' and lancamento_pontos = 1200 group by lancamento_cliente having "
                "count(*) = 1"))
            .size(),
        kCustomers);
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select count(*) from tbl_lancamento join cliente on "
                                         "codigo = lancamento_cliente where razao like 'GALERA "
                                         "RESGATE %'"))
                  .toInt(),
              kCustomers);
}

// A node out of step with the cluster (Donor/Desynced) still answers, from data that stopped at
// the freeze, and holds writes: a balance is read from a node that is in step, with what was
// credited through another node meanwhile, and a newcomer is registered through such a node;
// the program that stood on the frozen node says once why it left it.
class OutOfStepNodeTest : public GaleraTest,
                          public ::testing::WithParamInterface<GaleraCluster::Freeze>
{
};

TEST_P(OutOfStepNodeTest, BalancesAndRegistrationsComeFromANodeInStep)
{
    const auto first = programOn(2);
    const auto second = programOn(2);
    // A registration that waited for the frozen node would wait this long.
    first->settings.TempoLimiteConsulta = 600;
    second->settings.TempoLimiteConsulta = 600;
    TBotDAO reader(first->folder.path(), first->settings, erp.dialogs);
    TBotDAO registrar(second->folder.path(), second->settings, erp.dialogs);
    QStringList avisos;
    reader.setOnAviso([&](const QString &text) { avisos.append(text); });
    registrar.setOnAviso([&](const QString &text) { avisos.append(text); });
    ASSERT_EQ(reader.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    ASSERT_EQ(registrar.currentServer(), GaleraCluster::address(2));
    // The shop's balance for staff, on a connection of its own opened on node 2.
    const auto shopBalance = reader.shopBalanceReader();
    const double pointsBefore = shopBalance->read().points;

    GaleraCluster::freeze(2, GetParam());
    // R$ 10,00 more through node 1: 200 credits at R$ 0,05.
    erp.database.exec(
        QStringLiteral("update creditos set credito = credito + 200 where cliente = 1 and "
                       "empresa = 1"));
    EXPECT_EQ(reader.consultaPontos(QStringLiteral("1")), QStringLiteral("70"));
    EXPECT_NE(reader.currentServer(), GaleraCluster::address(2));
    EXPECT_EQ(shopBalance->read().points, pointsBefore + 200);
    // A newcomer's look-up waits for the node to hold what the cluster committed: not there.
    QString nome;
    QString loja;
    EXPECT_EQ(registrar.verificaCliente(newcomer(4242), nome, loja), 0);
    QString name = QStringLiteral("NOVA NO CONGELADO");
    const int code = registrar.GravaCliente(newcomer(4242), name);
    EXPECT_GT(code, 0);
    EXPECT_NE(registrar.currentServer(), GaleraCluster::address(2));
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select count(*) from cliente where razao = ' NOVA NO "
                                         "CONGELADO'"))
                  .toInt(),
              1);
    const QStringList left =
        avisos.filter(QStringLiteral("ERP: o servidor %1 não está em dia com o cluster")
                          .arg(GaleraCluster::address(2)));
    EXPECT_EQ(left.size(), 2) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(avisos.filter(QStringLiteral("não respondeu")), QStringList());
    EXPECT_EQ(avisos.filter(QStringLiteral("Lock wait timeout")), QStringList())
        << "a read or write waited for the frozen node";
}

// Out of step and the only server the program has: it is used, and the shop is told that its
// balances may be behind.
TEST_P(OutOfStepNodeTest, TheOnlyServerLeftIsUsedAndTheShopIsTold)
{
    auto program = programOn(3);
    program->settings.Servidores.clear();
    TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    QStringList avisos;
    dao.setOnAviso([&](const QString &text) { avisos.append(text); });
    ASSERT_EQ(dao.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    GaleraCluster::freeze(3, GetParam());
    EXPECT_FALSE(dao.consultaPontos(QStringLiteral("1")).isEmpty());
    EXPECT_FALSE(dao.consultaPontos(QStringLiteral("1")).isEmpty());
    const QStringList told = avisos.filter(QStringLiteral("nenhum outro servidor atende"));
    ASSERT_EQ(told.size(), 1) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(GaleraCluster::address(3)));
    GaleraCluster::thaw(3);
    EXPECT_TRUE(waitUntil([&] {
        dao.consultaPontos(QStringLiteral("1"));
        return !avisos.filter(QStringLiteral("está em dia com o cluster de novo")).isEmpty();
    }));
}

INSTANTIATE_TEST_SUITE_P(Freezes, OutOfStepNodeTest,
                         ::testing::Values(GaleraCluster::Freeze::ReadLock,
                                           GaleraCluster::Freeze::Desync),
                         [](const auto &info) {
                             return info.param == GaleraCluster::Freeze::ReadLock
                                        ? std::string("ReadLock")
                                        : std::string("Desync");
                         });

// The node loses the cluster's majority between the transaction's statements and its commit:
// the commit answers 1180 (here, as often, 1047) and nothing was committed. The transaction is done
// again at once on the next server, once, and not taken for a commit in doubt.
TEST_F(GaleraTest, ACommitCutOffByTheLossOfTheMajorityIsDoneAgainOnTheNextServer)
{
    const auto program = programOn(3);
    TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    QStringList avisos;
    dao.setOnAviso([&](const QString &text) { avisos.append(text); });
    ASSERT_EQ(dao.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    int attempts = 0;
    QStringList servers;
    dao.inTransaction([&](const TBotDAO::Statement &run) {
        ++attempts;
        servers.append(dao.currentServer());
        run(ErpSql::kAddToCreditRow,
            {{QStringLiteral(":pontos"), 20},
             {QStringLiteral(":codigo"),
              erp.database.scalar(QStringLiteral("select min(codigo) from creditos where cliente = "
                                                 "1 and empresa = 1"))}});
        if (attempts == 1)
            GaleraCluster::isolate(3);
        return true;
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(servers.value(0), GaleraCluster::address(3));
    EXPECT_NE(servers.value(1), GaleraCluster::address(3));
    GaleraCluster::rejoin(3);
    GaleraCluster::waitForEveryNode();
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select sum(credito) from creditos where cliente = 1 and "
                                         "empresa = 1"))
                  .toDouble(),
              1220.0);
    EXPECT_EQ(
        avisos.filter(QStringLiteral("perdeu o contato com a maioria do cluster ao gravar")).size(),
        1)
        << avisos.join(QLatin1Char('\n')).toStdString();
}

// The program's own node dies and comes back: once it has served for a while the program works
// on it again, between operations, and says so.
TEST_F(GaleraTest, AProgramGoesBackToItsOwnNodeOnceItServesAgain)
{
    auto program = programOn(3);
    program->settings.SegundosVoltaServidor = 2;
    TBotDAO dao(program->folder.path(), program->settings, erp.dialogs);
    QStringList avisos;
    dao.setOnAviso([&](const QString &text) { avisos.append(text); });
    ASSERT_EQ(dao.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    GaleraCluster::kill(3);
    EXPECT_EQ(dao.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    ASSERT_NE(dao.currentServer(), GaleraCluster::address(3));
    GaleraCluster::start(3);
    EXPECT_TRUE(waitUntil(
        [&] {
            QString nome;
            QString loja;
            dao.verificaCliente(QStringLiteral("5511987654321"), nome, loja);
            return dao.currentServer() == GaleraCluster::address(3);
        },
        60000))
        << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        avisos
            .filter(
                QStringLiteral("ERP: o servidor %1 atende de novo").arg(GaleraCluster::address(3)))
            .size(),
        1);
    // Inside a transaction the program stays where it is.
    GaleraCluster::kill(3);
    EXPECT_EQ(dao.consultaPontos(QStringLiteral("1")), QStringLiteral("60"));
    const QString other = dao.currentServer();
    GaleraCluster::start(3);
    bool stayed = true;
    dao.inTransaction([&](const TBotDAO::Statement &run) {
        const QDeadlineTimer steady(3000);
        while (!steady.hasExpired()) {
            run(ErpSql::kCompanyRules, {{QStringLiteral(":empresa"), 1}}).next();
            stayed = stayed && dao.currentServer() == other;
            runEventLoopFor(100);
        }
        return true;
    });
    EXPECT_TRUE(stayed);
}

} // namespace
