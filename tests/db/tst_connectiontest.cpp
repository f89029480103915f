// "Testar conexão" against the real server: success, and each failure the owner can mend
// said in plain words, without the password.

#include "settings/connectiontest.h"
#include "tests/support/mariadbserver.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Outcome = ConnectionTest::Outcome;

class ConnectionTestTest : public ::testing::Test
{
protected:
    ServerProfile profile() const
    {
        const TestServer &server = database.server();
        return {database.name(), server.host, server.user, server.password, server.port};
    }

    TestDatabase database;
};

struct FailureCase
{
    const char *why;
    std::function<void(ServerProfile &, TestDatabase &)> arrange;
    Outcome outcome;
    // Words the owner reads in the answer.
    QString words;
};

TEST_F(ConnectionTestTest, EachFailureIsToldInPlainWords)
{
    const FailureCase rows[] = {
        {"wrong password",
         [](ServerProfile &p, TestDatabase &) { p.password += QStringLiteral("errada"); },
         Outcome::AccessDenied, QStringLiteral("usuário")},
        {"closed port", [](ServerProfile &p, TestDatabase &) { p.port = 1; },
         Outcome::HostUnreachable, QStringLiteral("não respondeu na porta 1")},
        {"database missing",
         [](ServerProfile &p, TestDatabase &) { p.database += QStringLiteral("_nenhum"); },
         Outcome::DatabaseMissing, QStringLiteral("não existe")},
        {"shop row missing",
         [](ServerProfile &, TestDatabase &db) {
             db.exec(QStringLiteral("delete from parametros where empresa = 1"));
         },
         Outcome::ShopRowMissing, QStringLiteral("não tem linha na tabela parametros")},
        // Last: the table is gone for the rows after it.
        {"not the ERP's database",
         [](ServerProfile &, TestDatabase &db) {
             db.exec(QStringLiteral("drop table parametros"));
         },
         Outcome::DatabaseMissing, QStringLiteral("tabela parametros")},
    };
    for (const FailureCase &row : rows) {
        SCOPED_TRACE(row.why);
        ServerProfile tried = profile();
        row.arrange(tried, database);
        const ConnectionTest::Result result = ConnectionTest::run(tried);
        EXPECT_EQ(result.outcome, row.outcome) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(row.words)) << result.text.toStdString();
        EXPECT_FALSE(result.text.contains(tried.password)) << "the password is never shown";
    }
}

// A shop's server that was switched off: the same plain words as a wrong port.
TEST(ConnectionTestStoppedServerTest, AStoppedServerDoesNotAnswer)
{
    MariaDbServer server;
    const TestServer &where = server.server();
    const ServerProfile profile{QStringLiteral("erp"), where.host, where.user, where.password,
                                where.port};
    EXPECT_NE(ConnectionTest::run(profile).outcome, ConnectionTest::Outcome::HostUnreachable);
    server.stop();
    const ConnectionTest::Result result = ConnectionTest::run(profile);
    EXPECT_EQ(result.outcome, Outcome::HostUnreachable) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("não respondeu")));
}

// On a worker thread, as the dialog runs it: the answer arrives through the event loop.
TEST_F(ConnectionTestTest, SucceedsOnAWorkerThread)
{
    ConnectionTest test;
    std::optional<ConnectionTest::Result> result;
    QObject::connect(&test, &ConnectionTest::finished,
                     [&](const ConnectionTest::Result &answer) { result = answer; });
    test.start(profile());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(result->outcome, Outcome::Success) << result->text.toStdString();
    EXPECT_TRUE(result->text.contains(database.name())) << result->text.toStdString();
    EXPECT_FALSE(test.isRunning());
}

} // namespace
