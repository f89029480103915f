#include "common/failure.h"
#include "erp/botdao.h"
#include "tests/support/erpfixture.h"
#include "tests/support/testfiles.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString kStartupFailure =
    QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ");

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
    QString nome = QStringLiteral("stale");
    QString loja;
    const int code = dao->verificaCliente(QString::fromLatin1(GetParam().chatPhone), nome, loja);
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(nome, QString::fromUtf8(GetParam().name));
    EXPECT_EQ(loja, QString::fromLatin1(GetParam().loja));
}

INSTANTIATE_TEST_SUITE_P(
    PhoneForms, VerificaClienteTest,
    ::testing::Values(
        // An 8-digit local number matches the record stored with the mobile 9 in front...
        LookupCase{"551187654321", 1, "MARIA DA SILVA", "N"},
        LookupCase{"5511987654321", 1, "MARIA DA SILVA", "N"},
        // ...and the one stored without it, in fone2; accents come back intact.
        LookupCase{"551187651111", 2, "JOÃO PEREIRA", "N"},
        // A 9-digit number matches only records stored with all nine digits.
        LookupCase{"5511987651111", 0, "", "N"}, LookupCase{"5521999991234", 3, "ANA SOUZA", "N"},
        LookupCase{"5511944443333", 8, "JÚLIA MENDES", "N"},
        // An inactive customer falls through to the shop with the same phone: staff.
        LookupCase{"551133335555", 2, "Filial Centro", "S"},
        // A phone of an active customer and of a shop: the customer wins.
        LookupCase{"551133337777", 6, "BEATRIZ LOJA", "N"},
        // An inactive shop and a row that is not a customer are not found.
        LookupCase{"551133336666", 0, "", "N"}, LookupCase{"5511977770000", 0, "", "N"},
        LookupCase{"", 0, "", "N"}));

TEST_F(BotDaoTest, ValidaClienteTakesTheLocalNumberAsIs)
{
    QString nome;
    EXPECT_EQ(dao->validaCliente(QStringLiteral("87654321"), nome), QStringLiteral("1"));
    EXPECT_EQ(nome, QStringLiteral("MARIA DA SILVA"));

    EXPECT_EQ(dao->validaCliente(QStringLiteral("33335555"), nome), QString());
    EXPECT_TRUE(nome.isEmpty()) << "no shop lookup for staff queries";
    EXPECT_EQ(dao->validaCliente(QStringLiteral("99990000"), nome), QString());
}

TEST_F(BotDaoTest, GravaClienteStoresTheRowAsTheErpExpects)
{
    struct Case
    {
        QString chatPhone;
        QString storedPhone;
    };
    for (const Case &row : {Case{QStringLiteral("551112345678"), QStringLiteral("1234-5678")},
                            Case{QStringLiteral("5511912345678"), QStringLiteral("91234-5678")}}) {
        const int code = dao->GravaCliente(row.chatPhone, QStringLiteral("ANA LIMA"));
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

        QString nome;
        QString loja;
        EXPECT_EQ(dao->verificaCliente(row.chatPhone, nome, loja), code);
    }
}

TEST_F(BotDaoTest, GravaClienteKeepsNamesWithAccentsAndQuotesVerbatim)
{
    const QString name = QStringLiteral("JOÃO D'ÁVILA \"ZÉ\"; DROP TABLE cliente; --");
    const int code = dao->GravaCliente(QStringLiteral("551155556666"), name);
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
    const int code = dao->GravaCliente(QStringLiteral("551155557777"), name);
    ASSERT_GT(code, 0);
    const auto stored = erp.database.rows(
        QStringLiteral("select razao, fantasia from cliente where codigo = ?"), {code});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QLatin1Char(' ') + name.left(59));
    EXPECT_EQ(stored[0][1].toString(), name.left(60));

    const QString exact = QString(60, QLatin1Char('Z'));
    const int second = dao->GravaCliente(QStringLiteral("551155558888"), exact);
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select fantasia from cliente where codigo = ?"), {second})
                  .toString(),
              exact);
}

TEST_F(BotDaoTest, ConsultaPontosTruncatesTheFirstCreditRow)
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
                            Case{"8", "15"}, // first of two rows
                            Case{"2", "0"},  // no coefficient for that company: null reads 0
                            Case{"4", ""},   // no credit row
                            Case{"999", ""}}) {
        EXPECT_EQ(dao->consultaPontos(QString::fromLatin1(row.customer)),
                  QString::fromLatin1(row.points))
            << "customer " << row.customer;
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
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i][0].toInt(), i + 1);
        EXPECT_EQ(stored[i][1].toByteArray(), pictures[i]);
    }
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
    EXPECT_TRUE(erp.dialogs.messages.empty());
    for (const char *table : {"tbl_listanegra", "tbl_cardapio", "tbl_endereco"}) {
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

    auto second = erp.createDao();
    EXPECT_TRUE(erp.dialogs.messages.empty()) << "a second start is silent";
    EXPECT_EQ(erp.database.scalar(columns, {erp.database.name()}), 2);

    EXPECT_EQ(dao->parametro(QStringLiteral("fantasia")), QStringLiteral("Mercado Bom Preço"));
    EXPECT_EQ(dao->parametro(QStringLiteral("fone")), QStringLiteral("(11) 3333-4444"));
    EXPECT_EQ(dao->parametro(QStringLiteral("credito_coeficiente")), QStringLiteral("0,05"));
    EXPECT_EQ(dao->parametro(QStringLiteral("credito_minimo")), QStringLiteral("50"));
    EXPECT_EQ(dao->_CNPJ, QStringLiteral("12.345.678/0001-90"));
    EXPECT_EQ(dao->configurationLines().size(), 7);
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
