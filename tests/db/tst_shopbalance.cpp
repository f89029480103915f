#include "erp/botdao.h"
#include "erp/ledger.h"
#include "erp/shopbalancereader.h"
#include "erp/shopbalancerefresher.h"
#include "tests/support/erpfixture.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace {

// Demo customers (erp/demo-data.sql): Maria 1 (1200 points), João 2 (none), Ana 3 (1199,8),
// Lucas 7 (0), Júlia 8 (300 here, 900 at company 2); company 1's point is worth R$ 0,05.
constexpr int kMaria = 1;
constexpr int kJoao = 2;
constexpr int kLucas = 7;

// What staff read of the shop, in one comparable row: customers, with points, hundredths of a
// point held, their value in cents, credits and their cents, redemptions and their cents.
using Figures = std::tuple<int, int, qint64, qint64, int, qint64, int, qint64>;

Figures figuresOf(const ShopBalance &balance)
{
    return {balance.customers,
            balance.customersWithPoints,
            std::llround(balance.points * 100),
            balance.pointsCents(),
            balance.credits,
            balance.creditCents,
            balance.redemptions,
            balance.redemptionCents};
}

class ShopBalanceTest : public ::testing::Test
{
protected:
    void record(int cliente, Ledger::Kind kind, qint64 cents, int empresa = 1)
    {
        Ledger(*dao, empresa)
            .record({cliente, kind, cents, QStringLiteral("551133335555"),
                     QStringLiteral("551133335555@c.us"), QString::number(++message)});
    }

    ErpFixture erp;
    std::unique_ptr<TBotDAO> dao = erp.createDao();
    int message = 0;
};

