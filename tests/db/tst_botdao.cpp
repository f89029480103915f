#include "common/failure.h"
#include "common/phoneline.h"
#include "erp/botdao.h"
#include "erp/phoneindexloader.h"
#include "tests/support/erpfixture.h"
#include "tests/support/mariadbserver.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDate>
#include <QDir>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <array>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString kStartupFailure =
    QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ");

// The data module answers by statement until its index of phones is in, then from the index:
// both ways must give the same answers.
bool waitForPhoneIndex(const TBotDAO &dao)
{
    return dao.customerDirectory() &&
           waitUntil([&dao] { return dao.customerDirectory()->isReady(); });
}

const char *lookupName(bool indexed)
{
    return indexed ? "index of phones" : "statement";
}

class BotDaoTest : public ::testing::Test
{
protected:
    void SetUp() override { dao = erp.createDao(); }

    ErpFixture erp;
    std::unique_ptr<TBotDAO> dao;
};

struct LookupCase
{
    const char *chatPhone;
    int code;
    const char *name;
    const char *loja;
};

void PrintTo(const LookupCase &row, std::ostream *out)
{
    *out << row.chatPhone;
}

class VerificaClienteTest : public BotDaoTest, public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(VerificaClienteTest, FindsCustomerThenShopByPhoneForms)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(lookupName(indexed));
        if (indexed) {
            ASSERT_TRUE(waitForPhoneIndex(*dao));
        }
        QString nome = QStringLiteral("stale");
        QString loja;
        const int code =
            dao->verificaCliente(QString::fromLatin1(GetParam().chatPhone), nome, loja);
        EXPECT_EQ(code, GetParam().code);
        EXPECT_EQ(nome, QString::fromUtf8(GetParam().name));
        EXPECT_EQ(loja, QString::fromLatin1(GetParam().loja));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PhoneForms, VerificaClienteTest,
    ::testing::Values(
        // An 8-digit local number matches the record stored with the mobile 9 in front...
        LookupCase{"551187654321", 1, "MARIA DA SILVA", "N"},
        LookupCase{"5511987654321", 1, "MARIA DA SILVA", "N"},
        // ...and the one stored without it, in fone2; accents come back intact.
        LookupCase{"551187651111", 2, "JOÃO PEREIRA", "N"},
        // Both forms of a mobile are one line, whichever form the ERP holds.
        LookupCase{"5511987651111", 2, "JOÃO PEREIRA", "N"},
        LookupCase{"5511999991234", 3, "ANA SOUZA", "N"},
        LookupCase{"5511944443333", 8, "JÚLIA MENDES", "N"},
        // Numbers stored without an area code are the shop's area's (11): the same local
        // digits in another area, or in another country, are somebody else.
        LookupCase{"5521999991234", 0, "", "N"}, LookupCase{"5521987654321", 0, "", "N"},
        LookupCase{"491598765432199", 0, "", "N"}, LookupCase{"442033334444", 0, "", "N"},
        // A landline takes no ninth digit.
        LookupCase{"551193333444", 0, "", "N"},
        // The shop's own line only from its own area.
        LookupCase{"551133334444", 1, "Mercado Bom Preço", "S"},
        LookupCase{"552133334444", 0, "", "N"},
        // An inactive customer falls through to the shop with the same phone: staff.
        LookupCase{"551133335555", 2, "Filial Centro", "S"},
        // A phone of an active customer and of a shop: the customer wins.
        LookupCase{"551133337777", 6, "BEATRIZ LOJA", "N"},
        // An inactive shop and a row that is not a customer are not found.
        LookupCase{"551133336666", 0, "", "N"}, LookupCase{"5511977770000", 0, "", "N"},
        // Not a telephone line at all.
        LookupCase{"", 0, "", "N"}, LookupCase{"123456789012345678", 0, "", "N"},
        LookupCase{"87654321", 0, "", "N"}));

// The ways an ERP writes a number, each on a customer of its own, against the chat phones that
// are and are not that line. ERPs also hold an extension after a number, two numbers in one
// field and dialling codes: each number is a line of that customer, and the digits of a glued
// reading are somebody else.
TEST_F(BotDaoTest, VerificaClienteReadsEveryWayAnErpWritesANumber)
{
    erp.database.exec(
        QStringLiteral("alter table cliente modify fone1 varchar(40), modify fone2 varchar(40)"));
    struct Case
    {
        const char *stored;
        std::vector<const char *> samePhones;
        const char *otherPhone;
    };
    const Case rows[] = {
        {"98123-4567", {"5511981234567"}, "5517981234567"},
        {"8123-4567", {"5511981234567"}, "5517981234567"},
        {"(17) 98123-4567", {"5517981234567"}, "5511981234567"},
        {"17 98123-4567", {"551781234567"}, "5511981234567"},
        {"17981234567", {"5517981234567"}, "5521981234567"},
        {"+551798123-4567", {"5517981234567"}, "5518981234567"},
        {"5517981234567", {"5517981234567"}, "5517981234568"},
        {"+44 2081234567", {"442081234567"}, "5511981234567"},
        // Read whole, "32221100" and "21" are (32) 2211-0021.
        {"3222-1100 ramal 21", {"551132221100"}, "553222110021"},
        {"(17) 3222-1100 r. 21", {"551732221100"}, "551732221121"},
        {"3222-1100-21", {"551132221100"}, "553222110021"},
        {"(17) 98123-4567 / 3222-1100", {"5517981234567", "551732221100"}, "551132221100"},
        {"(17) 98123-4567 ou (21) 3222-1100", {"5517981234567", "552132221100"}, "551732221100"},
        {"0 15 17 98123-4567", {"5517981234567"}, "5515981234567"},
        {"+55 (017) 98123-4567", {"5517981234567"}, "5511981234567"},
        {"0xx17 3222-1100", {"551732221100"}, "551132221100"},
        {"0021 44 20 3333 4444", {"442033334444"}, "552133334444"},
    };
    int codigo = 100;
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(lookupName(indexed));
        if (indexed) {
            ASSERT_TRUE(waitForPhoneIndex(*dao));
        }
        for (const Case &row : rows) {
            erp.database.exec(QStringLiteral("delete from cliente where codigo >= 100"));
            erp.database.exec(
                QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) "
                               "values (?, 'FORMATO', ?, 'S', 'CLIENTE')"),
                {++codigo, QString::fromUtf8(row.stored)});
            QString nome;
            QString loja;
            for (const char *same : row.samePhones)
                EXPECT_EQ(dao->verificaCliente(QString::fromLatin1(same), nome, loja), codigo)
                    << row.stored << " holds " << same;
            EXPECT_EQ(dao->verificaCliente(QString::fromLatin1(row.otherPhone), nome, loja), 0)
                << row.stored << " is not " << row.otherPhone;
        }
    }
}

// Without the DDD setting and without an area code in the shop's phone, a number stored without
// one may be any area's line: it names nobody, and a newcomer is written with the area so that
// she is found again.
TEST_F(BotDaoTest, WithoutTheShopsAreaBareNumbersNameNobody)
{
    erp.database.exec(QStringLiteral("update parametros set fone = '3333-4444'"));
    dao = erp.createDao();
    EXPECT_TRUE(dao->shopArea().isEmpty());
    QString nome;
    QString loja;
    for (const char *phone : {"5521987654321", "5517987654321", "442087654321"})
        EXPECT_EQ(dao->verificaCliente(QString::fromLatin1(phone), nome, loja), 0) << phone;
    EXPECT_TRUE(dao->validaCliente(QStringLiteral("98765-4321"), nome).isEmpty());

    QString newcomer = QStringLiteral("LIA REIS");
    const int code = dao->GravaCliente(QStringLiteral("5521970004001"), newcomer);
    EXPECT_EQ(
        erp.database.scalar(QStringLiteral("select fone1 from cliente where codigo = ?"), {code})
            .toString(),
        QStringLiteral("(21) 97000-4001"));
    EXPECT_EQ(dao->verificaCliente(QStringLiteral("5521970004001"), nome, loja), code);

    InstallationSettings settings = erp.settings();
    settings.DDD = QStringLiteral("21");
    TBotDAO inArea21(erp.folder(), settings, erp.dialogs);
    EXPECT_EQ(inArea21.shopArea(), QStringLiteral("21"));
    EXPECT_EQ(inArea21.verificaCliente(QStringLiteral("5521987654321"), nome, loja), 1);
    EXPECT_EQ(inArea21.verificaCliente(QStringLiteral("5511987654321"), nome, loja), 0);
}

