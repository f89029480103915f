// The ERP's login and every customer's phone travel on the program's connections: TLS as the
// shop sets it ("desligado", "preferir", "exigir" with its CA) against a server with TLS (a
// certificate made for the test) and one without, and never a password in clear, whatever
// answers on the server's address.

#include "erp/botdao.h"
#include "settings/connectiontest.h"
#include "tests/support/erpfixture.h"
#include "tests/support/fakemysqlserver.h"
#include "tests/support/httpsserver.h"
#include "tests/support/mariadbserver.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Mode = ErpConnectionSecurity::Mode;
using Outcome = ConnectionTest::Outcome;

// A server with TLS whose certificate the shop's authority signed, and another authority that
// signed nothing of it.
class TlsServers
{
public:
    TlsServers()
        : shopAuthority(folder.path(), QStringLiteral("loja"))
        , otherAuthority(folder.path(), QStringLiteral("outra"))
    {
        shopAuthority.issueServerIdentity(QStringLiteral("servidor"));
        const QDir files(folder.path());
        server = std::make_unique<MariaDbServer>(QStringList{
            QStringLiteral("--ssl-cert=") + files.filePath(QStringLiteral("servidor.crt")),
            QStringLiteral("--ssl-key=") + files.filePath(QStringLiteral("servidor.key"))});
        database = std::make_unique<TestDatabase>(server->server(), true);
    }

    QTemporaryDir folder;
    TestCertificateAuthority shopAuthority;
    TestCertificateAuthority otherAuthority;
    std::unique_ptr<MariaDbServer> server;
    std::unique_ptr<TestDatabase> database;
};

ServerProfile profileOf(const TestDatabase &database)
{
    const TestServer &server = database.server();
    return {database.name(), server.host, server.user, server.password, server.port};
}

class ErpConnectionSecurityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tls = new TlsServers; }
    static void TearDownTestSuite()
    {
        delete tls;
        tls = nullptr;
    }

    static TlsServers *tls;
    TestDatabase plain;
};

TlsServers *ErpConnectionSecurityTest::tls = nullptr;

struct Case
{
    const char *why;
    bool tlsServer;
    Mode mode;
    // 0: no CA, 1: the shop's authority, 2: another one.
    int authority;
    Outcome outcome;
    // Words the owner reads in the connection test's answer.
    const char *words;
};

TEST_F(ErpConnectionSecurityTest, EachModeAgainstServersWithAndWithoutTls)
{
    const Case rows[] = {
        {"prefer, server with TLS", true, Mode::Prefer, 0, Outcome::Success,
         "conexão criptografada (TLS, "},
        {"prefer, server without", false, Mode::Prefer, 0, Outcome::Success,
         "conexão sem criptografia"},
        {"off, server with TLS", true, Mode::Off, 0, Outcome::Success, "conexão sem criptografia"},
        {"require, the shop's authority", true, Mode::Require, 1, Outcome::Success,
         "conexão criptografada (TLS, "},
        {"require, another authority", true, Mode::Require, 2, Outcome::SecureConnectionFailed,
         "A conexão segura (TLS) com o servidor 127.0.0.1 falhou"},
        {"require, server without TLS", false, Mode::Require, 1, Outcome::SecureConnectionFailed,
         "A conexão segura (TLS) com o servidor 127.0.0.1 falhou"},
        {"require without a CA", true, Mode::Require, 0, Outcome::SecureConnectionFailed,
         "TLS=exigir precisa do certificado"},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.why);
        const QString authorities[] = {QString(), tls->shopAuthority.certificateFile(),
                                       tls->otherAuthority.certificateFile()};
        const ConnectionTest::Result result =
            ConnectionTest::run(profileOf(row.tlsServer ? *tls->database : plain),
                                {row.mode, authorities[row.authority]});
        EXPECT_EQ(result.outcome, row.outcome) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(row.words)))
            << result.text.toStdString();
    }
}

// The data module and its reader of phones on TLS, and its answer for the start-up log.
TEST_F(ErpConnectionSecurityTest, TheDataModuleRequiresTlsWhenToldSo)
{
    ErpFixture erp;
    erp.writeConfiguration(profileOf(*tls->database));
    InstallationSettings settings = erp.settings();
    settings.TLS = Mode::Require;
    settings.CA = tls->shopAuthority.certificateFile();
    TBotDAO dao(erp.folder(), settings, erp.dialogs);
    EXPECT_TRUE(dao.connectionSecurity().startsWith(QStringLiteral("criptografada (TLS, ")))
        << dao.connectionSecurity().toStdString();
    ASSERT_TRUE(dao.customerDirectory());
    EXPECT_TRUE(waitUntil([&dao] { return dao.customerDirectory()->isReady(); }))
        << "the phones are read on TLS too";
    QString nome;
    QString loja;
    EXPECT_EQ(dao.verificaCliente(QStringLiteral("5511987654321"), nome, loja), 1);

    settings.CA = tls->otherAuthority.certificateFile();
    RecordingDialogs dialogs;
    TBotDAO refused(erp.folder(), settings, dialogs);
    EXPECT_TRUE(refused.connectionSecurity().isEmpty()) << "no connection";
    EXPECT_THROW(refused.verificaCliente(QStringLiteral("5511987654321"), nome, loja), Failure);
}

// Whatever answers on the ERP's address may ask for the password in clear, in its greeting or
// by switching the method after the client's first answer: the password never reaches it.
TEST(ErpClearPasswordTest, APasswordIsNeverSentInClear)
{
    const QByteArray password = QByteArrayLiteral("s3gr3d0-do-ERP");
    for (const auto ask : {FakeMySqlServer::Ask::InGreeting, FakeMySqlServer::Ask::BySwitching}) {
        FakeMySqlServer fake(ask);
        const ConnectionTest::Result result =
            ConnectionTest::run({QStringLiteral("erp"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("erp"), QString::fromLatin1(password), fake.port()},
                                {Mode::Off, QString()});
        EXPECT_NE(result.outcome, Outcome::Success);
        EXPECT_EQ(fake.clients(), 1) << "the client did reach the fake server";
        EXPECT_FALSE(fake.received().contains(password))
            << "the password went in clear: " << fake.received().toHex().toStdString();
    }
}

} // namespace
