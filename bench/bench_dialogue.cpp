// The dialogue against the ERP: known customers greeted (identified by phone) and asking for
// their points, through GestorInteracao on a MariaDB holding the demo shop and 100 000
// generated customers, beside the same SQL statements run bare with QSqlQuery (the floor).
// The interaction writes its attendance log file as the program does; the chat channel only
// records the texts. Needs the MariaDB server of scripts/mariadb.sh (PONTUARO_TEST_DB_*) and
// PONTUARO_SOURCE_DIR; PONTUARO_BENCH_CUSTOMERS sets the number of customers.

#include "bench/sidebyside.h"
#include "bench/unreadreports.h"
#include "bot/botconversa.h"
#include "dialogue/attendancelogfile.h"
#include "dialogue/dialoguecontroller.h"
#include "erp/botdao.h"
#include "erp/shopbalancerefresher.h"
#include "tests/support/erpfixture.h"
#include "tests/support/substitutechannel.h"
#include "tests/support/testfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The statements the dialogue runs for a known customer, as the data module writes them.
const QString kCustomerSql = QStringLiteral(
    "select cliente.codigo, cliente.razao, cidade.nome as nomecidade, cliente.latitude, "
    "cliente.longitude from cliente left join cidade on cidade.codigo = cliente.cidade where "
    "(cliente.fone2 = :a1 or cliente.fone2 = :b1 or cliente.fone1 = :a2 or cliente.fone1 = :b2) "
    "and cliente.ativo = 'S' and cliente.opcao = 'CLIENTE'");
const QString kPointsSql = QStringLiteral(
    "select sum(p.credito_coeficiente * creditos.credito) as credito, count(*) as linhas from "
    "creditos left outer join parametros p on p.empresa = creditos.empresa where "
    "creditos.cliente = :cliente");

// Customers already greeted, whose next message is a menu choice.
constexpr int kConversationsInService = 200;
// The demo shop's own customers come first; the generated ones follow.
constexpr int kDemoCustomers = 8;

int configuredCount(const char *variable, int defaultCount)
{
    const QByteArray configured = qgetenv(variable);
    return configured.isEmpty() ? defaultCount : configured.toInt();
}

int customerCount()
{
    return configuredCount("PONTUARO_BENCH_CUSTOMERS", 100000);
}

// The ERP sizes the identification is compared at.
int largeCount()
{
    return configuredCount("PONTUARO_BENCH_LARGE_CUSTOMERS", 1000000);
}

constexpr int kSmallCount = 1000;

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Spreads the customers asked for over the whole table.
class CustomerSequence
{
public:
    explicit CustomerSequence(int count)
        : m_count(count)
    {}

    int next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return 1 + static_cast<int>((m_state >> 33) % static_cast<quint64>(m_count));
    }

private:
    int m_count;
    quint64 m_state = 42;
};

QString localPhoneForm(int customer)
{
    // The local number 91000-0001 of customer 1, as the ERP stores it.
    const QString local = customerChatId(customer).mid(4, 9);
    return local.left(5) + QLatin1Char('-') + local.mid(5, 4);
}