// A chain whose shops lie in two areas shares one ERP, which writes numbers without their area:
// "98123-4567" may be a line of either, and the row does not say which. Taken for one of them it
// would give a stranger of that area the customer's name and points, so it names nobody, at any
// shop; a number stored with its area names its customer everywhere.
TEST_F(BotDaoTest, BareNumbersOfAChainAcrossAreasNameNobody)
{
    erp.database.exec(QStringLiteral("update parametros set fone = '(17) 3222-1100'"));
    erp.database.exec(QStringLiteral(
        "insert into parametros (empresa, fantasia, fone, credito_coeficiente, credito_minimo) "
        "values (2, 'Filial Araçatuba', '(18) 3333-5555', 0.05, 50)"));
    erp.database.exec(QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) "
                                     "values (300, 'SEM DDD', '98123-4567', 'S', 'CLIENTE'), "
                                     "(301, 'COM DDD', '(17) 98123-4560', 'S', 'CLIENTE')"));
    struct Case
    {
        const char *phone;
        int code;
    };
    const Case cases[] = {
        {"5517981234567", 0}, {"5518981234567", 0}, {"5517981234560", 301}, {"5518981234560", 0}};
    for (const int empresa : {1, 2}) {
        InstallationSettings settings = erp.settings();
        settings.Empresa = empresa;
        for (const bool indexed : {false, true}) {
            TBotDAO program(erp.folder(), settings, erp.dialogs);
            if (indexed) {
                ASSERT_TRUE(waitForPhoneIndex(program));
            }
            for (const Case &row : cases) {
                QString nome;
                QString loja;
                EXPECT_EQ(program.verificaCliente(QString::fromLatin1(row.phone), nome, loja),
                          row.code)
                    << "company " << empresa << ", " << lookupName(indexed) << ", " << row.phone;
            }
            QString nome;
            EXPECT_TRUE(program.validaCliente(QStringLiteral("98123-4567"), nome).isEmpty());
            EXPECT_EQ(program.validaCliente(QStringLiteral("(17) 98123-4560"), nome),
                      QStringLiteral("301"));
        }
    }
    // A stranger of either area registers a row of her own, never taking the row's code.
    InstallationSettings settings = erp.settings();
    settings.Empresa = 2;
    TBotDAO branch(erp.folder(), settings, erp.dialogs);
    QString nome = QStringLiteral("ESTRANHA");
    const int code = branch.GravaCliente(QStringLiteral("5518981234567"), nome);
    EXPECT_NE(code, 300);
    EXPECT_EQ(
        erp.database.scalar(QStringLiteral("select fone1 from cliente where codigo = ?"), {code})
            .toString(),
        QStringLiteral("(18) 98123-4567"));
}

// The index is read at one moment; the ERP goes on changing. Rows registered since are found
// at once (by this program or another), a row that left the line or became inactive is never
// answered, and a row that came onto the line is found after the next reading.
TEST_F(BotDaoTest, IndexOfPhonesFollowsTheErp)
{
    InstallationSettings settings = erp.settings();
    settings.SegundosAtualizacaoClientes = 1;
    dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    ASSERT_TRUE(waitForPhoneIndex(*dao));
    int readings = 0;
    QObject::connect(dao->customerDirectory(), &CustomerDirectory::loaded,
                     [&readings] { ++readings; });
    QString nome;
    QString loja;
    const auto codeOf = [&](const char *chatPhone) {
        return dao->verificaCliente(QString::fromLatin1(chatPhone), nome, loja);
    };

    erp.database.exec(QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) "
                                     "values (500, 'NOVA', '(21) 97000-1000', 'S', 'CLIENTE')"));
    EXPECT_EQ(codeOf("5521970001000"), 500) << "registered after the reading";
    EXPECT_EQ(nome, QStringLiteral("NOVA"));

    RecordingDialogs otherDialogs;
    TBotDAO otherProgram(erp.folder(), erp.settings(), otherDialogs);
    QString otherName = QStringLiteral("DE OUTRA LOJA");
    const int registered = otherProgram.GravaCliente(QStringLiteral("5521970002000"), otherName);
    QString again = QStringLiteral("SEGUNDA VEZ");
    EXPECT_EQ(dao->GravaCliente(QStringLiteral("5521970002000"), again), registered)
        << "the other program's newcomer is no newcomer here";

    erp.database.exec(QStringLiteral("update cliente set ativo = 'N' where codigo = 3"));
    EXPECT_EQ(codeOf("5511999991234"), 0) << "inactive since the reading";
    erp.database.exec(QStringLiteral("update cliente set fone1 = '97000-3000', fone2 = null "
                                     "where codigo = 2"));
    EXPECT_EQ(codeOf("5511987651111"), 0) << "left the line since the reading";

    const int before = readings;
    ASSERT_TRUE(waitUntil([&] { return readings > before; }));
    EXPECT_EQ(codeOf("5511970003000"), 2) << "came onto the line, found after the next reading";
    erp.database.exec(QStringLiteral("update cliente set ativo = 'S' where codigo = 3"));
    EXPECT_EQ(codeOf("5511999991234"), 3) << "active again at once";
}