// Each step changes the ERP as the till or staff would, then the shop's figures are read.
TEST_F(ShopBalanceTest, FiguresAreThisCompanysAggregatesAndTodaysOperations)
{
    struct Step
    {
        const char *what;
        std::function<void()> change;
        int empresa;
        Figures figures;
    };
    const Step steps[] = {
        {"the demo's rows; another company's rows are not this shop's",
         [] {},
         1,
         {4, 3, 269980, 13499, 0, 0, 0, 0}},
        {"the other company sees its own", [] {}, 2, {1, 1, 90000, 0, 0, 0, 0, 0}},
        {"a credit, a first credit and a redemption of today",
         [this] {
             record(kMaria, Ledger::Kind::Credit, 12050);
             record(kJoao, Ledger::Kind::Credit, 4590);
             record(kMaria, Ledger::Kind::Redeem, 1000);
         },
         1,
         {5, 4, 266620, 13331, 2, 16640, 1, 1000}},
        {"yesterday's operation is not today's",
         [this] {
             record(kJoao, Ledger::Kind::Credit, 500);
             erp.database.exec(QStringLiteral(
                 "update tbl_lancamento set lancamento_data = now() - interval 1 day where "
                 "lancamento_valor = 5.00"));
         },
         1,
         {5, 4, 267120, 13356, 2, 16640, 1, 1000}},
        {"a customer whose rows sum below zero holds no points",
         [this] {
             erp.database.exec(
                 QStringLiteral(
                     "insert into creditos (cliente, empresa, credito) values (?, 1, -5)"),
                 {kLucas});
         },
         1,
         {5, 4, 267120, 13356, 2, 16640, 1, 1000}},
        {"a referral's points are neither a purchase nor a redemption",
         [this] {
             erp.database.exec(QStringLiteral(
                 "insert into tbl_lancamento (lancamento_cliente, lancamento_empresa, "
                 "lancamento_tipo, lancamento_pontos, lancamento_valor, lancamento_saldo, "
                 "lancamento_lojista, lancamento_chat, lancamento_mensagem, lancamento_data) "
                 "values (1, 1, 'I', 50, 0, 50, '551133335555', 'indicacao', '3', now())"));
         },
         1,
         {5, 4, 267120, 13356, 2, 16640, 1, 1000}},
        {"another company's operation is its own",
         [this] { record(kJoao, Ledger::Kind::Credit, 700, 2); },
         2,
         {2, 2, 90700, 0, 1, 700, 0, 0}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ShopBalanceReader reader({erp.profile()}, QString(), step.empresa);
        EXPECT_EQ(figuresOf(reader.read()), step.figures);
    }
}

// A login without the rights to add the program's tables has no ledger: no operation can have been
// made through the chat, and the balance and the statement say none, the rest as it is.
TEST_F(ShopBalanceTest, WithoutTheLedgerTableThereAreNoOperations)
{
    erp.database.exec(QStringLiteral("drop table tbl_lancamento"));
    ShopBalanceReader reader({erp.profile()}, QString(), 1);
    EXPECT_EQ(figuresOf(reader.read()), (Figures{4, 3, 269980, 13499, 0, 0, 0, 0}));
    EXPECT_TRUE(Ledger(*dao, 1).statement(kMaria, 30).empty());
}

// The figures are read on a worker thread and kept: asked again within the minimum age, the
// ERP is not read again; later it is.
TEST_F(ShopBalanceTest, RefresherReadsInTheBackgroundAtMostOnceAPeriod)
{
    QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    ShopBalanceRefresher refresher(dao->shopBalanceReader(), std::chrono::minutes(5),
                                   [&now] { return now; });
    int finished = 0;
    QObject::connect(&refresher, &ShopBalanceRefresher::finished, [&finished] { ++finished; });
    EXPECT_FALSE(refresher.latest()) << "nothing before the first reading";
    refresher.refresh();
    refresher.refresh();
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    ASSERT_TRUE(refresher.latest());
    EXPECT_EQ(refresher.latest()->balance.customers, 4);
    EXPECT_EQ(refresher.latest()->at, now);

    record(kJoao, Ledger::Kind::Credit, 4590);
    now = now.addSecs(299);
    refresher.refresh();
    runEventLoopFor(200);
    EXPECT_EQ(finished, 1) << "read once, however often asked";
    EXPECT_EQ(refresher.latest()->balance.customers, 4);

    now = now.addSecs(1);
    refresher.refresh();
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(refresher.latest()->balance.customers, 5);
    EXPECT_EQ(refresher.latest()->at, now);
    EXPECT_TRUE(refresher.failure().isEmpty());
}

// A server out of reach fails the reading and keeps the figures read before, with their time;
// the next reading logs in afresh.
TEST_F(ShopBalanceTest, FailedReadingKeepsTheFiguresReadBefore)
{
    ServerProfile server = erp.profile();
    TcpProxy proxy(server.host, server.port);
    server.host = QStringLiteral("127.0.0.1");
    server.port = proxy.port();
    QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    ShopBalanceRefresher refresher(
        std::make_unique<ShopBalanceReader>(std::vector<ServerProfile>{server}, QString(), 1),
        std::chrono::seconds(0), [&now] { return now; });
    int finished = 0;
    QObject::connect(&refresher, &ShopBalanceRefresher::finished, [&finished] { ++finished; });
    const auto read = [&] {
        const int before = finished;
        refresher.refresh();
        return waitUntil([&] { return finished > before; }, 30000);
    };
    ASSERT_TRUE(read());
    const QDateTime first = now;

    proxy.setDown(true);
    now = now.addSecs(60);
    ASSERT_TRUE(read());
    EXPECT_FALSE(refresher.failure().isEmpty());
    ASSERT_TRUE(refresher.latest());
    EXPECT_EQ(refresher.latest()->at, first);
    EXPECT_EQ(refresher.latest()->balance.customers, 4);

    proxy.setDown(false);
    now = now.addSecs(60);
    ASSERT_TRUE(read());
    EXPECT_TRUE(refresher.failure().isEmpty()) << refresher.failure().toStdString();
    EXPECT_EQ(refresher.latest()->at, now);
}

} // namespace