// The demo ERP with the generated customers, the data module and the dialogue over it, and a
// connection of its own for the bare statements.
class ShopWithCustomers
{
public:
    explicit ShopWithCustomers(int count)
        : customers(count)
        , m_log(m_logFolder.path())
    {
        addGeneratedCustomers();
        const double before = residentMegabytes();
        QElapsedTimer reading;
        reading.start();
        dao = erp.createDao();
        waitForPhoneIndex();
        indexSeconds = reading.nsecsElapsed() / 1e9;
        indexMegabytes = residentMegabytes() - before;
        controller = std::make_unique<DialogueController>(channel, *dao, m_log);
        bare = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), bareName());
        erp.profile().applyTo(bare);
        if (!bare.open())
            throw std::runtime_error(bare.lastError().text().toStdString());
    }

    ~ShopWithCustomers()
    {
        bare.close();
        bare = QSqlDatabase();
        QSqlDatabase::removeDatabase(bareName());
    }

    // Made at the first use, one per size; dropped with the application object, while the
    // database drivers are still there.
    static ShopWithCustomers &instance(int count = customerCount())
    {
        static std::map<int, std::unique_ptr<ShopWithCustomers>> shops;
        auto &shop = shops[count];
        if (!shop) {
            shop = std::make_unique<ShopWithCustomers>(count);
            if (shops.size() == 1)
                qAddPostRoutine([] { shops.clear(); });
        }
        return *shop;
    }

    // A new conversation of a known customer, as the manager creates it for a first message.
    std::unique_ptr<TBotConversa> firstContact(int customer)
    {
        auto conversa = std::make_unique<TBotConversa>(nullptr);
        conversa->setID(customerChatId(customer));
        conversa->setTelefone(customerChatId(customer).chopped(5));
        conversa->SetSituacao(saNova);
        conversa->setResposta(QStringLiteral("oi"));
        return conversa;
    }

    // Known customers already greeted: their next message is a menu choice.
    const std::vector<std::unique_ptr<TBotConversa>> &inService()
    {
        if (m_inService.empty()) {
            CustomerSequence sequence(customers);
            for (int i = 0; i < kConversationsInService; ++i) {
                m_inService.push_back(firstContact(sequence.next()));
                controller->GestorInteracao(m_inService.back().get());
            }
        }
        return m_inService;
    }

    QSqlQuery prepared(const QString &sql)
    {
        QSqlQuery query(bare);
        if (!query.prepare(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
        return query;
    }

    void execute(QSqlQuery &query)
    {
        if (!query.exec() || !query.next())
            throw std::runtime_error(query.lastError().text().toStdString());
    }

    void setPhoneIndexes(bool present)
    {
        const QString sql = present ? QStringLiteral("alter table cliente add index fone1 (fone1), "
                                                     "add index fone2 (fone2)")
                                    : QStringLiteral("alter table cliente drop index fone1, "
                                                     "drop index fone2");
        erp.database.exec(sql);
    }

    // A copy of the customers with indexes on both phone columns, which the ERP lacks: what a
    // statement could do if the shop added them.
    void makeIndexedCopy()
    {
        if (m_indexedCopy)
            return;
        erp.database.exec(QStringLiteral("create table cliente_indexada like cliente"));
        erp.database.exec(QStringLiteral("insert into cliente_indexada select * from cliente"));
        erp.database.exec(QStringLiteral("alter table cliente_indexada add index fone1 (fone1), "
                                         "add index fone2 (fone2)"));
        m_indexedCopy = true;
    }

    int customers;
    double indexMegabytes = 0;
    // From the data module's creation until its index of phones was in.
    double indexSeconds = 0;
    ErpFixture erp;
    std::unique_ptr<TBotDAO> dao;
    SubstituteChannel channel;
    std::unique_ptr<DialogueController> controller;
    QSqlDatabase bare;

private:
    QString bareName() const { return QStringLiteral("bare-%1").arg(customers); }

    void waitForPhoneIndex()
    {
        QElapsedTimer waited;
        waited.start();
        while (!dao->customerDirectory() || !dao->customerDirectory()->isReady()) {
            if (waited.elapsed() > 600000)
                throw std::runtime_error("the index of phones was not read");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    void addGeneratedCustomers()
    {
        QProcess generator;
        generator.start(QStringLiteral("bash"),
                        {sourceFilePath(QStringLiteral("erp/generate-customers.sh")),
                         QString::number(customers)});
        if (!generator.waitForFinished(600000) || generator.exitCode() != 0)
            throw std::runtime_error("erp/generate-customers.sh failed");
        const QString sql = m_sqlFolder.filePath(QStringLiteral("customers.sql"));
        writeWholeFile(sql, generator.readAllStandardOutput());
        erp.database.execFile(sql);
    }

    QTemporaryDir m_logFolder;
    QTemporaryDir m_sqlFolder;
    AttendanceLogFile m_log;
    std::vector<std::unique_ptr<TBotConversa>> m_inService;
    bool m_indexedCopy = false;
};

// Runs a benchmark body on the shop, or reports why there is none.
template <class Body>
void onShop(benchmark::State &state, Body body, int count = customerCount())
{
    try {
        body(ShopWithCustomers::instance(count));
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

// The bare statements, prepared once as a program that runs them often would.
class BareStatements
{
public:
    explicit BareStatements(ShopWithCustomers &shop)
        : m_shop(shop)
        , m_customer(shop.prepared(kCustomerSql))
        , m_points(shop.prepared(kPointsSql))
    {}

    void lookUpCustomer(int customer)
    {
        const QString phone = localPhoneForm(customer);
        for (const char *name : {":a1", ":b1", ":a2", ":b2"})
            m_customer.bindValue(QLatin1String(name), phone);
        m_shop.execute(m_customer);
        benchmark::DoNotOptimize(m_customer.value(0).toInt());
        benchmark::DoNotOptimize(m_customer.value(1).toString());
    }

    void readPoints(int customer)
    {
        m_points.bindValue(QStringLiteral(":cliente"), QString::number(kDemoCustomers + customer));
        m_shop.execute(m_points);
        benchmark::DoNotOptimize(m_points.value(0).toDouble());
    }

private:
    ShopWithCustomers &m_shop;
    QSqlQuery m_customer;
    QSqlQuery m_points;
};

// A known customer's first message: identified by phone and greeted with the menu, beside the
// customer lookup alone.
void BM_KnownCustomerIsGreeted(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        BareStatements bare(shop);
        CustomerSequence sequence(shop.customers);
        SideBySide sideBySide(state);
        for (auto _ : state) {
            const int customer = sequence.next();
            const auto conversa = shop.firstContact(customer);
            sideBySide.measure([&] { bare.lookUpCustomer(customer); },
                               [&] { shop.controller->GestorInteracao(conversa.get()); });
            if (conversa->Cliente() != kDemoCustomers + customer)
                throw std::runtime_error("the customer was not identified");
        }
        shop.channel.sent.clear();
    });
}

// A greeted customer chooses 1 and gets the points balance, beside the points query alone.
void BM_KnownCustomerAsksForPoints(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        BareStatements bare(shop);
        const auto &inService = shop.inService();
        std::size_t next = 0;
        SideBySide sideBySide(state);
        for (auto _ : state) {
            TBotConversa *conversa = inService[next++ % inService.size()].get();
            conversa->setResposta(QStringLiteral("1"));
            sideBySide.measure([&] { bare.readPoints(conversa->Cliente() - kDemoCustomers); },
                               [&] { shop.controller->GestorInteracao(conversa); });
        }
        if (!shop.channel.sent.back().text.contains(QStringLiteral("você possui")))
            throw std::runtime_error("the last answer was not the points");
        shop.channel.sent.clear();
    });
}

// The data module's points query alone, beside the same statement bare: what the dialogue adds
// to it shows as the difference between this and the points answer.
void BM_DataModuleReadsPoints(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        BareStatements bare(shop);
        CustomerSequence sequence(shop.customers);
        SideBySide sideBySide(state);
        for (auto _ : state) {
            const int customer = sequence.next();
            const QString code = QString::number(kDemoCustomers + customer);
            sideBySide.measure([&] { bare.readPoints(customer); },
                               [&] { benchmark::DoNotOptimize(shop.dao->consultaPontos(code)); });
        }
    });
}