// The index is read again every period, also while the server is down: a reading that fails
// leaves no connection behind.
TEST_F(BotDaoTest, IndexReadingOfAServerThatIsDownFailsAndLeavesNoConnection)
{
    dao.reset(); // its own readings would come and go meanwhile
    ServerProfile closed = erp.profile();
    closed.port = 9; // nothing listens there
    const QStringList before = QSqlDatabase::connectionNames();
    const std::atomic<bool> stop{false};
    {
        PhoneIndexLoader loader({closed}, QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=2"));
        for (int reading = 0; reading < 3; ++reading)
            EXPECT_THROW(loader.load(stop), Failure);
        EXPECT_LE(QSqlDatabase::connectionNames().size(), before.size() + 1)
            << "one connection, tried again at each reading";
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);

    const auto index = PhoneIndexLoader({erp.profile()}, QString()).load(stop);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->candidates(QStringLiteral("87654321")), std::vector<int>{1});
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

// Every reading on a login of its own would put the ERP's login on the wire every period: the
// readings share one connection, open between them.
TEST_F(BotDaoTest, IndexReadingsShareOneLogin)
{
    // The connections to this test's database, by their ids: other tests log in meanwhile.
    const auto connections = [&] {
        QList<int> ids;
        for (const QVariantList &row : erp.database.rows(
                 QStringLiteral("select id from information_schema.processlist where db = ? "
                                "order by id"),
                 {erp.database.name()}))
            ids.append(row.first().toInt());
        return ids;
    };
    dao.reset();
    ASSERT_TRUE(waitUntil([&] { return connections().size() == 1; }))
        << "only the test's own connection is left";

    InstallationSettings settings = erp.settings();
    settings.SegundosAtualizacaoClientes = 1;
    dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    ASSERT_TRUE(waitForPhoneIndex(*dao));
    int readings = 0;
    QObject::connect(dao->customerDirectory(), &CustomerDirectory::loaded,
                     [&readings] { ++readings; });
    ASSERT_TRUE(waitUntil([&] { return readings >= 1; }));
    const QList<int> between = connections();
    EXPECT_EQ(between.size(), 3) << "the test's, the data module's and the phone reader's";
    ASSERT_TRUE(waitUntil([&] { return readings >= 4; }));
    EXPECT_EQ(connections(), between) << "three readings without a new login";
}

TEST_F(BotDaoTest, ValidaClienteTakesWhatStaffTypeAsANumber)
{
    struct Case
    {
        const char *typed;
        const char *code;
    };
    for (const Case &row :
         {Case{"87654321", "1"}, Case{"8765-4321", "1"}, Case{"98765-4321", "1"},
          Case{"(11) 98765-4321", "1"}, Case{"11 8765 4321", "1"}, Case{"+55 11 98765-4321", "1"},
          Case{"5511987654321", "1"}, Case{"(21) 98765-4321", ""}, Case{"+44 11 98765-4321", ""},
          Case{"33335555", ""}, Case{"99990000", ""}, Case{"", ""}, Case{"abc", ""}}) {
        QString nome = QStringLiteral("stale");
        EXPECT_EQ(dao->validaCliente(QString::fromUtf8(row.typed), nome),
                  QString::fromLatin1(row.code))
            << row.typed;
        EXPECT_EQ(nome.isEmpty(), *row.code == '\0') << row.typed;
    }
}

TEST_F(BotDaoTest, GravaClienteStoresTheRowAsTheErpExpects)
{
    struct Case
    {
        QString chatPhone;
        QString storedPhone;
    };
    for (const Case &row : {Case{QStringLiteral("551132345678"), QStringLiteral("3234-5678")},
                            Case{QStringLiteral("5511912345678"), QStringLiteral("91234-5678")}}) {
        QString nome = QStringLiteral("ANA LIMA");
        const int code = dao->GravaCliente(row.chatPhone, nome);
        EXPECT_EQ(nome, QStringLiteral("ANA LIMA"));
        EXPECT_EQ(code,
                  erp.database.scalar(QStringLiteral("select max(codigo) from cliente")).toInt());
        const auto stored = erp.database.rows(
            QStringLiteral("select fone1, fone2, razao, fantasia, ativo, opcao, tipo, usuario, "
                           "origem_clie, data from cliente where codigo = ?"),
            {code});
        ASSERT_EQ(stored.size(), 1);
        const QVariantList expected = {row.storedPhone,
                                       row.storedPhone,
                                       QStringLiteral(" ANA LIMA"),
                                       QStringLiteral("ANA LIMA"),
                                       QStringLiteral("S"),
                                       QStringLiteral("CLIENTE"),
                                       1,
                                       1,
                                       1};
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(stored[0][i].toString(), expected[i].toString()) << "column " << i;
        EXPECT_EQ(stored[0][9].toDate(), QDate::currentDate());

        QString loja;
        EXPECT_EQ(dao->verificaCliente(row.chatPhone, nome, loja), code);
    }
}

// A newcomer from another area or country is stored with what tells the line apart, so that
// the row never stands for somebody of the shop's area; a line already registered is not
// registered again.
TEST_F(BotDaoTest, GravaClienteStoresTheLineAndNeverTwice)
{
    struct Case
    {
        const char *chatPhone;
        const char *stored;
    };
    for (const Case &row :
         {Case{"5521912345678", "(21) 91234-5678"}, Case{"442012345678", "+442012345678"},
          Case{"491512345678999", "491512345678999"}}) {
        const QString phone = QString::fromLatin1(row.chatPhone);
        QString nome = QStringLiteral("BIA");
        const int code = dao->GravaCliente(phone, nome);
        ASSERT_GT(code, 0);
        EXPECT_EQ(erp.database
                      .scalar(QStringLiteral("select fone1 from cliente where codigo = ?"), {code})
                      .toString(),
                  QString::fromLatin1(row.stored));
        QString again = QStringLiteral("OUTRO NOME");
        EXPECT_EQ(dao->GravaCliente(phone, again), code) << row.chatPhone;
        EXPECT_EQ(again, QStringLiteral("BIA")) << "the stored customer's name";
        QString loja;
        EXPECT_EQ(dao->verificaCliente(phone, nome, loja), code);
    }
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente where razao = "
                                                 "' BIA' or razao = ' OUTRO NOME'")),
              3);

    // Maria's line is taken, in whichever form the partner's number comes.
    QString nome = QStringLiteral("MARIA DE NOVO");
    EXPECT_EQ(dao->GravaCliente(QStringLiteral("551187654321"), nome), 1);
    EXPECT_EQ(nome, QStringLiteral("MARIA DA SILVA"));
    EXPECT_THROW(dao->GravaCliente(QStringLiteral("12345"), nome), Failure);
}

// The index of phones is a reading behind the ERP. A customer whose phone was changed since
// is on her new line for the ERP already: registering that line must find her, not add a row.
TEST_F(BotDaoTest, RegistrationAsksTheErpWhetherTheLineHasACustomer)
{
    InstallationSettings settings = erp.settings();
    settings.SegundosAtualizacaoClientes = 3600;
    dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    ASSERT_TRUE(waitForPhoneIndex(*dao));
    erp.database.exec(QStringLiteral(
        "update cliente set fone1 = '(21) 97000-4000', fone2 = null where codigo = 3"));
    const int rowsBefore =
        erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt();

    QString nome = QStringLiteral("ANA DE NOVO");
    EXPECT_EQ(dao->GravaCliente(QStringLiteral("5521970004000"), nome), 3);
    EXPECT_EQ(nome, QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt(),
              rowsBefore);
}

// Some ERPs have phone columns of 10 characters. A line is stored in the longest form that
// fits and is found again; when none fits, nothing is stored: a row without its phone would
// be found by nobody, and the newcomer registered again at every visit.
TEST_F(BotDaoTest, NarrowPhoneColumnsGetAFindableFormOrNoRow)
{
    erp.database.exec(
        QStringLiteral("alter table cliente modify fone1 varchar(10), modify fone2 varchar(10)"));
    dao = erp.createDao();
    struct Case
    {
        const char *chatPhone;
        const char *stored; // empty: nothing fits
    };
    for (const Case &row :
         {Case{"5511912345678", "91234-5678"}, Case{"5521987654321", "2187654321"},
          Case{"552132221100", "2132221100"}, Case{"5521932221100", ""}, Case{"4791234567", ""},
          Case{"442012345678", ""}}) {
        SCOPED_TRACE(row.chatPhone);
        const QString phone = QString::fromLatin1(row.chatPhone);
        const int rowsBefore =
            erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt();
        QString nome = QStringLiteral("ESTREITO");
        if (*row.stored == '\0') {
            EXPECT_THROW(dao->GravaCliente(phone, nome), PhoneDoesNotFit);
            EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt(),
                      rowsBefore);
            continue;
        }
        const int code = dao->GravaCliente(phone, nome);
        ASSERT_GT(code, 0);
        EXPECT_EQ(erp.database
                      .scalar(QStringLiteral("select fone1 from cliente where codigo = ?"), {code})
                      .toString(),
                  QString::fromLatin1(row.stored));
        QString found;
        QString loja;
        EXPECT_EQ(dao->verificaCliente(phone, found, loja), code) << "found again";
    }
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente where razao = "
                                                 "' ESTREITO' and (fone1 = '' or fone1 is null)")),
              0);
}

