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

#include <QDir>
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
    // without its columns in the ERP's own.
    void removeTheProgramsAdditions()
    {
        QStringList tables;
        for (const ErpSql::SchemaAddition &addition : ErpSql::kSchemaAdditions) {
            if (addition.column.isEmpty()) {
                tables.append(addition.table);
                erp.database.exec(QStringLiteral("drop table if exists %1").arg(addition.table));
            } else if (!tables.contains(addition.table)) {
                erp.database.exec(QStringLiteral("alter table %1 drop column if exists %2")
                                      .arg(addition.table, addition.column));
            }
        }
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
    for (int start = 0; start < kStarts; ++start) {
        removeTheProgramsAdditions();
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
        for (int n = 1; n <= GaleraCluster::kNodes; ++n)
            EXPECT_EQ(problems[n - 1], QString()) << "start " << start << ", node " << n;
    }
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
        QStringLiteral("ERP: o servidor %1 não respondeu").arg(GaleraCluster::address(3)));
    ASSERT_EQ(left.size(), 1) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(left.first().contains(QStringLiteral("WSREP"))) << left.first().toStdString();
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

} // namespace