// The points query prepared for every call, beside the same query prepared once.
void BM_PointsQueryPreparedForEveryCall(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        BareStatements bare(shop);
        CustomerSequence sequence(shop.customers);
        SideBySide sideBySide(state);
        for (auto _ : state) {
            const int customer = sequence.next();
            sideBySide.measure([&] { bare.readPoints(customer); },
                               [&] {
                                   QSqlQuery query = shop.prepared(kPointsSql);
                                   query.bindValue(QStringLiteral(":cliente"),
                                                   QString::number(kDemoCustomers + customer));
                                   shop.execute(query);
                                   benchmark::DoNotOptimize(query.value(0).toDouble());
                               });
        }
    });
}

// What indexes on the phone columns, which the ERP does not have and the program does not add,
// would do: the greeting beside the lookup, both with the indexes.
void BM_KnownCustomerIsGreetedWithPhoneIndexes(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        shop.setPhoneIndexes(true);
        {
            BareStatements bare(shop);
            CustomerSequence sequence(shop.customers);
            SideBySide sideBySide(state);
            for (auto _ : state) {
                const int customer = sequence.next();
                const auto conversa = shop.firstContact(customer);
                sideBySide.measure([&] { bare.lookUpCustomer(customer); },
                                   [&] { shop.controller->GestorInteracao(conversa.get()); });
            }
        }
        shop.channel.sent.clear();
        shop.setPhoneIndexes(false);
    });
}