// Two programs register the same newcomer at once while the line is held by the test (its
// claim's row in an open transaction, or its server lock), so that both are past the point
// where they could look and insert at the same time; released, they register one after the
// other and the second finds the first. `bothWait` tells when both wait for the line.
struct AtOnce
{
    std::array<int, 2> codes{};
    std::array<QString, 2> names = {QStringLiteral("PRIMEIRO"), QStringLiteral("SEGUNDO")};
    bool bothWaited = false;
};

AtOnce registerAtOnce(const ErpFixture &erp, const QString &phone,
                      const std::function<void()> &release, const std::function<bool()> &bothWait)
{
    AtOnce result;
    std::vector<std::thread> programs;
    for (std::size_t i = 0; i < result.codes.size(); ++i) {
        programs.emplace_back([&, i] {
            RecordingDialogs dialogs;
            TBotDAO program(erp.folder(), erp.settings(), dialogs);
            try {
                result.codes[i] = program.GravaCliente(phone, result.names[i]);
            } catch (const Failure &failure) {
                result.names[i] = failure.text();
            }
        });
    }
    result.bothWaited = waitUntil(bothWait);
    release();
    for (std::thread &program : programs)
        program.join();
    return result;
}

void expectOneRow(const AtOnce &result, TestDatabase &database, const QString &storedPhone)
{
    EXPECT_TRUE(result.bothWaited) << "each program holds the line before it looks";
    EXPECT_GT(result.codes[0], 0) << result.names[0].toStdString();
    EXPECT_EQ(result.codes[0], result.codes[1]) << result.names[1].toStdString();
    EXPECT_EQ(result.names[0], result.names[1]) << "the second takes the first one's name";
    EXPECT_EQ(database.scalar(QStringLiteral("select count(*) from cliente where fone1 = ?"),
                              {storedPhone}),
              1);
}

int claimsWaiting(TestDatabase &database)
{
    return database
        .scalar(QStringLiteral("select count(*) from information_schema.processlist "
                               "where info like 'insert into tbl_linhacadastro%'"))
        .toInt();
}

// Two programs register one line while the test holds its claim: each waits, and when the
// claim is let go one row is left.
void expectOneRowFromTwoAtOnce(ErpFixture &erp)
{
    const QString phone = QStringLiteral("5521977778888");
    erp.database.exec(QStringLiteral("start transaction"));
    erp.database.exec(
        QStringLiteral("insert into tbl_linhacadastro (linhaCadastro_linha) values (?)"),
        {PhoneLine::fromInternational(phone).claimKey()});
    const AtOnce result = registerAtOnce(
        erp, phone, [&] { erp.database.exec(QStringLiteral("rollback")); },
        [&] { return claimsWaiting(erp.database) == 2; });
    expectOneRow(result, erp.database, QStringLiteral("(21) 97777-8888"));
}

TEST_F(BotDaoTest, TwoProgramsRegisteringOneLineAtOnceLeaveOneRow)
{
    expectOneRowFromTwoAtOnce(erp);
}

// A row can commit after rows of higher codes (transactions of different length, the nodes of
// a cluster): a newcomer whose row did so is found all the same, not taken for a newcomer
// again until the next reading of the phones.
TEST_F(BotDaoTest, RowThatCommitsAfterAHigherOneIsFound)
{
    InstallationSettings settings = erp.settings();
    settings.SegundosAtualizacaoClientes = 3600;
    dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    ASSERT_TRUE(waitForPhoneIndex(*dao));
    erp.database.exec(QStringLiteral("start transaction"));
    erp.database.exec(QStringLiteral(
        "insert into cliente (razao, fone1, ativo, opcao) values (' LENTA', '97100-0001', 'S', "
        "'CLIENTE')"));
    RecordingDialogs dialogs;
    TBotDAO otherProgram(erp.folder(), erp.settings(), dialogs);
    QString name = QStringLiteral("RAPIDA");
    const int later = otherProgram.GravaCliente(QStringLiteral("5511971000002"), name);
    QString nome;
    QString loja;
    EXPECT_EQ(dao->verificaCliente(QStringLiteral("5511971000002"), nome, loja), later);
    erp.database.exec(QStringLiteral("commit"));
    const int earlier =
        erp.database.scalar(QStringLiteral("select codigo from cliente where razao = ' LENTA'"))
            .toInt();
    ASSERT_LT(earlier, later);
    EXPECT_EQ(dao->verificaCliente(QStringLiteral("5511971000001"), nome, loja), earlier);
    EXPECT_EQ(nome, QStringLiteral(" LENTA"));
}

// A shop names further servers of its database ([ERP] Servidores): the .CFG's first, then
// those. A server out of reach is left for the next, at the start and while serving, the
// operation under way goes on there, and the shop is told which.
TEST_F(BotDaoTest, ServerOutOfReachIsLeftForTheNext)
{
    TcpProxy first{erp.profile().host, erp.profile().port};
    TcpProxy second{erp.profile().host, erp.profile().port};
    ServerProfile viaFirst = erp.profile();
    viaFirst.host = QStringLiteral("127.0.0.1");
    viaFirst.port = first.port();
    erp.writeConfiguration(viaFirst);
    InstallationSettings settings = erp.settings();
    settings.TempoLimiteConsulta = 2;
    settings.Servidores = {{QStringLiteral("127.0.0.1"), second.port()}};
    const QString firstName = QStringLiteral("127.0.0.1:%1").arg(first.port());
    const QString secondName = QStringLiteral("127.0.0.1:%1").arg(second.port());

    first.setDown(true);
    dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    QStringList avisos;
    dao->setOnAviso([&](const QString &text) { avisos.append(text); });
    EXPECT_TRUE(erp.dialogs.messages.empty()) << "the start found a server that answers";
    EXPECT_EQ(dao->servers(), (QStringList{firstName, secondName}));
    EXPECT_EQ(dao->currentServer(), secondName);
    ASSERT_FALSE(avisos.isEmpty());
    EXPECT_TRUE(avisos.first().startsWith(
        QStringLiteral("ERP: o servidor %1 não respondeu").arg(firstName)))
        << avisos.first().toStdString();
    EXPECT_TRUE(avisos.first().endsWith(QStringLiteral("usando ") + secondName));

    first.setDown(false);
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "down");
        avisos.clear();
        TcpProxy &current = dao->currentServer() == firstName ? first : second;
        if (stalled)
            current.setStalled(true);
        else
            current.setDown(true);
        QString nome;
        QString loja;
        EXPECT_EQ(dao->verificaCliente(QStringLiteral("5511987654321"), nome, loja), 1)
            << "the look-up goes on on the other server";
        EXPECT_EQ(avisos.size(), 1) << avisos.join(QLatin1Char('\n')).toStdString();
        current.setStalled(false);
        current.setDown(false);
    }
}

TEST_F(BotDaoTest, GravaClienteKeepsNamesWithAccentsAndQuotesVerbatim)
{
    const QString name = QStringLiteral("JOÃO D'ÁVILA \"ZÉ\"; DROP TABLE cliente; --");
    QString stored = name;
    const int code = dao->GravaCliente(QStringLiteral("551155556666"), stored);
    EXPECT_EQ(
        erp.database.scalar(QStringLiteral("select fantasia from cliente where codigo = ?"), {code})
            .toString(),
        name);
}

// The ERP's columns hold 60 characters and the server is strict: a longer name would be
// refused and the newcomer never registered. It is stored cut to the columns instead.
TEST_F(BotDaoTest, GravaClienteCutsALongNameToTheColumns)
{
    const QString name = QStringLiteral("ANA ") + QString(9996, QLatin1Char('X'));
    QString kept = name;
    const int code = dao->GravaCliente(QStringLiteral("551155557777"), kept);
    ASSERT_GT(code, 0);
    EXPECT_EQ(kept, name.left(59)) << "the name as a later look-up finds it";
    const auto stored = erp.database.rows(
        QStringLiteral("select razao, fantasia from cliente where codigo = ?"), {code});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QLatin1Char(' ') + name.left(59));
    EXPECT_EQ(stored[0][1].toString(), name.left(60));

    const QString exact = QString(60, QLatin1Char('Z'));
    QString storedExact = exact;
    const int second = dao->GravaCliente(QStringLiteral("551155558888"), storedExact);
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select fantasia from cliente where codigo = ?"), {second})
                  .toString(),
              exact);
}

TEST_F(BotDaoTest, ConsultaPontosTruncatesTheSumOfTheCreditRows)
{
    erp.database.exec(
        QStringLiteral("insert into creditos (cliente, empresa, credito) values (2, 9, 500)"));
    struct Case
    {
        const char *customer;
        const char *points;
    };
    for (const Case &row : {Case{"1", "60"}, // 1200 x 0.05
                            Case{"3", "59"}, // 59.99 truncated
                            Case{"7", "0"},  // a credit of 0 is a balance, not "none"
                            Case{"8", "15"}, // two rows, one of a company without coefficient
                            Case{"2", "0"},  // no coefficient for that company: null reads 0
                            Case{"4", ""},   // no credit row
                            Case{"999", ""}}) {
        EXPECT_EQ(dao->consultaPontos(QString::fromLatin1(row.customer)),
                  QString::fromLatin1(row.points))
            << "customer " << row.customer;
    }
}

// A chain keeps a credit row per shop where the customer buys: the balance is their sum, each
// by its shop's coefficient, or with SaldoPorLoja this shop's row alone. The shop's own row of
// the parameters is its company's.
TEST_F(BotDaoTest, PointsOfAChainAreTheSumOfItsShopsOrThisShopsAlone)
{
    erp.database.exec(QStringLiteral(
        "insert into parametros (empresa, fantasia, fone, credito_coeficiente, credito_minimo) "
        "values (2, 'Bom Preço Filial', '(11) 3333-5555', 0.1, 50)"));
    struct Case
    {
        int empresa;
        bool saldoPorLoja;
        const char *shop;
        const char *twoRows; // customer 8: 300 in company 1, 900 in company 2
        const char *oneRow;  // customer 1: 1200 in company 1
    };
    for (const Case &row : {Case{1, false, "Mercado Bom Preço", "105", "60"},
                            Case{2, false, "Bom Preço Filial", "105", "60"},
                            Case{1, true, "Mercado Bom Preço", "15", "60"},
                            Case{2, true, "Bom Preço Filial", "90", ""}}) {
        SCOPED_TRACE(row.empresa);
        SCOPED_TRACE(row.saldoPorLoja);
        InstallationSettings settings = erp.settings();
        settings.Empresa = row.empresa;
        settings.SaldoPorLoja = row.saldoPorLoja;
        dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
        EXPECT_EQ(dao->parametro(QStringLiteral("fantasia")), QString::fromUtf8(row.shop));
        EXPECT_EQ(dao->consultaPontos(QStringLiteral("8")), QString::fromLatin1(row.twoRows));
        EXPECT_EQ(dao->consultaPontos(QStringLiteral("1")), QString::fromLatin1(row.oneRow));
    }
}

// A chain with shops in two areas: a newcomer of the shop's own area is written with it, for a
// local number would be the line of the same digits in the other shop's area, and that shop
// would greet a stranger with the customer's name and points.
TEST_F(BotDaoTest, NewcomerOfAChainAcrossAreasIsTheSameLineForEveryShop)
{
    erp.database.exec(QStringLiteral(
        "insert into parametros (empresa, fantasia, fone, credito_coeficiente, credito_minimo) "
        "values (2, 'Bom Preço Rio', '(21) 3333-5555', 0.05, 50)"));
    const auto programOf = [&](int empresa) {
        InstallationSettings settings = erp.settings();
        settings.Empresa = empresa;
        return std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
    };
    const auto saoPaulo = programOf(1);
    const auto rio = programOf(2);
    QString nome = QStringLiteral("ANA LIMA");
    const int code = saoPaulo->GravaCliente(QStringLiteral("5511970003001"), nome);
    EXPECT_EQ(
        erp.database.scalar(QStringLiteral("select fone1 from cliente where codigo = ?"), {code})
            .toString(),
        QStringLiteral("(11) 97000-3001"));

    QString loja;
    EXPECT_EQ(rio->verificaCliente(QStringLiteral("5521970003001"), nome, loja), 0)
        << "the same digits in Rio are somebody else";
    EXPECT_EQ(rio->verificaCliente(QStringLiteral("5511970003001"), nome, loja), code);
    EXPECT_EQ(saoPaulo->verificaCliente(QStringLiteral("5511970003001"), nome, loja), code);
    QString again = QStringLiteral("ANA LIMA");
    EXPECT_EQ(rio->GravaCliente(QStringLiteral("5511970003001"), again), code);
}

// The ERP keeps each company's phone without its area; a company of the chain in another area
// is read in its own, as its parameter row's phone gives it: its staff keep the staff menu, and
// the same digits in this shop's area are nobody's staff.
TEST_F(BotDaoTest, StaffOfAChainAcrossAreasAreKnownInTheirShopsArea)
{
    erp.database.exec(QStringLiteral(
        "insert into parametros (empresa, fantasia, fone, credito_coeficiente, credito_minimo) "
        "values (2, 'Filial Centro', '(21) 3333-5555', 0.05, 50)"));
    struct Case
    {
        int empresa; // of the program
        const char *chatPhone;
        int code;
        const char *loja;
    };
    for (const Case &row : {Case{1, "552133335555", 2, "S"}, Case{1, "551133335555", 0, "N"},
                            Case{1, "551133334444", 1, "S"}, Case{2, "551133334444", 1, "S"},
                            Case{2, "552133334444", 0, "N"}, Case{2, "552133335555", 2, "S"}}) {
        InstallationSettings settings = erp.settings();
        settings.Empresa = row.empresa;
        TBotDAO program(erp.folder(), settings, erp.dialogs);
        QString nome;
        QString loja;
        EXPECT_EQ(program.verificaCliente(QString::fromLatin1(row.chatPhone), nome, loja), row.code)
            << "company " << row.empresa << ", " << row.chatPhone;
        EXPECT_EQ(loja, QString::fromLatin1(row.loja)) << row.chatPhone;
    }
}

TEST_F(BotDaoTest, VerificaStatusPedidoCancelsOnlyPendingOrders)
{
    EXPECT_TRUE(dao->verificaStatusPedido(1));
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select status from pedido where codigo = 1")),
              QStringLiteral("C"));
    EXPECT_FALSE(dao->verificaStatusPedido(1)) << "already cancelled";

    for (int order : {2, 3, 0, 999})
        EXPECT_FALSE(dao->verificaStatusPedido(order)) << order;
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select status from pedido where codigo = 3")),
              QStringLiteral("E"));
}

TEST_F(BotDaoTest, EveryAddressPictureIsANewRow)
{
    const QList<QByteArray> pictures = {QByteArray("\x89PNG\r\n\x1a\n\0\1", 10),
                                        QByteArray(70000, 'j'), QByteArray("BM")};
    for (const QByteArray &picture : pictures)
        dao->RegistrarEndereco(picture);
    const auto stored = erp.database.rows(QStringLiteral(
        "select endereco_id, endereco_imagem from tbl_endereco order by endereco_id"));
    ASSERT_EQ(stored.size(), 3);
    // Codes grow by the server's step: 1 on one server, the number of nodes on a cluster.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored[i][1].toByteArray(), pictures[i]);
}