// A newcomer registered: the line claimed, the ERP asked for a customer on it and the row
// inserted, in one transaction; beside the insert of the same row alone. On a cluster the
// claim's commit waits for the other nodes.
void BM_NewcomerIsRegistered(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        QSqlQuery bareInsert = shop.prepared(QStringLiteral(
            "insert into cliente (data, tipo, opcao, usuario, origem_clie, ativo, fone1, fone2, "
            "razao, fantasia) values (curdate(), 1, 'CLIENTE', 1, 1, 'S', :fone1, :fone2, "
            ":razao, :fantasia)"));
        static int newcomer = 0;
        SideBySide sideBySide(state);
        for (auto _ : state) {
            const QString phone = QStringLiteral("55219%1").arg(60000000 + ++newcomer);
            const QString bareLine = QStringLiteral("(21) 9%1").arg(50000000 + newcomer);
            QString name = QStringLiteral("CADASTRO %1").arg(newcomer);
            sideBySide.measure(
                [&] {
                    bareInsert.bindValue(QStringLiteral(":fone1"), bareLine);
                    bareInsert.bindValue(QStringLiteral(":fone2"), bareLine);
                    bareInsert.bindValue(QStringLiteral(":razao"), name);
                    bareInsert.bindValue(QStringLiteral(":fantasia"), name);
                    if (!bareInsert.exec())
                        throw std::runtime_error(bareInsert.lastError().text().toStdString());
                },
                [&] { benchmark::DoNotOptimize(shop.dao->GravaCliente(phone, name)); });
        }
    });
}

// The international digits of the chat of generated customer n.
QString chatPhoneOf(int customer)
{
    return customerChatId(customer).chopped(5);
}

// Identifies a known customer of the shop by the phone of the chat, as a first message does.
void identify(ShopWithCustomers &shop, int customer)
{
    QString nome;
    QString loja;
    if (shop.dao->verificaCliente(chatPhoneOf(customer), nome, loja) != kDemoCustomers + customer)
        throw std::runtime_error("the customer was not identified");
}

// The identification at a large ERP beside the same at a small one: flat when the two are alike.
void BM_IdentificationAtScale(benchmark::State &state)
{
    onShop(
        state,
        [&](ShopWithCustomers &large) {
            ShopWithCustomers &small = ShopWithCustomers::instance(kSmallCount);
            CustomerSequence largeSequence(large.customers);
            CustomerSequence smallSequence(small.customers);
            SideBySide sideBySide(state);
            for (auto _ : state) {
                const int largeCustomer = largeSequence.next();
                const int smallCustomer = smallSequence.next();
                sideBySide.measure([&] { identify(small, smallCustomer); },
                                   [&] { identify(large, largeCustomer); });
            }
            state.counters["customers"] = large.customers;
            state.counters["index_mb"] = large.indexMegabytes;
            state.counters["index_load_s"] = large.indexSeconds;
        },
        largeCount());
}

// The identification at a large ERP beside the bare statement that indexes on the phone columns
// would allow, on an indexed copy of the customers.
void BM_IdentificationBesideIndexedStatement(benchmark::State &state)
{
    onShop(
        state,
        [&](ShopWithCustomers &large) {
            large.makeIndexedCopy();
            QSqlQuery statement = large.prepared(QStringLiteral(
                "select codigo, razao from cliente_indexada where (fone2 = :a1 or fone2 = :b1 or "
                "fone1 = :a2 or fone1 = :b2) and ativo = 'S' and opcao = 'CLIENTE'"));
            CustomerSequence sequence(large.customers);
            SideBySide sideBySide(state);
            for (auto _ : state) {
                const int customer = sequence.next();
                const QString local = localPhoneForm(customer);
                const QString withArea = QStringLiteral("(11) ") + local;
                sideBySide.measure(
                    [&] {
                        statement.bindValue(QStringLiteral(":a1"), local);
                        statement.bindValue(QStringLiteral(":b1"), withArea);
                        statement.bindValue(QStringLiteral(":a2"), local);
                        statement.bindValue(QStringLiteral(":b2"), withArea);
                        large.execute(statement);
                        benchmark::DoNotOptimize(statement.value(0).toInt());
                        benchmark::DoNotOptimize(statement.value(1).toString());
                    },
                    [&] { identify(large, customer); });
            }
        },
        largeCount());
}