TEST_F(BotDaoTest, RetornaValorExecutesOrReadsTheFirstValue)
{
    EXPECT_EQ(dao->RetornaValor(QStringLiteral("update pedido set total = 1 where codigo = 3"),
                                QStringLiteral("E")),
              QStringLiteral("OK"));
    EXPECT_EQ(dao->RetornaValor(QStringLiteral("select razao from cliente where codigo = 3"),
                                QStringLiteral("e")),
              QStringLiteral("ANA SOUZA"));
    EXPECT_EQ(
        dao->RetornaValor(QStringLiteral("select razao from cliente where codigo = 0"), QString()),
        QString());
}

TEST_F(BotDaoTest, RetornaValorComposesTheFailureWithTheSql)
{
    const QString sql = QStringLiteral("select * from tabela_inexistente");
    try {
        dao->RetornaValor(sql, QStringLiteral("S"));
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        const QString prefix =
            QStringLiteral("Erro na execução do SQL: \r \"") + sql + QStringLiteral("\" \r ERRO: ");
        EXPECT_TRUE(failure.text().startsWith(prefix)) << failure.what();
        EXPECT_TRUE(failure.text().contains(QStringLiteral("tabela_inexistente")));
    }
}

TEST_F(BotDaoTest, StartCreatesTheAdditionsOnceAndTheParameterRow)
{
    QStringList avisos;
    dao->setOnAviso([&](const QString &text) { avisos.append(text); });
    EXPECT_EQ(avisos.size(), 12) << "each addition made at the start is named";
    EXPECT_TRUE(avisos.contains(
        QStringLiteral("ERP: adicionada a tabela tbl_linhacadastro, que o programa usa")))
        << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(erp.dialogs.messages.empty());
    for (const char *table : {"tbl_listanegra", "tbl_cardapio", "tbl_endereco", "tbl_linhacadastro",
                              "tbl_lancamento", "tbl_lancamentocliente", "tbl_consentimento",
                              "tbl_solicitacao", "tbl_codigoindicacao", "tbl_indicacao"}) {
        EXPECT_EQ(erp.database.scalar(
                      QStringLiteral("select count(*) from information_schema.tables where "
                                     "table_schema = ? and table_name = ?"),
                      {erp.database.name(), QString::fromLatin1(table)}),
                  1)
            << table;
    }
    const QString columns =
        QStringLiteral("select count(*) from information_schema.columns where table_schema = ? and "
                       "column_name = 'id_conversa'");
    EXPECT_EQ(erp.database.scalar(columns, {erp.database.name()}), 2);

    // A cluster runs every schema statement on all of its nodes, and a failing one leaves an
    // error on each: a second start sends none.
    const auto schemaStatements = [&] {
        int count = 0;
        for (const QVariantList &row : erp.database.rows(
                 QStringLiteral("show global status where variable_name in ('Com_create_table', "
                                "'Com_alter_table')")))
            count += row[1].toInt();
        return count;
    };
    const int before = schemaStatements();
    auto second = erp.createDao();
    QStringList secondAvisos;
    second->setOnAviso([&](const QString &text) { secondAvisos.append(text); });
    EXPECT_EQ(schemaStatements(), before);
    EXPECT_TRUE(secondAvisos.isEmpty());
    EXPECT_TRUE(erp.dialogs.messages.empty()) << "a second start is silent";
    EXPECT_EQ(erp.database.scalar(columns, {erp.database.name()}), 2);

    EXPECT_EQ(dao->parametro(QStringLiteral("fantasia")), QStringLiteral("Mercado Bom Preço"));
    EXPECT_EQ(dao->parametro(QStringLiteral("fone")), QStringLiteral("(11) 3333-4444"));
    EXPECT_EQ(dao->parametro(QStringLiteral("credito_coeficiente")), QStringLiteral("0,05"));
    EXPECT_EQ(dao->parametro(QStringLiteral("credito_minimo")), QStringLiteral("50"));
    EXPECT_EQ(dao->_CNPJ, QStringLiteral("12.345.678/0001-90"));
    EXPECT_EQ(dao->configurationLines().size(), 7);
}

// An ERP where an earlier version made the claims' table without the column that names a
// claim's registration gets the column at the start, and registers newcomers as before.
TEST_F(BotDaoTest, ClaimsTableOfAnEarlierVersionGetsTheOwnersColumn)
{
    erp.database.exec(QStringLiteral("drop table tbl_linhacadastro"));
    erp.database.exec(QStringLiteral(
        "CREATE TABLE tbl_linhacadastro (linhaCadastro_linha varchar(20) NOT NULL, "
        "linhaCadastro_vezes int(11) NOT NULL DEFAULT 1, PRIMARY KEY (linhaCadastro_linha)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8"));
    auto program = erp.createDao();
    QStringList avisos;
    program->setOnAviso([&](const QString &text) { avisos.append(text); });
    EXPECT_EQ(avisos, QStringList{QStringLiteral("ERP: adicionada a coluna linhaCadastro_dono da "
                                                 "tabela tbl_linhacadastro, que o programa usa")});
    QString nome = QStringLiteral("ANA LIMA");
    const int code = program->GravaCliente(QStringLiteral("5511970004001"), nome);
    QString loja;
    EXPECT_EQ(program->verificaCliente(QStringLiteral("5511970004001"), nome, loja), code);
    EXPECT_GT(code, 0);
}

TEST_F(BotDaoTest, TaxNumberOfTheParameterRowIsWrittenBackAtTheEnd)
{
    erp.database.exec(QStringLiteral("update parametros set cnpj = '98.765.432/0001-10'"));
    dao = erp.createDao();
    dao.reset();
    const QByteArray ini = readWholeFile(QDir(erp.folder()).filePath(QStringLiteral("ERP.INI")));
    EXPECT_TRUE(ini.contains("CNPJ=98.765.432/0001-10\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("SERVIDOR LOGADO=LOJA\r\n"));
}

// ERP.INI belongs to the ERP: the program changes the CNPJ line only, only with a CNPJ the
// database gave that the file lacks. Repeated keys read as Windows reads them (the first).
TEST_F(BotDaoTest, ErpIniKeepsEverythingButAChangedTaxNumberLine)
{
    const QString path = QDir(erp.folder()).filePath(QStringLiteral("ERP.INI"));
    const QByteArray original = "; arquivo do ERP\r\n[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n"
                                "SERVIDOR LOGADO=OUTRA\r\n[ATUALIZADOR]\r\n; número da loja\r\n"
                                "CNPJ=11.111.111/0001-11\r\nCNPJ=22.222.222/0001-22\r\n";
    const struct
    {
        const char *name;
        const char *databaseCnpj; // nullptr: NULL
        QByteArray expected;
    } rows[] = {
        {"changed", "98.765.432/0001-10",
         QByteArray(original).replace("CNPJ=11.111.111/0001-11", "CNPJ=98.765.432/0001-10")},
        {"null", nullptr, original},
        {"empty", "", original},
        {"same as the first", "11.111.111/0001-11", original},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeWholeFile(path, original);
        erp.database.exec(
            QStringLiteral("update parametros set cnpj = ?"),
            {row.databaseCnpj ? QVariant(QString::fromUtf8(row.databaseCnpj)) : QVariant()});
        erp.dialogs.messages.clear();
        dao = erp.createDao();
        EXPECT_TRUE(erp.dialogs.messages.empty()) << "the first profile, LOJA, is used";
        dao.reset();
        EXPECT_EQ(readWholeFile(path), row.expected);
    }
}

// A server as MySQL 5.5/5.6 and MariaDB up to 10.2 run by default: the binary log written
// statement by statement, and not strict (a value that does not fit its column is cut, with a
// warning). Its administrator lets logins make triggers, as shops' ERPs have them.
class OldStyleServer
{
public:
    static MariaDbServer &get()
    {
        if (!s_server)
            s_server = std::make_unique<MariaDbServer>(QStringList{
                QStringLiteral("--log-bin"), QStringLiteral("--binlog-format=STATEMENT"),
                QStringLiteral("--sql-mode="),
                QStringLiteral("--log-bin-trust-function-creators=1")});
        return *s_server;
    }
    static void stop() { s_server.reset(); }

private:
    static inline std::unique_ptr<MariaDbServer> s_server;
};

// Stops the old-style server before the program's end, when its process is still watched.
class OldStyleServerEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { OldStyleServer::stop(); }
};
const auto *const kOldStyleServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new OldStyleServerEnvironment);

enum class ErpServer { Tests, OldStyle };

std::unique_ptr<ErpFixture> erpOn(ErpServer server)
{
    if (server == ErpServer::Tests)
        return std::make_unique<ErpFixture>();
    return std::make_unique<ErpFixture>(OldStyleServer::get().server(), true);
}

// The ERPs shops run, each as a change to the demo ERP: a newcomer's registration gives one row
// that a look-up finds on the line, or an honest refusal that names the cause, with nothing
// stored; never a code for a row that is not there or not found. Each runs on the tests' server
// (strict; a cluster node on the galera label) and on the old-style one.
struct ErpVariant
{
    const char *what;
    QStringList change;
    const char *phone;
    // What the refusal names on each server; empty: registered.
    const char *refusalOnTests;
    const char *refusalOnOldStyle;
};

void PrintTo(const ErpVariant &row, std::ostream *out)
{
    *out << row.what;
}

const QString kNewcomerLine = QStringLiteral("5511955554444");
const QString kRefusingTrigger =
    QStringLiteral("create trigger cadastro_no_balcao before insert on cliente for each row "
                   "signal sqlstate '45000' set message_text = 'cadastro somente no balcao'");
const QString kUniquePhone =
    QStringLiteral("alter table cliente add unique index fone_unico (fone1)");
const QString kInactiveOnTheLine =
    QStringLiteral("insert into cliente (razao, fone1, ativo, opcao) values (' ANA ANTIGA', "
                   "'95555-4444', 'N', 'CLIENTE')");

const ErpVariant kErpVariants[] = {
    {"the demo ERP", {}, "5511955554444", "", ""},
    {"a trigger that refuses",
     {kRefusingTrigger},
     "5511955554444",
     "cadastro somente no balcao",
     "cadastro somente no balcao"},
    {"a NOT NULL column without default",
     {QStringLiteral("alter table cliente add cpf varchar(14) not null")},
     "5511955554444",
     "valor padrão (DEFAULT)",
     ""},
    // The supplier's row holds the newcomer's number.
    {"a unique phone index", {kUniquePhone}, "5511977770000", "índice único", "índice único"},
    // A strict server refuses a column without a default before the trigger fills it (1364,
    // measured on MariaDB 10.11): such an ERP gives its code column a default.
    {"a code a trigger assigns",
     {QStringLiteral("alter table cliente modify codigo int(11) not null default 0"),
      QStringLiteral("create trigger codigo_do_erp before insert on cliente for each row set "
                     "new.codigo = (select coalesce(max(codigo), 0) + 1 from cliente)")},
     "5511955554444",
     "",
     ""},
    {"BIGINT phone columns",
     {QStringLiteral("set session sql_mode = ''"),
      QStringLiteral("alter table cliente modify fone1 bigint, modify fone2 bigint")},
     "5511955554444",
     "não tem a forma",
     "não seria encontrada"},
    {"an inactive customer on the line",
     {kInactiveOnTheLine},
     "5511955554444",
     "inativo",
     "inativo"},
    {"an inactive customer on the line and a unique phone index",
     {kUniquePhone, kInactiveOnTheLine},
     "5511955554444",
     "inativo",
     "inativo"},
};

class ErpVariantTest : public ::testing::TestWithParam<std::tuple<ErpVariant, ErpServer>>
{
};

TEST_P(ErpVariantTest, RegistrationGivesOneFoundRowOrAnHonestRefusal)
{
    const auto &[variant, server] = GetParam();
    const std::unique_ptr<ErpFixture> erp = erpOn(server);
    try {
        for (const QString &statement : variant.change)
            erp->database.exec(statement);
    } catch (const std::runtime_error &refused) {
        // A cluster node logs in binary and lets only its administrator make triggers; the
        // old-style server runs those variants.
        if (!QString::fromStdString(refused.what()).contains(QStringLiteral("SUPER privilege")))
            throw;
        GTEST_SKIP() << refused.what();
    }
    const auto dao = erp->createDao();
    const auto rows = [&] {
        return erp->database.scalar(QStringLiteral("select count(*) from cliente")).toInt();
    };
    const int rowsBefore = rows();
    const QString phone = QString::fromLatin1(variant.phone);
    const QString refusal = QString::fromUtf8(
        server == ErpServer::Tests ? variant.refusalOnTests : variant.refusalOnOldStyle);

    QString nome = QStringLiteral("ANA NOVA");
    if (!refusal.isEmpty()) {
        try {
            dao->GravaCliente(phone, nome);
            ADD_FAILURE() << "registered";
        } catch (const RegistrationRefused &refused) {
            EXPECT_TRUE(refused.text().contains(refusal)) << refused.text().toStdString();
        }
        EXPECT_EQ(rows(), rowsBefore) << "nothing stored";
        return;
    }
    const int code = dao->GravaCliente(phone, nome);
    ASSERT_GT(code, 0);
    EXPECT_EQ(rows(), rowsBefore + 1);
    EXPECT_EQ(
        erp->database.scalar(QStringLiteral("select razao from cliente where codigo = ?"), {code}),
        QStringLiteral(" ANA NOVA"));
    QString found;
    QString loja;
    EXPECT_EQ(dao->verificaCliente(phone, found, loja), code) << "found again";
    QString again = QStringLiteral("OUTRA");
    EXPECT_EQ(dao->GravaCliente(phone, again), code);
    EXPECT_EQ(rows(), rowsBefore + 1) << "one row per line";
}

INSTANTIATE_TEST_SUITE_P(Erps, ErpVariantTest,
                         ::testing::Combine(::testing::ValuesIn(kErpVariants),
                                            ::testing::Values(ErpServer::Tests,
                                                              ErpServer::OldStyle)));

// Under the statement-by-statement binary log, two programs' registrations of one line take
// turns on its claim as anywhere else.
TEST(OldStyleServerTest, TwoProgramsRegisteringOneLineAtOnceLeaveOneRow)
{
    ErpFixture erp(OldStyleServer::get().server(), true);
    erp.createDao(); // adds the program's tables
    erp.database.exec(QStringLiteral("set session transaction isolation level repeatable read"));
    expectOneRowFromTwoAtOnce(erp);
}