// A burst reaches the program as one report, handled in one turn of the event loop: 50
// newcomers and 50 known customers writing their first message at a large ERP. The iteration
// time is that turn, the longest the window waits; the counter gives the longest interaction.
void BM_BurstOfNewcomersAndCustomers(benchmark::State &state)
{
    onShop(
        state,
        [&](ShopWithCustomers &large) {
            CustomerSequence sequence(large.customers);
            int newcomer = 0;
            double longestInteraction = 0;
            for (auto _ : state) {
                std::vector<std::unique_ptr<TBotConversa>> burst;
                for (int i = 0; i < 50; ++i) {
                    burst.push_back(large.firstContact(sequence.next()));
                    auto stranger = large.firstContact(1);
                    const QString phone = QStringLiteral("55219%1").arg(70000000 + ++newcomer);
                    stranger->setID(phone + QStringLiteral("@c.us"));
                    stranger->setTelefone(phone);
                    burst.push_back(std::move(stranger));
                }
                QElapsedTimer turn;
                turn.start();
                for (const auto &conversa : burst) {
                    QElapsedTimer one;
                    one.start();
                    large.controller->GestorInteracao(conversa.get());
                    longestInteraction = std::max(longestInteraction, one.nsecsElapsed() / 1e6);
                }
                state.SetIterationTime(turn.nsecsElapsed() / 1e9);
                large.channel.sent.clear();
            }
            state.counters["longest_interaction_ms"] = longestInteraction;
        },
        largeCount());
}

// Staff of company 2 of the demo, and the demo customer they credit, who wrote to the shop
// before, so that every confirmation also sends her receipt.
const QString kStaffLine = QStringLiteral("551133335555");
const QString kCreditedLine = QStringLiteral("551187654321");

// A controller with the staff's operations switched on beside the shop's own, on its ERP, and
// the staff's conversation ready for a credit: pass phrase given, the customer greeted.
class StaffDesk
{
public:
    explicit StaffDesk(ShopWithCustomers &shop)
        : m_log(m_logFolder.path())
        , controller(shop.channel, *shop.dao, m_log, {}, operationsOn())
        , staff(shop.firstContact(1))
    {
        staff->setID(kStaffLine + QStringLiteral("@c.us"));
        staff->setTelefone(kStaffLine);
        auto customer = shop.firstContact(1);
        customer->setID(kCreditedLine + QStringLiteral("@c.us"));
        customer->setTelefone(kCreditedLine);
        controller.GestorInteracao(customer.get());
        controller.GestorInteracao(staff.get());
        answer(QStringLiteral("2"));
        answer(QStringLiteral("senha do caixa"));
        answer(QStringLiteral("VOLTAR"));
    }

    // Everything up to the confirmation, which is left to the caller.
    void prepareCredit()
    {
        answer(QStringLiteral("2"));
        answer(QStringLiteral("8765-4321"));
        answer(QStringLiteral("0,01"));
        // A key once confirmed is answered from the ledger: every run needs fresh ones.
        static int confirmations = 0;
        staff->setChaveMensagem(QStringLiteral("bench-%1").arg(++confirmations));
        staff->setResposta(QStringLiteral("SIM"));
    }

    void answer(const QString &text)
    {
        staff->setResposta(text);
        controller.GestorInteracao(staff.get());
    }

private:
    static InstallationSettings operationsOn()
    {
        InstallationSettings settings;
        settings.LancamentosPeloWhatsApp = true;
        settings.SenhaLancamentos = QStringLiteral("senha do caixa");
        // However many iterations, no limit asks for the administrator.
        settings.LimiteDiaLojista = std::numeric_limits<qint64>::max() / 2;
        return settings;
    }

    QTemporaryDir m_logFolder;
    AttendanceLogFile m_log;

public:
    DialogueController controller;
    std::unique_ptr<TBotConversa> staff;
};