// A shop's ERP login often may read and write rows but not add tables or columns: the start
// says in one line what it lacks and the GRANT that gives it, and newcomers are registered
// all the same, one row per line, their line held by the server's lock. The GRANT it names,
// run by the administrator, is what the program needs.
TEST(LoginWithoutCreateTest, RegistersUnderTheServersLockAndNamesTheGrant)
{
    MariaDbServer &server = OldStyleServer::get();
    ErpFixture erp(server.server(), true);
    const QString database = erp.database.name();
    const QString password = QStringLiteral("v3nd3d0r");
    server.administer(QStringLiteral("create user 'vendedor'@'127.0.0.1' identified by '%1'; "
                                     "grant select, insert, update, delete on `%2`.* to "
                                     "'vendedor'@'127.0.0.1';")
                          .arg(password, database));
    ServerProfile login = erp.profile();
    login.user = QStringLiteral("vendedor");
    login.password = password;
    erp.writeConfiguration(login);
    const auto dropUser =
        qScopeGuard([&] { server.administer(QStringLiteral("drop user 'vendedor'@'127.0.0.1'")); });

    auto dao = erp.createDao();
    QStringList avisos;
    dao->setOnAviso([&](const QString &text) { avisos.append(text); });
    const QString grant =
        QStringLiteral("GRANT CREATE, ALTER ON `%1`.* TO 'vendedor'@'127.0.0.1';").arg(database);
    ASSERT_EQ(avisos.size(), 1) << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(avisos[0].startsWith(QStringLiteral(
        "AVISO: ERP: o usuário 'vendedor'@'127.0.0.1' não tem os direitos CREATE, ALTER")))
        << avisos[0].toStdString();
    EXPECT_TRUE(avisos[0].endsWith(grant)) << avisos[0].toStdString();
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from information_schema.tables "
                                                 "where table_schema = database() and "
                                                 "table_name = 'tbl_linhacadastro'")),
              0);

    QString nome = QStringLiteral("ANA NOVA");
    const int code = dao->GravaCliente(kNewcomerLine, nome);
    ASSERT_GT(code, 0);
    QString found;
    QString loja;
    EXPECT_EQ(dao->verificaCliente(kNewcomerLine, found, loja), code);

    const QString phone = QStringLiteral("5521977778888");
    const QString lock =
        QStringLiteral("pontuaro-linha-") + PhoneLine::fromInternational(phone).claimKey();
    ASSERT_EQ(erp.database.scalar(QStringLiteral("select get_lock(?, 5)"), {lock}).toInt(), 1);
    const AtOnce result = registerAtOnce(
        erp, phone, [&] { erp.database.scalar(QStringLiteral("select release_lock(?)"), {lock}); },
        [&] {
            return server
                       .administer(QStringLiteral("select count(*) from "
                                                  "information_schema.processlist where info "
                                                  "like 'select get_lock%'"))
                       .trimmed() == "2";
        });
    expectOneRow(result, erp.database, QStringLiteral("(21) 97777-8888"));

    server.administer(grant);
    dao.reset();
    avisos.clear();
    dao = erp.createDao();
    dao->setOnAviso([&](const QString &text) { avisos.append(text); });
    EXPECT_TRUE(avisos.contains(
        QStringLiteral("ERP: adicionada a tabela tbl_linhacadastro, que o programa usa")))
        << avisos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(avisos.filter(QStringLiteral("AVISO")).isEmpty())
        << avisos.join(QLatin1Char('\n')).toStdString();
}

// Start-up problems: one message box, then the program goes on without a usable connection.
class BotDaoStartupTest : public ::testing::Test
{
protected:
    void expectStartupFailure(const QString &detail)
    {
        ASSERT_EQ(erp.dialogs.messages.size(), 1u);
        const QString text = erp.dialogs.messages[0].text;
        EXPECT_TRUE(text.startsWith(kStartupFailure)) << text.toStdString();
        EXPECT_TRUE(text.contains(detail)) << text.toStdString();
        EXPECT_FALSE(text.contains(erp.profile().password)) << "the password is never shown";
    }

    ErpFixture erp;
};

TEST_F(BotDaoStartupTest, ConfigurationWithSixLinesSetsOnlyDatabaseAndHost)
{
    QStringList lines = ServerConfigFile::compose(erp.profile(), ErpFixture::kScrambleKey);
    lines.removeLast();
    erp.writeConfigurationLines(lines);
    auto dao = erp.createDao();
    expectStartupFailure(QStringLiteral("linha 7"));
    const ServerProfile inForce = dao->connectionSettings();
    EXPECT_EQ(inForce.database, erp.database.name());
    EXPECT_EQ(inForce.host, erp.profile().host);
    EXPECT_EQ(inForce.port, 3306);
    EXPECT_EQ(inForce.user, erp.settings().defaultDatabaseUser);
}

TEST_F(BotDaoStartupTest, PortWithBlanksAroundItsScrambledDigitsIsRead)
{
    QStringList lines = ServerConfigFile::compose(erp.profile(), ErpFixture::kScrambleKey);
    lines[6] = lines[6].left(12) + QStringLiteral("  ") + lines[6].mid(12) + QStringLiteral("  ");
    erp.writeConfigurationLines(lines);
    auto dao = erp.createDao();
    EXPECT_TRUE(erp.dialogs.messages.empty());
    EXPECT_EQ(dao->connectionSettings().port, erp.profile().port);
}

TEST_F(BotDaoStartupTest, MissingErpIniLooksForDotCfg)
{
    QFile::remove(QDir(erp.folder()).filePath(QStringLiteral("ERP.INI")));
    auto dao = erp.createDao();
    expectStartupFailure(QStringLiteral(".CFG"));
}

// A damaged ERP.INI is reported as such, is read as far as it goes, and the tax number written
// back at the end does not replace what it holds.
TEST_F(BotDaoStartupTest, DamagedErpIniIsReportedAndLeftAsItIs)
{
    const struct
    {
        const char *why;
        QByteArray bytes;
        const char *detail;
    } rows[] = {
        {"binary", QByteArray("[SERVIDOR]\r\n\x00\x01SERVIDOR LOGADO=LOJA", 30), "binário"},
        {"cut short", "[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n[ATUALIZA", "linha 3"},
    };
    for (const auto &row : rows) {
        const QString path = QDir(erp.folder()).filePath(QStringLiteral("ERP.INI"));
        writeWholeFile(path, row.bytes);
        erp.dialogs.messages.clear();
        {
            auto dao = erp.createDao();
            ASSERT_FALSE(erp.dialogs.messages.empty()) << row.why;
            const QString first = erp.dialogs.messages.front().text;
            EXPECT_TRUE(first.contains(QStringLiteral("ERP.INI"))) << first.toStdString();
            EXPECT_TRUE(first.contains(QString::fromUtf8(row.detail))) << first.toStdString();
        }
        EXPECT_EQ(readWholeFile(path), row.bytes) << row.why;
    }
}

TEST_F(BotDaoStartupTest, GarbageConfigurationIsReported)
{
    writeWholeFile(
        QDir(erp.folder()).filePath(QStringLiteral("LOJA.CFG")),
        QByteArray("\x01\x02garbage\r\n\xff\xfe\r\nx\r\ny\r\nz\r\nw\r\nPORTA       abc\r\n"));
    auto dao = erp.createDao();
    expectStartupFailure(QStringLiteral("porta"));
}

TEST_F(BotDaoStartupTest, StoppedServerIsReportedAndOperationsFailLater)
{
    ServerProfile unreachable = erp.profile();
    unreachable.port = 1; // nothing listens there
    erp.writeConfiguration(unreachable);
    auto dao = erp.createDao();
    expectStartupFailure(QStringLiteral("127.0.0.1"));
    QString nome;
    QString loja;
    EXPECT_THROW(dao->verificaCliente(QStringLiteral("551187654321"), nome, loja), Failure);
}

TEST_F(BotDaoStartupTest, UnconfiguredScrambleKeyIsReported)
{
    InstallationSettings settings = erp.settings();
    settings.cfgScrambleKey.reset();
    TBotDAO dao(erp.folder(), settings, erp.dialogs);
    expectStartupFailure(QStringLiteral("ChaveCFG"));
}

} // namespace