// Staff confirm a credit ("SIM"): the ledger's transaction, the answer after its commit and the
// customer's receipt; beside a customer's points answer, the dialogue's cheapest reading.
void BM_StaffConfirmationBesidePointsAnswer(benchmark::State &state)
{
    onShop(state, [&](ShopWithCustomers &shop) {
        StaffDesk desk(shop);
        const auto &inService = shop.inService();
        std::size_t next = 0;
        SideBySide sideBySide(state);
        for (auto _ : state) {
            desk.prepareCredit();
            TBotConversa *customer = inService[next++ % inService.size()].get();
            customer->setResposta(QStringLiteral("1"));
            const std::size_t before = shop.channel.sent.size();
            sideBySide.measure([&] { shop.controller->GestorInteracao(customer); },
                               [&] { desk.controller.GestorInteracao(desk.staff.get()); });
            const auto sentSince = [&](const auto &matches) {
                return std::any_of(shop.channel.sent.begin() + static_cast<std::ptrdiff_t>(before),
                                   shop.channel.sent.end(), matches);
            };
            if (!sentSince([](const auto &sent) {
                    return sent.to == kCreditedLine + QStringLiteral("@c.us");
                }))
                throw std::runtime_error("the confirmation sent no receipt");
            if (!sentSince([](const auto &sent) {
                    return sent.text.contains(QStringLiteral("você possui"));
                }))
                throw std::runtime_error("the customer got no points answer");
            shop.channel.sent.clear();
        }
    });
}

// The staff's phone step of a credit or redemption: the customers on the typed line, asked of
// the ERP itself rather than of the index of phones, at a large ERP; beside the identification
// of a customer by her chat at the same ERP, which the index serves.
void BM_StaffPhoneStepAtScale(benchmark::State &state)
{
    onShop(
        state,
        [&](ShopWithCustomers &large) {
            CustomerSequence sequence(large.customers);
            SideBySide sideBySide(state);
            for (auto _ : state) {
                const int customer = sequence.next();
                sideBySide.measure(
                    [&] { identify(large, customer); },
                    [&] {
                        if (large.dao->clientesDaLinha(localPhoneForm(customer)).size() != 1)
                            throw std::runtime_error("the customer was not found");
                    });
            }
        },
        largeCount());
}

// The longest the event loop went without running while `running` held, measured by a 1 ms
// timer; `start` runs in the loop's first turn.
double longestStall(const std::function<void()> &start, const std::function<bool()> &running)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (!running())
            loop.quit();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        tick.start();
        start();
    });
    loop.exec();
    return static_cast<double>(longest) / 1e9;
}

// The window while the shop's balance (staff 4) is aggregated over a million credit rows on its
// worker thread: the iteration time is the longest the event loop waited; the counters give how
// long the reading took and the longest wait of the same loop left alone as long (the floor).
void BM_WindowStallWhileShopBalanceIsRead(benchmark::State &state)
{
    onShop(
        state,
        [&](ShopWithCustomers &large) {
            ShopBalanceRefresher refresher(large.dao->shopBalanceReader(), std::chrono::seconds(0),
                                           [] { return QDateTime::currentDateTime(); });
            bool reading = false;
            QObject::connect(&refresher, &ShopBalanceRefresher::finished,
                             [&reading] { reading = false; });
            double readSeconds = 0;
            double idleStall = 0;
            for (auto _ : state) {
                QElapsedTimer read;
                const double stall = longestStall(
                    [&] {
                        reading = true;
                        read.start();
                        refresher.refresh();
                    },
                    [&reading] { return reading; });
                const double took = read.nsecsElapsed() / 1e9;
                readSeconds += took;
                if (!refresher.failure().isEmpty())
                    throw std::runtime_error(refresher.failure().toStdString());
                QElapsedTimer idle;
                idleStall = std::max(
                    idleStall, longestStall([&idle] { idle.start(); },
                                            [&] { return idle.nsecsElapsed() / 1e9 < took; }));
                state.SetIterationTime(stall);
            }
            state.counters["reading_s"] = readSeconds / static_cast<double>(state.iterations());
            state.counters["idle_stall_s"] = idleStall;
            state.counters["customers_with_credit"] = refresher.latest()->balance.customers;
        },
        largeCount());
}

} // namespace

BENCHMARK(BM_IdentificationAtScale)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_IdentificationBesideIndexedStatement)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_BurstOfNewcomersAndCustomers)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_KnownCustomerIsGreeted)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_KnownCustomerAsksForPoints)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_DataModuleReadsPoints)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PointsQueryPreparedForEveryCall)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_NewcomerIsRegistered)->Unit(benchmark::kMicrosecond)->UseManualTime();
// Each confirmation is prepared by the staff's untimed steps, the phone typed among them: a fixed
// count keeps the run short.
BENCHMARK(BM_StaffConfirmationBesidePointsAnswer)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(500);
BENCHMARK(BM_StaffPhoneStepAtScale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_WindowStallWhileShopBalanceIsRead)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_KnownCustomerIsGreetedWithPhoneIndexes)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
